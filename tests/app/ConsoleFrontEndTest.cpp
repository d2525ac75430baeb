// What the headless front end prints for the lane board: one line per change, bytes a
// terminal cannot show written as escapes so that a console's stray byte cannot drive it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/ConsoleFrontEnd.h"

namespace ares::cli {
namespace {

TEST(Printable, EscapesEveryByteATerminalWouldActOn) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"     1:02.37", "     1:02.37"},
             Case{"a\\b", "a\\\\b"},
             Case{std::string("\x1b[2J\r\n\x04\x7f", 8), "\\x1b[2J\\x0d\\x0a\\x04\\x7f"},
             // The console's code page is Windows-1252; its five undefined bytes are escaped.
             Case{std::string("\0\xff\xe9\x80\x81\x9d", 6), "\\x00\u00ff\u00e9\u20ac\\x81\\x9d"},
         }) {
        EXPECT_EQ(Printable(c.bytes), c.shown) << c.shown;
    }
}

TEST(PrintableMessage, KeepsTheMessageOnOneLineAndItsCharactersReadable) {
    struct Case {
        std::string text;
        std::string shown;
    };
    for (const Case& c : {
             Case{"Opening COM1 Settings 9600 N 8 1", "Opening COM1 Settings 9600 N 8 1"},
             Case{"line one\nline two", "line one\\x0aline two"},
             Case{"c:\\tmp\\ares.log", "c:\\\\tmp\\\\ares.log"},
             Case{"M\u00fcnchen \u2404", "M\u00fcnchen \u2404"},  // UTF-8 stays as it is
             Case{std::string("M\xfcnchen", 7), "M\u00fcnchen"},  // not UTF-8: Windows-1252
         }) {
        EXPECT_EQ(PrintableMessage(c.text), c.shown) << c.shown;
    }
}

