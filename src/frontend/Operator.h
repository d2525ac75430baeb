#pragma once

#include <cstdint>
#include <string>

namespace ares {

// The operator at the timing desk, as the capture window reaches them: modal boxes that
// return once answered. Timer ticks may run while one of these waits, so none is shown while
// a handler of the capture session runs: the front ends ask before they call it and show
// what it left after it returns (OperatorDesk).
class Operator {
public:
    virtual ~Operator() = default;

    // A message box with an OK button only and the program's title.
    virtual void ShowMessage(const std::string& text) = 0;

    // Puts the question to the yes/no dialog: true for Yes. A dialog closed from its frame
    // answers as the last one did.
    virtual bool AskYesNo(const std::string& question) = 0;

    // An input box with the prompt and no default text; Cancel gives the empty text.
    virtual std::string AskText(const std::string& prompt) = 0;

    // The file selection dialog with this title and the file required to exist; returns the
    // chosen folder followed by the chosen file, empty when nothing was chosen.
    virtual std::string PickFile(const std::string& title) = 0;
};

}  // namespace ares
