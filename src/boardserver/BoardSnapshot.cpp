#include "boardserver/BoardSnapshot.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace ares {

std::string BoardJson(const BoardSnapshot& snapshot) {
    nlohmann::json rows = nlohmann::json::array();
    for (const BoardRow& row : snapshot.rows) {
        rows.push_back({{"lane", row.lane},
                        {"time", row.time},
                        {"laps", row.laps},
                        {"position", row.position}});
    }
    nlohmann::json board = {{"event", snapshot.event}, {"heat", snapshot.heat}, {"rows", rows}};
    board["lastHeardMs"] =
        snapshot.lastHeardMs ? nlohmann::json(*snapshot.lastHeardMs) : nlohmann::json(nullptr);
    board["timesWaiting"] = snapshot.timesWaiting;
    // Every character outside ASCII escaped: the text is safe in any page, whatever it says.
    // Text that is not UTF-8 is never thrown about: its bad bytes become U+FFFD.
    return board.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

BoardSnapshot ParseBoardJson(std::string_view json) {
    try {
        const nlohmann::json board = nlohmann::json::parse(json);
        BoardSnapshot snapshot;
        snapshot.event = board.at("event").get<std::string>();
        snapshot.heat = board.at("heat").get<std::string>();
        const nlohmann::json& rows = board.at("rows");
        if (!rows.is_array() || rows.size() != snapshot.rows.size()) {
            throw std::runtime_error("a board has ten rows");
        }
        for (size_t i = 0; i < snapshot.rows.size(); ++i) {
            const nlohmann::json& row = rows[i];
            snapshot.rows[i] =
                BoardRow{row.at("lane").get<std::string>(), row.at("time").get<std::string>(),
                         row.at("laps").get<std::string>(), row.at("position").get<std::string>()};
        }
        const nlohmann::json& heard = board.at("lastHeardMs");
        if (!heard.is_null()) snapshot.lastHeardMs = heard.get<int64_t>();
        if (board.contains("timesWaiting")) {
            const nlohmann::json& waiting = board.at("timesWaiting");
            if (!waiting.is_number_unsigned()) throw std::runtime_error("timesWaiting is a count");
            snapshot.timesWaiting = waiting.get<size_t>();
        }
        return snapshot;
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("not a board: ") + error.what());
    }
}

}  // namespace ares
