#include "capture/LivePolicy.h"

#include "capture/TimeDelivery.h"

namespace ares {

void LivePolicy::Store(const DatabaseWrite& write) {
    m_delivery.Write(write);
}

}  // namespace ares
