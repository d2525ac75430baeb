#include "webboard/WebBoardFeed.h"

namespace ares {

WebBoardFeed::WebBoardFeed(const LaneBoardModel& board, WebBoardServer& server,
                           LaneBoardObserver* next)
    : m_board(board), m_server(server), m_next(next) {}

void WebBoardFeed::LaneShown(int row) {
    m_changed = true;
    if (m_next) m_next->LaneShown(row);
}

void WebBoardFeed::RaceStarted() {
    m_changed = true;
    if (m_next) m_next->RaceStarted();
}

void WebBoardFeed::RawTextShown() {
    if (m_next) m_next->RawTextShown();
}

void WebBoardFeed::CaptionChanged() {
    if (m_next) m_next->CaptionChanged();
}

void WebBoardFeed::PublishIfChanged(std::optional<int64_t> lastHeardMs) {
    if (!m_changed && lastHeardMs == m_lastHeardMs) return;
    m_changed = false;
    m_lastHeardMs = lastHeardMs;
    m_server.Publish(SnapshotOf(m_board, m_lastHeardMs));
}

}  // namespace ares
