#include "capture/LaneBoardModel.h"

#include "util/NumericValue.h"

namespace ares {

LaneBoardModel::LaneBoardModel() {
    // Before the first result every row shows its column words.
    m_laneNo.fill("Lane");
    m_time.fill("Time");
    m_lap.fill("Laps");
    m_pos.fill("Position");
}

int LaneBoardModel::RowOfLane(const std::string& lane) {
    const double row = RoundHalfEven(NumericValue(lane));
    if (!(row >= 0 && row < kRows)) return -1;
    return static_cast<int>(row);
}

void LaneBoardModel::ShowLaneResult(const std::string& lane, const std::string& lap,
                                    const std::string& position, const std::string& time) {
    const int row = RowOfLane(lane);
    if (row < 0) return;  // a ten-lane board has no row for it
    m_laneNo[row] = lane;
    m_lap[row] = lap;
    m_pos[row] = position;
    m_time[row] = time;
    if (m_observer) m_observer->LaneShown(row);
}

void LaneBoardModel::StartNewRace(const std::string& event, const std::string& heat) {
    m_event = "Event: " + event;
    m_heat = "Heat: " + heat;
    for (int row = 0; row < kRows; ++row) {
        m_laneNo[row].clear();
        m_lap[row].clear();
        m_pos[row].clear();
        m_time[row].clear();
    }
    if (m_observer) m_observer->RaceStarted();
}

void LaneBoardModel::ShowRawText(const std::string& text) {
    m_rawText = text;
    if (m_observer) m_observer->RawTextShown();
}

void LaneBoardModel::SetCaption(const std::string& caption) {
    m_caption = caption;
    if (m_observer) m_observer->CaptionChanged();
}

}  // namespace ares
