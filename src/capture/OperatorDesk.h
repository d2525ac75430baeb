#pragma once

#include <cstdint>
#include <string>

#include "capture/CaptureSession.h"

namespace ares {

class Operator;
class ProgramLifetime;
class ReplayProgress;

// The operator's side of the capture session, for every front end: each command asks its
// questions first, then calls the session's handler with the answers; once the handler has
// returned, what it left for the operator is shown, a replay it started is run step by step,
// and the program is ended when the session has ended it.
//
// Timer ticks run inside every box, and a tick calls PollTick here like any other command:
// since no handler of the session is running while a box is up, a tick can never land in
// the middle of one. The questions' texts are the capture window's own.
class OperatorDesk {
public:
    static constexpr const char* kLogQuestion = "Create communications log file?";
    static constexpr const char* kStoreQuestion = "Create results database?";
    static constexpr const char* kComPortPrompt = "Enter com port number";
    static constexpr const char* kReplayTitle = "Locate ARES comms log file";

    // replayProgress is told how far a replay has come; none when nothing shows it.
    OperatorDesk(CaptureSession& session, Operator& op, ProgramLifetime& lifetime,
                 ReplayProgress* replayProgress = nullptr);
    OperatorDesk(const OperatorDesk&) = delete;
    OperatorDesk& operator=(const OperatorDesk&) = delete;

    void Load(const std::string& databasePath, const std::string& meetCode);
    void ChangeComPort();
    void GoOnline();
    void StartRawCapture();
    void GoOffline();
    void ClearDatabase();
    void EndSession();
    // Asks for a log and replays it; the replay ends the program.
    void ReplayLog();
    void ChangeLineSettings();
    void UseConsoleAt(int16_t port, const LineSettings& lineSettings);
    void PollTick();
    // As CaptureSession::SetLineSettings, which throws when the port refuses them.
    void SetLineSettings(const LineSettings& settings);

    // The prompt of "Line Settings", naming the settings in force.
    std::string LineSettingsPrompt() const;

    CaptureSession& Session() { return m_session; }
    const CaptureSession& Session() const { return m_session; }
    Operator& Op() { return m_op; }

private:
    // Shows what the session left for the operator, runs a replay it started and ends the
    // program once the session has ended it.
    void Settle();
    void ShowMessages();

    CaptureSession& m_session;
    Operator& m_op;
    ProgramLifetime& m_lifetime;
    ReplayProgress* m_progress;
    // Set while the outermost Settle runs; a tick inside one of its boxes only shows.
    bool m_settling = false;
};

}  // namespace ares
