#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "store/ResultsEngine.h"

namespace ares {

// Opens an existing SQLite results database read-write (never creating it), sets it up for
// sharing (WAL, synchronous FULL, busy timeout) and checks that it is usable for capture:
// Time_Record with its ten columns and an integer key, and the stored query "Times for 1
// event" present and preparable with its three parameters. Throws StoreError naming
// shownPath and what is wrong.
std::unique_ptr<ResultsEngine> OpenSqliteResultsEngine(const std::filesystem::path& host,
                                                       std::string_view shownPath);

}  // namespace ares
