#pragma once

#include <cstdint>
#include <optional>

#include "capture/LaneBoardModel.h"
#include "webboard/WebBoardServer.h"

namespace ares {

// Feeds the web board from the desk's board: it watches the board (passing every change on
// to the observer it was given, such as the terminal's printer) and, once per tick, hands the
// server a snapshot when anything changed, the console's last-heard time included.
class WebBoardFeed final : public LaneBoardObserver {
public:
    WebBoardFeed(const LaneBoardModel& board, WebBoardServer& server,
                 LaneBoardObserver* next = nullptr);

    void LaneShown(int row) override;
    void RaceStarted() override;
    void RawTextShown() override;
    void CaptionChanged() override;

    // After each tick, on the session's thread; lastHeardMs as HeardSerialControl tells it.
    void PublishIfChanged(std::optional<int64_t> lastHeardMs);

private:
    const LaneBoardModel& m_board;
    WebBoardServer& m_server;
    LaneBoardObserver* m_next;
    bool m_changed = true;
    std::optional<int64_t> m_lastHeardMs;
};

}  // namespace ares
