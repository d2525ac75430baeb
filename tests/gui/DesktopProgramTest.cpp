// The desktop program, set-up window to capture window, with real modal boxes answered as an
// operator would, a pseudo-terminal as COM1 and a real results database.
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/CaptureWindow.h"
#include "app/gui/DesktopProgram.h"
#include "app/gui/SetupWindow.h"
#include "app/simulator/ComPortLink.h"
#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/LineParity.h"
#include "dialogs/DialogWidgets.h"
#include "dialogs/FileSelectionDialog.h"
#include "dialogs/GuiTest.h"
#include "dialogs/YesNoDialog.h"
#include "platform/LineSettings.h"
#include "platform/PseudoTerminal.h"
#include "platform/SerialPortList.h"
#include "store/ResultsSchema.h"
#include "support/LineSettingsText.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares {

namespace fs = std::filesystem;
using simulator::EncodeHeading;
using simulator::EncodeLane;
using testing::LineSettingsOf;
using testing::Text;

namespace {

// Runs action on the first visible modal window for which accept() holds, polling from the
// event loop (the modal's own loop, once it runs). Gives up after ten seconds. A check that
// fails inside action returns from it early, before it has closed or answered the window:
// the window is then closed here, so that the test fails instead of waiting for ever.
void WhenModal(std::function<bool(QWidget&)> accept, std::function<void(QWidget&)> action) {
    auto* poll = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, [poll, elapsed, accept, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && accept(*modal)) {
            poll->stop();
            poll->deleteLater();
            const QPointer<QWidget> window(modal);
            action(*modal);
            if (QTest::currentTestFailed() && window != nullptr && window->isVisible()) {
                window->close();
                if (window != nullptr && window->isVisible()) window->hide();
            }
            return;
        }
        if (elapsed->elapsed() > 10000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Answers the yes/no question with this text.
void AnswerQuestion(const std::string& question, bool yes) {
    WhenModal(
        [question](QWidget& w) {
            return qobject_cast<YesNoDialog*>(&w) &&
                   testing::YesNoWidgets(w).questionBox.toPlainText() == Text(question);
        },
        [yes](QWidget& w) {
            const testing::YesNoWidgets dialog(w);
            QTest::mouseClick(yes ? &dialog.yesButton : &dialog.noButton, Qt::LeftButton);
        });
}

// Types the answer into the input box and presses OK, or presses Cancel for no answer.
void AnswerInputBox(const QString& answer, bool cancel = false) {
    WhenModal([](QWidget& w) { return qobject_cast<QInputDialog*>(&w) != nullptr; },
              [answer, cancel](QWidget& w) {
                  auto& box = static_cast<QInputDialog&>(w);
                  if (cancel) {
                      box.reject();
                      return;
                  }
                  box.setTextValue(answer);
                  box.accept();
              });
}

// The set-up window's boxes and buttons, found by their object names.
struct SetupWidgets {
    explicit SetupWidgets(const QWidget& window)
        : databasePathBox(testing::Child<QLineEdit>(window, "databasePathBox")),
          browseButton(testing::Child<QPushButton>(window, "browseButton")),
          meetCodeBox(testing::Child<QLineEdit>(window, "meetCodeBox")),
          changeButton(testing::Child<QPushButton>(window, "changeButton")),
          enterButton(testing::Child<QPushButton>(window, "enterButton")),
          exitButton(testing::Child<QPushButton>(window, "exitButton")) {}

    QLineEdit& databasePathBox;
    QPushButton& browseButton;
    QLineEdit& meetCodeBox;
    QPushButton& changeButton;
    QPushButton& enterButton;
    QPushButton& exitButton;
};

// Clicks one of the capture window's buttons by its object name.
void Press(const QWidget& window, const char* button) {
    QTest::mouseClick(&testing::Child<QPushButton>(window, button), Qt::LeftButton);
}

std::string LabelText(const QWidget& window, const QString& name) {
    return testing::Child<QLabel>(window, name).text().toStdString();
}

// The text of the capture window's board in one column ("laneTimeLabels") of row n.
std::string BoardText(const QWidget& window, const char* column, int row) {
    return LabelText(window, QStringLiteral("%1[%2]").arg(QLatin1String(column)).arg(row));
}

}  // namespace

class DesktopProgramTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_map = std::make_unique<testing::TempDriveMap>();
        CreateResultsDatabase(m_map->C() / "results.db");
        m_console = std::make_unique<PseudoTerminal>();
        m_com1 =
            std::make_unique<simulator::ComPortLink>(m_map->Drives(), 1, m_console->SlavePath());
        m_messages.Clear();
        m_onMessage = nullptr;
        m_program = std::make_unique<DesktopProgram>(
            m_map->Drives(), [this, log = m_messages.Sink()](const std::string& text) {
                log(text);
                if (m_onMessage) m_onMessage(text);
            });
        m_program->Start();
    }
    void cleanup() {
        // A program that ended left Qt's "quit now" mark, which would end the next test's
        // modal windows at once; the application's own loop clears it, as at a real start.
        if (m_program->Lifetime().Ended()) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        m_program.reset();
        m_com1.reset();
        m_console.reset();
        m_map.reset();
    }

