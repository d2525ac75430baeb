#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ares::simulator {

// One figure of a stream: what it counts and its value as text ("47.2 %").
struct StatisticsRow {
    std::string label;
    std::string value;
};

// The field distributions of console streams, read on their own terms so that a simulated
// meet and a real capture are measured alike: the stream is cut at EOT; a piece is read from
// its first SOH STX BS on (bytes before it are line noise), a piece that ends in a keep-alive
// is that keep-alive after noise; headings are 20 bytes, lane messages 21, and every other
// piece is undecodable. Shares of headings are of all headings, shares of lane messages of
// all lane messages.
class StreamStatistics {
public:
    // Reads one whole stream; several streams add up (the unfinished end of one does not join
    // the next).
    void Read(std::string_view stream);

    // The figures, always the same rows in the same order, so that columns of several streams
    // line up.
    std::vector<StatisticsRow> Rows() const;

    size_t Headings() const { return m_headings; }
    size_t LaneMessages() const { return m_lanes; }
    size_t KeepAlives() const { return m_keepAlives; }

private:
    enum class NoisePlace { Start, End, BeforeKeepAlive, BeforeHeading, BeforeLane, Elsewhere };

    void ReadPiece(std::string_view piece, bool first);
    void ReadHeading(std::string_view heading);
    void ReadLane(std::string_view lane);
    void EndRun();

    size_t m_bytes = 0;
    size_t m_headings = 0;
    size_t m_lanes = 0;
    size_t m_keepAlives = 0;
    size_t m_undecodable = 0;
    size_t m_lanesAfterTheirHeading = 0;
    size_t m_lanesWhileHeadingUnknown = 0;

    // By heading field: message type and kind of time ("2A"), the race length, the time
    // type, the rank, the used lanes; and the whole of positions 4-6 ("2AM").
    std::map<std::string, size_t> m_typeAndKind, m_raceLength, m_timeType, m_rank, m_usedLanes,
        m_typeKindAndTimeType;
    // By lane field: the shape of the time (digits as 9), its flag, and the take-over lines'
    // times.
    std::map<std::string, size_t> m_timeShape, m_timeFlag, m_lap;
    size_t m_takeOversWithoutTime = 0;

    size_t m_starts = 0;  // "2S": the races swum
    std::vector<size_t> m_keepAliveRuns;
    size_t m_run = 0;

    size_t m_noiseBytes = 0;
    std::map<NoisePlace, size_t> m_noisePlaces;
    std::map<size_t, size_t> m_undecodableLengths;
    size_t m_signedTimesOfDayAfterSplits = 0;  // 22 bytes after "2I", the time with a sign

    bool m_headingKnown = false;  // as in a capture that has just gone online
    std::string m_lastHeading;    // positions 4-5 of the latest heading
    bool m_lastWasHeading = false;
};

// The rows of several streams side by side: one column of values for each name, lines ended
// by LF.
std::string StatisticsTable(const std::vector<std::string>& names,
                            const std::vector<std::vector<StatisticsRow>>& columns);

}  // namespace ares::simulator
