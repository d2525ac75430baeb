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
#include "platform/LineSettings.h"
#include "platform/SerialControl.h"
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
// (they are in the log); lane messages without their heading counted; every write handed to
// the delivery, which stores it now or keeps it until the database takes it.
class CaptureSession::LivePolicy final : public MessagePolicy {
public:
    explicit LivePolicy(CaptureSession& session) : m_session(session) {}

    std::optional<std::string> MeetCode() const override { return m_session.m_meetCode; }
    bool Storing() const override { return m_session.m_storeTimes; }
    bool ShowsNoTimes() const override { return false; }
    void LineNoise(std::string_view) override {}
    void Undecodable(std::string_view) override {}
    void LaneWithoutHeading(std::string_view) override { ++m_session.m_status.lanesWithoutHeading; }
    void BeforeHeatClear() override {}
    void Store(const DatabaseWrite& write) override { m_session.m_delivery.Write(write); }

private:
    CaptureSession& m_session;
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
    void LaneWithoutHeading(std::string_view piece) override {
        ++m_session.m_status.lanesWithoutHeading;
        m_session.Message(DescribeLaneWithoutHeading(piece));
    }
    void BeforeHeatClear() override { m_session.Message("halt"); }

    void Store(const DatabaseWrite& write) override {
        ResultsStore& store = m_session.m_peers.store;
        if (write.kind == DatabaseWrite::Kind::ClearHeat) {
            store.ClearHeatTimes(write.row.event, write.row.heat, write.row.meetCode);
        } else {
            store.AppendTime(write.row);
        }
    }

private:
    CaptureSession& m_session;
};

CaptureSession::CaptureSession(const CapturePeers& peers)
    : m_peers(peers),
      m_clockMs(peers.clockMs ? peers.clockMs : SteadyClockMs),
      m_wallClockMs(peers.wallClockMs ? peers.wallClockMs : WallClockMs),
      m_link(peers.comm, m_clockMs, *this),
      m_handler(m_result, peers.board),
      m_delivery(peers.store, m_clockMs) {}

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
    m_status.timesWaiting = m_delivery.TimesWaiting();
    m_status.heatClearsWaiting = m_delivery.HeatClearsWaiting();
    m_status.notOnDisk = m_delivery.NotOnDisk();
    m_status.databaseWords = m_delivery.DatabaseWords();
    m_status.storingStopped = m_delivery.StoppedForGood();
    m_status.journalPath = m_delivery.JournalPath();
    m_status.journalWords = m_delivery.JournalProblem();
    if (!m_peers.statusDisplay || m_statusShown == m_status) return;
    m_statusShown = m_status;
    m_peers.statusDisplay->ShowCaptureStatus(m_status);
}

void CaptureSession::SetWebBoardState(const std::string& state) {
    m_webBoardState = state;
    if (!m_ended) ShowStatus();
}

void CaptureSession::TellDeliveryNews() {
    ShowStatus();
    // Each is told once, until it no longer holds; the flag is set before the box, since
    // ticks run while it waits.
    if (!m_status.storingStopped) m_toldStoppedForGood = false;
    if (m_status.notOnDisk == 0) m_toldJournalFailure = false;
    if (m_status.storingStopped && !m_toldStoppedForGood) {
        m_toldStoppedForGood = true;
        Message(DescribeStoringStopped(m_status));
    }
    if (m_status.notOnDisk > 0 && !m_toldJournalFailure) {
        m_toldJournalFailure = true;
        Message(DescribeJournalFailure(m_status));
    }
    if (m_earlierWaiting && m_delivery.StoredThrough(m_earlierThrough)) {
        const CaptureStatus earlier = *m_earlierWaiting;
        m_earlierWaiting.reset();
        Message(DescribeEarlierStored(earlier));
    }
}

void CaptureSession::UpdateCaption() {
    m_peers.board.SetCaption(kCaptionPrefix + FormatWholeNumber(m_portNumber));
}

