#pragma once

#include <memory>
#include <string>

#include "dialogs/YesNoAnswer.h"

namespace ares {

class YesNoDialog;

// Puts questions to the operator: one window, created at its first use and afterwards only
// hidden. A window the operator closed from its frame is destroyed and made anew (with an
// empty question) at the next use.
class YesNoService {
public:
    // lastAnswer is the answer the dialog writes; it keeps its value between questions.
    explicit YesNoService(YesNoAnswer& lastAnswer);
    ~YesNoService();
    YesNoService(const YesNoService&) = delete;
    YesNoService& operator=(const YesNoService&) = delete;

    // The window, created when there is none.
    YesNoDialog& Window();
    YesNoDialog* ExistingWindow() const { return m_window.get(); }

    // Writes the question and shows it; returns the answer, or the previous answer when the
    // window was closed from its frame.
    YesNoAnswer Ask(const std::string& question);
    // Shows the window with whatever question it holds and returns the answer as Ask does.
    YesNoAnswer Show();

private:
    YesNoAnswer& m_lastAnswer;
    std::unique_ptr<YesNoDialog> m_window;
};

}  // namespace ares
