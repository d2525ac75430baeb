#pragma once

#include <string>

namespace ares {

// Where a front end shows the web board's state as it changes, one line: "web board: serving
// on http://127.0.0.1:8080/", "web board: stopped: REASON; starting it again in 2 s". Called
// on the session's thread, after a tick or a command.
class WebBoardDisplay {
public:
    virtual ~WebBoardDisplay() = default;
    virtual void ShowWebBoardState(const std::string& state) = 0;
};

}  // namespace ares
