#include "app/simulator/ConsoleStream.h"

#include <vector>

#include "capture/NumericValue.h"

namespace ares::simulator {

void ConsoleStream::Add(const Heading& heading) {
    m_messages.push_back({ConsoleMessage::Kind::Heading, EncodeHeading(heading)});
    m_current.message_type = std::string(1, heading.messageType);
    m_current.Kind_of_time = std::string(1, heading.kindOfTime);
    m_current.time_type = std::string(1, heading.timeType);
    m_current.Event_number_text = RightAligned(heading.event, 3);
    m_current.Heat_number_text = RightAligned(heading.heat, 2);
    m_current.Position = RightAligned(heading.position, 2);
    if (heading.kindOfTime == kStartOfHeat) {
        for (size_t i = 0; i < m_expectedRows.size(); ++i) {
            const AresResult& row = m_expectedRows[i];
            if (Numeric_Value(row.Event_number_text) == heading.event &&
                Numeric_Value(row.Heat_number_text) == heading.heat) {
                m_kept[i] = false;
            }
        }
    }
}

void ConsoleStream::Add(const LaneResult& lane) {
    m_messages.push_back({ConsoleMessage::Kind::Lane, EncodeLane(lane)});
    m_current.Lane_number_text = std::string(1, static_cast<char>('0' + lane.lane));
    m_current.current_lap_text = RightAligned(lane.currentLap, 2);
    m_current.Lane_time = ConsoleTime(lane.hundredths) + lane.timeFlag;
    m_expectedRows.push_back(m_current);
    m_kept.push_back(true);
}

void ConsoleStream::AddKeepAlive() {
    m_messages.push_back({ConsoleMessage::Kind::KeepAlive, KeepAlive()});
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

}  // namespace ares::simulator
