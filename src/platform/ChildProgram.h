#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsHandle.h"
#endif

namespace ares {

// A program this one starts and talks to: this side writes to the child's standard input and
// reads its standard output, and never waits for either (the web board's process, which must
// never hold up a capture). The child's standard error is this program's. It runs in a process
// group of its own, so that Ctrl+C at the terminal reaches only this program, which then ends
// the child. When the object goes the child is killed and, if it is gone by then, reaped.
//
// POSIX: one socket pair (a full buffer is EAGAIN, a child that is gone never raises SIGPIPE
// here). Win32: CreateProcessW with two anonymous pipes, this side's ends in PIPE_NOWAIT mode,
// and a job object that ends the child when this program ends, however it ends.
class ChildProgram {
public:
    // Starts `program` with `arguments`. Throws std::system_error with the system's reason
    // ("No such file or directory") when it cannot.
    ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Hands as much of `bytes` to the child's input as it takes now, without waiting: the count
    // taken, 0 when its buffer is full or the child is gone.
    size_t WriteSome(std::string_view bytes);

    // What the child wrote to its output since the last call, at most `limit` bytes; never
    // waits.
    std::string ReadSome(size_t limit);

    // Waits up to `milliseconds` until the child has written something or has ended; whether
    // it has. Only for moments when waiting is harmless (before a capture starts, an operator's
    // command).
    bool WaitForOutput(int milliseconds);

    // Nothing while the child runs; once it has ended, how ("exited with status 1", "ended by
    // signal 9 (Killed)"). The child is reaped here.
    std::optional<std::string> Ended();

    // Ends the child at once (SIGKILL, TerminateProcess); Ended says when it is gone.
    void Kill();

    // The child's process id.
    long Id() const;

private:
#ifdef _WIN32
    WindowsHandle m_job;
    WindowsHandle m_process;
    WindowsHandle m_input;   // the write end of the child's standard input
    WindowsHandle m_output;  // the read end of its standard output
    long m_id = 0;
#else
    int m_socket = -1;
    long m_id = -1;
#endif
    std::optional<std::string> m_ended;
};

// The program `name` beside this program's own executable (".exe" added on Windows).
std::filesystem::path ProgramBesideThisOne(std::string_view name);

}  // namespace ares
