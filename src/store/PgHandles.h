#pragma once

#include <libpq-fe.h>

#include <memory>

namespace ares {

// Owners of libpq's handles: a connection is finished and a result cleared when its owner
// goes.
struct PgConnectionFinish {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnectionHandle = std::unique_ptr<PGconn, PgConnectionFinish>;

struct PgResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

}  // namespace ares
