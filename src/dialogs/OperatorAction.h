#pragma once

#include <exception>
#include <functional>
#include <string>

namespace ares {

// Runs what an operator's click or key press in a control sets off. The control's events run
// nested inside it, so a failure anywhere in that chain ends here, at the edge of the event,
// and is handed to the control's failure handler instead of leaving through the window
// system's event loop.
inline void RunOperatorAction(const std::function<void()>& action,
                              const std::function<void(const std::string&)>& onFailure) {
    try {
        action();
    } catch (const std::exception& failure) {
        if (onFailure) onFailure(failure.what());
    }
}

}  // namespace ares
