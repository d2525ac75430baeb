#include "platform/ParentLink.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ares {

#ifdef _WIN32

ParentLink::ParentLink() {
    // The parent's pipe to this program's output never holds it up.
    DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ::SetNamedPipeHandleState(::GetStdHandle(STD_OUTPUT_HANDLE), &noWait, nullptr, nullptr);
}

size_t ParentLink::Read(char* buffer, size_t size) {
    DWORD got = 0;
    const DWORD want = size > 65536 ? 65536 : static_cast<DWORD>(size);
    if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, want, &got, nullptr)) return 0;
    return got;
}

bool ParentLink::Tell(std::string_view bytes) {
    DWORD written = 0;
    return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(),
                       static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

#else

ParentLink::ParentLink() {
    int type = 0;
    socklen_t length = sizeof type;
    m_socket = ::getsockopt(1, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

size_t ParentLink::Read(char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(0, buffer, size);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return 0;
    }
}

bool ParentLink::Tell(std::string_view bytes) {
    ssize_t sent = 0;
    do {
        // A socket from ChildProgram: never waits, never raises SIGPIPE. Anything else (a
        // terminal, when the program is run by hand) is written as usual.
        sent = m_socket ? ::send(1, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                        : ::write(1, bytes.data(), bytes.size());
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

#endif

}  // namespace ares
