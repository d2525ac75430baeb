#pragma once

namespace ares {

// Ends the program: the front end leaves its event loop with the exit status. No further
// event of the capture window runs afterwards.
class ProgramLifetime {
public:
    virtual ~ProgramLifetime() = default;
    virtual void EndProgram(int exitStatus) = 0;
};

}  // namespace ares
