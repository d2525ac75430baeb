// Peak resident size of the desktop program on Qt's offscreen platform over the longest meet of
// the benchmarks' seed, played as for the command line program (bench_memory), driven as an
// operator drives it: the set-up window takes the database and the meet code, "Enter" opens
// the capture window, "Go Online" is answered Yes twice, the message boxes are acknowledged,
// and "End" closes the session once the whole meet has arrived. The program runs in this
// process (it reads no command line), so its size is this process's: the measuring code adds
// little, and the meet is made in a child process so that none of its memory counts here.
// As there, the slope that counts is the one past the page cache's warm-up.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gui/CaptureWindow.h"
#include "app/gui/DesktopProgram.h"
#include "app/gui/ProgramIcon.h"
#include "app/gui/SetupWindow.h"
#include "dialogs/YesNoDialog.h"
#include "support/BenchOptions.h"
#include "support/CaptureRig.h"
#include "support/Figure.h"
#include "support/LongMeet.h"
#include "support/MedianReporter.h"
#include "support/MemoryCurve.h"
#include "support/TempFolder.h"

namespace {

using namespace ares;
using namespace ares::bench;
using Clock = std::chrono::steady_clock;

constexpr size_t kCurvePoints = 24;

struct MeetSize {
    int events = 0;
    size_t messages = 0;
    std::filesystem::path log;  // the meet's bytes as a communications log
    double speed = 16;          // as for the command line program
};

// Makes the meet in a child process, which writes it as a communications log of one line, and
// reads its size back through a pipe.
MeetSize MakeMeetApart(const std::filesystem::path& log) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        ::close(ends[0]);
        const simulator::Meet meet = LongestMeet();
        const std::string bytes = meet.stream.Bytes();
        WriteCommsLog(log, bytes, bytes.size());
        const int counts[2] = {meet.events, static_cast<int>(CountMessages(bytes))};
        const bool sent = ::write(ends[1], counts, sizeof counts) == sizeof counts;
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    int counts[2] = {0, 0};
    const bool received = ::read(ends[0], counts, sizeof counts) == sizeof counts;
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    if (!received) throw std::runtime_error("the meet could not be made");
    MeetSize size;
    size.events = counts[0];
    size.messages = static_cast<size_t>(counts[1]);
    size.log = log;
    return size;
}

// Plays the operator from the event loop: whatever modal window is up gets its answer. Each
// press is posted to run on its own, since it may open a modal loop of its own, and a timer
// is not called again while its own call is still running.
class DeskOperator {
public:
    DeskOperator(const CaptureRig& rig, MeetSize meet)
        : m_rig(rig), m_meet(meet), m_logged(rig.OnlineLog()) {
        QObject::connect(&m_answers, &QTimer::timeout, [this] { Answer(); });
        QObject::connect(&m_sampler, &QTimer::timeout, [this] { Sample(); });
        m_answers.start(20);
        m_sampler.start(500);
    }

    bool Finished() const { return m_finished; }
    const std::string& Error() const { return m_error; }
    long PeakKiB() const { return m_peakKiB; }
    const MemoryCurve& Curve() const { return m_curve; }

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
        } else if (qobject_cast<YesNoDialog*>(modal) != nullptr) {
            Press(*modal, "yesButton");  // log and store
        } else if (qobject_cast<CaptureWindow*>(modal) != nullptr) {
            if (!m_online) {
                m_online = true;
                Press(*modal, "goOnlineButton");
            } else if (m_finished && !m_ended) {
                m_ended = true;
                Press(*modal, "endButton");
            }
        }
    }

    // Presses the window's button of this object name.
    void Press(const QWidget& window, const char* name) {
        auto* button = window.findChild<QAbstractButton*>(name);
        if (button == nullptr) {
            Fail(std::string("the window has no button ") + name);
            QApplication::exit(1);  // nobody could end the program otherwise
            return;
        }
        QTimer::singleShot(0, button, [button] { button->click(); });
    }

    void Sample() {
        if (!m_online || m_finished) return;
        const size_t handled = m_logged.Count();
        const auto rss = StatusValue(::getpid(), "VmRSS");
        if (!rss) {
            Fail("cannot read VmRSS");
            return;
        }
        m_curve.Add({static_cast<double>(handled), static_cast<double>(*rss), m_rig.DatabaseKiB()});
        if (handled > m_seen) m_lastProgress = Clock::now();
        m_seen = handled;
        if (handled >= m_meet.messages) {
            m_peakKiB = StatusValue(::getpid(), "VmHWM").value_or(0);
            m_finished = true;
        } else if (Clock::now() - m_lastProgress > std::chrono::seconds(60)) {
            Fail("the capture window took nothing for 60 s");
        }
    }

    void Fail(const std::string& error) {
        m_error = error;
        m_finished = true;
    }

    const CaptureRig& m_rig;
    MeetSize m_meet;
    LoggedMessages m_logged;
    QTimer m_answers;
    QTimer m_sampler;
    bool m_online = false;
    bool m_finished = false;
    bool m_ended = false;
    size_t m_seen = 0;
    Clock::time_point m_lastProgress = Clock::now();
    long m_peakKiB = 0;
    std::string m_error;
    MemoryCurve m_curve;
};

