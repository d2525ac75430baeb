#pragma once
// The simulator calling Win32 itself: not allowed.
#ifdef _WIN32
#include <windows.h>
#endif
