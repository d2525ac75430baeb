#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/BracketParameters.h"
#include "store/ResultsSchema.h"
#include "store/StoreError.h"
#include "store/StoredText.h"
#include "store/TimeRow.h"

namespace ares {

// What an engine's failure to add a time begins with.
inline constexpr std::string_view kAppendFailure = "Cannot add a time to Time_Record";
// What an engine's failure to say whether a time landed begins with.
inline constexpr std::string_view kLandedFailure =
    "Cannot find out whether a time was stored in Time_Record";

// The INSERT through which both engines add a time to Time_Record.
struct TimeRecordInsert {
    std::string sql;
    std::vector<ColumnKind> parameterKinds;  // of parameter 1, 2, ... in turn
};

// The ten columns in the order of kTimeRecordColumns, each value a numbered parameter in the
// engine's style (?1, $1 or ?); without the meet code Meet_code is left out, so that the column
// takes the table's default. `writeName` writes a table or column name as the engine's SQL
// needs it.
TimeRecordInsert BuildTimeRecordInsert(
    bool withMeetCode, ParameterStyle style,
    const std::function<std::string(std::string_view)>& writeName);

// Hands each value of a row to the engine in the order of the INSERT's parameters:
// `text(column, bytes, asStored)`, where asStored turns the bytes into the characters the
// database holds, and `number(value)`. A number that is NaN is refused first, naming its
// column: SQLite would store it as NULL without a word, and both engines store the same rows.
template <typename Text, typename Number>
void ForEachInsertValue(const TimeRow& row, Text&& text, Number&& number) {
    for (const auto& [column, value] :
         {std::pair{"Event_number", row.event}, std::pair{"Heat_number", row.heat},
          std::pair{"Lane_number", row.lane}, std::pair{"current_lap", row.lap}}) {
        if (std::isnan(value)) {
            throw StoreError(std::string(kAppendFailure) + ": " + column + " is not a number");
        }
    }
    if (row.meetCode) text("Meet_code", *row.meetCode, MeetCodeText);
    text("message_type", row.messageType, ConsoleFieldText);
    text("Kind_of_time", row.kindOfTime, ConsoleFieldText);
    text("time_type", row.timeType, ConsoleFieldText);
    number(row.event);
    number(row.heat);
    number(row.lane);
    number(row.lap);
    text("Lane_time", row.laneTime, ConsoleFieldText);
    text("Position", row.position, ConsoleFieldText);
}

}  // namespace ares
