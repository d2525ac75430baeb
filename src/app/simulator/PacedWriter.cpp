#include "app/simulator/PacedWriter.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "app/simulator/SeededRandom.h"
#include "platform/DescriptorWrite.h"

namespace ares::simulator {
namespace {

constexpr auto kLongestNap = std::chrono::milliseconds(100);
constexpr auto kMostCatchUp = std::chrono::milliseconds(500);

}  // namespace

std::vector<size_t> ChunkSizes(size_t total, uint32_t seed) {
    SeededRandom random(seed);
    std::vector<size_t> sizes;
    size_t covered = 0;
    while (covered < total) {
        // Mostly small lumps, now and then a long one.
        const int largest = random.Chance(1, 5) ? 64 : 16;
        const size_t size =
            std::min(static_cast<size_t>(random.Between(1, largest)), total - covered);
        sizes.push_back(size);
        covered += size;
    }
    return sizes;
}

std::chrono::nanoseconds DueAfter(size_t offset, double speed, double bytesPerSecond) {
    if (speed <= 0) return std::chrono::nanoseconds(0);
    const double seconds = static_cast<double>(offset) / (bytesPerSecond * speed);
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

LineTimetable::LineTimetable(const Pacing& pacing, std::vector<LineGap> gaps)
    : m_pacing(pacing), m_gaps(std::move(gaps)) {
    std::chrono::nanoseconds idle{0};
    for (const LineGap& gap : m_gaps) {
        if (m_pacing.speed > 0) {
            idle += std::chrono::nanoseconds(
                static_cast<int64_t>(std::chrono::nanoseconds(gap.idle).count() / m_pacing.speed));
        }
        m_idleThrough.push_back(idle);
    }
}

std::chrono::nanoseconds LineTimetable::DueAfter(size_t offset) const {
    const std::chrono::nanoseconds sending =
        simulator::DueAfter(offset, m_pacing.speed, m_pacing.bytesPerSecond);
    // The gaps at or before offset have passed by the time its byte goes.
    const auto after =
        std::upper_bound(m_gaps.begin(), m_gaps.end(), offset,
                         [](size_t at, const LineGap& gap) { return at < gap.offset; });
    if (after == m_gaps.begin()) return sending;
    return sending + m_idleThrough[static_cast<size_t>(after - m_gaps.begin()) - 1];
}

size_t LineTimetable::NextGapAfter(size_t offset) const {
    const auto after =
        std::upper_bound(m_gaps.begin(), m_gaps.end(), offset,
                         [](size_t at, const LineGap& gap) { return at < gap.offset; });
    return after == m_gaps.end() ? SIZE_MAX : after->offset;
}

bool WaitUntil(std::chrono::steady_clock::time_point due,
               const std::function<bool()>& stopRequested) {
    while (true) {
        if (stopRequested()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= due) return true;
        // Short naps, so that a stop asked for is seen within one.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(due - now, kLongestNap));
    }
}

WriteResult WritePaced(int fd, std::string_view bytes, const Pacing& pacing,
                       const std::function<bool()>& stopRequested, std::string_view what,
                       const std::vector<LineGap>& gaps) {
    const LineTimetable timetable(pacing, gaps);
    auto start = std::chrono::steady_clock::now();
    WriteResult result;
    const std::vector<size_t> chunks = ChunkSizes(bytes.size(), pacing.seed);
    size_t nextChunk = 0;
    size_t carried = 0;  // the rest of a chunk cut at a gap
    while (result.written < bytes.size()) {
        size_t size = carried > 0 ? carried : chunks[nextChunk++];
        carried = 0;
        // A chunk that spans a gap is written in two, the quiet between them.
        const size_t gap = timetable.NextGapAfter(result.written);
        if (gap < result.written + size) {
            carried = result.written + size - gap;
            size = gap - result.written;
        }
        if (!WaitUntil(start + timetable.DueAfter(result.written), stopRequested)) {
            result.stopped = true;
            return result;
        }
        size_t done = 0;
        while (done < size) {
            if (stopRequested()) {
                result.written += done;
                result.stopped = true;
                return result;
            }
            const size_t wrote =
                WriteWhatFits(fd, bytes.substr(result.written + done, size - done), what);
            if (wrote > 0) {
                done += wrote;
            } else {
                WaitForRoom(fd, static_cast<int>(kLongestNap.count()));
            }
        }
        result.written += size;
        if (pacing.speed > 0) {
            const auto behind =
                std::chrono::steady_clock::now() - (start + timetable.DueAfter(result.written));
            if (behind > kMostCatchUp) start += behind;
        }
    }
    return result;
}

}  // namespace ares::simulator
