#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ResultsSchema.h"

namespace ares {

// One column of Time_Record as an engine read it from its catalogue, its declared type
// judged by the engine's own rules.
struct CatalogueColumn {
    std::string name;          // as the catalogue holds it
    std::string declaredType;  // as the catalogue writes it, for the operator to read
    bool keepsText = false;    // a text written to it reads back as written
    bool keepsDouble = false;  // a double written to it reads back as the same double
    bool isInteger = false;    // a whole-number type, as the key must be
    bool notNull = false;
    bool hasDefault = false;  // a default, an identity or a generated column
    bool inPrimaryKey = false;
};

// Time_Record as an engine found it in its catalogue.
struct CatalogueTable {
    bool exists = false;
    std::vector<CatalogueColumn> columns;  // in the table's order
};

// How an engine finds the columns capture writes among its catalogue's names.
enum class CatalogueNames {
    IgnoringCase,  // SQLite: the same name in any ASCII case
    LowerCase,     // PostgreSQL: unquoted names are kept in lower case
};

// What each engine adds to the shared check: how it finds names, its words for the types
// capture needs, and checks of its own, run where the shared check reaches that part.
struct TimeRecordRules {
    CatalogueNames names = CatalogueNames::IgnoringCase;
    // What a column must be, after "it must be ": "a TEXT column so that texts are kept as
    // received".
    std::string_view textColumn;
    std::string_view numberColumn;
    // The kind of key a heat's rows are deleted by: "INTEGER PRIMARY KEY".
    std::string_view integerKey;
    // Once the table is found.
    std::function<void()> checkTable;
    // For each column capture writes, once its type has passed the shared check.
    std::function<void(const CatalogueColumn& column, const TimeRecordColumn& written)> checkColumn;
    // For the key, once it has passed the shared check.
    std::function<void(const CatalogueColumn& key)> checkKey;
};

// Checks that Time_Record can take the rows capture writes: the ten columns, each keeping
// what is written to it; a single integer key through which the rows found by a stored query
// are deleted; no other column that is NOT NULL without a default. Returns the key's name;
// throws StoreError beginning with "what" and saying what is wrong.
std::string CheckTimeRecord(const CatalogueTable& table, const TimeRecordRules& rules,
                            const std::string& what);

// The characters capture writes into a text column whose width is fixed ("Lane_time": 12);
// nothing for a column of any length. A narrower column could not take them.
std::optional<int> WrittenWidth(std::string_view column);

// "Time_Record column <name> is declared <type>", for the reasons an engine refuses a column.
std::string DeclaredColumn(const CatalogueColumn& column);

}  // namespace ares
