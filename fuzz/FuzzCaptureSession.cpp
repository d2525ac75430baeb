// The poll and the replay driven through the capture core: a fake serial control delivers the
// fuzzer's bytes in the chunks it chooses, a real results store keeps the rows in a scratch
// SQLite file, a real communications log is written. A plain model of what the console sent
// says what must come out: the rows (exactly once each, in order, heats cleared by their
// starts), the log's bytes, the text still pending, the operator's boxes of the replay.
//
// Input: option byte (bit 0 log, bit 1 store, bit 2 raw capture, bit 3 replay at the end,
// bit 4 replay the communications log rather than a log made of the remaining bytes), the
// meet code (length byte and bytes), then steps: a byte choosing the step, then its bytes.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/OperatorDesk.h"
#include "fuzz/FuzzSupport.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/ConsoleOracle.h"
#include "support/ResultsRows.h"
#include "util/CodePage1252.h"

using namespace ares;
using ares::fuzz::Require;
using ares::testing::StoredRow;
namespace fs = std::filesystem;

namespace {

// ---- the model's own reading of the console's bytes, independent of the capture core ----

// " <> " and the code of every byte, the end of every report of bytes the replay makes.
std::string CodesOf(const std::string& bytes) {
    std::string codes = " <> ";
    for (unsigned char b : bytes) codes += " " + std::to_string(b);
    return codes;
}

// The fields of the latest heading and lane message, as cut from them.
struct Fields {
    std::string type, kind, timeType, event, heat, position, lane, lap, time;
    bool operator==(const Fields&) const = default;
};

// A piece cut at EOT, read as the console's stream is read.
struct Piece {
    std::string noise;
    std::string message;
    enum { Heading, Lane, KeepAlive, Other } kind;
};

Piece ReadPiece(const std::string& piece) {
    static const std::string kStart("\x01\x02\x08", 3);
    Piece read{"", piece, Piece::Other};
    const size_t start = piece.find(kStart);
    if (start != std::string::npos && start > 0) {
        read.noise = piece.substr(0, start);
        read.message = piece.substr(start);
    }
    if (read.message.size() == 20) {
        read.kind = Piece::Heading;
    } else if (read.message.size() == 21) {
        read.kind = Piece::Lane;
    } else if (read.message.size() == 7 && read.message.compare(0, 4, "\x01\x12\x39\x14") == 0) {
        read.kind = Piece::KeepAlive;
    }
    return read;
}

// What a capture of the stream must leave, worked out message by message.
class Model {
public:
    explicit Model(std::string meetCode) : m_meetCode(std::move(meetCode)) {}

    bool storing = false;
    bool logging = false;
    bool raw = false;
    bool logExists = false;
    std::string pending;
    std::string log;
    std::vector<StoredRow> rows;
    // The replay's boxes: "halt", or the codes a report of noise or an undecodable piece ends
    // with (its text shows the same bytes as characters).
    std::vector<std::string> replayBoxes;
    std::vector<bool> replayNoise;  // for each box: a noise report
    Fields fields;
    // A lane message is filed only under a heading known to be its own: from a heading on,
    // until a piece that is no message, and never before the first heading of a session.
    bool headingKnown = false;

    void GoOnline() {
        pending.clear();
        headingKnown = false;
        if (logging) OpenLog();
    }

    void OpenLog() {
        if (logExists) log += "<Start of Session>\r\n";
        logExists = true;
    }

    void Received(const std::string& chunk) {
        if (chunk.empty()) return;
        if (logging) log += chunk + "\r\n";
        if (raw) return;
        pending += chunk;
        size_t eot;
        while ((eot = pending.find('\x04')) != std::string::npos) {
            const std::string piece = pending.substr(0, eot + 1);
            pending.erase(0, eot + 1);
            Live(piece);
        }
    }

    // The replay of a log file's bytes: lines end at CR LF or a lone CR and are joined again.
    void Replay(const std::string& file) {
        std::string stream;
        for (size_t i = 0; i < file.size(); ++i) {
            if (file[i] == '\r') {
                if (i + 1 < file.size() && file[i + 1] == '\n') ++i;
                continue;
            }
            stream += file[i];
        }
        std::vector<std::string> pieces;
        size_t from = 0;
        for (size_t eot = stream.find('\x04'); eot != std::string::npos;
             eot = stream.find('\x04', from)) {
            pieces.push_back(stream.substr(from, eot + 1 - from));
            from = eot + 1;
        }
        // A finished last piece that is not a message waits for text that never comes.
        if (from == stream.size() && !pieces.empty() &&
            ReadPiece(pieces.back()).kind == Piece::Other) {
            pieces.pop_back();
        }
        headingKnown = false;
        for (const std::string& piece : pieces) ReplayPiece(piece);
    }

private:
    StoredRow Row(std::optional<std::string> meet) const {
        return StoredRow{std::move(meet),
                         testing::StoredTextOf(fields.type),
                         testing::StoredTextOf(fields.kind),
                         testing::StoredTextOf(fields.timeType),
                         testing::NumericValueOf(fields.event),
                         testing::NumericValueOf(fields.heat),
                         testing::NumericValueOf(fields.lane),
                         testing::NumericValueOf(fields.lap),
                         testing::StoredTextOf(fields.time),
                         testing::StoredTextOf(fields.position)};
    }