TEST(ProgressLine, RewritesOneTerminalLineAndClearsItForBoxesAndAtTheEnd) {
    std::ostringstream terminal;
    ProgressLine progress(terminal, true);
    ConsoleOperator op(terminal, &progress);
    progress.LineReplayed(0, 2'000'000);
    progress.LineReplayed(10'000, 2'000'000);  // still 0 %: not written again
    progress.LineReplayed(1'000'000, 2'000'000);
    op.ShowMessage("halt");
    progress.LineReplayed(1'000'000, 2'000'000);  // shown again after the box
    progress.LineReplayed(2'000'000, 2'000'000);
    progress.ReplayEnded();
    EXPECT_EQ(terminal.str(),
              "\rreplay   0 % (0.0 of 2.0 MB)\x1b[K"
              "\rreplay  50 % (1.0 of 2.0 MB)\x1b[K"
              "\r\x1b[Kmessage: halt\n"
              "\rreplay  50 % (1.0 of 2.0 MB)\x1b[K"
              "\rreplay 100 % (2.0 of 2.0 MB)\x1b[K"
              "\r\x1b[K");

    // Standard error redirected to a file: the boxes only.
    std::ostringstream file;
    ProgressLine quiet(file, false);
    ConsoleOperator fileOp(file, &quiet);
    quiet.LineReplayed(1, 2);
    fileOp.ShowMessage("halt");
    quiet.ReplayEnded();
    EXPECT_EQ(file.str(), "message: halt\n");
}

// The status goes to the error stream once for each change of its text, what must be noticed
// too, and the notice's end once.
TEST(StatusPrinter, PrintsALineEachTimeTheStatusReadsDifferently) {
    std::ostringstream out;
    StatusPrinter printer(out);
    CaptureStatus status;
    status.mode = CaptureMode::Online;
    status.portNumber = 1;
    status.lineSettings = LineSettings{};
    status.storing = true;
    printer.ShowCaptureStatus(status);  // nothing to notice yet
    status.timesWaiting = 1;
    status.databaseWords = "database is locked";
    status.journalPath = "c:\\tmp\\ares-waiting-0badcafe.txt";
    printer.ShowCaptureStatus(status);
    printer.ShowCaptureStatus(status);  // told again, unchanged
    status.timesWaiting = 2;
    printer.ShowCaptureStatus(status);
    status.timesWaiting = 0;
    status.databaseWords.clear();
    printer.ShowCaptureStatus(status);
    printer.ShowCaptureStatus(status);
    const std::string online = "status: Online on COM1 at 9600,N,8,1; storing on; ";
    EXPECT_EQ(out.str(),
              online + "none waiting for the database\n" + online +
                  "1 time waiting for the database\n"
                  "notice: 1 time waits for the results database: database is locked. It is "
                  "kept in c:\\\\tmp\\\\ares-waiting-0badcafe.txt and tried again.\n" +
                  online +
                  "2 times waiting for the database\n"
                  "notice: 2 times wait for the results database: database is locked. They are "
                  "kept in c:\\\\tmp\\\\ares-waiting-0badcafe.txt and tried again.\n" +
                  online + "none waiting for the database\nnotice: none\n");
}

TEST(BoardPrinter, PrintsOneLinePerChangeOfTheBoard) {
    LaneBoardModel board;
    std::ostringstream out;
    BoardPrinter printer(board, out);
    board.SetObserver(&printer);

    board.SetCaption("Dodu Zezu Rizodev Erorud - COM2");
    board.StartNewRace("  7", " 1");
    board.ShowLaneResult(" 3", " 2", " 1", "     1:02.37");
    board.ShowLaneResult(" 4", " 2", std::string("\x01", 1), "       59.99");
    board.ShowRawText("\x08raw\\");

    std::istringstream lines(out.str());
    std::string line;
    std::vector<std::string> printed;
    while (std::getline(lines, line)) printed.push_back(line);
    ASSERT_EQ(printed.size(), 5u) << out.str();
    EXPECT_EQ(printed[0], "caption \"Dodu Zezu Rizodev Erorud - COM2\"");
    EXPECT_EQ(printed[1], "new race  \"Event:   7\"  \"Heat:  1\"");
    EXPECT_EQ(printed[2],
              "row 3  lane \" 3\"  time \"     1:02.37\"  laps \" 2\"  position \" 1\"");
    EXPECT_NE(printed[3].find("position \"\\x01\""), std::string::npos) << printed[3];
    EXPECT_EQ(printed[4], "raw \"\\x08raw\\\\\"");
}

TEST(StatusPrinter, PrintsTheStatusLineAndTheNoticeOncePerChange) {
    std::ostringstream err;
    StatusPrinter printer(err);
    CaptureStatus status;
    status.mode = CaptureMode::Online;
    status.portNumber = 5;
    status.lineSettings = {9600, Parity::Even, 7, 1};
    status.storing = true;
    printer.ShowCaptureStatus(status);
    // The console heard: the printed line leaves out when, or it would change every second.
    status.lastHeardMs = 1'780'300'800'000;
    printer.ShowCaptureStatus(status);
    status.lastHeardMs = 1'780'300'801'000;
    printer.ShowCaptureStatus(status);
    status.adapterGoneSinceMs = 1'780'300'802'000;
    printer.ShowCaptureStatus(status);
    printer.ShowCaptureStatus(status);
    status.adapterGoneSinceMs.reset();
    printer.ShowCaptureStatus(status);

    std::istringstream lines(err.str());
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);) printed.push_back(line);
    ASSERT_EQ(printed.size(), 5u) << err.str();
    EXPECT_EQ(printed[0],
              "status: Online on COM5 at 9600,E,7,1; storing on; none waiting for the database");
    EXPECT_EQ(printed[1].rfind("status: Online, waiting for the console adapter, on COM5", 0), 0u)
        << printed[1];
    EXPECT_EQ(printed[2].rfind("notice: console adapter gone \u2014 waiting for it.", 0), 0u)
        << printed[2];
    EXPECT_EQ(printed[3], printed[0]);
    EXPECT_EQ(printed[4], "notice: none");
}

}  // namespace
}  // namespace ares::cli
