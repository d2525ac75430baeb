#include "app/simulator/ConsoleStream.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ares::simulator {

void ConsoleStream::AddNoise(std::string_view noise) {
    if (noise.empty()) return;
    if (noise.find(kEOT) != std::string_view::npos ||
        noise.find(kMessageStartBytes) != std::string_view::npos) {
        throw std::runtime_error("Line noise cannot hold EOT or SOH STX BS");
    }
    m_messages.push_back({ConsoleMessage::Kind::LineNoise, std::string(noise)});
}

void ConsoleStream::Add(const Heading& heading, std::string_view noise) {
    std::string bytes = EncodeHeading(heading);
    AddNoise(noise);
    m_messages.push_back({ConsoleMessage::Kind::Heading, std::move(bytes)});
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
    AddNoise(noise);
    m_messages.push_back({ConsoleMessage::Kind::Lane, std::move(bytes)});
    m_current.laneText =
        lane.lane ? std::string(1, static_cast<char>('0' + *lane.lane)) : std::string(" ");
    m_current.lapText = RightAligned(lane.currentLap, 2);
    m_current.laneTime = TimeField(lane);
    m_expectedRows.push_back(m_current);
    m_rowHeats.push_back(m_currentHeat);
    m_kept.push_back(true);
}

void ConsoleStream::AddKeepAlive(std::chrono::milliseconds idleBefore) {
    m_messages.push_back({ConsoleMessage::Kind::KeepAlive, KeepAlive(), idleBefore});
}

void ConsoleStream::AddSignedTimeOfDay(const LaneResult& lane, char sign) {
    m_messages.push_back(
        {ConsoleMessage::Kind::SignedTimeOfDay, EncodeSignedTimeOfDay(lane, sign)});
}

void ConsoleStream::AddDamaged(std::string bytes) {
    if (!bytes.starts_with(kMessageStartBytes) || bytes.find(kEOT) != bytes.size() - 1 ||
        bytes.size() == kHeadingBytes || bytes.size() == kLaneBytes) {
        throw std::runtime_error(
            "A damaged message must begin SOH STX BS, end with its only EOT and be neither 20 "
            "nor 21 bytes long");
    }
    m_messages.push_back({ConsoleMessage::Kind::Damaged, std::move(bytes)});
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
