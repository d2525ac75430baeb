#pragma once

namespace ares {

enum class StandardStream { Output, Error };

// Whether the program's standard output or error is a terminal (a console window on
// Windows) rather than a file or a pipe.
bool IsTerminal(StandardStream stream);

}  // namespace ares
