#include "app/simulator/ConsoleSender.h"

#include <chrono>

namespace ares::simulator {
namespace {

// What a noisy line adds before a message: a dropped-out line idles at NUL or DEL, and a
// stray "x" turns up on some.
constexpr char kStrayBytes[] = {'\x00', '\x7f', 'x'};

constexpr auto kKeepAliveInterval = std::chrono::seconds(1);

}  // namespace

ConsoleSender::ConsoleSender(ConsoleStream& stream, std::optional<uint32_t> noiseSeed)
    : m_stream(stream) {
    if (noiseSeed) m_noise.emplace(*noiseSeed);
}

std::string ConsoleSender::StrayBytes() {
    std::string bytes;
    if (!m_noise || !m_noise->Chance(1, 12)) return bytes;
    for (int count = m_noise->Between(1, 3); count > 0; --count) {
        bytes += kStrayBytes[m_noise->Between(0, 2)];
    }
    return bytes;
}

void ConsoleSender::Send(const Heading& heading, const LaneResult& lane) {
    const bool start = heading.kindOfTime == kStartOfHeat;
    if (m_noise && !start && m_noise->Chance(1, 40)) {
        if (m_noise->Chance(1, 2)) {
            // One byte of the fields lost: 19 bytes that begin SOH STX BS, which give nothing.
            std::string damaged = EncodeHeading(heading);
            damaged.erase(static_cast<size_t>(m_noise->Between(3, 18)), 1);
            m_stream.AddDamaged(std::move(damaged));
        }
    } else {
        m_stream.Add(heading, StrayBytes());
    }
    m_stream.Add(lane, StrayBytes());
    const bool timeOfDay =
        lane.text == TimeText::TimeOfDay || lane.text == TimeText::DottedTimeOfDay;
    if (m_noise && start && timeOfDay && m_noise->Chance(1, 3)) {
        m_stream.AddSignedTimeOfDay(lane);
    }
}

void ConsoleSender::Pause(int seconds) {
    for (int i = 0; i < seconds; ++i) m_stream.AddKeepAlive(kKeepAliveInterval);
}

}  // namespace ares::simulator
