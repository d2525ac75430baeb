#include "app/gui/ConsoleSearchDialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "capture/ConsoleFinder.h"
#include "capture/ConsoleSearchReport.h"

namespace ares {
namespace {

constexpr int kTickMs = 100;

QString PortLines(const ConsoleFinder& finder) {
    if (finder.Ports().empty()) return "This machine has no serial port to listen to.";
    QString lines;
    for (const PortSearch& search : finder.Ports()) {
        if (!lines.isEmpty()) lines += '\n';
        lines += QString::fromStdString(DescribePortSearch(search));
    }
    return lines;
}

}  // namespace

void RunConsoleSearch(QWidget& parent, ConsoleFinder& finder) {
    QElapsedTimer clock;
    clock.start();
    finder.Tick(0);
    if (finder.Done()) return;

    QDialog box(&parent);
    box.setObjectName("consoleSearchDialog");
    box.setWindowTitle("Find Console");
    auto* heading = new QLabel(
        "Listening for the console on the serial ports; nothing is sent "
        "to them.",
        &box);
    heading->setWordWrap(true);
    auto* ports = new QLabel(PortLines(finder), &box);
    ports->setObjectName("portsLabel");
    ports->setTextFormat(Qt::PlainText);
    auto* progress = new QProgressBar(&box);
    progress->setObjectName("searchProgressBar");
    progress->setRange(0, 100);
    auto* stop = new QPushButton("Stop", &box);
    stop->setObjectName("stopSearchButton");
    stop->setAutoDefault(false);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(heading);
    layout->addWidget(ports);
    layout->addWidget(progress);
    layout->addWidget(stop, 0, Qt::AlignRight);

    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &box, [&] {
        finder.Tick(clock.elapsed());
        ports->setText(PortLines(finder));
        progress->setValue(finder.PercentDone());
        if (finder.Done()) box.accept();
    });
    QObject::connect(stop, &QPushButton::clicked, &box, [&] {
        finder.Stop();
        box.reject();
    });
    ticks.start(kTickMs);
    box.exec();  // Esc or the title bar's close stop the search too
    ticks.stop();
    finder.Stop();
}

}  // namespace ares
