#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "capture/AresMessage.h"
#include "capture/LineSettingsWatch.h"
#include "capture/LineSilenceWatch.h"
#include "capture/MessageCutter.h"
#include "capture/MessageDecoder.h"
#include "capture/PieceOutcome.h"
#include "capture/ReopeningSerialControl.h"
#include "capture/TimeDelivery.h"
#include "frontend/CaptureStatus.h"
#include "frontend/LineSettingsMemory.h"
#include "store/ResultsStore.h"

namespace ares {

class CommsLog;
class DriveMap;
class LaneBoard;
class LogLineReader;
class PollTimer;
class SerialControl;

// What the capture window is connected to. The window (or the headless front end) owns
// them; the session only borrows them for its life. None of them waits for the operator:
// the session never does.
struct CapturePeers {
    const DriveMap& drives;
    ResultsStore& store;
    SerialControl& comm;
    LaneBoard& board;
    PollTimer& timer;
    // Where a change of the line settings is remembered between runs; none in a headless run.
    LineSettingsMemory* lineMemory = nullptr;
    // Shown the capture status at each change; none when nothing shows it.
    CaptureStatusDisplay* statusDisplay = nullptr;
    // A steady clock in milliseconds, for when waiting times are tried again, how long the
    // console has been silent and when the port is tried again; the system's steady clock when
    // none is given.
    std::function<int64_t()> clockMs = {};
    // The wall clock in milliseconds since 1970 (UTC), for when the console was last heard;
    // the system's clock when none is given.
    std::function<int64_t()> wallClockMs = {};
};

// The capture window's behaviour without its widgets: its state, the load step, the session
// commands, the polling tick and the log replay.
//
// The session never waits for the operator: a command that needs an answer takes it as an
// argument, asked before the call, and what the operator is to read is kept for the front
// end to show once the handler has returned (TakeMessage), with the program's end after it
// (TakeProgramEnd). Timer ticks run inside every modal box, so a box shown inside a handler
// would let a tick run in the middle of it; here no handler is ever running while a box is
// up. OperatorDesk does the asking and the showing for the front ends.
//
// Every public handler is an event-handler boundary: a failure inside (database, serial
// port, file) stops the handler at that step, its text is kept for the operator and the
// program ends; work done before stands. Once the program has ended, handlers do nothing.
//
// The poll is the exception where ending would lose times: what the console sent must reach
// the log and the database whatever else fails. When the log cannot be written the poll
// still decodes, stores and shows the bytes, closes the log, says so and goes on without it.
// When the database does not take a time (locked, away, full, its file replaced), the time
// and every write after it wait in order in a journal on disk and are tried again at later
// ticks (TimeDelivery); the status says how many wait and why for as long as they do, and
// going offline and ending say how many are kept for the next start, which stores them
// first. A serial device that goes away while online (an adapter pulled) ends nothing either:
// the session keeps the board, the database and the log, marks the gap in the log, waits for
// the device and reads on once it is back (ReopeningSerialControl). Only another failure of
// the serial port ends the program from the poll. Going offline and ending take the bytes
// still waiting in the port first, so that closing it drops none; a port that fails then is
// closed quietly, and the operator is told.
//
// After every command and tick the status is worked out afresh (CaptureStatus) and shown
// where it has changed.
class CaptureSession : private SerialLinkListener {
public:
    static constexpr const char* kCaptionPrefix = "Dodu Zezu Rizodev Erorud - COM";
    static constexpr const char* kOnlineLogPath = "c:\\tmp\\ares.log";
    static constexpr const char* kRawLogPath = "c:\\tmp\\dccoms.log";
    static constexpr int kPollIntervalMs = 500;
    // How long a write of live capture waits for a lock another program holds: a time the
    // database does not take at once waits in the journal rather than hold the poll. The
    // replay and "Clear Database", which stop at a failure, wait as long as the engine does.
    static constexpr int kCaptureLockWaitMs = 250;
    static constexpr int kCommandLockWaitMs = 5000;

    explicit CaptureSession(const CapturePeers& peers);
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // The window's load, with the values the set-up window left.
    void Load(const std::string& databasePath, const std::string& meetCode);
    // With the operator's answer to "Enter com port number".
    void ChangeComPort(const std::string& answer);
    // A go-online comes in two steps, one for each question as the operator answers it: the
    // communications log is made (or the one open closed) once the first is answered, before
    // the second is put; then storing is chosen and the port opened.
    void GoOnlineLog(bool createLog);
    void GoOnline(bool storeTimes);
    void StartRawCapture();
    void GoOffline();
    void ClearDatabase();
    void EndSession();
    // Starts the replay of a saved communications log (the path the operator picked; empty
    // when none was) through the decoder. ReplayStep goes on with it until it has ended the
    // program; the poll is held off until then.
    void ReplayLog(const std::string& windowsPath);
    // One step of the replay: the pieces of the log up to the next message for the operator
    // or the end of a line. True when the step finished a line of the log.
    bool ReplayStep();
    // How much of the log's file the replay has read, of its size (0 when not known).
    uint64_t ReplayBytesRead() const;
    uint64_t ReplayBytesInAll() const;
    // With the operator's answer to the line settings prompt; empty (Cancel) keeps them.
    void ChangeLineSettings(const std::string& answer);
    // Takes the COM port and line settings that a search found the console on, as "Change
    // Com Port" and "Line Settings" take theirs: the port for the next go-online (the caption
    // shows it), the line settings at once and remembered for the next run.
    void UseConsoleAt(int16_t port, const LineSettings& lineSettings);
    // One tick of the polling timer.
    void PollTick();

