#include "capture/ReplayPolicy.h"

#include "capture/CaptureReport.h"
#include "capture/CommsLog.h"
#include "store/ResultsStore.h"

namespace ares {

void ReplayPolicy::LineNoise(std::string_view noise) {
    // The log's own line at the start of each later session is joined to the first message
    // after it; it is not noise from the line. (The line that marks an adapter gone never
    // reaches the cutter: the replay breaks the stream off there.)
    if (noise != CommsLog::kSessionLine) m_told.push_back(DescribeLineNoise(noise));
}

void ReplayPolicy::Undecodable(std::string_view piece) {
    m_told.push_back(DescribeUndecodable(piece));
}

void ReplayPolicy::LaneWithoutHeading(std::string_view piece) {
    ++m_lanesWithoutHeading;
    m_told.push_back(DescribeLaneWithoutHeading(piece));
}

void ReplayPolicy::Store(const DatabaseWrite& write) {
    // A write after a message waits until the operator has read it.
    if (!m_told.empty()) {
        m_held.push_back(write);
    } else {
        StoreNow(m_store, write);
    }
}

void ReplayPolicy::StoreNow(ResultsStore& store, const DatabaseWrite& write) {
    if (write.kind == DatabaseWrite::Kind::ClearHeat) {
        store.ClearHeatTimes(write.row.event, write.row.heat, write.row.meetCode);
    } else {
        store.AppendTime(write.row);
    }
}

}  // namespace ares
