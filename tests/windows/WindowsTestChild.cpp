// The child program of the Windows child-program tests: it talks to its parent through
// ParentLink, as the board's process does, and does what its first argument says.
//   arguments           says each further argument back on a line of its own, then ends
//   exit N              ends at once with status N
//   hang                never reads and never ends by itself (for two minutes)
//   hold EVENT BYTES    reads nothing until the parent sets the named event, then reads BYTES
//                       bytes and says "ok BYTES" when each byte k was k % 251, or where not
//   tell COUNT          tells COUNT lines of 1000 bytes without its parent reading, then ends
//                       with the number of them that were taken whole as its status
//   parent              starts "hang" as its own child, says "child PID", then hangs
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ChildProgram.h"
#include "platform/ParentLink.h"

namespace {

using namespace ares;

int Hang() {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 1;
}

int Hold(ParentLink& parent, const char* eventName, size_t bytes) {
    const HANDLE event = ::OpenEventA(SYNCHRONIZE, FALSE, eventName);
    if (event == nullptr || ::WaitForSingleObject(event, 60000) != WAIT_OBJECT_0) {
        parent.Tell("no event\n");
        return 2;
    }
    ::CloseHandle(event);
    char buffer[8192];
    size_t at = 0;
    while (at < bytes) {
        const size_t got = parent.Read(buffer, sizeof buffer);
        if (got == 0) {
            parent.Tell("short at " + std::to_string(at) + "\n");
            return 3;
        }
        for (size_t i = 0; i < got; ++i, ++at) {
            if (static_cast<unsigned char>(buffer[i]) != at % 251) {
                parent.Tell("wrong at " + std::to_string(at) + "\n");
                return 4;
            }
        }
    }
    parent.Tell("ok " + std::to_string(at) + "\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ParentLink parent;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "arguments") {
        for (int i = 2; i < argc; ++i) parent.Tell(std::string(argv[i]) + "\n");
        return 0;
    }
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "hang") return Hang();
    if (mode == "hold" && argc > 3) {
        return Hold(parent, argv[2], static_cast<size_t>(std::atoll(argv[3])));
    }
    if (mode == "tell" && argc > 2) {
        const std::string line = std::string(999, 'x') + "\n";
        int taken = 0;
        for (int i = 0; i < std::atoi(argv[2]); ++i) taken += parent.Tell(line) ? 1 : 0;
        return taken;
    }
    if (mode == "parent") {
        ChildProgram child(ProgramBesideThisOne("windows_test_child"), {"hang"});
        parent.Tell("child " + std::to_string(child.Id()) + "\n");
        return Hang();
    }
    return 99;
}