    void setupWindowOpensWithDefaultsAndFocusInTheDatabaseBox() {
        SetupWindow& setup = m_program->Setup();
        const SetupWidgets widgets(setup);
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        QCOMPARE(setup.windowTitle(), QStringLiteral("Data Capture Module"));
        QCOMPARE(widgets.databasePathBox.text(), QStringLiteral("\\ares_online.mdb"));
        QCOMPARE(widgets.meetCodeBox.text(), QString());
        QTRY_COMPARE(QApplication::focusWidget(), &widgets.databasePathBox);
        // Focus order: the database box, "Browse", the meet code box, "Change", "Enter", "Exit".
        const std::vector<QWidget*> order{&widgets.databasePathBox, &widgets.browseButton,
                                          &widgets.meetCodeBox,     &widgets.changeButton,
                                          &widgets.enterButton,     &widgets.exitButton};
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            QWidget* next = order[i]->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
            QCOMPARE(next, order[i + 1]);
        }
        QCOMPARE(widgets.enterButton.text(), QStringLiteral("Enter"));
        setup.grab().save(
            QString::fromStdString((fs::current_path() / "setup-window.png").string()));
        QCOMPARE(setup.palette().color(QPalette::Window), QColor(192, 255, 255));
        QVERIFY(!widgets.enterButton.autoDefault() && !widgets.enterButton.isDefault());

