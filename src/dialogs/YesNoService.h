#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ares {

class YesNo;
struct YesNoAnswer;

// Puts questions to the operator: one window, created at its first use and afterwards only
// hidden. A window the operator closed from its frame is destroyed and made anew (with an
// empty question) at the next use.
class YesNoService {
public:
    explicit YesNoService(YesNoAnswer& answer);
    ~YesNoService();
    YesNoService(const YesNoService&) = delete;
    YesNoService& operator=(const YesNoService&) = delete;

    // The window, created when there is none.
    YesNo& Window();
    YesNo* ExistingWindow() const { return m_window.get(); }

    // Writes the question and shows it; returns YesNo_Answer: -1 for "Yes", 0 for "No", and
    // the previous answer when the window was closed from its frame.
    int16_t Ask(const std::string& question);
    // Shows the window with whatever question it holds and returns YesNo_Answer.
    int16_t Show();

private:
    YesNoAnswer& m_answer;
    std::unique_ptr<YesNo> m_window;
};

}  // namespace ares
