// Renders the program's icon into PNG files, FOLDER/NxN/apps/ares-capture.png:
// make-icons FOLDER [SIZE...]. The sizes are those of the desktop entry unless given (the
// Windows build asks for those of its .ico).
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <vector>

#include "app/gui/ProgramIcon.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-icons FOLDER [SIZE...]\n");
        return 2;
    }
    std::vector<int> sizes{32, 48, 128, 256};
    if (argc > 2) sizes.clear();
    for (int i = 2; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1 || size > 1024) {
            std::fprintf(stderr, "make-icons: no icon size \"%s\"\n", argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int size : sizes) {
        const QString sub = QString("%1x%1/apps").arg(size);
        if (!folder.mkpath(sub)) return 1;
        if (!ares::ProgramIconPixmap(size).save(folder.filePath(sub + "/ares-capture.png")))
            return 1;
    }
    return 0;
}