        // "Enter" at once is refused for the missing meet code, then for the missing database.
        QTest::mouseClick(&widgets.enterButton, Qt::LeftButton);
        QTest::keyClicks(&widgets.meetCodeBox, "M1");
        QTest::mouseClick(&widgets.enterButton, Qt::LeftButton);
        QCOMPARE(m_messages.Texts(),
                 (std::vector<std::string>{"You must specify a meet code",
                                           "Cannot locate database for collected times"}));
        QVERIFY(!fs::exists(m_map->C() / "aresmeetcode.ini"));
        QVERIFY(setup.isVisible());
    }

    void sessionFromSetUpToTheBoardAndEnd() {
        const SetupWidgets setup(m_program->Setup());
        setup.databasePathBox.setText("c:\\results.db");
        QTest::keyClicks(&setup.meetCodeBox, "GALA");

        bool drove = false;
        WhenModal([](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
                  [&](QWidget& w) {
                      DriveCaptureWindow(static_cast<CaptureWindow&>(w));
                      drove = !QTest::currentTestFailed();
                      if (w.isVisible()) w.close();  // a failed check must not leave it waiting
                  });
        // Returns once the capture window has closed.
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QVERIFY(drove);
        QVERIFY(!m_program->Setup().isVisible());
        QCOMPARE(testing::ReadFile(m_map->C() / "aresmeetcode.ini"),
                 std::string("\"GALA\"\r\n\"c:\\results.db\"\r\n"));
        QVERIFY(m_program->Lifetime().Ended());
        QCOMPARE(m_program->Lifetime().ExitStatus(), 0);

        const auto rows = testing::ReadStoredRows(m_map->C() / "results.db");
        QCOMPARE(rows.size(), size_t{2});  // the start's lane message, then the finish
        QCOMPARE(rows[0].kindOfTime, std::string("S"));
        QCOMPARE(rows[1].meetCode, std::optional<std::string>("GALA"));
        QCOMPARE(rows[1].lane, 4.0);
        QCOMPARE(rows[1].laneTime, std::string("    1:03.08 "));
        QCOMPARE(testing::ReadFile(m_map->C() / "tmp" / "ares.log"), m_onlineLog);
        QCOMPARE(testing::ReadFile(m_map->C() / "tmp" / "dccoms.log"),
                 std::string("ping\r\nasked\r\n"));
    }

    void replayFromTheDebugButtonEndsTheProgram() {
        simulator::Heading heading;
        heading.kindOfTime = simulator::kFinish;
        heading.event = 7;
        heading.heat = 2;
        heading.position = 1;
        const std::string log = EncodeHeading(heading) + "\r\n" +
                                EncodeLane({3, 2, 6512, simulator::kPlainTimeFlag}) + "\r\n";
        m_map->WriteFile("logs/meet.log", log);

        const SetupWidgets setup(m_program->Setup());
        setup.databasePathBox.setText("c:\\results.db");
        QTest::keyClicks(&setup.meetCodeBox, "GALA");
        WhenModal(
            [](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
            [&](QWidget& w) {
                auto& window = static_cast<CaptureWindow&>(w);
                WhenModal(
                    [](QWidget& d) { return qobject_cast<FileSelectionDialog*>(&d) != nullptr; },
                    [](QWidget& d) {
                        QLineEdit* name = testing::FileSelectionWidgets(d).fileNameBox.lineEdit();
                        name->selectAll();
                        QTest::keyClicks(name, "c:\\logs\\meet.log");
                        QTest::keyClick(name, Qt::Key_Return);
                        if (d.isVisible()) {
                            d.hide();  // not accepted: do not wait for ever
                            QFAIL("the typed log was not accepted");
                        }
                    });
                Press(window, "replayLogButton");
                m_replayBoardTime = BoardText(window, "laneTimeLabels", 3);
                if (window.isVisible()) window.close();
            });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QVERIFY(m_program->Lifetime().Ended());
        QCOMPARE(m_program->Lifetime().ExitStatus(), 0);
        QCOMPARE(m_replayBoardTime, std::string("    1:05.12 "));
        QVERIFY(testing::ReadStoredRows(m_map->C() / "results.db").empty());  // not storing
    }

    void aLongReplayShowsItsProgressAndTheWindowStaysAlive() {
        // Many lines without a start, so no box stops the replay: a meet day's worth of them.
        simulator::Heading heading;
        heading.kindOfTime = simulator::kFinish;
        heading.event = 7;
        heading.heat = 2;
        heading.position = 1;
        std::string log;
        for (int line = 0; line < 20000; ++line) {
            log += EncodeHeading(heading) +
                   EncodeLane({line % 8 + 1, 2, 6000 + line % 1000, simulator::kPlainTimeFlag}) +
                   "\r\n";
        }
        m_map->WriteFile("logs/day.log", log);

        const SetupWidgets setup(m_program->Setup());
        setup.databasePathBox.setText("c:\\results.db");
        QTest::keyClicks(&setup.meetCodeBox, "GALA");
        int largestShown = -1;
        bool partWayShown = false;  // a value strictly between 0 and 100
        bool visibleDuringReplay = false;
        bool hiddenAtTheEnd = false;
        int ticksDuringReplay = 0;
        WhenModal(
            [](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
            [&](QWidget& w) {
                auto& window = static_cast<CaptureWindow&>(w);
                const auto& progress = testing::Child<QProgressBar>(window, "replayProgressBar");
                QVERIFY(!progress.isVisible());
                QObject::connect(&progress, &QProgressBar::valueChanged, [&](int value) {
                    largestShown = std::max(largestShown, value);
                    partWayShown |= value > 0 && value < 100;
                    visibleDuringReplay |= progress.isVisible();
                });
                // A timer of the window's own: it fires only while events are processed.
                QTimer alive;
                QObject::connect(&alive, &QTimer::timeout, [&] {
                    if (window.Session().Replaying()) ++ticksDuringReplay;
                });
                WhenModal(
                    [](QWidget& d) { return qobject_cast<FileSelectionDialog*>(&d) != nullptr; },
                    [&](QWidget& d) {
                        QLineEdit* name = testing::FileSelectionWidgets(d).fileNameBox.lineEdit();
                        name->selectAll();
                        QTest::keyClicks(name, "c:\\logs\\day.log");
                        alive.start(5);
                        QTest::keyClick(name, Qt::Key_Return);
                    });
                Press(window, "replayLogButton");
                alive.stop();
                hiddenAtTheEnd = !progress.isVisible();
                m_replayBoardTime = BoardText(window, "laneTimeLabels", 8);
                if (window.isVisible()) window.close();
            });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QVERIFY(m_program->Lifetime().Ended());
        QCOMPARE(m_program->Lifetime().ExitStatus(), 0);
        QVERIFY(visibleDuringReplay);
        QVERIFY(hiddenAtTheEnd);
        QVERIFY2(largestShown > 0, "the bar moved");
        QVERIFY2(partWayShown, "the bar showed how far the replay had come, not only its end");
        QVERIFY2(ticksDuringReplay > 0, "events were processed while the replay ran");
        QCOMPARE(m_replayBoardTime, std::string("    1:09.99 "));  // the last line's lane 8
    }

    // The meet software holds the database locked for a while: the window's status line says
    // how many times wait and the database's words for as long as they wait, and is gone once
    // they are stored.
    void theStatusLineShowsTheTimesWaitingForALockedDatabaseUntilTheyAreStored() {
        const SetupWidgets setup(m_program->Setup());
        setup.databasePathBox.setText("c:\\results.db");
        QTest::keyClicks(&setup.meetCodeBox, "GALA");
        std::string whileLocked;
        bool hiddenBefore = false;
        bool hiddenAfter = false;
        WhenModal(
            [](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
            [&](QWidget& w) {
                auto& window = static_cast<CaptureWindow&>(w);
                const auto& status = testing::Child<QLabel>(window, "captureStatusLabel");
                hiddenBefore = !status.isVisible();
                AnswerQuestion("Create communications log file?", false);
                AnswerQuestion("Create results database?", true);
                Press(window, "goOnlineButton");
                sqlite3* meetSoftware = nullptr;
                sqlite3_open((m_map->C() / "results.db").c_str(), &meetSoftware);
                sqlite3_exec(meetSoftware, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
                simulator::Heading finish;
                finish.kindOfTime = simulator::kFinish;
                finish.event = 3;
                finish.heat = 1;
                finish.position = 1;
                Send(EncodeHeading(finish) + EncodeLane({4, 2, 6308, simulator::kPlainTimeFlag}));
                QTRY_VERIFY_WITH_TIMEOUT(status.isVisible(), 5000);
                whileLocked = status.text().toStdString();
                window.grab().save(QString::fromStdString(
                    (fs::current_path() / "capture-window-waiting.png").string()));
                sqlite3_exec(meetSoftware, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(meetSoftware);
                QTRY_VERIFY_WITH_TIMEOUT(!status.isVisible(), 15000);
                hiddenAfter = !status.isVisible();
                if (window.isVisible()) window.close();
            });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QVERIFY(hiddenBefore);
        QVERIFY2(whileLocked.starts_with("1 time waits for the results database: Cannot add a "
                                         "time to Time_Record: database is locked."),
                 whileLocked.c_str());
        QVERIFY(hiddenAfter);
        const auto rows = testing::ReadStoredRows(m_map->C() / "results.db");
        QCOMPARE(rows.size(), size_t{1});
        QCOMPARE(rows[0].laneTime, std::string("    1:03.08 "));
    }

    void ticksGoOnWhileAReportOfThePollIsUp() {
        const SetupWidgets setup(m_program->Setup());
        setup.databasePathBox.setText("c:\\results.db");
        QTest::keyClicks(&setup.meetCodeBox, "GALA");
        bool reported = false;
        bool boardMovedWhileUp = false;
        WhenModal(
            [](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
            [&](QWidget& w) {
                auto& window = static_cast<CaptureWindow&>(w);
                AnswerQuestion("Create communications log file?", true);
                AnswerQuestion("Create results database?", true);
                Press(window, "goOnlineButton");
                // The database goes: the next poll reports it from inside the tick.
                for (const char* name : {"results.db", "results.db-wal", "results.db-shm"}) {
                    fs::remove(m_map->C() / name);
                }
                m_onMessage = [&](const std::string& text) {
                    if (reported || text.find("Storing has stopped") == std::string::npos) {
                        return;
                    }
                    reported = true;
                    // The operator leaves the box up (a modal box runs an event loop, as
                    // this wait does) while the console goes on sending.
                    Send(EncodeLane({5, 2, 6111, simulator::kPlainTimeFlag}));
                    QElapsedTimer up;
                    up.start();
                    while (up.elapsed() < 5000 &&
                           BoardText(window, "laneTimeLabels", 5) != "    1:01.11 ") {
                        QTest::qWait(20);
                    }
                    boardMovedWhileUp = BoardText(window, "laneTimeLabels", 5) == "    1:01.11 ";
                };
                simulator::Heading finish;
                finish.kindOfTime = simulator::kFinish;
                finish.event = 3;
                finish.heat = 1;
                finish.position = 1;
                Send(EncodeHeading(finish) + EncodeLane({4, 2, 6308, simulator::kPlainTimeFlag}));
                QTRY_VERIFY(reported);
                m_onMessage = nullptr;
                if (window.isVisible()) window.close();
            });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QVERIFY(reported);
        QVERIFY(boardMovedWhileUp);
        QVERIFY(testing::ReadFile(m_map->C() / "tmp" / "ares.log").find(m_lastSent) !=
                std::string::npos);
    }

    void webBoardChosenInTheCaptureWindowServesTheBoardAndIsRemembered() {
        m_map->WriteFile("aresmeetcode.ini", "\"GALA\"\r\n\"c:\\results.db\"\r\n");
        m_program.reset();  // the set-up reads the file as it loads
        m_program = std::make_unique<DesktopProgram>(m_map->Drives(), m_messages.Sink());
        m_program->Start();
        const SetupWidgets setup(m_program->Setup());
        QString caption;
        QString where;
        WhenModal([](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
                  [&](QWidget& w) {
                      auto& window = static_cast<CaptureWindow&>(w);
                      auto& button = testing::Child<QPushButton>(window, "webBoardButton");
                      QCOMPARE(button.text(), QStringLiteral("Web Board"));
                      AnswerInputBox("0");  // any free port on this machine
                      Press(window, "webBoardButton");
                      caption = button.text();
                      where = button.toolTip();
                      window.close();
                  });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Web Board (on)"));
        QVERIFY2(where.startsWith("The lane board is served on http://127.0.0.1:"),
                 qPrintable(where));
        QCOMPARE(testing::ReadFile(m_map->C() / "aresmeetcode.ini"),
                 std::string("\"GALA\"\r\n\"c:\\results.db\"\r\n\"9600,N,8,1\"\r\n\"0\"\r\n"));
    }

    void lineSettingsChosenInTheCaptureWindowReadASevenBitConsoleAndAreRemembered() {
        m_map->WriteFile("aresmeetcode.ini", "\"GALA\"\r\n\"c:\\results.db\"\r\n");
        m_program.reset();  // the set-up reads the file as it loads
        m_program = std::make_unique<DesktopProgram>(m_map->Drives(), m_messages.Sink());
        m_program->Start();
        const SetupWidgets setup(m_program->Setup());
        std::string opening;
        std::string boardTime;
        WhenModal(
            [](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
            [&](QWidget& w) {
                auto& window = static_cast<CaptureWindow&>(w);
                QCOMPARE(testing::Child<QPushButton>(window, "lineSettingsButton").text(),
                         QStringLiteral("Line Settings"));
                AnswerInputBox("9600,E,7,1");
                Press(window, "lineSettingsButton");
                AnswerQuestion("Create communications log file?", false);
                AnswerQuestion("Create results database?", false);
                Press(window, "goOnlineButton");
                opening = m_messages.Texts().back();
                // The console puts an even parity bit into the eighth bit of every byte.
                simulator::Heading finish;
                finish.kindOfTime = simulator::kFinish;
                finish.event = 5;
                finish.heat = 1;
                finish.position = 1;
                std::string bytes =
                    EncodeHeading(finish) + EncodeLane({6, 2, 6308, simulator::kPlainTimeFlag});
                for (char& c : bytes) {
                    if (__builtin_popcount(static_cast<unsigned char>(c)) % 2 != 0) c |= '\x80';
                }
                Send(bytes);
                QTRY_COMPARE(BoardText(window, "laneTimeLabels", 6), std::string("    1:03.08 "));
                boardTime = BoardText(window, "laneTimeLabels", 6);
                window.close();
            });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QCOMPARE(opening, std::string("Opening COM1 Settings 9600 E 7 1"));
        QCOMPARE(boardTime, std::string("    1:03.08 "));
        QCOMPARE(testing::ReadFile(m_map->C() / "aresmeetcode.ini"),
                 std::string("\"GALA\"\r\n\"c:\\results.db\"\r\n\"9600,E,7,1\"\r\n"));
    }

    void findConsoleOffersThePortTheConsoleIsOnAndTheChoiceIsRemembered() {
        m_map->WriteFile("aresmeetcode.ini", "\"GALA\"\r\n\"c:\\results.db\"\r\n");
        m_program.reset();  // the set-up reads the file as it loads
        m_program = std::make_unique<DesktopProgram>(m_map->Drives(), m_messages.Sink());
        m_program->Start();
        // The console on COM7 sends keep-alives with an even parity bit in the eighth bit.
        PseudoTerminal console;
        const simulator::ComPortLink com7(m_map->Drives(), 7, console.SlavePath());
        const std::string keepAlive = simulator::OnTheLine(std::string("\x01\x12\x39\x14TP\x04", 7),
                                                           LineSettingsOf("9600,E,7,1"));
        QTimer sending;
        connect(&sending, &QTimer::timeout, [&] {
            QCOMPARE(::write(console.Master(), keepAlive.data(), keepAlive.size()),
                     ssize_t(keepAlive.size()));
        });
        sending.start(100);

        const SetupWidgets setup(m_program->Setup());
        QString caption;
        std::string lineSettings;
        WhenModal([](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
                  [&](QWidget& w) {
                      auto& window = static_cast<CaptureWindow&>(w);
                      auto& button = testing::Child<QPushButton>(window, "findConsoleButton");
                      QCOMPARE(button.text(), QStringLiteral("Find Console"));
                      QVERIFY(window.rect().contains(button.geometry()));
                      // The console's line only: the machine's own ports are not the test's.
                      window.SetSerialPortList([&] {
                          return std::vector<SerialPortInfo>{
                              {7, m_map->Drives().DosDevices() / "com7", console.SlavePath()}};
                      });
                      AnswerQuestion(
                          "The console is on COM7 at 9600,E,7,1. Use COM7 with 9600,E,7,1?", true);
                      Press(window, "findConsoleButton");  // returns once the offer is answered
                      caption = window.windowTitle();
                      lineSettings = window.Session().CurrentLineSettings().Text();
                      window.close();
                  });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        sending.stop();
        QCOMPARE(caption, QStringLiteral("Dodu Zezu Rizodev Erorud - COM7"));
        QCOMPARE(lineSettings, std::string("9600,E,7,1"));
        QCOMPARE(testing::ReadFile(m_map->C() / "aresmeetcode.ini"),
                 std::string("\"GALA\"\r\n\"c:\\results.db\"\r\n\"9600,E,7,1\"\r\n"));
        char written;
        QCOMPARE(::read(console.Master(), &written, 1), ssize_t(-1));  // nothing was sent to it
    }

    void aPulledAdapterIsSaidOnTheWindowAndCaptureGoesOnOnceItIsBack() {
        // COM2 -> by-id/console -> the console's line, as a desk links its adapter: pulled, the
        // device and its by-id name go, and the COM link dangles until it is plugged in again.
        const fs::path byId = m_map->DataHome() / "by-id" / "console";
        fs::create_directories(byId.parent_path());
        auto console = std::make_unique<PseudoTerminal>();
        fs::create_symlink(console->SlavePath(), byId);
        const simulator::ComPortLink com2(m_map->Drives(), 2, byId);
        m_map->WriteFile("aresmeetcode.ini", "\"GALA\"\r\n\"c:\\results.db\"\r\n");
        m_program.reset();  // the set-up reads the file as it loads
        m_program = std::make_unique<DesktopProgram>(m_map->Drives(), m_messages.Sink());
        m_program->Start();

        const SetupWidgets setup(m_program->Setup());
        bool drove = false;
        std::string lineOnline;
        std::string lineGone;
        std::string noticeGone;
        WhenModal(
            [](QWidget& w) { return qobject_cast<CaptureWindow*>(&w) != nullptr; },
            [&](QWidget& w) {
                auto& window = static_cast<CaptureWindow&>(w);
                auto& statusLine = testing::Child<QLabel>(window, "statusLineLabel");
                auto& notice = testing::Child<QLabel>(window, "captureStatusLabel");
                QVERIFY(window.rect().contains(statusLine.geometry()));
                QVERIFY(window.rect().contains(notice.geometry()));
                QVERIFY(statusLine.text().startsWith("Offline (next: COM1 at 9600,N,8,1)"));
                AnswerInputBox("2");
                Press(window, "changeComPortButton");
                AnswerQuestion("Create communications log file?", false);
                AnswerQuestion("Create results database?", true);
                Press(window, "goOnlineButton");
                lineOnline = statusLine.text().toStdString();
                QVERIFY(!notice.isVisible());

                console.reset();
                fs::remove(byId);
                QTRY_VERIFY(notice.isVisible());
                noticeGone = notice.text().toStdString();
                lineGone = statusLine.text().toStdString();

                // Plugged in again, the console sending: no one touches the window.
                auto again = std::make_unique<PseudoTerminal>();
                fs::create_symlink(again->SlavePath(), byId);
                simulator::Heading finish;
                finish.kindOfTime = simulator::kFinish;
                finish.event = 4;
                finish.heat = 1;
                finish.position = 1;
                const std::string bytes =
                    EncodeHeading(finish) + EncodeLane({5, 2, 6123, simulator::kPlainTimeFlag});
                QCOMPARE(::write(again->Master(), bytes.data(), bytes.size()),
                         ssize_t(bytes.size()));
                QTRY_COMPARE(BoardText(window, "laneTimeLabels", 5), std::string("    1:01.23 "));
                QVERIFY(!notice.isVisible());
                QVERIFY(statusLine.text().contains("; console last heard "));
                drove = !QTest::currentTestFailed();
                window.close();
            });
        QTest::mouseClick(&setup.enterButton, Qt::LeftButton);
        QVERIFY(drove);
        QVERIFY2(lineOnline.rfind("Online on COM2 at 9600,N,8,1; storing on; none waiting for "
                                  "the database; console not heard yet; web board: ",
                                  0) == 0,
                 lineOnline.c_str());
        QVERIFY2(noticeGone.rfind("console adapter gone \u2014 waiting for it.", 0) == 0,
                 noticeGone.c_str());
        QVERIFY2(lineGone.rfind("Online, waiting for the console adapter, on COM2", 0) == 0,
                 lineGone.c_str());
        const auto rows = testing::ReadStoredRows(m_map->C() / "results.db");
        QCOMPARE(rows.size(), size_t{1});
        QCOMPARE(rows[0].lane, 5.0);
        QCOMPARE(m_program->Lifetime().ExitStatus(), 0);
    }

private:
    void Send(const std::string& bytes) {
        QCOMPARE(::write(m_console->Master(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        m_lastSent = bytes;
    }

    // Runs inside the capture window's modal loop.
    void DriveCaptureWindow(CaptureWindow& window) {
        QCOMPARE(m_messages.Texts().back(), std::string("c:\\results.db"));  // the load's box
        QCOMPARE(window.windowTitle(), QStringLiteral("Dodu Zezu Rizodev Erorud - COM1"));
        QTRY_COMPARE(QApplication::focusWidget(),
                     &testing::Child<QPushButton>(window, "clearDatabaseButton"));
        QCOMPARE(BoardText(window, "laneNumberLabels", 0), std::string("Lane"));

        // Port changes through the input box.
        AnswerInputBox("3");
        Press(window, "changeComPortButton");
        QCOMPARE(window.windowTitle(), QStringLiteral("Dodu Zezu Rizodev Erorud - COM3"));
        AnswerInputBox("", true);
        Press(window, "changeComPortButton");
        QCOMPARE(window.windowTitle(), QStringLiteral("Dodu Zezu Rizodev Erorud - COM"));
        AnswerInputBox("  1.5");
        Press(window, "changeComPortButton");
        QCOMPARE(window.windowTitle(), QStringLiteral("Dodu Zezu Rizodev Erorud - COM2"));
        AnswerInputBox("4.5");
        Press(window, "changeComPortButton");
        QCOMPARE(window.windowTitle(), QStringLiteral("Dodu Zezu Rizodev Erorud - COM4"));
        AnswerInputBox("1");
        Press(window, "changeComPortButton");

        // A raw capture first: its ticks go on while the go-online questions wait.
        Press(window, "rawCaptureButton");
        QCOMPARE(m_messages.Texts().back(), std::string("Opening COM1 Settings 9600 N 8 1"));
        const auto& pollTimer = testing::Child<QTimer>(window, "pollTimer");
        QVERIFY(pollTimer.isActive());
        QCOMPARE(pollTimer.interval(), 500);
        Send("ping");
        QTRY_COMPARE(LabelText(window, "rawTextLabel"), std::string("ping"));

        // Go online without going offline: while the first question waits, the raw capture's
        // ticks still run.
        bool tickedDuringQuestion = false;
        WhenModal(
            [](QWidget& w) {
                return qobject_cast<YesNoDialog*>(&w) &&
                       testing::YesNoWidgets(w).questionBox.toPlainText() ==
                           "Create communications log file?";
            },
            [&](QWidget& w) {
                Send("asked");
                QTRY_COMPARE(LabelText(window, "rawTextLabel"), std::string("asked"));
                tickedDuringQuestion = true;
                QTest::mouseClick(&testing::YesNoWidgets(w).yesButton, Qt::LeftButton);
            });
        AnswerQuestion("Create results database?", true);
        Press(window, "goOnlineButton");
        QVERIFY(window.Session().StoreTimes());
        QVERIFY(window.Session().LogOpen());

        simulator::Heading start;
        start.kindOfTime = simulator::kStartOfHeat;
        start.event = 12;
        start.heat = 3;
        simulator::Heading finish = start;
        finish.kindOfTime = simulator::kFinish;
        finish.position = 1;
        Send(EncodeHeading(start) + EncodeLane({0, 0, 0, simulator::kPlainTimeFlag}));
        m_onlineLog += m_lastSent + "\r\n";
        QTRY_COMPARE(LabelText(window, "eventLabel"), std::string("Event: 012"));
        QCOMPARE(LabelText(window, "heatLabel"), std::string("Heat: 03"));
        QCOMPARE(BoardText(window, "laneNumberLabels", 0), std::string(""));
        Send(EncodeHeading(finish) + EncodeLane({4, 2, 6308, simulator::kPlainTimeFlag}));
        m_onlineLog += m_lastSent + "\r\n";
        QTRY_COMPARE(BoardText(window, "laneTimeLabels", 4), std::string("    1:03.08 "));
        QCOMPARE(BoardText(window, "laneNumberLabels", 4), std::string("4"));
        QCOMPARE(BoardText(window, "lapLabels", 4), std::string(" 2"));
        QCOMPARE(BoardText(window, "positionLabels", 4), std::string(" 1"));

        window.grab().save(
            QString::fromStdString((fs::current_path() / "capture-window.png").string()));
        Press(window, "goOfflineButton");
        QVERIFY(pollTimer.isActive());  // nothing stops the timer
        QVERIFY(tickedDuringQuestion);
        window.close();  // the title bar's close: back to the set-up window, which ends
    }

    std::unique_ptr<testing::TempDriveMap> m_map;
    std::unique_ptr<PseudoTerminal> m_console;
    std::unique_ptr<simulator::ComPortLink> m_com1;
    testing::MessageLog m_messages;
    std::unique_ptr<DesktopProgram> m_program;
    std::string m_lastSent;
    std::string m_onlineLog;
    std::string m_replayBoardTime;
    // Called with every message box's text after it is logged, inside the box's place.
    std::function<void(const std::string&)> m_onMessage;
};

}  // namespace ares

QTEST_MAIN(ares::DesktopProgramTest)
#include "DesktopProgramTest.moc"
