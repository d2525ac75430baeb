#include "app/simulator/ConsoleSender.h"

#include <chrono>
#include <string_view>

namespace ares::simulator {
namespace {

// What noisy lines put between messages: a dropped-out line idles at NUL or DEL, a stray "x"
// turns up on some, and a real one ended its day with BEL between two NULs.
constexpr std::string_view kRealStrayBytes{"\x00\x7fx\x07", 4};
constexpr std::string_view kHarshStrayBytes{"\x00\x7fx", 3};

// How often the realistic line adds its noise: a few bytes a meet day. Real captures show
// three 22-byte lane messages over some twenty thousand headings, each after a split.
constexpr int kRealNoiseAtAnEnd = 4;                 // one stream end in 4
constexpr int kRealNoiseBeforeAKeepAlive = 50000;    // one keep-alive in 50,000
constexpr int kRealNoiseBeforeAHeading = 10000;      // one heading in 10,000
constexpr int kRealSignedTimeOfDayForASplit = 2000;  // one split in 2,000

// And the harsh line, for tests.
constexpr int kHarshStrayBytesBefore = 12;       // one message in 12
constexpr int kHarshHeadingDamaged = 40;         // one heading in 40, never a start
constexpr int kHarshSignedTimeOfDayAtStart = 3;  // after one start in 3
constexpr int kHarshSignedTimeOfDayForASplit = 50;

std::chrono::milliseconds Milliseconds(int64_t hundredths) {
    return std::chrono::milliseconds(hundredths * 10);
}

}  // namespace

ConsoleSender::ConsoleSender(ConsoleStream& stream, const Line& line)
    : m_stream(stream), m_line(line), m_nextKeepAlive(line.keepAlivePhase) {
    if (line.noise != LineNoise::None) m_noise.emplace(line.noiseSeed);
}

int ConsoleSender::TimeOfDayNow() const {
    return static_cast<int>((m_line.clockAtStart + m_now) % kDayLength);
}

std::string ConsoleSender::StrayBytes(int timesIn, int outOf, std::string_view kinds) {
    std::string bytes;
    if (!m_noise || !m_noise->Chance(timesIn, outOf)) return bytes;
    for (int count = m_noise->Between(1, 3); count > 0; --count) {
        bytes +=
            kinds[static_cast<size_t>(m_noise->Between(0, static_cast<int>(kinds.size()) - 1))];
    }
    return bytes;
}

void ConsoleSender::Started() {
    if (m_started) return;
    m_started = true;
    if (m_line.noise == LineNoise::Realistic) {
        m_stream.AddLineNoise(StrayBytes(1, kRealNoiseAtAnEnd, kRealStrayBytes));
    }
}

void ConsoleSender::RunUntil(int64_t at) {
    if (at < m_now) at = m_now;
    while (m_line.keepAlives && m_nextKeepAlive <= at) {
        m_stream.AddQuiet(Milliseconds(m_nextKeepAlive - m_lineTime));
        Started();
        if (m_line.noise == LineNoise::Realistic) {
            m_stream.AddLineNoise(StrayBytes(1, kRealNoiseBeforeAKeepAlive, kRealStrayBytes));
        }
        m_stream.AddKeepAlive();
        m_lineTime = m_nextKeepAlive;
        m_nextKeepAlive += 100;
    }
    m_now = at;
}

void ConsoleSender::Send(const Heading& heading, const LaneResult& lane) {
    m_stream.AddQuiet(Milliseconds(m_now - m_lineTime));
    m_lineTime = m_now;
    Started();
    const bool start = heading.kindOfTime == kStartOfHeat;
    const bool split = heading.messageType == kOnLine && heading.kindOfTime == kSplit;
    switch (m_line.noise) {
        case LineNoise::None:
            m_stream.Add(heading);
            m_stream.Add(lane);
            return;
        case LineNoise::Realistic:
            m_stream.Add(heading, StrayBytes(1, kRealNoiseBeforeAHeading, kRealStrayBytes));
            if (split && m_noise->Chance(1, kRealSignedTimeOfDayForASplit)) {
                m_stream.AddSignedTimeOfDay({lane.lane, lane.currentLap, TimeOfDayNow(),
                                             kPlainTimeFlag, TimeText::TimeOfDay},
                                            '-');
                return;
            }
            m_stream.Add(lane);
            return;
        case LineNoise::Harsh:
            break;
    }
    if (!start && m_noise->Chance(1, kHarshHeadingDamaged)) {
        std::string damaged = EncodeHeading(heading);
        if (m_noise->Chance(1, 2)) {
            // One byte of the fields lost: 19 bytes.
            damaged.erase(static_cast<size_t>(m_noise->Between(3, 18)), 1);
        } else {
            // Cut short: the line dropped out after the first bytes, up to its EOT.
            damaged.erase(static_cast<size_t>(m_noise->Between(3, 17)), std::string::npos);
            damaged += kEOT;
        }
        m_stream.AddDamaged(std::move(damaged));
    } else {
        m_stream.Add(heading, StrayBytes(1, kHarshStrayBytesBefore, kHarshStrayBytes));
    }
    if (split && m_noise->Chance(1, kHarshSignedTimeOfDayForASplit)) {
        m_stream.AddSignedTimeOfDay(
            {lane.lane, lane.currentLap, TimeOfDayNow(), kPlainTimeFlag, TimeText::TimeOfDay}, '-');
        return;
    }
    m_stream.Add(lane, StrayBytes(1, kHarshStrayBytesBefore, kHarshStrayBytes));
    const bool timeOfDay =
        lane.text == TimeText::TimeOfDay || lane.text == TimeText::DottedTimeOfDay;
    if (start && timeOfDay && m_noise->Chance(1, kHarshSignedTimeOfDayAtStart)) {
        m_stream.AddSignedTimeOfDay(lane);
    }
}

void ConsoleSender::Close() {
    Started();
    if (m_line.noise == LineNoise::Realistic) {
        m_stream.AddLineNoise(StrayBytes(1, kRealNoiseAtAnEnd, kRealStrayBytes));
    }
}

}  // namespace ares::simulator
