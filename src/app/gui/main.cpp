// ares-capture: the desktop program for the timing desk. It reads no command line.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/gui/DesktopProgram.h"
#include "app/gui/ProgramIcon.h"
#include "platform/DriveMap.h"
#include "util/ProgramInfo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("ares-capture");
    app.setWindowIcon(ares::ProgramIcon());
    // Message boxes close between the set-up window and the capture window; the program
    // ends only when one of its own windows says so.
    app.setQuitOnLastWindowClosed(false);
    try {
        const ares::DriveMap drives(ares::DriveMap::DataHomeFromEnvironment());
        for (const auto& notice : drives.Notices()) {
            QMessageBox::warning(nullptr, ares::kProgramTitle, QString::fromStdString(notice));
        }
        ares::DesktopProgram program(drives);
        program.Start();
        const int status = app.exec();
        return program.Lifetime().Ended() ? program.Lifetime().ExitStatus() : status;
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, ares::kProgramTitle, QString::fromStdString(failure.what()));
        return 1;
    }
}
