#include "platform/Terminal.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace ares {

bool IsTerminal(StandardStream stream) {
#ifdef _WIN32
    return ::_isatty(::_fileno(stream == StandardStream::Output ? stdout : stderr)) != 0;
#else
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) != 0;
#endif
}

}  // namespace ares
