#pragma once

// ODBC's own headers, as the store includes them: on Windows they use the Win32 types that
// <windows.h> declares, and do not include it themselves.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
