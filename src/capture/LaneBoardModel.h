#pragma once

#include <array>
#include <string>

#include "frontend/LaneBoard.h"

namespace ares {

// Told after each display operation of a LaneBoardModel, so a window or a console can show it.
class LaneBoardObserver {
public:
    virtual ~LaneBoardObserver() = default;
    virtual void LaneShown(int row) = 0;
    virtual void RaceStarted() = 0;
    virtual void RawTextShown() = 0;
    virtual void CaptionChanged() = 0;
};

// The texts of the capture window's board, with the display rules; the Qt window and the
// headless front end both show what this holds.
class LaneBoardModel : public LaneBoard {
public:
    static constexpr int kRows = 10;
    static constexpr const char* kDesignCaption = "ARES Online Data Capture Module";

    LaneBoardModel();

    void SetObserver(LaneBoardObserver* observer) { m_observer = observer; }

    void ShowLaneResult(const std::string& lane, const std::string& lap,
                        const std::string& position, const std::string& time) override;
    void StartNewRace(const std::string& event, const std::string& heat) override;
    void ShowRawText(const std::string& text) override;
    void SetCaption(const std::string& caption) override;

    // The row a lane text lands in: its numeric value rounded half to even; -1 when that is
    // outside 0 to 9.
    static int RowOfLane(const std::string& lane);

    const std::string& EventHeading() const { return m_event; }
    const std::string& HeatHeading() const { return m_heat; }
    const std::string& LaneText(int row) const { return m_laneNo.at(row); }
    const std::string& TimeText(int row) const { return m_time.at(row); }
    const std::string& LapText(int row) const { return m_lap.at(row); }
    const std::string& PositionText(int row) const { return m_pos.at(row); }
    const std::string& RawText() const { return m_rawText; }
    const std::string& Caption() const { return m_caption; }

private:
    std::string m_event = "Event";
    std::string m_heat = "Heat";
    std::array<std::string, kRows> m_laneNo;
    std::array<std::string, kRows> m_time;
    std::array<std::string, kRows> m_lap;
    std::array<std::string, kRows> m_pos;
    std::string m_rawText;
    std::string m_caption = kDesignCaption;
    LaneBoardObserver* m_observer = nullptr;
};

}  // namespace ares
