#include "capture/CaptureSession.h"

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "capture/CommsLog.h"
#include "capture/Framing.h"
#include "capture/LaneBoard.h"
#include "capture/LineSettingsMemory.h"
#include "capture/LogLineReader.h"
#include "capture/NumericValue.h"
#include "capture/Operator.h"
#include "capture/PollTimer.h"
#include "capture/ProgramLifetime.h"
#include "capture/ReplayProgress.h"
#include "platform/DriveMap.h"
#include "platform/SerialControl.h"
#include "platform/SerialSettings.h"
#include "store/DatabaseFileFormat.h"
#include "store/ResultsStore.h"
#include "util/CodePage1252.h"

namespace ares {
namespace {

// Thrown inside a handler that finds the program ended while it waited for the operator:
// the handler stops without a word.
struct ProgramAlreadyEnded {};

// Resets a flag however the scope is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

TimeRow RowOf(const AresResult& result, std::optional<std::string> meetCode) {
    TimeRow row;
    row.meetCode = std::move(meetCode);
    row.messageType = result.messageType;
    row.kindOfTime = result.kindOfTime;
    row.timeType = result.timeType;
    row.event = NumericValue(result.eventText);
    row.heat = NumericValue(result.heatText);
    row.lane = NumericValue(result.laneText);
    row.lap = NumericValue(result.lapText);
    row.laneTime = result.laneTime;
    row.position = result.position;
    return row;
}

std::string WithoutBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// A console field as the operator reads it: its Windows-1252 characters, blanks around it
// dropped, control characters made visible.
std::string Shown(const std::string& field) {
    return Cp1252ToVisibleUtf8(WithoutBlanks(field));
}

// A lane time as the operator reads it on the board.
std::string DescribeLaneTime(const AresResult& result) {
    return "event " + Shown(result.eventText) + " heat " + Shown(result.heatText) + " lane " +
           Shown(result.laneText) + " lap " + Shown(result.lapText) + " time " +
           Shown(result.laneTime);
}

// "9600,E,7,1" as the "Opening COM" message shows it: "9600 E 7 1".
std::string SpokenSettings(std::string settings) {
    for (char& c : settings) {
        if (c == ',') c = ' ';
    }
    return settings;
}

// More lane times than this in one report are counted rather than listed.
constexpr size_t kMostTimesListed = 40;

}  // namespace

// What went wrong in one poll without ending capture.
struct CaptureSession::PollTrouble {
    std::string logFailure;              // the log's error; the log is closed
    std::string storeFailure;            // the first database error; storing is switched off
    std::string heatNotCleared;          // "event 5 heat 2" when clearing that heat failed
    std::vector<std::string> notStored;  // lane times that were not stored, in order
    size_t notStoredCount = 0;

