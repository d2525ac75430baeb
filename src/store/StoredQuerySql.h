#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/BracketParameters.h"

namespace ares {

// A stored query's SQL as the meet software wrote it, its bracket parameters numbered in the
// engine's style, with what both engines check of it. "what" begins every error text
// ("Cannot use the stored query \"Times for 1 event\"").
class StoredQuerySql {
public:
    // Throws StoreError when the SQL cannot be read safely (see TranslateBracketParameters).
    StoredQuerySql(std::string_view storedSql, ParameterStyle style, std::string what);

    const std::string& What() const { return m_what; }
    // The SQL the engine prepares, with numbered parameters.
    const std::string& Sql() const { return m_translated.sql; }
    int ParameterCount() const { return static_cast<int>(m_translated.names.size()); }
    // The parameters' names, parameter 1 first.
    const std::vector<std::string>& ParameterNames() const { return m_translated.names; }
    // In the ODBC style: each ? marker in turn.
    const std::vector<BracketParameterSql::Marker>& Markers() const { return m_translated.markers; }

    // The number (1, 2, ...) of a parameter; throws StoreError for a name the query does not
    // declare.
    int ParameterNumber(std::string_view name) const;

    // Throws StoreError unless the query declares every parameter of "Times for 1 event".
    void CheckHeatQueryParameters() const;

    // Which of the columns the query returns (0, 1, ...) is Time_Record's key; throws
    // StoreError when none is, since the rows it finds could not be deleted.
    int KeyColumn(const std::vector<std::string>& returnedColumns, std::string_view key) const;

    // A returned row whose key is NULL.
    [[noreturn]] void RefuseRowWithoutKey() const;

private:
    std::string m_what;
    BracketParameterSql m_translated;
};

}  // namespace ares
