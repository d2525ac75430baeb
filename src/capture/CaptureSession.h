#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/AresMessage.h"
#include "capture/LineSettingsMemory.h"
#include "capture/LineSettingsWatch.h"
#include "util/SplitString.h"

namespace ares {

class CommsLog;
class DriveMap;
class LaneBoard;
class Operator;
class PollTimer;
class ProgramLifetime;
class ReplayProgress;
class ResultsStore;
class SerialControl;

// What the capture window is connected to. The window (or the headless front end) owns
// them; the session only borrows them for its life.
struct CapturePeers {
    const DriveMap& drives;
    ResultsStore& store;
    SerialControl& comm;
    Operator& op;
    LaneBoard& board;
    PollTimer& timer;
    ProgramLifetime& lifetime;
    // Where a change of the line settings is remembered between runs; none in a headless run.
    LineSettingsMemory* lineMemory = nullptr;
    // Shown how far a replay has come; none when nothing shows it.
    ReplayProgress* replayProgress = nullptr;
};

// The capture window's behaviour without its widgets: its state, the load step, the session
// commands, the polling tick and the log replay.
//
// Every public handler is an event-handler boundary: a failure inside (database, serial
// port, file) stops the handler at that step, its text is shown to the operator and the
// program ends; work done before stands. Once the program has ended, handlers do nothing.
//
// The poll is the exception where ending would lose times: what the console sent must reach
// the log and the database whatever else fails. When the log cannot be written the poll
// still decodes, stores and shows the bytes, closes the log and goes on without it; when the
// database fails (or its file is removed or replaced under it) the poll switches storing
// off, still decodes and shows the rest of its bytes, and goes on. Either way the operator is
// told what failed, which times were not stored and where they can still be found. Only a
// failure of the serial port itself ends the program from the poll. Going offline and ending
// take the bytes still waiting in the port first, so that closing it drops none.
class CaptureSession {
public:
    static constexpr const char* kCaptionPrefix = "Dodu Zezu Rizodev Erorud - COM";
    static constexpr const char* kOnlineLogPath = "c:\\tmp\\ares.log";
    static constexpr const char* kRawLogPath = "c:\\tmp\\dccoms.log";
    static constexpr int kPollIntervalMs = 500;

    explicit CaptureSession(const CapturePeers& peers);
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Load of the capture window, with the values the set-up window left.
    void Load(const std::string& databasePath, const std::string& meetCode);
    void ChangeComPort();
    void GoOnline();
    void StartRawCapture();
    void GoOffline();
    void ClearDatabase();
    void EndSession();
    void ReplayLog();
    void ChangeLineSettings();
    void PollTick();

    // The line settings the next go-online opens the port with ("9600,E,7,1"), as the set-up
    // remembered them or the command line gave them. Throws std::runtime_error, saying why,
    // for settings the serial control cannot use; the settings in force stay.
    void SetLineSettings(const std::string& settings);
    const std::string& LineSettings() const { return m_lineSettings; }

    // StoreTimes as a go-online would leave it, for the headless replay, which has no
    // session before it. The replay opens Time_Record itself when it needs it.
    void SetStoreTimes(bool store);

    int16_t PortNumber() const { return m_portNumber; }
    const std::string& MeetCode() const { return m_sessionMeetCode; }
    bool StoreTimes() const { return m_storeTimes; }
    bool RawCapture() const { return m_rawCapture; }
    // Whether a communications log is open.
    bool LogOpen() const;
    const std::string& PendingText() const { return m_pendingText; }
    const AresResult& CurrentResult() const { return m_aresResult; }
    bool Replaying() const { return m_replaying; }
    bool Ended() const { return m_ended; }

private:
    struct PollTrouble;

    template <typename Body>
    void Handle(Body&& body);
    void Fail(const std::string& text);
    void EndProgram(int exitStatus);
    // Handlers that wait for the operator go on only while the program still runs: a tick
    // may have ended it in the meantime.
    void ContinueAfterOperator() const;

    void Message(const std::string& text);
    void UpdateCaption();
    void OpenCommsLog(const char* windowsPath);
    void OpenSerialLink();
    // Applies settings already checked: to the open port at once, else at the next open.
    void ApplyLineSettings(const std::string& settings);
    // One poll of the port: read, log, decode, store, show; then tell the operator what went
    // wrong, if anything did, that capture survives.
    void Poll();
    void HandleLivePiece(const std::string& piece, PollTrouble& trouble);
    // A database step of the poll; a failure switches storing off instead of ending.
    template <typename Step>
    bool StoreLive(PollTrouble& trouble, Step&& step);
    void SwitchStoringOff();
    std::string DescribeTrouble(const PollTrouble& trouble) const;
    // What the operator is told when the bytes suggest other line settings.
    std::string DescribeSuspicion(LineSuspicion suspicion) const;
    void HandleReplayPiece(const std::string& piece);
    void ReplayFile(const std::string& windowsPath);

    // A results database kept in a SQLite file is watched: a file removed, moved or replaced
    // while open takes every time written afterwards with it, without a word from the
    // engine. Whether it is such a file is read before the engine opens it; afterwards it is
    // only looked at with stat, since opening and closing it in this process would release
    // the engine's locks on it.
    bool IsSqliteFile(const std::string& windowsPath) const;
    void WatchDatabaseFile(const std::string& windowsPath, bool databaseFile);
    // Throws StoreError when the watched file is no longer the one opened.
    void CheckDatabaseInPlace() const;
    // Runs a database step between two checks that the file at its path is still the one
    // opened. The replay runs a whole meet's log as fast as the disk goes, where two stat
    // calls per row cost more than the rest of the decoding: it checks once before the first
    // step of each log line (again after any box the operator had up) and once after its
    // last. A line is what one poll read, and a failure names the line.
    template <typename Step>
    void StoreChecked(Step&& step);

    CapturePeers m_peers;

    int16_t m_portNumber = 0;
    std::string m_sessionMeetCode;
    bool m_storeTimes = false;
    bool m_rawCapture = false;
    std::unique_ptr<CommsLog> m_log;
    std::string m_pendingText;
    AresResult m_aresResult;
    SplitPieces m_splitPieces;
    std::string m_lineSettings{kDefaultLineSettings};
    LineSettingsWatch m_lineWatch;

    // The results database file as opened at load, when it is a file.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    std::string m_databasePath;
    std::optional<std::filesystem::path> m_databaseHost;
    FileIdentity m_databaseFile;
    // Set while the replay runs one log line through the decoder.
    struct LineCheck {
        bool checked;  // the file was checked since the line began or a box was up
        bool stored;   // a database step ran in this line
    };
    std::optional<LineCheck> m_lineCheck;

    bool m_replaying = false;
    bool m_failing = false;
    bool m_ended = false;
};

// "#" format of a whole number: digits, a minus sign when negative, nothing at all for 0.
std::string FormatWholeNumber(int value);

// The text reported for a piece the replay cannot decode: the piece as Windows-1252 text with
// its control characters made visible, " <> ", then the code of each of its bytes in
// decimal, each after a blank.
std::string DescribeUndecodable(std::string_view piece);

// The text reported for line noise the replay found in front of a message, in the same form.
std::string DescribeLineNoise(std::string_view noise);

}  // namespace ares
