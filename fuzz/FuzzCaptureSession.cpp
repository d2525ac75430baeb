// The poll and the replay driven through the capture core: a fake serial control delivers the
// fuzzer's bytes in the chunks it chooses, a real results store keeps the rows in a scratch
// SQLite file, a real communications log is written. A plain model of what the console sent
// says what must come out: the rows (exactly once each, in order, heats cleared by their
// starts), the log's bytes, the text still pending, the operator's boxes of the replay.
//
// Input: option byte (bit 0 log, bit 1 store, bit 2 raw capture, bit 3 replay at the end,
// bit 4 replay the communications log rather than a log made of the remaining bytes), the
// meet code (length byte and bytes), then steps: a byte choosing the step, then its bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/NumericValue.h"
#include "fuzz/FuzzSupport.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/ResultsRows.h"

using namespace ares;
using ares::fuzz::Require;
using ares::testing::StoredRow;
namespace fs = std::filesystem;

namespace {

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
    std::vector<std::string> replayBoxes;
    AresResult result;

    void GoOnline() {
        pending.clear();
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
        while ((eot = pending.find(kTerminator)) != std::string::npos) {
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
        for (size_t eot = stream.find(kTerminator); eot != std::string::npos;
             eot = stream.find(kTerminator, from)) {
            pieces.push_back(stream.substr(from, eot + 1 - from));
            from = eot + 1;
        }
        // A finished last piece that is not a message waits for text that never comes.
        if (from == stream.size() && !pieces.empty() && !Message_Is_Valid(pieces.back())) {
            pieces.pop_back();
        }
        for (const std::string& piece : pieces) ReplayPiece(piece);
    }

private:
    StoredRow Row(std::optional<std::string> meet) const {
        return StoredRow{std::move(meet),
                         result.message_type,
                         result.Kind_of_time,
                         result.time_type,
                         Numeric_Value(result.Event_number_text),
                         Numeric_Value(result.Heat_number_text),
                         Numeric_Value(result.Lane_number_text),
                         Numeric_Value(result.current_lap_text),
                         result.Lane_time,
                         result.Position};
    }

    void ClearHeat(const std::optional<std::string>& meet) {
        const double event = Numeric_Value(result.Event_number_text);
        const double heat = Numeric_Value(result.Heat_number_text);
        std::erase_if(rows, [&](const StoredRow& row) {
            // The stored query compares the meet code with "=": NULL never matches.
            return meet && row.Meet_code && *row.Meet_code == *meet && row.Event_number == event &&
                   row.Heat_number == heat;
        });
    }

    void Live(const std::string& piece) {
        if (piece.size() == kHeadingLength) {
            Decode_Heading(piece, result);
            if (Is_Start_Of_Heat(result) && storing) ClearHeat(m_meetCode);
        } else if (piece.size() == kLaneLength) {
            Decode_Lane(piece, result);
            if (storing) rows.push_back(Row(m_meetCode));
        }
    }

    void ReplayPiece(const std::string& piece) {
        if (piece.size() == kHeadingLength) {
            Decode_Heading(piece, result);
            if (Is_Start_Of_Heat(result) && storing) {
                replayBoxes.push_back("halt");
                ClearHeat(std::nullopt);
            }
        } else if (piece.size() == kLaneLength) {
            Decode_Lane(piece, result);
            if (storing) rows.push_back(Row(std::nullopt));
        } else {
            replayBoxes.push_back(Describe_Undecodable(piece));
        }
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
    CaptureSession session(
        CapturePeers{drives.Drives(), store, serial, op, board, timer, lifetime});
    session.Load("c:\\session.db", meet);
    Require(!session.Ended(), "the scratch database loads");
    store.Clear_Time_Record();

    Model model(meet);
    model.raw = (options & 4) != 0;
    const bool logAnswer = model.raw || (options & 1) != 0;
    model.storing = !model.raw && (options & 2) != 0;
    bool portOpen = false;
    std::string waiting;  // bytes in the driver that no poll has taken yet
    const auto goOnline = [&] {
        if (model.raw) {
            session.CaptureComs_Click();
        } else {
            op.yesNoAnswers = {int16_t(logAnswer ? -1 : 0), int16_t(model.storing ? -1 : 0)};
            session.Go_online_Click();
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
                session.Timer1_Tick();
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
                session.Go_offline_Click();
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
                session.DB_Clear_Click();
                model.rows.clear();
                break;
        }
        Require(!session.Ended(), "nothing in the stream ends the program");
    }

    for (const std::string& box : op.messages) {
        Require(box == "c:\\session.db" || box == "Opening COM1 Settings 9600 N 8 1",
                "a healthy capture shows no other box: " + box);
    }
    Require(testing::ReadStoredRows(scratch.database) == model.rows,
            "the stored rows are the lane times sent, each once");
    Require(ReadWhole(logFile) == model.log, "the log holds every byte read, each chunk a line");
    Require(session.Pending_Text() == model.pending, "the unfinished message waits");
    Require(session.Ares_Result() == model.result, "the decoded fields follow the stream");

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
    session.Debug_ARES_Click();
    model.Replay(replayed);
    if (!replayTheLog || model.logExists) {
        Require(lifetime.ends == 1 && lifetime.exitStatus == 0, "the replay ends the program");
        Require(op.messages == model.replayBoxes, "the replay reports what it cannot decode");
        Require(testing::ReadStoredRows(scratch.database) == model.rows,
                "the replay stores every lane time once more, without a meet code");
    }
    return 0;
}
