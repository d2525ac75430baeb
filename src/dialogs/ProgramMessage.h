#pragma once

#include <functional>
#include <string>

namespace ares {

// Shows an operator message and returns when it has been acknowledged. The windows are given
// one of these, so that tests can watch what the operator would be told.
using MessageBoxFn = std::function<void(const std::string& text)>;

// The program's message box: modal, an OK button only, the program's title.
void ShowProgramMessage(const std::string& text);

}  // namespace ares
