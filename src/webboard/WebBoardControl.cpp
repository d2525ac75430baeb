#include "webboard/WebBoardControl.h"

#include <stdexcept>

#include "webboard/ListenAddress.h"

namespace ares {
namespace {

bool IsOff(const std::string& answer) {
    return answer == "off" || answer == "Off" || answer == "OFF";
}

std::string Address(const WebBoardServer& server) {
    return "http://" + server.Address() + ":" + std::to_string(server.Port()) + "/";
}

}  // namespace

WebBoardControl::WebBoardControl(Operator& op, WebBoardMemory* memory)
    : m_op(op), m_memory(memory) {}

WebBoardControl::~WebBoardControl() = default;

bool WebBoardControl::Start(const std::string& listen) {
    WebBoardServer::Options options;
    try {
        options.listen = ParseListenAddress(listen);
        auto server = std::make_unique<WebBoardServer>(options);
        m_server.reset();  // the old one goes only once the new one serves
        m_server = std::move(server);
        m_listen = listen;
        return true;
    } catch (const std::exception& failure) {
        m_op.ShowMessage("The lane board cannot be served at \"" + listen +
                         "\": " + failure.what());
        return false;
    }
}

void WebBoardControl::Serve(const std::string& listen) {
    if (listen.empty()) return;
    if (Start(listen)) {
        m_op.ShowMessage("The lane board is served on " + Address(*m_server) +
                         " for browsers on other screens.");
    }
}

void WebBoardControl::Change() {
    const std::string now = m_server ? Address(*m_server) : std::string("off");
    const std::string answer = m_op.AskText(
        "Serve the lane board to browsers on other screens: a port for this machine only "
        "(8080), an address and port for the pool's network (0.0.0.0:8080), or off. Now " +
        now + ".");
    if (answer.empty()) return;  // Cancel keeps it as it is
    std::string remembered;
    if (IsOff(answer)) {
        m_server.reset();
        m_listen.clear();
        m_op.ShowMessage("The lane board is no longer served.");
    } else {
        if (!Start(answer)) return;
        m_op.ShowMessage("The lane board is served on " + Address(*m_server) + ".");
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

void WebBoardControl::Publish(const LaneBoardModel& board, std::optional<int64_t> lastHeardMs) {
    if (m_server) m_server->Publish(SnapshotOf(board, lastHeardMs));
}

}  // namespace ares
