#include "store/TimeRecordCheck.h"

#include <algorithm>

#include "store/SqlNames.h"
#include "store/StoreError.h"

namespace ares {
namespace {

bool Matches(const TimeRecordRules& rules, std::string_view written, std::string_view catalogued) {
    switch (rules.names) {
        case CatalogueNames::IgnoringCase:
            return SameNameIgnoringCase(written, catalogued);
        case CatalogueNames::LowerCase:
            return LowerCaseName(written) == catalogued;
    }
    return false;
}

const CatalogueColumn* FindColumn(const CatalogueTable& table, const TimeRecordRules& rules,
                                  std::string_view written) {
    const auto it =
        std::find_if(table.columns.begin(), table.columns.end(),
                     [&](const CatalogueColumn& c) { return Matches(rules, written, c.name); });
    return it == table.columns.end() ? nullptr : &*it;
}

bool IsWritten(const CatalogueColumn& column, const TimeRecordRules& rules) {
    return std::any_of(
        kTimeRecordColumns.begin(), kTimeRecordColumns.end(),
        [&](const TimeRecordColumn& c) { return Matches(rules, c.name, column.name); });
}

}  // namespace

std::optional<int> WrittenWidth(std::string_view column) {
    if (column == "message_type" || column == "Kind_of_time" || column == "time_type") return 1;
    if (column == "Lane_time") return 12;
    if (column == "Position") return 2;
    return std::nullopt;
}

std::string DeclaredColumn(const CatalogueColumn& column) {
    return std::string(kTimeRecordTable) + " column " + column.name + " is declared " +
           column.declaredType;
}

std::string CheckTimeRecord(const CatalogueTable& table, const TimeRecordRules& rules,
                            const std::string& what) {
    const std::string tableName(kTimeRecordTable);
    if (!table.exists) throw StoreError(what + ": the database has no table " + tableName);
    if (rules.checkTable) rules.checkTable();

    for (const TimeRecordColumn& written : kTimeRecordColumns) {
        const CatalogueColumn* column = FindColumn(table, rules, written.name);
        if (column == nullptr) {
            throw StoreError(what + ": " + tableName + " has no column " +
                             std::string(written.name));
        }
        // A text column that changes a text (" 1" read back as 1) loses the console's blanks;
        // a number column that keeps 5 as the text "5.0" is no number for the meet software.
        const bool keepsWhatIsWritten =
            written.kind == ColumnKind::Text ? column->keepsText : column->keepsDouble;
        if (!keepsWhatIsWritten) {
            throw StoreError(what + ": " + DeclaredColumn(*column) + "; it must be " +
                             std::string(written.kind == ColumnKind::Text ? rules.textColumn
                                                                          : rules.numberColumn));
        }
        if (rules.checkColumn) rules.checkColumn(*column, written);
    }

    std::vector<const CatalogueColumn*> key;
    for (const CatalogueColumn& column : table.columns) {
        if (column.inPrimaryKey) key.push_back(&column);
    }
    if (key.size() != 1 || !key.front()->isInteger) {
        throw StoreError(what + ": " + tableName + " has no " + std::string(rules.integerKey) +
                         " column, so the rows of a heat could not be deleted one by one");
    }
    if (rules.checkKey) rules.checkKey(*key.front());

    for (const CatalogueColumn& column : table.columns) {
        if (!IsWritten(column, rules) && !column.inPrimaryKey && column.notNull &&
            !column.hasDefault) {
            throw StoreError(what + ": " + tableName + " column " + column.name +
                             " is NOT NULL without a default, and capture does not write it, so "
                             "no time could be added");
        }
    }
    return key.front()->name;
}

}  // namespace ares
