#include "webboard/WebBoardControl.h"

#include <stdexcept>

#include "boardserver/BoardSnapshot.h"
#include "boardserver/ListenAddress.h"
#include "webboard/LaneBoardSnapshot.h"

namespace ares {
namespace {

bool IsOff(const std::string& answer) {
    return answer == "off" || answer == "Off" || answer == "OFF";
}

// How long the operator's command waits for the board to say it serves: a board starts in
// milliseconds; the port's driver holds the console's bytes far longer than this.
constexpr std::chrono::milliseconds kFirstWord{2000};

}  // namespace

WebBoardControl::WebBoardControl(Operator& op, WebBoardMemory* memory, WebBoardDisplay* display,
                                 std::filesystem::path program)
    : m_op(op), m_memory(memory), m_display(display), m_program(std::move(program)) {}

WebBoardControl::~WebBoardControl() = default;

std::unique_ptr<BoardProcess> WebBoardControl::Started(const std::string& listen, bool keepTrying) {
    BoardProcess::Settings settings;
    settings.program = m_program;
    try {
        settings.listen = ParseListenAddress(listen);
    } catch (const std::exception& refusal) {
        m_op.ShowMessage("The lane board cannot be served at \"" + listen +
                         "\": " + refusal.what());
        return nullptr;
    }
    auto process = std::make_unique<BoardProcess>(settings, m_display);
    if (!process->StartAndWait(kFirstWord)) {
        std::string why = process->State();
        const std::string stopped = "web board: stopped: ";
        if (why.rfind(stopped, 0) == 0) why = why.substr(stopped.size());
        m_op.ShowMessage("The lane board cannot be served at \"" + listen + "\": " + why);
        if (!keepTrying) return nullptr;
    }
    return process;
}

void WebBoardControl::Serve(const std::string& listen) {
    if (listen.empty()) return;
    m_process = Started(listen, true);
    if (!m_process) return;
    m_listen = listen;
    if (m_process->Serving()) {
        m_op.ShowMessage("The lane board is served on " + m_process->Url() +
                         " for browsers on other screens.");
    }
}

void WebBoardControl::Change() {
    const std::string now = m_process && m_process->Serving() ? m_process->Url()
                            : m_process                       ? m_listen + " (not serving now)"
                                                              : std::string("off");
    const std::string answer = m_op.AskText(
        "Serve the lane board to browsers on other screens: a port for this machine only "
        "(8080), an address and port for the pool's network (0.0.0.0:8080), or off. Now " +
        now + ".");
    if (answer.empty()) return;  // Cancel keeps it as it is
    std::string remembered;
    if (IsOff(answer)) {
        m_process.reset();
        m_listen.clear();
        if (m_display) m_display->ShowWebBoardState("web board: off");
        m_op.ShowMessage("The lane board is no longer served.");
    } else if (m_process && answer == m_listen && m_process->Serving()) {
        // Its own address: a second board there would find the port taken.
        m_op.ShowMessage("The lane board is served there already: " + m_process->State() + ".");
        return;
    } else {
        auto process = Started(answer, false);
        if (!process) {
            // The board that was served goes on; its state is shown again.
            if (m_display) {
                m_display->ShowWebBoardState(m_process ? m_process->State() : "web board: off");
            }
            return;
        }
        m_process = std::move(process);  // the old one goes only once the new one serves
        m_listen = answer;
        m_op.ShowMessage("The lane board is served on " + m_process->Url() + ".");
        remembered = answer;
    }
    if (m_memory) {
        try {
            m_memory->RememberWebBoard(remembered);
        } catch (const std::exception& failure) {
            m_op.ShowMessage(std::string(failure.what()) +
                             "\nThe web board stays as it is until the program ends, but it "
                             "will not be remembered.");
        }
    }
}

void WebBoardControl::Publish(const LaneBoardModel& board, const CaptureStatus& status) {
    if (!m_process) return;
    m_process->Tick([&] { return BoardJson(SnapshotOf(board, status)); },
                    BoardProcess::Clock::now());
}

}  // namespace ares