    void ClearHeat(const std::optional<std::string>& meet) {
        const double event = testing::NumericValueOf(fields.event);
        const double heat = testing::NumericValueOf(fields.heat);
        std::erase_if(rows, [&](const StoredRow& row) {
            // The stored query compares the meet code with "=": NULL never matches.
            return meet && row.meetCode && *row.meetCode == *meet && row.event == event &&
                   row.heat == heat;
        });
    }

    void Heading(const std::string& m) {
        fields.type = m.substr(3, 1);
        fields.kind = m.substr(4, 1);
        fields.timeType = m.substr(5, 1);
        fields.event = m.substr(10, 3);
        fields.heat = m.substr(13, 2);
        fields.position = m.substr(17, 2);
    }

    void Lane(const std::string& m) {
        fields.lane = m.substr(4, 1);
        fields.lap = m.substr(5, 2);
        fields.time = m.substr(8, 12);
    }

    void Live(const std::string& piece) {
        const Piece read = ReadPiece(piece);
        if (read.kind == Piece::Heading) {
            headingKnown = true;
            Heading(read.message);
            if (fields.kind == "S" && storing) ClearHeat(MeetCodeAsStored());
        } else if (read.kind == Piece::Lane && headingKnown) {
            Lane(read.message);
            if (storing) rows.push_back(Row(MeetCodeAsStored()));
        } else if (read.kind == Piece::Other) {
            headingKnown = false;
        }
    }

    void ReplayPiece(const std::string& piece) {
        const Piece read = ReadPiece(piece);
        if (!read.noise.empty() && read.noise != "<Start of Session>") {
            replayBoxes.push_back(CodesOf(read.noise));
            replayNoise.push_back(true);
        }
        if (read.kind == Piece::Heading) {
            headingKnown = true;
            Heading(read.message);
            if (fields.kind == "S" && storing) {
                replayBoxes.push_back("halt");
                replayNoise.push_back(false);
                ClearHeat(std::nullopt);
            }
        } else if (read.kind == Piece::Lane && headingKnown) {
            Lane(read.message);
            if (storing) rows.push_back(Row(std::nullopt));
        } else if (read.kind == Piece::Lane) {
            // reported with the codes of its bytes, as a piece that is no message
            replayBoxes.push_back(CodesOf(piece));
            replayNoise.push_back(false);
        } else if (read.kind == Piece::Other && !piece.empty()) {
            headingKnown = false;
            replayBoxes.push_back(CodesOf(piece));
            replayNoise.push_back(false);
        }
    }

    // The meet code is the program's UTF-8; bytes that are not UTF-8 are Windows-1252. NUL
    // is stored as U+2400 either way.
    std::string MeetCodeAsStored() const {
        if (!IsValidUtf8(m_meetCode)) return testing::StoredTextOf(m_meetCode);
        std::string text;
        for (const char c : m_meetCode)
            text += c == '\0' ? std::string("\u2400") : std::string(1, c);
        return text;
    }

    std::string m_meetCode;
};

struct Scratch {
    Scratch() : database(fuzz::ScratchDrives::Instance().C() / "session.db") {
        CreateResultsDatabase(database);
    }
    fs::path database;
};

std::string ReadWhole(const fs::path& file) {
    std::string bytes;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
        std::fclose(in);
    }
    return bytes;
}

}  // namespace

