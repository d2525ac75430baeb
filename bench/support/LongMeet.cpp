#include "support/LongMeet.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "capture/AresMessage.h"

namespace ares::bench {

simulator::Meet MeetWith(size_t count, MeetCount what) {
    constexpr int kMostEvents = 999;
    const auto enough = [&](const simulator::Meet& meet) {
        const size_t has = what == MeetCount::LaneMessages ? meet.stream.ExpectedRows().size()
                                                           : CountMessages(meet.stream.Bytes());
        return has >= count;
    };
    // Doubles the events until the meet is big enough, then halves the gap to the fewest.
    int tooFew = 0;
    int events = 8;
    simulator::Meet found = simulator::GenerateMeet({kMeetSeed, events});
    while (!enough(found)) {
        if (events == kMostEvents) {
            throw std::runtime_error(
                "A meet of " + std::to_string(kMostEvents) + " events holds fewer than " +
                std::to_string(count) +
                (what == MeetCount::LaneMessages ? " lane messages" : " messages"));
        }
        tooFew = events;
        events = std::min(kMostEvents, events * 2);
        found = simulator::GenerateMeet({kMeetSeed, events});
    }
    while (events - tooFew > 1) {
        const int middle = tooFew + (events - tooFew) / 2;
        simulator::Meet meet = simulator::GenerateMeet({kMeetSeed, middle});
        if (enough(meet)) {
            events = middle;
            found = std::move(meet);
        } else {
            tooFew = middle;
        }
    }
    return found;
}

simulator::Meet LongestMeet() {
    return simulator::GenerateMeet({kMeetSeed, 999});
}

size_t CountMessages(std::string_view stream) {
    return static_cast<size_t>(std::count(stream.begin(), stream.end(), kTerminator));
}

void WriteCommsLog(const std::filesystem::path& file, std::string_view stream, size_t chunk) {
    std::ofstream log(file, std::ios::binary | std::ios::trunc);
    for (size_t at = 0; at < stream.size(); at += chunk) {
        log << stream.substr(at, chunk) << "\r\n";
    }
    if (!log.flush()) throw std::runtime_error("Cannot write the log " + file.string());
}

}  // namespace ares::bench
