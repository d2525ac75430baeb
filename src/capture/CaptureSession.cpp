#include "capture/CaptureSession.h"

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "capture/CaptureReport.h"
#include "capture/CommsLog.h"
#include "capture/LogLineReader.h"
#include "frontend/LaneBoard.h"
#include "frontend/LineSettingsMemory.h"
#include "frontend/PollTimer.h"
#include "platform/DriveMap.h"
#include "platform/LineSettings.h"
#include "platform/SerialControl.h"
#include "store/ResultsStore.h"
#include "util/NumericValue.h"

namespace ares {
namespace {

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

// The replay stores at once; a failure is thrown.
void StoreNow(ResultsStore& store, const DatabaseWrite& write) {
    if (write.kind == DatabaseWrite::Kind::ClearHeat) {
        store.ClearHeatTimes(write.row.event, write.row.heat, write.row.meetCode);
    } else {
        store.AppendTime(write.row);
    }
}

}  // namespace

// The replay of a log under way. A line is what one poll read; its pieces are handled a step
// at a time, and a step ends where a message for the operator comes, so that the message is
// read before what comes after it is done.
struct CaptureSession::Replay {
    Replay(const DriveMap& drives, const std::string& path)
        : windowsPath(path), reader(drives, path) {}

    // A piece to handle, or the point after an adapter-gone line's last piece where the
    // heading is forgotten.
    struct ForgetHeading {};
    using Item = std::variant<std::string, ForgetHeading>;

