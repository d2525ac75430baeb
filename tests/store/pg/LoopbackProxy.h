#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ares::testing {

// A TCP relay on the loopback address between the program and the test server: the network
// in between, which a test can take away and give back. It only ever connects to the given
// loopback target.
class LoopbackProxy {
public:
    // Listens on a free port of 127.0.0.1 and relays every connection to 127.0.0.1:targetPort.
    explicit LoopbackProxy(int targetPort);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int Port() const { return m_port; }

    // The network drops: every connection through the relay is closed and new ones are
    // refused. Returns once that is so.
    void Drop();
    // The network is back: connections are taken again on the same port.
    void Restore();

private:
    void Command(char command);
    void Listen();
    void Run();

    int m_targetPort;
    int m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_commandsDone = 0;
    int m_commandsSent = 0;
    std::thread m_thread;
};

}  // namespace ares::testing
