#include "app/simulator/ExpectedRowsCsv.h"

#include <fstream>
#include <stdexcept>

namespace ares::simulator {
namespace {

std::string Quoted(const std::string& field) {
    std::string text = "\"";
    for (char c : field) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + '"';
}

}  // namespace

std::string ExpectedRowsCsv(const ConsoleStream& stream) {
    std::string text =
        "message_type,Kind_of_time,time_type,Event_number_text,Heat_number_text,Position,"
        "Lane_number_text,current_lap_text,Lane_time,kept\n";
    const std::vector<AresResult>& rows = stream.ExpectedRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const AresResult& row = rows[i];
        for (const std::string* field :
             {&row.messageType, &row.kindOfTime, &row.timeType, &row.eventText, &row.heatText,
              &row.position, &row.laneText, &row.lapText, &row.laneTime}) {
            text += Quoted(*field) + ',';
        }
        text += stream.IsKept(i) ? "\"1\"\n" : "\"0\"\n";
    }
    return text;
}

void WriteExpectedRowsCsv(const std::filesystem::path& file, const ConsoleStream& stream) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ExpectedRowsCsv(stream);
    out.close();
    if (!out) throw std::runtime_error("Cannot write the expected rows to " + file.string());
}

}  // namespace ares::simulator