void BM_DesktopMemory(benchmark::State& state, MeetSize meet) {
    for (auto _ : state) {
        const CaptureRig rig;
        const auto simulator = StartSimulator(rig.SimulateLog(meet.log, 1, meet.speed));
        DesktopProgram program(rig.Drives());
        program.Start();
        const SetupWindow& setup = program.Setup();
        auto* databasePath = setup.findChild<QLineEdit*>("databasePathBox");
        auto* meetCode = setup.findChild<QLineEdit*>("meetCodeBox");
        auto* enter = setup.findChild<QPushButton*>("enterButton");
        if (databasePath == nullptr || meetCode == nullptr || enter == nullptr) {
            return state.SkipWithError("the set-up window lacks its boxes or \"Enter\"");
        }
        databasePath->setText("c:\\results.db");
        meetCode->setText("BENCH");
        const DeskOperator desk(rig, meet);
        const auto started = Clock::now();
        QTimer::singleShot(0, [enter] { enter->click(); });
        QApplication::exec();
        simulator->Signal(SIGTERM);
        if (!desk.Error().empty()) return state.SkipWithError(desk.Error().c_str());
        if (!desk.Finished()) return state.SkipWithError("the program ended before the meet did");

        const MemoryCurve& curve = desk.Curve();
        std::cout << "resident size of the desktop program by messages handled:\n"
                  << curve.Curve(kCurvePoints) << std::flush;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        state.counters["peak_mib"] = static_cast<double>(desk.PeakKiB()) / 1024;
        state.counters["slope_all_kib_per_100k"] = curve.SlopeWhole();
        const std::optional<size_t> warm = curve.WarmedUpAt();
        const std::optional<double> slope = curve.SlopePastWarmUp();
        if (!warm || !slope) {
            return state.SkipWithError("the session did not write more than the page cache holds");
        }
        state.counters["slope_kib_per_100k"] = *slope;
        state.counters["warm_messages"] = curve.Samples()[*warm].messages;
        state.counters["warm_mib"] = curve.Samples()[*warm].residentKiB / 1024;
        state.counters["last_mib"] = curve.Samples().back().residentKiB / 1024;
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status = InitializeBenchmarks(
            argc, argv, "the desktop program's memory over a long meet, on Qt's offscreen platform",
            &options)) {
        return *status;
    }
    const TempFolder folder(WorkBase());
    MeetSize meet = MakeMeetApart(folder.Path() / "meet.log");
    meet.speed = options.quick ? 0 : 16;
    std::cout << "Meet: " << meet.events << " events, " << meet.messages
              << " messages, played at speed " << meet.speed << std::endl;

    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // As the program's own main sets it up.
    QApplication app(argc, argv);
    app.setApplicationName("ares-capture");
    app.setWindowIcon(ProgramIcon());
    app.setQuitOnLastWindowClosed(false);

    benchmark::RegisterBenchmark("desktop_memory", BM_DesktopMemory, meet)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string over = " over " + std::to_string(meet.messages) + " messages";
    if (const auto peak = reporter.MedianCounter("desktop_memory", "peak_mib")) {
        PrintFigure("desktop program (offscreen) peak resident size" + over, *peak, "MiB",
                    Limit::AtMost, 60);
        PrintFigure("desktop program resident size slope past the page cache's warm-up",
                    *reporter.MedianCounter("desktop_memory", "slope_kib_per_100k"),
                    "KiB per 100k messages", Limit::AtMost, 100);
        PrintInfo("desktop program: messages handled when the page cache was full",
                  *reporter.MedianCounter("desktop_memory", "warm_messages"), "messages");
        PrintInfo("desktop program resident size then",
                  *reporter.MedianCounter("desktop_memory", "warm_mib"), "MiB");
        PrintInfo("desktop program resident size at the end",
                  *reporter.MedianCounter("desktop_memory", "last_mib"), "MiB");
        PrintInfo("desktop program resident size slope, whole session",
                  *reporter.MedianCounter("desktop_memory", "slope_all_kib_per_100k"),
                  "KiB per 100k messages");
    } else {
        PrintNotMeasured("desktop program (offscreen) peak resident size" + over,
                         reporter.WhyMissing("desktop_memory"));
    }
    return 0;
}