    std::string windowsPath;
    LogLineReader reader;
    size_t lineNumber = 0;
    std::deque<Item> items;
    // Writes that came after a message for the operator: done at the next step, once it is
    // read, in the writes checked together then.
    std::vector<DatabaseWrite> held;
    // The pieces waiting are of a line read from the log, whose end is told as progress.
    bool lineOfTheLog = false;
};

CaptureSession::CaptureSession(const CapturePeers& peers)
    : m_peers(peers),
      m_clockMs(peers.clockMs ? peers.clockMs : SteadyClockMs),
      m_wallClockMs(peers.wallClockMs ? peers.wallClockMs : WallClockMs),
      m_link(peers.comm, m_clockMs, *this),
      m_delivery(peers.store, m_clockMs) {}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::LogOpen() const {
    return m_log != nullptr;
}

template <typename Body>
void CaptureSession::Handle(Body&& body) {
    if (m_ended) return;
    try {
        body();
        if (!m_ended) ShowStatus();
    } catch (const std::exception& failure) {
        Fail(failure.what());
    }
}

void CaptureSession::Fail(const std::string& text) {
    // The program has ended before the operator reads why: the ticks that run while the box
    // is up do nothing more.
    Message(text);
    EndProgram(1);
}

void CaptureSession::EndProgram(int exitStatus) {
    if (m_ended) return;
    m_ended = true;
    m_exitStatus = exitStatus;
    // Open files are closed and the port released as the program ends.
    m_replay.reset();
    m_log.reset();
    try {
        m_link.Close();
    } catch (...) {
    }
    try {
        m_peers.timer.SetEnabled(false);
    } catch (...) {
    }
}

void CaptureSession::Message(const std::string& text) {
    m_messages.push_back(text);
}

std::optional<std::string> CaptureSession::TakeMessage() {
    while (!m_messages.empty()) {
        auto next = std::move(m_messages.front());
        m_messages.pop_front();
        if (auto* text = std::get_if<std::string>(&next)) return std::move(*text);
        m_peers.statusDisplay->ShowCaptureStatus(std::get<CaptureStatus>(next));
    }
    return std::nullopt;
}

std::optional<int> CaptureSession::TakeProgramEnd() {
    return std::exchange(m_exitStatus, std::nullopt);
}

void CaptureSession::ShowStatus() {
    const bool open = m_link.IsOpen();
    const bool gone = m_link.WaitingForDevice();
    m_status.mode = !open                ? CaptureMode::Offline
                    : m_state.rawCapture ? CaptureMode::RawCapture
                                         : CaptureMode::Online;
    m_status.portNumber = open ? m_link.PortNumber() : m_state.portNumber;
    m_status.lineSettings = m_lineSettings;
    m_status.storing = m_state.storeTimes;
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
    if (m_messages.empty()) {
        m_peers.statusDisplay->ShowCaptureStatus(m_status);
    } else {
        m_messages.emplace_back(m_status);
    }
}

void CaptureSession::SetWebBoardState(const std::string& state) {
    m_webBoardState = state;
    if (!m_ended) ShowStatus();
}

void CaptureSession::TellDeliveryNews() {
    ShowStatus();
    // Each is told once, until it no longer holds.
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
    m_peers.board.SetCaption(kCaptionPrefix + FormatWholeNumber(m_state.portNumber));
}

void CaptureSession::Load(const std::string& databasePath, const std::string& meetCode) {
    Handle([&] {
        m_state.portNumber = 1;
        UpdateCaption();
        Message(databasePath);
        m_delivery.Stop();
        m_earlierWaiting.reset();
        m_peers.store.Open(databasePath);
        m_state.meetCode = meetCode;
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

void CaptureSession::ChangeComPort(const std::string& answer) {
    Handle([&] {
        const auto port = RoundToInt16(NumericValue(answer));
        if (!port) {
            // The port number is a 16-bit integer; keep the old one rather than guess.
            Message("There is no COM port " + answer + ". The port stays COM" +
                    FormatWholeNumber(m_state.portNumber) + ".");
            return;
        }
        m_state.portNumber = *port;
        UpdateCaption();
    });
}

void CaptureSession::OpenCommsLog(const char* windowsPath) {
    m_log.reset();  // a log still open from an earlier session is closed, not leaked
    m_log = std::make_unique<CommsLog>(m_peers.drives, windowsPath);
}

void CaptureSession::OpenSerialLink() {
    m_state.cutter.Clear();
    // The console may have sent anything while the port was closed (or its bytes were
    // dropped with the pending text): the last heading is not known to be the current one.
    m_state.decoder.ForgetHeading();
    Message("Opening COM" + FormatWholeNumber(m_state.portNumber) + " Settings " +
            SpokenSettings(m_lineSettings));
    SerialControl& comm = m_link;
    // A session started while the port is open goes on with the port as the control reopens
    // it: closing it first would drop the bytes waiting in it since the last poll.
    comm.SetPortNumber(m_state.portNumber);
    comm.SetLineSettings(m_lineSettings);
    comm.Open();
    m_silence.Start(m_clockMs(), m_wallClockMs());
    m_lineWatch.Start(m_lineSettings);
    m_peers.timer.SetInterval(kPollIntervalMs);
    m_peers.timer.SetEnabled(true);
}

void CaptureSession::SetLineSettings(const LineSettings& settings) {
    if (m_link.IsOpen() && !Replaying()) {
        // What waits in the port came at the old settings: take it first, then read on at
        // the new ones. The text left unfinished is kept: the next message start after
        // it is found again.
        Poll();
        m_link.SetLineSettings(settings);
        m_lineWatch.Start(settings);
    }
    m_lineSettings = settings;
}

void CaptureSession::ChangeLineSettings(const std::string& answer) {
    Handle([&] {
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
        m_state.portNumber = port;
        UpdateCaption();
        SetLineSettings(lineSettings);
        RememberLineSettings();
    });
}

void CaptureSession::GoOnlineLog(bool createLog) {
    Handle([&] {
        if (createLog) {
            OpenCommsLog(kOnlineLogPath);
        } else {
            m_log.reset();
        }
    });
}

void CaptureSession::GoOnline(bool storeTimes) {
    Handle([&] {
        m_state.storeTimes = storeTimes;
        if (m_state.storeTimes) {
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
        m_state.rawCapture = false;
    });
}

void CaptureSession::StartRawCapture() {
    Handle([&] {
        OpenCommsLog(kRawLogPath);
        OpenSerialLink();
        m_state.rawCapture = true;
    });
}

void CaptureSession::TakeWaitingBytesBeforeClosing() {
    if (!m_link.IsOpen() || Replaying()) return;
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
    if (m_state.storeTimes && !Replaying()) m_delivery.TryNow();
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
        if (m_state.storeTimes && m_peers.store.TimeRecordOpen()) {
            m_peers.store.CloseTimeRecord();
        }
        m_log.reset();
    });
}

void CaptureSession::ClearDatabase() {
    Handle([&] {
        // The clear uses the Time_Record handle of a storing session and leaves it closed;
        // open it again so that the session goes on storing the times that follow.
        const bool wasStoring = m_state.storeTimes && m_peers.store.TimeRecordOpen();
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
    m_state.storeTimes = store;
}

void CaptureSession::PollTick() {
    // The replay owns the shared decoding state until it ends; bytes wait in the port.
    if (Replaying()) return;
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
    if (m_state.rawCapture) {
        m_peers.board.ShowRawText(chunk);
    } else {
        // Every write goes to the delivery, which stores it now or keeps it until the
        // database takes it; live capture tells nothing (the log has the bytes).
        const CaptureRules live{m_state.meetCode, m_state.storeTimes, false, false};
        m_state.cutter.Receive(FramingRule::Live, chunk, [&](std::string_view piece) {
            Apply(piece, live, [&](const PieceOutcome& outcome) {
                for (const DatabaseWrite& write : outcome.writes) m_delivery.Write(write);
            });
        });
    }
    if (trouble.Any()) Message(DescribeTrouble(trouble, {m_state.rawCapture, m_state.storeTimes}));
    const LineSuspicion suspicion = m_lineWatch.Observe(chunk);
    if (suspicion != LineSuspicion::None) {
        Message(DescribeSuspicion(suspicion, m_lineWatch, m_state.portNumber, m_lineSettings,
                                  m_log != nullptr));
    }
}

template <typename Deliver>
void CaptureSession::Apply(std::string_view piece, const CaptureRules& rules, Deliver&& deliver) {
    const DecodedPiece decoded = m_state.decoder.Decode(piece);
    switch (decoded.kind) {
        case DecodedPiece::Kind::Heading: {
            // The lane fields stay the last lane message's until the next one.
            AresResult result = decoded.fields;
            result.laneText = std::move(m_state.result.laneText);
            result.lapText = std::move(m_state.result.lapText);
            result.laneTime = std::move(m_state.result.laneTime);
            m_state.result = std::move(result);
            break;
        }
        case DecodedPiece::Kind::Lane:
            m_state.result = decoded.fields;
            break;
        case DecodedPiece::Kind::LaneWithoutHeading:
            ++m_status.lanesWithoutHeading;
            break;
        default:
            break;
    }
    deliver(OutcomeOf(decoded, rules));
    ShowOnBoard(decoded, rules, m_peers.board);
}

void CaptureSession::DeviceLost(const std::string&) {
    m_adapterGoneSinceMs = m_wallClockMs();
    // The console goes on sending while its adapter is away, and those bytes are lost: the
    // message the gap tore off is dropped (the log has its bytes), never joined to the bytes
    // after the gap into a message the console did not send; and the console may have sent a
    // heading meanwhile, so the lane messages after the gap wait for the next one.
    m_state.cutter.Clear();
    m_state.decoder.ForgetHeading();
    if (!m_log) return;
    try {
        m_log->WriteAdapterGoneLine();
    } catch (const std::exception& failure) {
        m_log.reset();
        PollTrouble trouble;
        trouble.logFailure = failure.what();
        Message(DescribeTrouble(trouble, {m_state.rawCapture, m_state.storeTimes}));
    }
}

void CaptureSession::DeviceBack() {
    m_silence.Resume(m_clockMs(), m_wallClockMs());
}

void CaptureSession::ReplayLog(const std::string& windowsPath) {
    Handle([&] {
        if (windowsPath.empty()) {
            Message("No Database selected");
            return;
        }
        // The replay stores at once or stops; what waits for the database stays in the
        // journal for the next start.
        m_delivery.Stop();
        m_peers.store.SetLockWait(kCommandLockWaitMs);
        m_state.cutter.Clear();
        // The log's first lane messages belong to its own headings, not to the session's.
        m_state.decoder.ForgetHeading();
        // StoreTimes outlives the session that set it; after a go-offline the table is
        // closed, so open it rather than lose the replayed times.
        if (m_state.storeTimes && !m_peers.store.TimeRecordOpen()) {
            m_peers.store.OpenTimeRecord();
        }
        m_replay = std::make_unique<Replay>(m_peers.drives, windowsPath);
    });
}

uint64_t CaptureSession::ReplayBytesRead() const {
    return m_replay ? m_replay->reader.BytesRead() : 0;
}

uint64_t CaptureSession::ReplayBytesInAll() const {
    return m_replay ? m_replay->reader.Size() : 0;
}

bool CaptureSession::ReplayStep() {
    bool lineDone = false;
    Handle([&] {
        if (!m_replay) return;
        try {
            lineDone = ReplayOn();
        } catch (const std::exception& failure) {
            // The log itself is the record of the times: say how far the replay came, so
            // that the operator knows what is stored and what is not.
            const std::string text = std::string(failure.what()) + "\nThe replay of " +
                                     m_replay->windowsPath + " stopped at line " +
                                     std::to_string(m_replay->lineNumber) +
                                     "; the times it stored before that stay stored.";
            m_replay.reset();
            throw std::runtime_error(text);
        }
    });
    return lineDone;
}

bool CaptureSession::ReplayOn() {
    Replay& replay = *m_replay;
    if (replay.items.empty() && replay.held.empty() && !ReadReplayLine()) {
        m_replay.reset();
        EndProgram(0);
        return false;
    }
    // The writes of a line are checked together, a meet day's log running as fast as the
    // disk goes; the database's file may be changed while a message is read, so the writes
    // after one are checked afresh.
    ResultsStore::WriteGroup group = m_peers.store.GroupWrites();
    for (const DatabaseWrite& write : replay.held) StoreNow(m_peers.store, write);
    replay.held.clear();
    // Rows without a meet code (the table's default); no-times shown; what the log holds
    // that is no time told to the operator.
    const CaptureRules rules{std::nullopt, m_state.storeTimes, true, true};
    std::vector<std::string> told;
    while (!replay.items.empty() && told.empty()) {
        const Replay::Item item = std::move(replay.items.front());
        replay.items.pop_front();
        if (const auto* piece = std::get_if<std::string>(&item)) {
            Apply(*piece, rules, [&](PieceOutcome&& outcome) {
                // The writes after a message wait until the operator has read it.
                if (outcome.told.empty()) {
                    for (const DatabaseWrite& write : outcome.writes) {
                        StoreNow(m_peers.store, write);
                    }
                } else {
                    told = std::move(outcome.told);
                    replay.held = std::move(outcome.writes);
                }
            });
        } else {
            m_state.decoder.ForgetHeading();
        }
    }
    group.End();
    for (const std::string& text : told) Message(text);
    if (!replay.items.empty() || !replay.held.empty() || !replay.lineOfTheLog) return false;
    replay.lineOfTheLog = false;
    return true;
}

bool CaptureSession::ReadReplayLine() {
    Replay& replay = *m_replay;
    std::string line;
    if (!replay.reader.ReadLine(line)) return false;
    ++replay.lineNumber;
    const auto keep = [&](std::string_view piece) {
        replay.items.emplace_back(std::string(piece));
    };
    if (line == CommsLog::kAdapterGoneLine) {
        // The capture's adapter was away here: the bytes before do not run on into those
        // after, the line is no message, and the lane messages after it wait for a heading,
        // as the capture's did.
        m_state.cutter.BreakOff(keep);
        replay.items.emplace_back(Replay::ForgetHeading{});
        replay.lineOfTheLog = false;
        return true;
    }
    // A line is what one poll read.
    m_state.cutter.Receive(FramingRule::Replay, line, keep);
    replay.lineOfTheLog = true;
    return true;
}

}  // namespace ares