    bool Any() const { return !logFailure.empty() || !storeFailure.empty(); }
};

std::string FormatWholeNumber(int value) {
    return value == 0 ? std::string() : std::to_string(value);
}

std::string DescribeUndecodable(std::string_view piece) {
    std::string text = Cp1252ToVisibleUtf8(piece) + " <> ";
    for (unsigned char c : piece) text.append(" ").append(std::to_string(static_cast<int>(c)));
    return text;
}

std::string DescribeLineNoise(std::string_view noise) {
    return "Line noise before a message: " + DescribeUndecodable(noise);
}

CaptureSession::CaptureSession(const CapturePeers& peers) : m_peers(peers) {}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::LogOpen() const {
    return m_log != nullptr;
}

template <typename Body>
void CaptureSession::Handle(Body&& body) {
    if (m_ended || m_failing) return;
    try {
        body();
    } catch (const ProgramAlreadyEnded&) {
        // ended while this handler waited; nothing more to do
    } catch (const std::exception& failure) {
        Fail(failure.what());
    }
}

void CaptureSession::Fail(const std::string& text) {
    // Ticks keep arriving while the operator reads the error; they must not pile further
    // failures on top of this one.
    m_failing = true;
    try {
        m_peers.op.ShowMessage(text);
    } catch (...) {
        // the program ends whatever the box did
    }
    EndProgram(1);
}

void CaptureSession::EndProgram(int exitStatus) {
    if (m_ended) return;
    m_ended = true;
    // Open files are closed and the port released as the program ends.
    m_log.reset();
    try {
        m_peers.comm.Close();
    } catch (...) {
    }
    try {
        m_peers.timer.SetEnabled(false);
    } catch (...) {
    }
    m_peers.lifetime.EndProgram(exitStatus);
}

void CaptureSession::ContinueAfterOperator() const {
    if (m_ended) throw ProgramAlreadyEnded{};
}

void CaptureSession::Message(const std::string& text) {
    m_peers.op.ShowMessage(text);
    // The database's file may have been changed while the box was up.
    if (m_lineCheck) m_lineCheck->checked = false;
    ContinueAfterOperator();
}

void CaptureSession::UpdateCaption() {
    m_peers.board.SetCaption(kCaptionPrefix + FormatWholeNumber(m_portNumber));
}

void CaptureSession::Load(const std::string& databasePath, const std::string& meetCode) {
    Handle([&] {
        m_portNumber = 1;
        UpdateCaption();
        Message(databasePath);
        // Whether it is a database file is read before the engine opens it: opening and
        // closing the file afterwards, anywhere in this process, would drop the engine's
        // locks on it (they belong to the process and go with any close of the file).
        const bool databaseFile = IsSqliteFile(databasePath);
        m_peers.store.Open(databasePath);
        WatchDatabaseFile(databasePath, databaseFile);
        m_sessionMeetCode = meetCode;
    });
}

void CaptureSession::ChangeComPort() {
    Handle([&] {
        const std::string answer = m_peers.op.AskText("Enter com port number");
        ContinueAfterOperator();
        const auto port = RoundToInt16(NumericValue(answer));
        if (!port) {
            // The port number is a 16-bit integer; keep the old one rather than guess.
            Message("There is no COM port " + answer + ". The port stays COM" +
                    FormatWholeNumber(m_portNumber) + ".");
            return;
        }
        m_portNumber = *port;
        UpdateCaption();
    });
}

void CaptureSession::OpenCommsLog(const char* windowsPath) {
    m_log.reset();  // a log still open from an earlier session is closed, not leaked
    m_log = std::make_unique<CommsLog>(m_peers.drives, windowsPath);
}

void CaptureSession::OpenSerialLink() {
    m_pendingText.clear();
    Message("Opening COM" + FormatWholeNumber(m_portNumber) + " Settings " +
            SpokenSettings(m_lineSettings));
    SerialControl& comm = m_peers.comm;
    // A session started while the port is open goes on with the port as the control reopens
    // it: closing it first would drop the bytes waiting in it since the last poll.
    comm.SetPortNumber(m_portNumber);
    comm.SetLineSettings(m_lineSettings);
    comm.Open();
    m_lineWatch.Start(ParseSerialSettings(m_lineSettings));
    m_peers.timer.SetInterval(kPollIntervalMs);
    m_peers.timer.SetEnabled(true);
}

void CaptureSession::SetLineSettings(const std::string& settings) {
    const SerialSettings parsed = ParseSerialSettings(settings);
    ApplyLineSettings(FormatSerialSettings(parsed));
}

void CaptureSession::ApplyLineSettings(const std::string& settings) {
    if (m_peers.comm.IsOpen() && !m_replaying) {
        // What waits in the port came at the old settings: take it first, then read on at
        // the new ones. The text left unfinished is kept: the next message start after
        // it is found again.
        Poll();
        m_peers.comm.SetLineSettings(settings);
        m_lineWatch.Start(ParseSerialSettings(settings));
    }
    m_lineSettings = settings;
}

void CaptureSession::ChangeLineSettings() {
    Handle([&] {
        const std::string answer = m_peers.op.AskText(
            "Enter the line settings of the console: speed, parity (N, E or O), data bits, "
            "stop bits. Now " +
            m_lineSettings + "; a console sending 7 data bits with even parity needs 9600,E,7,1.");
        ContinueAfterOperator();
        if (answer.empty()) return;  // Cancel keeps the settings
        SerialSettings parsed;
        try {
            parsed = ParseSerialSettings(answer);
        } catch (const std::exception& refusal) {
            Message(std::string(refusal.what()) + ". The line settings stay " + m_lineSettings +
                    ".");
            return;
        }
        ApplyLineSettings(FormatSerialSettings(parsed));
        if (m_peers.lineMemory) {
            try {
                m_peers.lineMemory->Remember(m_lineSettings);
            } catch (const std::exception& failure) {
                Message(std::string(failure.what()) + "\nThe line settings " + m_lineSettings +
                        " are used until the program ends, but they will not be remembered.");
            }
        }
    });
}

void CaptureSession::GoOnline() {
    Handle([&] {
        const bool logAnswer = m_peers.op.AskYesNo("Create communications log file?");
        ContinueAfterOperator();
        if (logAnswer) {
            OpenCommsLog(kOnlineLogPath);
        } else {
            m_log.reset();
        }
        m_storeTimes = m_peers.op.AskYesNo("Create results database?");
        ContinueAfterOperator();
        if (m_storeTimes) m_peers.store.OpenTimeRecord();
        OpenSerialLink();
        m_rawCapture = false;
    });
}

void CaptureSession::StartRawCapture() {
    Handle([&] {
        OpenCommsLog(kRawLogPath);
        OpenSerialLink();
        m_rawCapture = true;
    });
}

void CaptureSession::GoOffline() {
    Handle([&] {
        // Closing the port drops what waits in it: take it first.
        if (m_peers.comm.IsOpen() && !m_replaying) Poll();
        if (m_peers.comm.IsOpen()) m_peers.comm.Close();
        if (m_storeTimes && m_peers.store.TimeRecordOpen()) {
            m_peers.store.CloseTimeRecord();
        }
        m_log.reset();
    });
}

void CaptureSession::ClearDatabase() {
    Handle([&] {
        // The clear uses the Time_Record handle of a storing session and leaves it closed;
        // open it again so that the session goes on storing the times that follow.
        const bool wasStoring = m_storeTimes && m_peers.store.TimeRecordOpen();
        m_peers.store.ClearTimeRecord();
        if (wasStoring) m_peers.store.OpenTimeRecord();
    });
}

void CaptureSession::EndSession() {
    Handle([&] {
        // The port is released as the program ends: take what waits in it first.
        if (m_peers.comm.IsOpen() && !m_replaying) Poll();
        if (m_peers.store.IsOpen()) m_peers.store.Close();
        EndProgram(0);
    });
}

void CaptureSession::SetStoreTimes(bool store) {
    m_storeTimes = store;
}

void CaptureSession::PollTick() {
    // The replay owns the shared decoding state until it ends; bytes wait in the port.
    if (m_replaying) return;
    Handle([&] { Poll(); });
}

void CaptureSession::Poll() {
    SerialControl& comm = m_peers.comm;
    if (comm.BytesWaiting() == 0) return;
    const std::string chunk = comm.ReadAll();
    if (chunk.empty()) return;

    PollTrouble trouble;
    if (m_log) {
        try {
            m_log->WriteDataLine(chunk);
        } catch (const std::exception& failure) {
            // The bytes are read and gone from the port: they must still be decoded and
            // stored. The log is closed so that later polls do not add torn lines to it.
            trouble.logFailure = failure.what();
            m_log.reset();
        }
    }
    if (m_rawCapture) {
        m_peers.board.ShowRawText(chunk);
    } else {
        FrameReceived(FramingRule::Live, m_pendingText, chunk, m_splitPieces,
                      [&](const std::string& piece) { HandleLivePiece(piece, trouble); });
    }
    if (trouble.Any()) Message(DescribeTrouble(trouble));
    const LineSuspicion suspicion = m_lineWatch.Observe(chunk);
    if (suspicion != LineSuspicion::None) Message(DescribeSuspicion(suspicion));
}

std::string CaptureSession::DescribeSuspicion(LineSuspicion suspicion) const {
    SerialSettings advice = ParseSerialSettings(m_lineSettings);
    advice.dataBits = 7;
    std::string text = "COM" + FormatWholeNumber(m_portNumber) + " has received " +
                       std::to_string(m_lineWatch.BytesSeen()) + " bytes at " + m_lineSettings;
    if (suspicion == LineSuspicion::SevenBitsEvenParity) {
        advice.parity = Parity::Even;
        text += " and not one message end (code 4), but " +
                std::to_string(m_lineWatch.ParityTerminators()) +
                " bytes of code 132: a message end with a parity bit. The console seems to send "
                "7 data bits with even parity, and at these settings nothing it sends can be "
                "decoded or stored.";
    } else {
        advice.parity = Parity::Odd;
        text += ", " + std::to_string(m_lineWatch.HighBytes()) +
                " of them with the eighth bit set. The console seems to send 7 data bits with "
                "odd parity, and at these settings the texts it sends are garbled.";
    }
    const std::string settings = FormatSerialSettings(advice);
    text += "\nPress \"Line Settings\" and enter " + settings +
            " (on the command line: capture --line " + settings + ").";
    if (m_log) text += " Everything received so far is in the communications log.";
    return text;
}

void CaptureSession::HandleLivePiece(const std::string& piece, PollTrouble& trouble) {
    // Line noise in front of a message is skipped without a word; it is in the log.
    const ReceivedPiece received = ReadPiece(piece);
    switch (received.kind) {
        case MessageKind::Heading:
            DecodeHeading(received.message, m_aresResult);
            if (IsStartOfHeat(m_aresResult) && m_storeTimes) {
                const bool cleared = StoreLive(trouble, [&] {
                    m_peers.store.ClearHeatTimes(NumericValue(m_aresResult.eventText),
                                                 NumericValue(m_aresResult.heatText),
                                                 m_sessionMeetCode);
                });
                if (!cleared) {
                    trouble.heatNotCleared = "event " + Shown(m_aresResult.eventText) + " heat " +
                                             Shown(m_aresResult.heatText);
                }
            }
            break;
        case MessageKind::Lane: {
            DecodeLane(received.message, m_aresResult);
            bool stored = false;
            if (m_storeTimes) {
                stored = StoreLive(trouble, [&] {
                    m_peers.store.AppendTime(RowOf(m_aresResult, m_sessionMeetCode));
                });
            }
            // Once storing has failed in this poll, every later time of it is one the
            // operator expected to be stored.
            if (!stored && !trouble.storeFailure.empty()) {
                if (trouble.notStored.size() < kMostTimesListed) {
                    trouble.notStored.push_back(DescribeLaneTime(m_aresResult));
                }
                ++trouble.notStoredCount;
            }
            if (IsStartOfHeat(m_aresResult)) {
                m_peers.board.StartNewRace(m_aresResult.eventText, m_aresResult.heatText);
            } else if (!IsNoTime(m_aresResult.laneTime)) {
                m_peers.board.ShowLaneResult(m_aresResult.laneText, m_aresResult.lapText,
                                             m_aresResult.position, m_aresResult.laneTime);
            }
            break;
        }
        case MessageKind::KeepAlive:
            break;  // the console is there; nothing to show or store
        case MessageKind::Other:
            break;  // skipped without a word; it is in the log
    }
}

template <typename Step>
bool CaptureSession::StoreLive(PollTrouble& trouble, Step&& step) {
    try {
        StoreChecked(step);
        return true;
    } catch (const std::exception& failure) {
        // Storing goes off at the first failure: appending after a heat clear that failed
        // would mix the heat's old times with its new ones, and every further attempt on a
        // locked database would hold the poll for the whole busy timeout.
        if (trouble.storeFailure.empty()) trouble.storeFailure = failure.what();
        SwitchStoringOff();
        return false;
    }
}

void CaptureSession::SwitchStoringOff() {
    m_storeTimes = false;
    try {
        if (m_peers.store.TimeRecordOpen()) m_peers.store.CloseTimeRecord();
    } catch (...) {
        // a table that cannot even be closed is released with the database
    }
}

std::string CaptureSession::DescribeTrouble(const PollTrouble& trouble) const {
    std::string text;
    if (!trouble.logFailure.empty()) {
        text += trouble.logFailure +
                "\nThe communications log is closed; it keeps every line "
                "written before this failure. Capture goes on without a log.";
        if (trouble.storeFailure.empty() && !m_rawCapture) {
            text += m_storeTimes ? " The times go on being stored in the results database."
                                 : " The times are not being stored either: from now on they "
                                   "are shown on the lane board only.";
        }
    }
    if (!trouble.storeFailure.empty()) {
        if (!text.empty()) text += "\n\n";
        text += trouble.storeFailure + "\n";
        if (!trouble.heatNotCleared.empty()) {
            text += "The earlier times of " + trouble.heatNotCleared +
                    " may not all have been deleted.\n";
        }
        text +=
            "Storing is switched off: no time is stored until you go online again and answer "
            "Yes to \"Create results database?\". The times stored before stay in the "
            "results database.";
        if (trouble.notStoredCount > 0) {
            text += "\nNot stored, as far as the database answered:";
            for (const std::string& time : trouble.notStored) text += "\n  " + time;
            if (trouble.notStoredCount > trouble.notStored.size()) {
                text += "\n  and " +
                        std::to_string(trouble.notStoredCount - trouble.notStored.size()) + " more";
            }
            if (m_log) {
                text += "\nThey are in the communications log " + m_log->WindowsPath() + ".";
            } else if (!trouble.logFailure.empty()) {
                text += "\nThey are not in the communications log either, as it failed too.";
            } else {
                text +=
                    "\nNo communications log is open: they are only in this message and on "
                    "the lane board.";
            }
        }
    }
    return text;
}

void CaptureSession::ReplayLog() {
    Handle([&] {
        const std::string path = m_peers.op.PickFile("Locate ARES comms log file");
        ContinueAfterOperator();
        if (path.empty()) {
            Message("No Database selected");
            return;
        }
        FlagScope replaying(m_replaying);
        m_pendingText.clear();
        // StoreTimes outlives the session that set it; after a go-offline the table is
        // closed, so open it rather than lose the replayed times.
        if (m_storeTimes && !m_peers.store.TimeRecordOpen()) {
            m_peers.store.OpenTimeRecord();
        }
        ReplayFile(path);
        EndProgram(0);
    });
}

void CaptureSession::ReplayFile(const std::string& windowsPath) {
    LogLineReader reader(m_peers.drives, windowsPath);
    ReplayProgress* progress = m_peers.replayProgress;
    // However the replay ends - the log's end, a failure, the program ended during a box.
    struct EndOfReplay {
        ReplayProgress* progress;
        ~EndOfReplay() {
            if (progress) progress->ReplayEnded();
        }
    } endOfReplay{progress};
    std::string line;
    size_t lineNumber = 0;
    try {
        while (reader.ReadLine(line)) {
            ++lineNumber;
            m_lineCheck = LineCheck{false, false};
            FrameReceived(FramingRule::Replay, m_pendingText, line, m_splitPieces,
                          [this](const std::string& piece) { HandleReplayPiece(piece); });
            const bool stored = m_lineCheck->stored;
            m_lineCheck.reset();
            if (stored) CheckDatabaseInPlace();
            if (progress) progress->LineReplayed(reader.BytesRead(), reader.Size());
        }
    } catch (const std::exception& failure) {
        m_lineCheck.reset();
        // The log itself is the record of the times: say how far the replay came, so that
        // the operator knows what is stored and what is not.
        throw std::runtime_error(std::string(failure.what()) + "\nThe replay of " + windowsPath +
                                 " stopped at line " + std::to_string(lineNumber) +
                                 "; the times it stored before that stay stored.");
    }
}

bool CaptureSession::IsSqliteFile(const std::string& windowsPath) const {
    const std::optional<std::filesystem::path> host = m_peers.drives.Resolve(windowsPath);
    if (!host) return false;
    try {
        return SniffDatabaseFile(*host, windowsPath) == DatabaseFileFormat::Sqlite;
    } catch (const std::exception&) {
        return false;  // the store reports what is wrong with it
    }
}

void CaptureSession::WatchDatabaseFile(const std::string& windowsPath, bool databaseFile) {
    m_databasePath = windowsPath;
    m_databaseHost.reset();
    if (!databaseFile) return;
    const std::optional<std::filesystem::path> host = m_peers.drives.Resolve(windowsPath);
    struct stat opened {};
    if (!host || ::stat(host->c_str(), &opened) != 0) return;
    m_databaseHost = host;
    m_databaseFile = {static_cast<uint64_t>(opened.st_dev), static_cast<uint64_t>(opened.st_ino)};
}

void CaptureSession::CheckDatabaseInPlace() const {
    if (!m_databaseHost) return;
    struct stat now {};
    if (::stat(m_databaseHost->c_str(), &now) != 0 ||
        static_cast<uint64_t>(now.st_dev) != m_databaseFile.device ||
        static_cast<uint64_t>(now.st_ino) != m_databaseFile.inode) {
        throw StoreError("The results database " + DescribePath(m_databasePath, m_databaseHost) +
                         " has been removed, moved or replaced since it was opened, so the "
                         "times written to it now would be lost");
    }
}

template <typename Step>
void CaptureSession::StoreChecked(Step&& step) {
    if (m_lineCheck) {
        // A replayed log line: checked before its first step and after its last.
        if (!m_lineCheck->checked) CheckDatabaseInPlace();
        m_lineCheck->checked = true;
        step();
        m_lineCheck->stored = true;
        return;
    }
    // Before, so that nothing goes to a file that is no longer the database; after, for a
    // file taken away while the step ran.
    CheckDatabaseInPlace();
    step();
    CheckDatabaseInPlace();
}

void CaptureSession::HandleReplayPiece(const std::string& piece) {
    const ReceivedPiece received = ReadPiece(piece);
    // The log's own line at the start of each later session is joined to the first message
    // after it; it is not noise from the line.
    if (!received.noise.empty() && received.noise != CommsLog::kSessionLine) {
        Message(DescribeLineNoise(received.noise));
    }
    switch (received.kind) {
        case MessageKind::Heading:
            DecodeHeading(received.message, m_aresResult);
            if (IsStartOfHeat(m_aresResult) && m_storeTimes) {
                Message("halt");
                StoreChecked([&] {
                    m_peers.store.ClearHeatTimes(NumericValue(m_aresResult.eventText),
                                                 NumericValue(m_aresResult.heatText), std::nullopt);
                });
            }
            break;
        case MessageKind::Lane:
            DecodeLane(received.message, m_aresResult);
            if (m_storeTimes) {
                StoreChecked([&] { m_peers.store.AppendTime(RowOf(m_aresResult, std::nullopt)); });
            }
            if (IsStartOfHeat(m_aresResult)) {
                m_peers.board.StartNewRace(m_aresResult.eventText, m_aresResult.heatText);
            } else {
                m_peers.board.ShowLaneResult(m_aresResult.laneText, m_aresResult.lapText,
                                             m_aresResult.position, m_aresResult.laneTime);
            }
            break;
        case MessageKind::KeepAlive:
            break;
        case MessageKind::Other:
            if (!piece.empty()) Message(DescribeUndecodable(piece));
            break;
    }
}

}  // namespace ares
