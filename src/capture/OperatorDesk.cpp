#include "capture/OperatorDesk.h"

#include "frontend/Operator.h"
#include "frontend/ProgramLifetime.h"
#include "frontend/ReplayProgress.h"

namespace ares {

OperatorDesk::OperatorDesk(CaptureSession& session, Operator& op, ProgramLifetime& lifetime,
                           ReplayProgress* replayProgress)
    : m_session(session), m_op(op), m_lifetime(lifetime), m_progress(replayProgress) {}

void OperatorDesk::Load(const std::string& databasePath, const std::string& meetCode) {
    m_session.Load(databasePath, meetCode);
    Settle();
}

void OperatorDesk::ChangeComPort() {
    if (m_session.Ended()) return;
    const std::string answer = m_op.AskText(kComPortPrompt);
    m_session.ChangeComPort(answer);
    Settle();
}

void OperatorDesk::GoOnline() {
    if (m_session.Ended()) return;
    m_session.GoOnlineLog(m_op.AskYesNo(kLogQuestion));
    Settle();
    // The program may have ended meanwhile: the next question is not put.
    if (m_session.Ended()) return;
    m_session.GoOnline(m_op.AskYesNo(kStoreQuestion));
    Settle();
}

void OperatorDesk::StartRawCapture() {
    m_session.StartRawCapture();
    Settle();
}

void OperatorDesk::GoOffline() {
    m_session.GoOffline();
    Settle();
}

void OperatorDesk::ClearDatabase() {
    m_session.ClearDatabase();
    Settle();
}

void OperatorDesk::EndSession() {
    m_session.EndSession();
    Settle();
}

void OperatorDesk::ReplayLog() {
    if (m_session.Ended()) return;
    const std::string path = m_op.PickFile(kReplayTitle);
    m_session.ReplayLog(path);
    Settle();
}

std::string OperatorDesk::LineSettingsPrompt() const {
    return "Enter the line settings of the console: speed, parity (N, E or O), data bits, stop "
           "bits. Now " +
           m_session.CurrentLineSettings().Text() +
           "; a console sending 7 data bits with even parity needs 9600,E,7,1.";
}

void OperatorDesk::ChangeLineSettings() {
    if (m_session.Ended()) return;
    const std::string answer = m_op.AskText(LineSettingsPrompt());
    m_session.ChangeLineSettings(answer);
    Settle();
}

void OperatorDesk::UseConsoleAt(int16_t port, const LineSettings& lineSettings) {
    m_session.UseConsoleAt(port, lineSettings);
    Settle();
}

void OperatorDesk::PollTick() {
    m_session.PollTick();
    Settle();
}

void OperatorDesk::SetLineSettings(const LineSettings& settings) {
    try {
        m_session.SetLineSettings(settings);
    } catch (...) {
        Settle();
        throw;
    }
    Settle();
}

void OperatorDesk::ShowMessages() {
    while (auto text = m_session.TakeMessage()) {
        try {
            m_op.ShowMessage(*text);
        } catch (...) {
            // the session goes on whatever the box did
        }
    }
}

void OperatorDesk::Settle() {
    if (m_settling) {
        // A tick inside a box of the outer Settle: its messages are shown on top, as any box
        // a tick brings; the replay and the end are left to the outer one.
        ShowMessages();
        return;
    }
    struct Settling {
        bool& flag;
        explicit Settling(bool& f) : flag(f) { flag = true; }
        ~Settling() { flag = false; }
    } settling(m_settling);
    for (;;) {
        ShowMessages();
        if (!m_session.Replaying()) break;
        const bool lineDone = m_session.ReplayStep();
        if (m_progress && lineDone) {
            m_progress->LineReplayed(m_session.ReplayBytesRead(), m_session.ReplayBytesInAll());
        }
        // The bar goes before the boxes that say how the replay ended.
        if (m_progress && !m_session.Replaying()) m_progress->ReplayEnded();
    }
    if (const auto exitStatus = m_session.TakeProgramEnd()) m_lifetime.EndProgram(*exitStatus);
}

}  // namespace ares
