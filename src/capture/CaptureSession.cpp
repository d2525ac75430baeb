#include "capture/CaptureSession.h"

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "capture/CaptureReport.h"
#include "capture/CommsLog.h"
#include "capture/LogLineReader.h"
#include "frontend/LaneBoard.h"
#include "frontend/LineSettingsMemory.h"
#include "frontend/Operator.h"
#include "frontend/PollTimer.h"
#include "frontend/ProgramLifetime.h"
#include "frontend/ReplayProgress.h"
#include "platform/DriveMap.h"
#include "platform/SerialControl.h"
#include "platform/SerialSettings.h"
#include "store/ResultsStore.h"
#include "util/NumericValue.h"

namespace ares {
namespace {

// Thrown inside a handler that finds the program ended while it waited for the operator:
// the handler stops without a word.
struct ProgramAlreadyEnded {};

int64_t SteadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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

}  // namespace

// Live capture: the session's meet code; noise and undecodable pieces skipped without a word
// (they are in the log); a database failure switches storing off, and the rest of the poll
// is still decoded and shown, its times listed for the operator as not stored.
class CaptureSession::LivePolicy final : public MessagePolicy {
public:
    LivePolicy(CaptureSession& session, PollTrouble& trouble)
        : m_session(session), m_trouble(trouble) {}

    std::optional<std::string> MeetCode() const override { return m_session.m_meetCode; }
    bool Storing() const override { return m_session.m_storeTimes; }
    bool ShowsNoTimes() const override { return false; }
    void LineNoise(std::string_view) override {}
    void Undecodable(std::string_view) override {}
    void BeforeHeatClear() override {}

    bool Store(const std::function<void()>& step) override {
        try {
            step();
            return true;
        } catch (const std::exception& failure) {
            // Storing goes off at the first failure: appending after a heat clear that failed
            // would mix the heat's old times with its new ones, and every further attempt on
            // a locked database would hold the poll for the whole busy timeout.
            if (m_trouble.storeFailure.empty()) m_trouble.storeFailure = failure.what();
            m_session.SwitchStoringOff();
            return false;
        }
    }

    void HeatNotCleared(const AresResult& heading) override {
        m_trouble.heatNotCleared = DescribeHeat(heading);
    }

    void TimeNotStored(const AresResult& lane) override {
        // Once storing has failed in this poll, every later time of it is one the operator
        // expected to be stored.
        if (!m_trouble.storeFailure.empty()) m_trouble.AddNotStored(lane);
    }

private:
    CaptureSession& m_session;
    PollTrouble& m_trouble;
};

// The replay of a log: rows without a meet code (the table's default); line noise and
// undecodable pieces reported; a "halt" before each heat clear; a database failure stops
// the replay.
class CaptureSession::ReplayPolicy final : public MessagePolicy {
public:
    explicit ReplayPolicy(CaptureSession& session) : m_session(session) {}

    std::optional<std::string> MeetCode() const override { return std::nullopt; }
    bool Storing() const override { return m_session.m_storeTimes; }
    bool ShowsNoTimes() const override { return true; }

    void LineNoise(std::string_view noise) override {
        // The log's own line at the start of each later session is joined to the first
        // message after it; it is not noise from the line. (The line that marks an adapter
        // gone never reaches the cutter: ReplayFile breaks the stream off there.)
        if (noise != CommsLog::kSessionLine) m_session.Message(DescribeLineNoise(noise));
    }
    void Undecodable(std::string_view piece) override {
        m_session.Message(DescribeUndecodable(piece));
    }
    void BeforeHeatClear() override { m_session.Message("halt"); }

