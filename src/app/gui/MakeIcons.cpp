// Renders the program's icon into PNG files, FOLDER/NxN/apps/ares-capture.png:
// make-icons FOLDER [SIZE...]. The sizes are those of the desktop entry unless given (the
// Windows build asks for those of its .ico).
#include <CLI/CLI.hpp>
#include <QDir>
#include <QGuiApplication>
#include <string>
#include <vector>

#include "app/gui/ProgramIcon.h"
#include "util/CommandLine.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string folder;
    std::vector<int> sizes;
    CLI::App program("Renders the program's icon into PNG files, FOLDER/NxN/apps/ares-capture.png.",
                     "make-icons");
    ares::FollowCommandLineConvention(program);
    program.add_option("FOLDER", folder, "where the icons go")->required()->check(ares::NotEmpty());
    program
        .add_option("SIZE", sizes,
                    "an icon's size in pixels, 1 to 1024; unless given those of the desktop entry "
                    "(32, 48, 128 and 256)")
        ->check(ares::WholeNumber(1, 1024));
    if (const auto status = ares::ReadCommandLine(program, argc, argv)) return *status;
    if (sizes.empty()) sizes = {32, 48, 128, 256};
    const QDir icons(QString::fromLocal8Bit(folder.c_str()));
    for (int size : sizes) {
        const QString sub = QString("%1x%1/apps").arg(size);
        if (!icons.mkpath(sub)) return 1;
        if (!ares::ProgramIconPixmap(size).save(icons.filePath(sub + "/ares-capture.png")))
            return 1;
    }
    return 0;
}
