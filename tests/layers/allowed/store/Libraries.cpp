// The libraries' headers are not the system's, and C++ names the C library by its own names.
#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "platform/OdbcHeaders.h"
#include "util/NumericValue.h"