    // The line settings the next go-online opens the port with, as the set-up remembered them
    // or the command line gave them; in force at once on an open port. Throws
    // std::runtime_error, saying why, when the port refuses them; the settings in force stay.
    void SetLineSettings(const LineSettings& settings);
    const LineSettings& CurrentLineSettings() const { return m_lineSettings; }

    // Whether times are stored, as a go-online would leave it, for the headless replay,
    // which has no session before it. The replay opens Time_Record itself when it needs it.
    void SetStoreTimes(bool store);

    int16_t PortNumber() const { return m_state.portNumber; }
    const std::string& MeetCode() const { return m_state.meetCode; }
    bool StoreTimes() const { return m_state.storeTimes; }
    bool RawCapture() const { return m_state.rawCapture; }
    bool LogOpen() const;
    // The text received since the last finished message.
    const std::string& PendingText() const { return m_state.cutter.Pending(); }
    // The fields decoded so far: the last heading's and the last lane message's.
    const AresResult& CurrentResult() const { return m_state.result; }
    // What the operator must see beside the board: the status line, lane messages not filed
    // for want of their heading, the writes waiting for the results database, a silent
    // console, an adapter gone.
    const CaptureStatus& Status() const { return m_status; }
    // The web board's state, for the status line ("web board: serving on ...").
    void SetWebBoardState(const std::string& state);
    bool Replaying() const { return m_replay != nullptr; }
    bool Ended() const { return m_ended; }

    // The next message for the operator, oldest first; none when all have been taken. The
    // status shown after a message kept is shown as the message before it is taken, so that
    // the two are seen in the order they came.
    std::optional<std::string> TakeMessage();
    // The exit status once the program has ended, given once: the front end ends the
    // program after showing the messages before it.
    std::optional<int> TakeProgramEnd();

private:
    struct Replay;

    template <typename Body>
    void Handle(Body&& body);
    void Fail(const std::string& text);
    void EndProgram(int exitStatus);

    // Kept for the operator, to be shown after the handler has returned.
    void Message(const std::string& text);
    // Works the status out afresh and tells the display when it has changed.
    void ShowStatus();
    // After each step of the delivery: tells the operator, once each, that the trying has
    // stopped for good or that the journal cannot be written.
    void TellDeliveryNews();
    void UpdateCaption();
    void OpenCommsLog(const char* windowsPath);
    void OpenSerialLink();
    // Keeps the line settings in force for the next run, where the front end remembers them;
    // tells the operator when they cannot be kept.
    void RememberLineSettings();
    // One poll of the port: read, log, decode, store, show; then tell the operator what went
    // wrong, if anything did, that capture survives.
    void Poll();
    // What waits in the port (empty when nothing does); a failure of the port is thrown.
    std::string ReadWaitingBytes();
    void Process(const std::string& chunk);
    // One piece down the decode path: decoded; the current result and the count of lanes
    // without their heading kept; its outcome handed to deliver (the writes, and what it
    // tells); its lane shown on the board.
    template <typename Deliver>
    void Apply(std::string_view piece, const CaptureRules& rules, Deliver&& deliver);
    // Before going offline or ending: what waits in the port is taken; a port that fails now
    // is closed quietly and the operator told, and the command goes on.
    void TakeWaitingBytesBeforeClosing();
    // Before going offline or ending: the waiting writes tried once more, then kept.
    void KeepWaitingWrites(bool ending);
    // The port's device went away, and came back.
    void DeviceLost(const std::string& why) override;
    void DeviceBack() override;
    // The replay's step, failures passed on; ReadReplayLine cuts the next line of the log.
    bool ReplayOn();
    bool ReadReplayLine();

    CapturePeers m_peers;
    std::function<int64_t()> m_clockMs;
    std::function<int64_t()> m_wallClockMs;
    // The front end's serial control as the session reads it: every use of the port goes
    // through here, so that a device that goes away is waited for and opened again.
    ReopeningSerialControl m_link;
    std::optional<int64_t> m_adapterGoneSinceMs;
    LineSilenceWatch m_silence;

    // What the capture has chosen and decoded so far, written only by the session's thread:
    // the poll and the replay change it, one piece at a time.
    struct State {
        int16_t portNumber = 0;
        std::string meetCode;
        bool storeTimes = false;
        bool rawCapture = false;
        // The poll and the replay cut the same pending text; the poll is held off while a
        // replay runs, so the two never interleave.
        MessageCutter cutter;
        MessageDecoder decoder;
        // What CurrentResult gives.
        AresResult result;
    };
    State m_state;
    std::unique_ptr<CommsLog> m_log;
    LineSettings m_lineSettings;
    LineSettingsWatch m_lineWatch;
    // The replay under way, if one is.
    std::unique_ptr<Replay> m_replay;

    // Writes of live capture on their way to the database, waiting in the journal when it is
    // away.
    TimeDelivery m_delivery;
    bool m_toldStoppedForGood = false;
    bool m_toldJournalFailure = false;
    // What an earlier run left waiting when storing started, up to which write of the
    // journal: the operator is told once it is all stored.
    std::optional<CaptureStatus> m_earlierWaiting;
    uint64_t m_earlierThrough = 0;

    std::string m_webBoardState;
    CaptureStatus m_status;
    std::optional<CaptureStatus> m_statusShown;

    // What the operator is yet to be shown, in order: messages, and a status that came after
    // one of them.
    std::deque<std::variant<std::string, CaptureStatus>> m_messages;
    bool m_ended = false;
    std::optional<int> m_exitStatus;
};

}  // namespace ares
