#include "store/StoredQuerySql.h"

#include <optional>
#include <utility>

#include "store/ResultsSchema.h"
#include "store/SqlNames.h"
#include "store/StoreError.h"

namespace ares {
namespace {

BracketParameterSql Translated(std::string_view sql, ParameterStyle style,
                               const std::string& what) {
    try {
        return TranslateBracketParameters(sql, style);
    } catch (const StoreError& error) {
        throw StoreError(what + ": " + error.what());
    }
}

}  // namespace

StoredQuerySql::StoredQuerySql(std::string_view storedSql, ParameterStyle style, std::string what)
    : m_what(std::move(what)), m_translated(Translated(storedSql, style, m_what)) {}

int StoredQuerySql::ParameterNumber(std::string_view name) const {
    const std::optional<int> number = m_translated.IndexOf(name);
    if (!number) {
        throw StoreError(m_what + ": it has no parameter \"" + std::string(name) + "\"");
    }
    return *number;
}

void StoredQuerySql::CheckHeatQueryParameters() const {
    for (const std::string_view parameter : kHeatQueryParameters) {
        if (!m_translated.IndexOf(parameter)) {
            throw StoreError(m_what + ": it has no parameter [" + std::string(parameter) + "]");
        }
    }
}

int StoredQuerySql::KeyColumn(const std::vector<std::string>& returnedColumns,
                              std::string_view key) const {
    for (size_t column = 0; column < returnedColumns.size(); ++column) {
        if (SameNameIgnoringCase(returnedColumns[column], key)) return static_cast<int>(column);
    }
    throw StoreError(m_what + ": it does not return the key " + std::string(key) + " of " +
                     std::string(kTimeRecordTable) + ", so its rows could not be deleted");
}

void StoredQuerySql::RefuseRowWithoutKey() const {
    throw StoreError(m_what + ": it returned a row without a key");
}

}  // namespace ares