void CaptureSession::Load(const std::string& databasePath, const std::string& meetCode) {
    Handle([&] {
        m_portNumber = 1;
        UpdateCaption();
        Message(databasePath);
        m_delivery.Stop();
        m_earlierWaiting.reset();
        m_peers.store.Open(databasePath);
        m_meetCode = meetCode;
        // What an earlier run left waiting for this database is stored first when storing
        // starts.
        m_delivery.UseJournal(std::make_unique<TimeJournal>(m_peers.drives, databasePath));
        ShowStatus();
        if (m_status.timesWaiting + m_status.heatClearsWaiting > 0) {
            Message(DescribeEarlierWaiting(m_status));
        } else if (!m_status.journalWords.empty()) {
            Message(m_status.journalWords);
        }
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
    // The console may have sent anything while the port was closed (or its bytes were
    // dropped with the pending text): the last heading is not known to be the current one.
    m_handler.ForgetHeading();
    Message("Opening COM" + FormatWholeNumber(m_portNumber) + " Settings " +
            SpokenSettings(m_lineSettings));
    SerialControl& comm = m_link;
    // A session started while the port is open goes on with the port as the control reopens
    // it: closing it first would drop the bytes waiting in it since the last poll.
    comm.SetPortNumber(m_portNumber);
    comm.SetLineSettings(m_lineSettings);
    comm.Open();
    m_silence.Start(m_clockMs(), m_wallClockMs());
    m_lineWatch.Start(m_lineSettings);
    m_peers.timer.SetInterval(kPollIntervalMs);
    m_peers.timer.SetEnabled(true);
}

void CaptureSession::SetLineSettings(const LineSettings& settings) {
    if (m_link.IsOpen() && !m_replaying) {
        // What waits in the port came at the old settings: take it first, then read on at
        // the new ones. The text left unfinished is kept: the next message start after
        // it is found again.
        Poll();
        m_link.SetLineSettings(settings);
        m_lineWatch.Start(settings);
    }
    m_lineSettings = settings;
}

void CaptureSession::ChangeLineSettings() {
    Handle([&] {
        const std::string answer = m_peers.op.AskText(
            "Enter the line settings of the console: speed, parity (N, E or O), data bits, "
            "stop bits. Now " +
            m_lineSettings.Text() +
            "; a console sending 7 data bits with even parity needs 9600,E,7,1.");
        ContinueAfterOperator();
        if (answer.empty()) return;  // Cancel keeps the settings
        const ParsedLineSettings parsed = ParseLineSettings(answer);
        if (!parsed) {
            Message(parsed.refusal + ". The line settings stay " + m_lineSettings.Text() + ".");
            return;
        }
        SetLineSettings(*parsed.settings);
        RememberLineSettings();
    });
}

void CaptureSession::RememberLineSettings() {
    if (!m_peers.lineMemory) return;
    try {
        m_peers.lineMemory->Remember(m_lineSettings);
    } catch (const std::exception& failure) {
        Message(std::string(failure.what()) + "\nThe line settings " + m_lineSettings.Text() +
                " are used until the program ends, but they will not be remembered.");
    }
}

void CaptureSession::UseConsoleAt(int16_t port, const LineSettings& lineSettings) {
    Handle([&] {
        m_portNumber = port;
        UpdateCaption();
        SetLineSettings(lineSettings);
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
        if (m_storeTimes) {
            m_peers.store.OpenTimeRecord();
            m_peers.store.SetLockWait(kCaptureLockWaitMs);
            // What waits from before goes first, before any new time, tick by tick while the
            // port is read; the operator is told once it is all stored.
            ShowStatus();
            if (m_status.timesWaiting + m_status.heatClearsWaiting > 0) {
                m_earlierWaiting = m_status;
                m_earlierThrough = m_delivery.LastWaiting();
            }
            m_delivery.Start();
            m_delivery.TryNow();
            TellDeliveryNews();
        } else {
            m_delivery.Stop();
        }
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

void CaptureSession::TakeWaitingBytesBeforeClosing() {
    if (!m_link.IsOpen() || m_replaying) return;
    const bool goneBefore = m_link.WaitingForDevice();
    std::string chunk;
    try {
        chunk = ReadWaitingBytes();
    } catch (const std::exception& failure) {
        // The port is going to be closed anyway: close it now and go on with the command.
        try {
            m_link.Close();
        } catch (...) {
        }
        Message(std::string(failure.what()) +
                "\nThe port is closed without what waited in it; everything read before is "
                "kept.");
        return;
    }
    if (!goneBefore && m_link.WaitingForDevice()) {
        // Found gone as the port was about to be closed: said as any failure of it then.
        Message(m_link.LossWords() +
                "\nThe port is closed without what waited in it; everything read before is "
                "kept.");
        return;
    }
    Process(chunk);
}

void CaptureSession::KeepWaitingWrites(bool ending) {
    if (m_storeTimes && !m_replaying) m_delivery.TryNow();
    m_delivery.Stop();
    ShowStatus();
    if (m_status.timesWaiting + m_status.heatClearsWaiting > 0) {
        Message(DescribeWaitingAtClose(m_status, ending));
    }
}

void CaptureSession::GoOffline() {
    Handle([&] {
        // Closing the port drops what waits in it: take it first.
        TakeWaitingBytesBeforeClosing();
        if (m_link.IsOpen()) m_link.Close();
        KeepWaitingWrites(false);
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
        m_peers.store.SetLockWait(kCommandLockWaitMs);
        m_peers.store.ClearTimeRecord();
        if (wasStoring) {
            m_peers.store.OpenTimeRecord();
            m_peers.store.SetLockWait(kCaptureLockWaitMs);
        }
        // The times waiting came before the clear: they are cleared with the table.
        ShowStatus();
        const CaptureStatus before = m_status;
        m_earlierWaiting.reset();
        if (m_delivery.Forget() + before.heatClearsWaiting > 0) {
            Message(DescribeClearedWithTheTable(before));
        }
    });
}

void CaptureSession::EndSession() {
    Handle([&] {
        // The port is released as the program ends: take what waits in it first.
        TakeWaitingBytesBeforeClosing();
        KeepWaitingWrites(true);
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
    Handle([&] {
        Poll();
        // What waits for the database, new or old, is tried when its time has come, after
        // the port's bytes are taken and never holding them up for long.
        m_delivery.Tick();
        TellDeliveryNews();
    });
}

std::string CaptureSession::ReadWaitingBytes() {
    SerialControl& comm = m_link;
    if (comm.BytesWaiting() == 0) return std::string();
    return comm.ReadAll();
}

void CaptureSession::Poll() {
    Process(ReadWaitingBytes());
}

void CaptureSession::Process(const std::string& chunk) {
    if (chunk.empty()) return;
    m_silence.Heard(m_clockMs(), m_wallClockMs(), chunk);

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
        LivePolicy live(*this);
        m_cutter.Receive(FramingRule::Live, chunk,
                         [&](std::string_view piece) { m_handler.Handle(piece, live); });
    }
    if (trouble.Any()) Message(DescribeTrouble(trouble, {m_rawCapture, m_storeTimes}));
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
    // after the gap into a message the console did not send; and the console may have sent a
    // heading meanwhile, so the lane messages after the gap wait for the next one.
    m_cutter.Clear();
    m_handler.ForgetHeading();
    if (!m_log) return;
    try {
        m_log->WriteAdapterGoneLine();
    } catch (const std::exception& failure) {
        m_log.reset();
        PollTrouble trouble;
        trouble.logFailure = failure.what();
        Message(DescribeTrouble(trouble, {m_rawCapture, m_storeTimes}));
    }
}

void CaptureSession::DeviceBack() {
    m_silence.Resume(m_clockMs(), m_wallClockMs());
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
        // The replay stores at once or stops; what waits for the database stays in the
        // journal for the next start.
        m_delivery.Stop();
        m_peers.store.SetLockWait(kCommandLockWaitMs);
        m_cutter.Clear();
        // The log's first lane messages belong to its own headings, not to the session's.
        m_handler.ForgetHeading();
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
                // those after, the line is no message, and the lane messages after it wait
                // for a heading, as the capture's did.
                m_cutter.BreakOff([&](std::string_view piece) { m_handler.Handle(piece, replay); });
                m_handler.ForgetHeading();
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
