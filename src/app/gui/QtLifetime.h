#pragma once

#include <QCoreApplication>

#include "frontend/ProgramLifetime.h"

namespace ares {

// Ends the program by leaving every running event loop (modal ones included) with the exit
// status of the first request; later requests change nothing.
class QtLifetime : public ProgramLifetime {
public:
    void EndProgram(int exitStatus) override {
        if (m_ended) return;
        m_ended = true;
        m_exitStatus = exitStatus;
        QCoreApplication::exit(exitStatus);
    }
    bool Ended() const { return m_ended; }
    int ExitStatus() const { return m_exitStatus; }

private:
    bool m_ended = false;
    int m_exitStatus = 0;
};

}  // namespace ares
