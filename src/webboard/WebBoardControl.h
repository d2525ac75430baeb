#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/LaneBoardModel.h"
#include "frontend/CaptureStatus.h"
#include "frontend/Operator.h"
#include "frontend/WebBoardDisplay.h"
#include "frontend/WebBoardMemory.h"
#include "webboard/BoardProcess.h"

namespace ares {

// The desktop program's web board, without widgets: served where the settings say, changed
// with the "Web Board" button (the operator names PORT, ADDRESS:PORT or "off"), remembered
// with the other settings, fed the board after each tick. The board runs in a process of its
// own (BoardProcess), whose state goes to the display; one that cannot be served is reported
// and capture goes on without it.
class WebBoardControl {
public:
    WebBoardControl(Operator& op, WebBoardMemory* memory, WebBoardDisplay* display,
                    std::filesystem::path program = BoardProgramPath());
    ~WebBoardControl();

    // Serves on `listen` (empty: not at all), telling the operator where, or why it cannot;
    // a board that cannot be served yet is tried again after a pause.
    void Serve(const std::string& listen);
    // The "Web Board" button: asks where, serves there or stops, remembers the answer.
    void Change();
    // After each tick, on the session's thread: the board and the status for the pages.
    // Never waits.
    void Publish(const LaneBoardModel& board, const CaptureStatus& status);

    // What the operator chose and is served now ("" for off).
    const std::string& Listen() const { return m_listen; }
    // The board's process, while the board is on.
    const BoardProcess* Process() const { return m_process.get(); }

private:
    std::unique_ptr<BoardProcess> m_process;
    std::unique_ptr<BoardProcess> Started(const std::string& listen, bool keepTrying);

    Operator& m_op;
    WebBoardMemory* m_memory;
    WebBoardDisplay* m_display;
    std::filesystem::path m_program;
    std::string m_listen;
};

}  // namespace ares
