// Renders the program's icon into PNG files for the desktop entry: make-icons FOLDER.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app/gui/ProgramIcon.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icons FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int size : {32, 48, 128, 256}) {
        const QString sub = QString("%1x%1/apps").arg(size);
        if (!folder.mkpath(sub)) return 1;
        if (!ares::ProgramIconPixmap(size).save(folder.filePath(sub + "/ares-capture.png")))
            return 1;
    }
    return 0;
}
