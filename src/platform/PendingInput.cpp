#include "platform/PendingInput.h"

#include <poll.h>

namespace ares {

bool HasPendingInput(int descriptor) {
    pollfd readable{descriptor, POLLIN, 0};
    return ::poll(&readable, 1, 0) > 0;
}

}  // namespace ares
