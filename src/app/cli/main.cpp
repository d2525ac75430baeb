// ares-capture-cli: the headless front end of ARES Data Capture.
#include "app/cli/CliCommands.h"

int main(int argc, char** argv) {
    using namespace ares::cli;
    return RunCommandLine({&DeclareCapture, &DeclareReplay, &DeclareSimulate, &DeclareInitDb,
                           &DeclareCheckDb, &DeclareFindConsole},
                          Args(argv + 1, argv + argc));
}
