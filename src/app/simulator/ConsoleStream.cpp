#include "app/simulator/ConsoleStream.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ares::simulator {

void ConsoleStream::Push(ConsoleMessage::Kind kind, std::string bytes) {
    m_messages.push_back({kind, std::move(bytes), m_quiet});
    m_quiet = std::chrono::milliseconds(0);
}

void ConsoleStream::AddQuiet(std::chrono::milliseconds quiet) {
    m_quiet += quiet;
}

void ConsoleStream::AddLineNoise(std::string_view noise) {
    if (noise.empty()) return;
    if (noise.find(kEOT) != std::string_view::npos ||
        noise.find(kMessageStartBytes) != std::string_view::npos) {
        throw std::runtime_error("Line noise cannot hold EOT or SOH STX BS");
    }
    Push(ConsoleMessage::Kind::LineNoise, std::string(noise));
    m_noiseWaiting = true;
}

void ConsoleStream::Undecodable(ConsoleMessage::Kind kind, std::string bytes) {
    Push(kind, std::move(bytes));
    m_noiseWaiting = false;
    m_headingKnown = false;
}

void ConsoleStream::Add(const Heading& heading, std::string_view noise) {
    std::string bytes = EncodeHeading(heading);
    AddLineNoise(noise);
    Push(ConsoleMessage::Kind::Heading, std::move(bytes));
    m_noiseWaiting = false;  // set aside in front of SOH STX BS
    m_headingKnown = true;
    m_current.messageType = std::string(1, heading.messageType);
    m_current.kindOfTime = std::string(1, heading.kindOfTime);
    m_current.timeType = std::string(1, heading.timeType);
    m_current.eventText = ZeroPadded(heading.event, 3);
    m_current.heatText = ZeroPadded(heading.heat, 2);
    m_current.position =
        heading.reactionMark ? std::string("D ") : RightAligned(heading.position, 2);
    m_currentHeat = {heading.event.value_or(0), heading.heat.value_or(0)};
    if (heading.kindOfTime == kStartOfHeat) {
        for (size_t i = 0; i < m_rowHeats.size(); ++i) {
            if (m_rowHeats[i] == m_currentHeat) m_kept[i] = false;
        }
    }
}

void ConsoleStream::Add(const LaneResult& lane, std::string_view noise) {
    std::string bytes = EncodeLane(lane);
    AddLineNoise(noise);
    Push(ConsoleMessage::Kind::Lane, std::move(bytes));
    m_noiseWaiting = false;
    if (!m_headingKnown) {
        ++m_lanesWithoutHeading;
        return;
    }
    m_current.laneText =
        lane.lane ? std::string(1, static_cast<char>('0' + *lane.lane)) : std::string(" ");
    m_current.lapText = RightAligned(lane.currentLap, 2);
    m_current.laneTime = TimeField(lane);
    m_expectedRows.push_back(m_current);
    m_rowHeats.push_back(m_currentHeat);
    m_kept.push_back(true);
}

void ConsoleStream::AddKeepAlive() {
    if (m_noiseWaiting) {
        // The stray bytes and the keep-alive make one piece without SOH STX BS: no message.
        Undecodable(ConsoleMessage::Kind::KeepAlive, KeepAlive());
        return;
    }
    Push(ConsoleMessage::Kind::KeepAlive, KeepAlive());
}

void ConsoleStream::AddSignedTimeOfDay(const LaneResult& lane, char sign) {
    Undecodable(ConsoleMessage::Kind::SignedTimeOfDay, EncodeSignedTimeOfDay(lane, sign));
}

void ConsoleStream::AddDamaged(std::string bytes) {
    if (!bytes.starts_with(kMessageStartBytes) || bytes.find(kEOT) != bytes.size() - 1 ||
        bytes.size() == kHeadingBytes || bytes.size() == kLaneBytes) {
        throw std::runtime_error(
            "A damaged message must begin SOH STX BS, end with its only EOT and be neither 20 "
            "nor 21 bytes long");
    }
    Undecodable(ConsoleMessage::Kind::Damaged, std::move(bytes));
}

std::vector<AresResult> ConsoleStream::RowsKept() const {
    std::vector<AresResult> kept;
    for (size_t i = 0; i < m_expectedRows.size(); ++i) {
        if (m_kept[i]) kept.push_back(m_expectedRows[i]);
    }
    return kept;
}

std::string ConsoleStream::Bytes() const {
    std::string bytes;
    for (const ConsoleMessage& message : m_messages) bytes += message.bytes;
    return bytes;
}

std::vector<LineGap> ConsoleStream::Gaps() const {
    std::vector<LineGap> gaps;
    size_t offset = 0;
    for (const ConsoleMessage& message : m_messages) {
        if (message.idleBefore.count() > 0) gaps.push_back({offset, message.idleBefore});
        offset += message.bytes.size();
    }
    return gaps;
}

}  // namespace ares::simulator
