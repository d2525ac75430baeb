#pragma once

#include <functional>
#include <string>

#include "platform/UniqueFd.h"

namespace ares {

// A new pseudo-terminal that plays a serial line: a writer (the console simulator) writes at
// the master end, and a reader opens the slave path as its serial device.
//
// The slave is set to raw 9600,N,8,1 at once and held open here, so that bytes written
// before a reader comes (or between one reader closing and the next opening) wait in the
// line instead of meeting a cooked terminal - which would take EOT for end-of-file and act
// on the other control characters - and the line stays up while readers come and go. The
// kernel keeps about 16 KiB; beyond that writing waits for a reader.
//
// Readers often empty their input as they open the line (tcflush, a TCSAFLUSH mode), so what
// waited there before is lost to them: a player waits for the first reader to open the slave
// before it writes (WaitForReader).
class PseudoTerminal {
public:
    // Throws std::runtime_error when the system has no pseudo-terminal to give.
    PseudoTerminal();

    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; }

    // Bytes written that no reader has taken yet, as far as the line shows them.
    int UnreadBytes() const;

    // Waits until another program has opened the slave since this line was made, and then a
    // moment more for it to set the line up; true then, false when stopRequested answered
    // true first (asked every 100 ms).
    bool WaitForReader(const std::function<bool()>& stopRequested) const;

private:
    UniqueFd m_master;
    std::string m_slavePath;
    UniqueFd m_slave;
    UniqueFd m_opens;  // inotify: the slave's openings
};

}  // namespace ares