    bool Store(const std::function<void()>& step) override {
        step();
        return true;
    }
    void HeatNotCleared(const AresResult&) override {}
    void TimeNotStored(const AresResult&) override {}

private:
    CaptureSession& m_session;
};

CaptureSession::CaptureSession(const CapturePeers& peers)
    : m_peers(peers),
      m_clockMs(peers.clockMs ? peers.clockMs : SteadyClockMs),
      m_wallClockMs(peers.wallClockMs ? peers.wallClockMs : WallClockMs),
      m_link(peers.comm, m_clockMs, *this),
      m_handler(m_result, peers.store, peers.board) {}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::LogOpen() const {
    return m_log != nullptr;
}

template <typename Body>
void CaptureSession::Handle(Body&& body) {
    if (m_ended || m_failing) return;
    try {
        body();
        if (!m_ended) ShowStatus();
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
        m_link.Close();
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
    // The database's file may be changed while the box is up: the writes of a replayed line
    // before it are checked now, those after it afresh.
    const bool grouped = m_replayGroup.has_value();
    if (grouped) {
        m_replayGroup->End();
        m_replayGroup.reset();
    }
    m_peers.op.ShowMessage(text);
    if (grouped) m_replayGroup.emplace(m_peers.store.GroupWrites());
    ContinueAfterOperator();
}

void CaptureSession::ShowStatus() {
    const bool open = m_link.IsOpen();
    const bool gone = m_link.WaitingForDevice();
    m_status.mode = !open          ? CaptureMode::Offline
                    : m_rawCapture ? CaptureMode::RawCapture
                                   : CaptureMode::Online;
    m_status.portNumber = open ? m_link.PortNumber() : m_portNumber;
    m_status.lineSettings = m_lineSettings;
    m_status.storing = m_storeTimes;
    m_status.lastHeardMs = m_silence.LastHeardMs();
    m_status.silentSinceMs =
        open && !gone ? m_silence.SilentSinceMs(m_clockMs()) : std::optional<int64_t>();
    m_status.adapterGoneSinceMs = gone ? m_adapterGoneSinceMs : std::optional<int64_t>();
    m_status.webBoard = m_webBoardState;
    if (!m_peers.statusDisplay || m_statusShown == m_status) return;
    m_statusShown = m_status;
    m_peers.statusDisplay->ShowCaptureStatus(m_status);
}

void CaptureSession::SetWebBoardState(const std::string& state) {
    m_webBoardState = state;
    if (!m_ended) ShowStatus();
}

void CaptureSession::UpdateCaption() {
    m_peers.board.SetCaption(kCaptionPrefix + FormatWholeNumber(m_portNumber));
}

void CaptureSession::Load(const std::string& databasePath, const std::string& meetCode) {
    Handle([&] {
        m_portNumber = 1;
        UpdateCaption();
        Message(databasePath);
        m_peers.store.Open(databasePath);
        m_meetCode = meetCode;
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
    m_cutter.Clear();
    Message("Opening COM" + FormatWholeNumber(m_portNumber) + " Settings " +
            SpokenSettings(m_lineSettings));
    SerialControl& comm = m_link;
    // A session started while the port is open goes on with the port as the control reopens
    // it: closing it first would drop the bytes waiting in it since the last poll.
    comm.SetPortNumber(m_portNumber);
    comm.SetLineSettings(m_lineSettings);
    comm.Open();
    m_silence.Start(m_clockMs(), m_wallClockMs());
    m_lineWatch.Start(ParseSerialSettings(m_lineSettings));
    m_peers.timer.SetInterval(kPollIntervalMs);
    m_peers.timer.SetEnabled(true);
}

void CaptureSession::SetLineSettings(const std::string& settings) {
    const SerialSettings parsed = ParseSerialSettings(settings);
    ApplyLineSettings(FormatSerialSettings(parsed));
}

void CaptureSession::ApplyLineSettings(const std::string& settings) {
    if (m_link.IsOpen() && !m_replaying) {
        // What waits in the port came at the old settings: take it first, then read on at
        // the new ones. The text left unfinished is kept: the next message start after
        // it is found again.
        Poll();
        m_link.SetLineSettings(settings);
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
        RememberLineSettings();
    });
}

void CaptureSession::RememberLineSettings() {
    if (!m_peers.lineMemory) return;
    try {
        m_peers.lineMemory->Remember(m_lineSettings);
    } catch (const std::exception& failure) {
        Message(std::string(failure.what()) + "\nThe line settings " + m_lineSettings +
                " are used until the program ends, but they will not be remembered.");
    }
}

void CaptureSession::UseConsoleAt(int16_t port, const std::string& lineSettings) {
    Handle([&] {
        const SerialSettings parsed = ParseSerialSettings(lineSettings);
        m_portNumber = port;
        UpdateCaption();
        ApplyLineSettings(FormatSerialSettings(parsed));
        RememberLineSettings();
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
        if (m_link.IsOpen() && !m_replaying) Poll();
        if (m_link.IsOpen()) m_link.Close();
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
        if (m_link.IsOpen() && !m_replaying) Poll();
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
    SerialControl& comm = m_link;
    if (comm.BytesWaiting() == 0) return;
    const std::string chunk = comm.ReadAll();
    if (chunk.empty()) return;
    m_silence.Heard(m_clockMs(), m_wallClockMs());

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
        LivePolicy live(*this, trouble);
        m_cutter.Receive(FramingRule::Live, chunk,
                         [&](std::string_view piece) { m_handler.Handle(piece, live); });
    }
    if (trouble.Any()) {
        TroubleSetting setting{m_rawCapture, m_storeTimes, std::nullopt};
        if (m_log) setting.openLogPath = m_log->WindowsPath();
        Message(DescribeTrouble(trouble, setting));
    }
    const LineSuspicion suspicion = m_lineWatch.Observe(chunk);
    if (suspicion != LineSuspicion::None) {
        Message(DescribeSuspicion(suspicion, m_lineWatch, m_portNumber, m_lineSettings,
                                  m_log != nullptr));
    }
}

void CaptureSession::DeviceLost(const std::string&) {
    m_adapterGoneSinceMs = m_wallClockMs();
    // The console goes on sending while its adapter is away, and those bytes are lost: the
    // message the gap tore off is dropped (the log has its bytes), never joined to the bytes
    // after the gap into a message the console did not send.
    m_cutter.Clear();
    if (!m_log) return;
    try {
        m_log->WriteAdapterGoneLine();
    } catch (const std::exception& failure) {
        m_log.reset();
        PollTrouble trouble;
        trouble.logFailure = failure.what();
        TroubleSetting setting;
        setting.rawCapture = m_rawCapture;
        setting.storeTimes = m_storeTimes;
        Message(DescribeTrouble(trouble, setting));
    }
}

void CaptureSession::DeviceBack() {
    m_silence.Start(m_clockMs(), m_wallClockMs());
}

void CaptureSession::SwitchStoringOff() {
    m_storeTimes = false;
    try {
        if (m_peers.store.TimeRecordOpen()) m_peers.store.CloseTimeRecord();
    } catch (...) {
        // a table that cannot even be closed is released with the database
    }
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
        m_cutter.Clear();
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
        std::optional<ResultsStore::WriteGroup>& group;
        ~EndOfReplay() {
            group.reset();
            if (progress) progress->ReplayEnded();
        }
    } endOfReplay{progress, m_replayGroup};
    ReplayPolicy replay(*this);
    std::string line;
    size_t lineNumber = 0;
    try {
        while (reader.ReadLine(line)) {
            ++lineNumber;
            if (line == CommsLog::kAdapterGoneLine) {
                // The capture's adapter was away here: the bytes before do not run on into
                // those after, and the line is no message.
                m_cutter.BreakOff([&](std::string_view piece) { m_handler.Handle(piece, replay); });
                continue;
            }
            // A line is what one poll read. Its writes are checked together, a meet day's
            // log running as fast as the disk goes; a failure names the line.
            m_replayGroup.emplace(m_peers.store.GroupWrites());
            m_cutter.Receive(FramingRule::Replay, line,
                             [&](std::string_view piece) { m_handler.Handle(piece, replay); });
            m_replayGroup->End();
            m_replayGroup.reset();
            if (progress) progress->LineReplayed(reader.BytesRead(), reader.Size());
        }
    } catch (const std::exception& failure) {
        m_replayGroup.reset();
        // The log itself is the record of the times: say how far the replay came, so that
        // the operator knows what is stored and what is not.
        throw std::runtime_error(std::string(failure.what()) + "\nThe replay of " + windowsPath +
                                 " stopped at line " + std::to_string(lineNumber) +
                                 "; the times it stored before that stay stored.");
    }
}

}  // namespace ares
