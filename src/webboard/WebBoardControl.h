#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/LaneBoardModel.h"
#include "frontend/Operator.h"
#include "frontend/WebBoardMemory.h"
#include "webboard/WebBoardServer.h"

namespace ares {

// The desktop program's web board, without widgets: served where the settings say, changed
// with the "Web Board" button (the operator names PORT, ADDRESS:PORT or "off"), remembered
// with the other settings, fed the board after each tick. A board that cannot be served is
// reported; capture goes on without it.
class WebBoardControl {
public:
    WebBoardControl(Operator& op, WebBoardMemory* memory);
    ~WebBoardControl();

    // Serves on `listen` (empty: not at all), telling the operator where, or why it cannot.
    void Serve(const std::string& listen);
    // The "Web Board" button: asks where, serves there or stops, remembers the answer.
    void Change();
    // After each tick, on the session's thread: the board for the pages.
    void Publish(const LaneBoardModel& board, std::optional<int64_t> lastHeardMs);

    // What the operator chose and the server now serves ("" for off).
    const std::string& Listen() const { return m_listen; }
    const WebBoardServer* Server() const { return m_server.get(); }

private:
    bool Start(const std::string& listen);

    Operator& m_op;
    WebBoardMemory* m_memory;
    std::string m_listen;
    std::unique_ptr<WebBoardServer> m_server;
};

}  // namespace ares
