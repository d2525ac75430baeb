#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ares {

// A process that has a device open.
struct DeviceHolder {
    int pid = 0;
    std::string program;  // its name as the system gives it ("minicom")
};

// The other processes that have the terminal device at this path open, as /proc shows them:
// the reader that a listener would take bytes from. Left out: this process; a process that
// holds the master of the pseudo-terminal too, which is the line's other end (a simulated
// console keeps its slave open); and whatever this user may not see (another user's
// processes, unless run with the rights). Empty where the system has no /proc.
std::vector<DeviceHolder> OtherHoldersOf(const std::filesystem::path& device);

// "process 4711 minicom, process 4712 cat", for the operator.
std::string DescribeHolders(const std::vector<DeviceHolder>& holders);

}  // namespace ares
