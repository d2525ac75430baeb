#pragma once

// The port listener of the system the program is built for.
#ifdef _WIN32
#include "platform/WindowsPortListener.h"
namespace ares {
using SystemPortListener = WindowsPortListener;
}
#else
#include "platform/TermiosPortListener.h"
namespace ares {
using SystemPortListener = TermiosPortListener;
}
#endif