// The bytes a report lists after " <> " as their codes ("  1 2 8" is SOH STX BS).
static std::string BytesOfCodes(std::string_view report) {
    std::string bytes;
    const size_t codes = report.rfind(" <> ");
    if (codes == std::string_view::npos) return bytes;
    std::string_view rest = report.substr(codes + 4);
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        int value = 0;
        size_t length = 0;
        while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9') {
            value = value * 10 + (rest[length] - '0');
            ++length;
        }
        if (length == 0) break;
        bytes += static_cast<char>(value);
        rest.remove_prefix(length);
    }
    return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    const auto& drives = fuzz::ScratchDrives::Instance();
    const fs::path logFile =
        drives.C() / "tmp" /
        ((data != nullptr && size > 0 && (data[0] & 4) != 0) ? "dccoms.log" : "ares.log");
    fs::remove(logFile);

    fuzz::ByteReader in(data, size);
    const uint8_t options = in.Byte();
    const std::string meet = in.ShortText();
    const bool replayAtEnd = (options & 8) != 0;
    const bool replayTheLog = (options & 16) != 0;
    const std::string replayFile = replayAtEnd && !replayTheLog ? in.LongText() : std::string();

    ResultsStore store(drives.Drives());
    testing::FakeSerial serial;
    testing::ScriptedOperator op;
    LaneBoardModel board;
    testing::FakeTimer timer;
    testing::FakeLifetime lifetime;
    CaptureSession session(CapturePeers{drives.Drives(), store, serial, board, timer});
    OperatorDesk desk(session, op, lifetime);
    desk.Load("c:\\session.db", meet);
    Require(!session.Ended(), "the scratch database loads");
    store.ClearTimeRecord();

    Model model(meet);
    model.raw = (options & 4) != 0;
    const bool logAnswer = model.raw || (options & 1) != 0;
    model.storing = !model.raw && (options & 2) != 0;
    bool portOpen = false;
    std::string waiting;  // bytes in the driver that no poll has taken yet
    const auto goOnline = [&] {
        if (model.raw) {
            desk.StartRawCapture();
        } else {
            using Reply = testing::ScriptedOperator::Reply;
            op.replies = {logAnswer ? Reply::Yes : Reply::No,
                          model.storing ? Reply::Yes : Reply::No};
            desk.GoOnline();
        }
        model.logging = logAnswer;
        model.GoOnline();
        portOpen = true;
    };
    goOnline();

    while (!in.Empty()) {
        const uint8_t step = in.Byte();
        switch (step % 8) {
            case 0:
            case 1:
            case 2:
            case 3:  // bytes arrive and a tick takes them with whatever waited before
                serial.queue += in.ShortText();
                waiting = serial.queue;
                desk.PollTick();
                if (portOpen) {
                    model.Received(waiting);
                    waiting.clear();
                }
                break;
            case 4:  // bytes arrive between ticks
                serial.queue += in.ShortText();
                waiting = serial.queue;
                break;
            case 5:  // going offline takes what waits first
                desk.GoOffline();
                if (portOpen) model.Received(waiting);
                if (portOpen) waiting.clear();
                Require(serial.queue == waiting, "going offline leaves nothing unread");
                model.logging = false;
                portOpen = false;
                break;
            case 6:
                goOnline();
                break;
            case 7:
                desk.ClearDatabase();
                model.rows.clear();
                break;
        }
        Require(!session.Ended(), "nothing in the stream ends the program");
    }

    for (const std::string& box : op.messages) {
        // Bytes that look like a 7-bit line with parity are worth a word to the operator.
        Require(box == "c:\\session.db" || box == "Opening COM1 Settings 9600 N 8 1" ||
                    box.starts_with("COM1 has received "),
                "a healthy capture shows no other box: " + box);
    }
    Require(testing::ReadStoredRows(scratch.database) == model.rows,
            "the stored rows are the lane times sent, each once");
    Require(ReadWhole(logFile) == model.log, "the log holds every byte read, each chunk a line");
    Require(session.PendingText() == model.pending, "the unfinished message waits");
    const AresResult& decoded = session.CurrentResult();
    Require(Fields{decoded.messageType, decoded.kindOfTime, decoded.timeType, decoded.eventText,
                   decoded.heatText, decoded.position, decoded.laneText, decoded.lapText,
                   decoded.laneTime} == model.fields,
            "the decoded fields follow the stream");

    if (!replayAtEnd) return 0;
    std::string replayed;
    if (replayTheLog) {
        replayed = ReadWhole(logFile);
        op.pickedFile = model.raw ? "c:\\tmp\\dccoms.log" : "c:\\tmp\\ares.log";
    } else {
        replayed = replayFile;
        std::FILE* out = std::fopen((drives.C() / "replay.log").c_str(), "wb");
        Require(out != nullptr, "the replay log can be written");
        std::fwrite(replayed.data(), 1, replayed.size(), out);
        std::fclose(out);
        op.pickedFile = "c:\\replay.log";
    }
    op.messages.clear();
    desk.ReplayLog();
    model.Replay(replayed);
    if (!replayTheLog || model.logExists) {
        Require(lifetime.ends == 1 && lifetime.exitStatus == 0, "the replay ends the program");
        Require(op.messages.size() == model.replayBoxes.size(),
                "the replay reports what it cannot decode, and its line noise");
        for (size_t i = 0; i < op.messages.size(); ++i) {
            const std::string& box = op.messages[i];
            const std::string& expected = model.replayBoxes[i];
            if (expected == "halt") {
                Require(box == "halt", "a start halts the replay");
                continue;
            }
            Require(box.ends_with(expected), "a report ends with the codes of its bytes");
            // A piece whose own bytes spell the noise report's opening reads like one: only
            // the codes after it tell them apart.
            const std::string_view noisePrefix = "Line noise before a message: ";
            const bool toldAsNoise =
                box.starts_with(noisePrefix) && !BytesOfCodes(expected).starts_with(noisePrefix);
            Require(toldAsNoise == model.replayNoise[i] ||
                        (model.replayNoise[i] && box.starts_with(noisePrefix)),
                    "noise is reported as noise");
        }
        Require(testing::ReadStoredRows(scratch.database) == model.rows,
                "the replay stores every lane time once more, without a meet code");
    }
    return 0;
}
