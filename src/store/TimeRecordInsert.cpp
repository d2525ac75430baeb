#include "store/TimeRecordInsert.h"

namespace ares {

TimeRecordInsert BuildTimeRecordInsert(
    bool withMeetCode, ParameterStyle style,
    const std::function<std::string(std::string_view)>& writeName) {
    const char* placeholder = style == ParameterStyle::Postgres ? "$" : "?";
    TimeRecordInsert insert;
    std::string names;
    std::string values;
    for (const TimeRecordColumn& column : kTimeRecordColumns) {
        if (!withMeetCode && column.name == kTimeRecordColumns.front().name) continue;
        const bool first = insert.parameterKinds.empty();
        insert.parameterKinds.push_back(column.kind);
        names += (first ? "" : ", ") + writeName(column.name);
        values += first ? "" : ", ";
        values += placeholder;
        if (style != ParameterStyle::Odbc) values += std::to_string(insert.parameterKinds.size());
    }
    insert.sql =
        "INSERT INTO " + writeName(kTimeRecordTable) + " (" + names + ") VALUES (" + values + ")";
    return insert;
}

}  // namespace ares
