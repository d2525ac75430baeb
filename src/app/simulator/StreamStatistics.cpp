#include "app/simulator/StreamStatistics.h"

#include <algorithm>
#include <cstdio>

#include "app/simulator/ConsoleMessages.h"

namespace ares::simulator {
namespace {

constexpr std::string_view kKeepAliveStart{"\x01\x12\x39\x14", 4};

bool IsKeepAlive(std::string_view message) {
    return message.size() == kKeepAliveBytes && message.starts_with(kKeepAliveStart);
}

// Positions count from 1, as in the message layouts.
std::string Field(std::string_view message, size_t position, size_t length) {
    return std::string(message.substr(position - 1, length));
}

std::string Shape(std::string text) {
    for (char& c : text) {
        if (c >= '0' && c <= '9') c = '9';
    }
    return text;
}

std::string Percent(size_t part, size_t whole) {
    if (whole == 0) return "-";
    const double share = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    char text[32];
    // Small shares keep their first figures: 0.03 % and 0.0015 % are the news there.
    const int decimals = share == 0 || share >= 1 ? 1 : share >= 0.01 ? 2 : 4;
    std::snprintf(text, sizeof text, "%.*f %%", decimals, share);
    return text;
}

std::string Count(size_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string Ratio(size_t part, size_t whole) {
    if (whole == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f",
                  static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

size_t Of(const std::map<std::string, size_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

// The value at a share of the sorted values (0.5: the median).
size_t Quantile(std::vector<size_t> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

void StreamStatistics::Read(std::string_view stream) {
    m_bytes += stream.size();
    bool first = true;
    size_t at = 0;
    for (size_t end; (end = stream.find(kEOT, at)) != std::string_view::npos; at = end + 1) {
        ReadPiece(stream.substr(at, end + 1 - at), first);
        first = false;
    }
    if (at < stream.size()) {
        m_noiseBytes += stream.size() - at;
        ++m_noisePlaces[NoisePlace::End];
    }
    EndRun();
    m_lastWasHeading = false;
}

void StreamStatistics::EndRun() {
    if (m_run > 0) m_keepAliveRuns.push_back(m_run);
    m_run = 0;
}

void StreamStatistics::ReadPiece(std::string_view piece, bool first) {
    std::string_view noise;
    std::string_view message = piece;
    if (!piece.starts_with(kMessageStartBytes)) {
        if (const size_t start = piece.find(kMessageStartBytes); start != std::string_view::npos) {
            noise = piece.substr(0, start);
            message = piece.substr(start);
        } else if (piece.size() > kKeepAliveBytes &&
                   IsKeepAlive(piece.substr(piece.size() - kKeepAliveBytes))) {
            // For the figures a keep-alive after noise; the capture cannot read it.
            noise = piece.substr(0, piece.size() - kKeepAliveBytes);
            message = piece.substr(noise.size());
        }
    }
    const bool framed = message.starts_with(kMessageStartBytes);
    const bool keepAlive = IsKeepAlive(message);
    if (!noise.empty()) {
        m_noiseBytes += noise.size();
        NoisePlace place = NoisePlace::Elsewhere;
        if (first) {
            place = NoisePlace::Start;
        } else if (keepAlive) {
            place = NoisePlace::BeforeKeepAlive;
        } else if (framed && message.size() == kHeadingBytes) {
            place = NoisePlace::BeforeHeading;
        } else if (framed && message.size() == kLaneBytes && m_lastWasHeading) {
            place = NoisePlace::BeforeLane;
        }
        ++m_noisePlaces[place];
    }

    if (keepAlive && noise.empty()) {
        ++m_keepAlives;
        ++m_run;
        return;  // the pairing of a heading with its lane message goes on past keep-alives
    }
    EndRun();
    if (keepAlive) {
        // Noise in front of a keep-alive leaves a piece the capture cannot read.
        ++m_keepAlives;
        ++m_undecodable;
        m_headingKnown = false;
        m_lastWasHeading = false;
        return;
    }
    if (message.size() == kHeadingBytes) {
        ReadHeading(message);
        return;
    }
    if (message.size() == kLaneBytes) {
        ReadLane(message);
        return;
    }
    ++m_undecodable;
    ++m_undecodableLengths[message.size()];
    if (message.size() == kSignedTimeOfDayBytes && m_lastWasHeading && m_lastHeading == "2I") {
        ++m_signedTimesOfDayAfterSplits;
    }
    m_headingKnown = false;
    m_lastWasHeading = false;
}

void StreamStatistics::ReadHeading(std::string_view heading) {
    ++m_headings;
    m_headingKnown = true;
    m_lastWasHeading = true;
    m_lastHeading = Field(heading, 4, 2);
    ++m_typeAndKind[m_lastHeading];
    ++m_typeKindAndTimeType[Field(heading, 4, 3)];
    ++m_timeType[Field(heading, 6, 1)];
    ++m_usedLanes[Field(heading, 7, 2)];
    ++m_raceLength[Field(heading, 9, 2)];
    ++m_rank[Field(heading, 18, 2)];
    if (m_lastHeading == "2S") ++m_starts;
}

void StreamStatistics::ReadLane(std::string_view lane) {
    ++m_lanes;
    if (m_lastWasHeading) ++m_lanesAfterTheirHeading;
    if (!m_headingKnown) ++m_lanesWhileHeadingUnknown;
    const std::string time = Field(lane, 9, 11);
    ++m_timeShape[Shape(time)];
    ++m_timeFlag[Field(lane, 20, 1)];
    ++m_lap[Shape(Field(lane, 6, 2))];
    if (m_lastWasHeading && m_lastHeading == "2D" && time == "       -.--") {
        ++m_takeOversWithoutTime;
    }
    m_lastWasHeading = false;
}

std::vector<StatisticsRow> StreamStatistics::Rows() const {
    std::vector<StatisticsRow> rows;
    const auto add = [&](std::string label, std::string value) {
        rows.push_back({std::move(label), std::move(value)});
    };
    const auto ofHeadings = [&](size_t count) { return Percent(count, m_headings); };
    const auto ofLanes = [&](size_t count) { return Percent(count, m_lanes); };

    add("bytes", Count(m_bytes));
    add("headings (20 bytes)", Count(m_headings));
    add("lane messages (21 bytes)", Count(m_lanes));
    add("keep-alives", Count(m_keepAlives));
    add("undecodable pieces", Count(m_undecodable));
    add("lane messages right after a heading", ofLanes(m_lanesAfterTheirHeading));

    // Headings.
    for (const char* length : {" 1", " 2", " 3", " 4", "  "}) {
        add(std::string("race length (bytes 9-10) \"") + length + "\"",
            ofHeadings(Of(m_raceLength, length)));
    }
    size_t otherLengths = m_headings;
    for (const char* length : {" 1", " 2", " 3", " 4", "  "}) {
        otherLengths -= Of(m_raceLength, length);
    }
    add("race length, any other", ofHeadings(otherLengths));
    const std::vector<std::pair<const char*, const char*>> kinds{
        {"2S", "start \"2S\""},        {"2I", "split \"2I\""},
        {"2A", "finish \"2A\""},       {"2D", "take-over \"2D\""},
        {"2R", "reaction \"2R\""},     {"0 ", "ready \"0\""},
        {"1 ", "official end \"1\""},  {"2B", "back-up finish \"2B\""},
        {"7B", "back-up time \"7B\""},
    };
    size_t otherKinds = m_headings;
    for (const auto& [key, label] : kinds) {
        add(label, ofHeadings(Of(m_typeAndKind, key)));
        otherKinds -= Of(m_typeAndKind, key);
    }
    size_t sentAgain = 0;
    for (const auto& [key, count] : m_typeAndKind) {
        if (key[0] == '3' || key[0] == '5') sentAgain += count;
    }
    add("sent again \"3\", \"5\"", ofHeadings(sentAgain));
    add("any other message type and kind", ofHeadings(otherKinds - sentAgain));
    add("take-overs \"2D \" with \"       -.--\"", ofHeadings(m_takeOversWithoutTime));
    add("take-overs \"2D+\"", ofHeadings(Of(m_typeKindAndTimeType, "2D+")));
    add("corrected splits \"2IC\"", ofHeadings(Of(m_typeKindAndTimeType, "2IC")));
    add("corrected finishes \"2AC\"", ofHeadings(Of(m_typeKindAndTimeType, "2AC")));
    add("manual finishes \"2AM\"", ofHeadings(Of(m_typeKindAndTimeType, "2AM")));
    size_t otherTimeTypes = m_headings;
    for (const char* type : {" ", "C", "+", "M", "E"}) {
        add(std::string("time type \"") + type + "\"", ofHeadings(Of(m_timeType, type)));
        otherTimeTypes -= Of(m_timeType, type);
    }
    add("time type, any other", ofHeadings(otherTimeTypes));
    size_t oneDigit = 0, twoDigits = 0;
    for (const auto& [rank, count] : m_rank) {
        if (rank[0] == ' ' && rank[1] >= '1' && rank[1] <= '9') oneDigit += count;
        if (rank[0] >= '1' && rank[0] <= '9' && rank[1] >= '0' && rank[1] <= '9') {
            twoDigits += count;
        }
    }
    add("rank \"D \"", ofHeadings(Of(m_rank, "D ")));
    add("rank blank", ofHeadings(Of(m_rank, "  ")));
    add("rank \" 0\"", ofHeadings(Of(m_rank, " 0")));
    add("rank \" 1\" to \" 9\"", ofHeadings(oneDigit));
    add("rank \"10\" to \"99\"", ofHeadings(twoDigits));
    add("used lanes (bytes 7-8), values", Count(m_usedLanes.size()));
    add("used lanes \"?<\" (lanes 1-8)", ofHeadings(Of(m_usedLanes, "?<")));
    add("used lanes \"??\" (lanes 0-9)", ofHeadings(Of(m_usedLanes, "??")));

    // Lane messages.
    const std::vector<const char*> shapes{"      99.99", "    9:99.99", "   99:99.99",
                                          " 9:99:99.99", "99:99:99.99", "99.99:99.99",
                                          "     + 9.99", "       -.--", "           "};
    size_t otherShapes = m_lanes;
    for (const char* shape : shapes) {
        add(std::string("time \"") + shape + "\"", ofLanes(Of(m_timeShape, shape)));
        otherShapes -= Of(m_timeShape, shape);
    }
    add("time, any other", ofLanes(otherShapes));
    add("time flag \"M\"", ofLanes(Of(m_timeFlag, "M")));
    add("time flag \"*\"", ofLanes(Of(m_timeFlag, "*")));
    add("lap blank", ofLanes(Of(m_lap, "  ")));
    add("lap \"10\" to \"99\"", ofLanes(Of(m_lap, "99")));

    // Keep-alives.
    add("races (\"2S\")", Count(m_starts));
    add("keep-alives per race", Ratio(m_keepAlives, m_starts));
    add("keep-alive runs", Count(m_keepAliveRuns.size()));
    add("keep-alive run, median", Count(Quantile(m_keepAliveRuns, 0.5)));
    add("keep-alive run, 90th percentile", Count(Quantile(m_keepAliveRuns, 0.9)));
    add("keep-alive run, longest", Count(Quantile(m_keepAliveRuns, 1.0)));

    // Line noise and what it leaves.
    add("noise bytes", Count(m_noiseBytes));
    add("noise, share of bytes", Percent(m_noiseBytes, m_bytes));
    const std::vector<std::pair<NoisePlace, const char*>> places{
        {NoisePlace::Start, "noise at the start"},
        {NoisePlace::End, "noise at the end"},
        {NoisePlace::BeforeKeepAlive, "noise before a keep-alive"},
        {NoisePlace::BeforeHeading, "noise before a heading"},
        {NoisePlace::BeforeLane, "noise between a heading and its lane message"},
        {NoisePlace::Elsewhere, "noise elsewhere"},
    };
    for (const auto& [place, label] : places) {
        const auto found = m_noisePlaces.find(place);
        add(label, Count(found == m_noisePlaces.end() ? 0 : found->second));
    }
    size_t otherUndecodable = 0;
    for (const auto& [length, count] : m_undecodableLengths) {
        if (length != 19 && length != 22) otherUndecodable += count;
    }
    const auto undecodable = [&](size_t length) {
        const auto found = m_undecodableLengths.find(length);
        return Count(found == m_undecodableLengths.end() ? 0 : found->second);
    };
    add("undecodable, 19 bytes", undecodable(19));
    add("undecodable, 22 bytes", undecodable(22));
    add("undecodable, 22 bytes right after \"2I\"", Count(m_signedTimesOfDayAfterSplits));
    add("undecodable, any other length", Count(otherUndecodable));
    add("lane messages while the heading is unknown", Count(m_lanesWhileHeadingUnknown));
    return rows;
}

std::string StatisticsTable(const std::vector<std::string>& names,
                            const std::vector<std::vector<StatisticsRow>>& columns) {
    size_t labelWidth = 0;
    for (const auto& column : columns) {
        for (const StatisticsRow& row : column) labelWidth = std::max(labelWidth, row.label.size());
    }
    std::vector<size_t> widths;
    for (size_t c = 0; c < columns.size(); ++c) {
        size_t width = names[c].size();
        for (const StatisticsRow& row : columns[c]) width = std::max(width, row.value.size());
        widths.push_back(width);
    }
    const auto line = [&](const std::string& label, const auto& valueOf) {
        std::string text = label + std::string(labelWidth - label.size(), ' ');
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string value = valueOf(c);
            text += "  " + std::string(widths[c] - value.size(), ' ') + value;
        }
        return text + '\n';
    };
    std::string table = line("", [&](size_t c) { return names[c]; });
    const size_t rows = columns.empty() ? 0 : columns.front().size();
    for (size_t r = 0; r < rows; ++r) {
        table += line(columns.front()[r].label, [&](size_t c) { return columns[c][r].value; });
    }
    return table;
}

}  // namespace ares::simulator
