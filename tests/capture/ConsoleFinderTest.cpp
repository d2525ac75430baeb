// Finding the console: the judging of what a port carries, the search over several ports on a
// fake machine and a fake clock, and the offer of what it found to the operator.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/ConsoleFinder.h"
#include "capture/ConsoleSearchReport.h"
#include "capture/ConsoleTrafficJudge.h"
#include "frontend/LineSettingsMemory.h"
#include "platform/PortListener.h"
#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;

const std::string kKeepAlive = "\x01\x12\x39\x14TP\x04"s;
const LineSettings k8N1{9600, Parity::None, 8, 1};
const LineSettings k7E1{9600, Parity::Even, 7, 1};
const LineSettings k7O1{9600, Parity::Odd, 7, 1};
const LineSettings k7N1{9600, Parity::None, 7, 1};

// The bytes as a reader at 8 data bits finds them when the console sends 7 data bits and puts
// this into the eighth.
enum class EighthBit { Even, Odd, Set };
std::string WithEighthBit(const std::string& bytes, EighthBit eighth) {
    std::string line = bytes;
    for (char& c : line) {
        const auto low = static_cast<unsigned char>(c & 0x7f);
        const bool oddOnes = std::popcount(low) % 2 != 0;
        const bool set = eighth == EighthBit::Set || (eighth == EighthBit::Even && oddOnes) ||
                         (eighth == EighthBit::Odd && !oddOnes);
        c = static_cast<char>(set ? low | 0x80 : low);
    }
    return line;
}

std::string Noise(size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string noise;
    for (size_t i = 0; i < bytes; ++i) noise += static_cast<char>(random() & 0xff);
    return noise;
}

std::string Times(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
}

const std::string kResults =
    Heading("A", " 12", " 3") + Lane("4", " 2", "    1:03.08 ") + Lane("5", " 2", "    1:04.10 ");

// What a UART set to 7 data bits delivers: the eighth bit clear.
std::string SevenBits(std::string bytes) {
    for (char& c : bytes) c &= 0x7f;
    return bytes;
}

struct JudgeCase {
    std::string name;
    LineSettings listenedAt;
    std::string bytes;
    std::optional<LineSettings> console;
    bool sure;
};

class ConsoleTrafficJudging : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(ConsoleTrafficJudging, NamesTheConsolesSettingsOrNone) {
    ConsoleTrafficJudge judge(GetParam().listenedAt);
    // As the reads of a listen bring them: in pieces that cut messages.
    const std::string& bytes = GetParam().bytes;
    for (size_t at = 0; at < bytes.size(); at += 5)
        judge.Hear(std::string_view(bytes).substr(at, 5));
    EXPECT_EQ(judge.ConsoleSettings(), GetParam().console);
    EXPECT_EQ(judge.Sure(), GetParam().sure);
    EXPECT_EQ(judge.Heard().bytes, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConsoleTrafficJudging,
    ::testing::Values(
        JudgeCase{"KeepAlivesAtEightBits", k8N1, Times(kKeepAlive, 3), k8N1, true},
        JudgeCase{"KeepAlivesWithEvenParityInTheEighthBit", k8N1,
                  WithEighthBit(Times(kKeepAlive, 3), EighthBit::Even), k7E1, true},
        JudgeCase{"KeepAlivesWithOddParityInTheEighthBit", k8N1,
                  WithEighthBit(Times(kKeepAlive, 3), EighthBit::Odd), k7O1, true},
        JudgeCase{"SevenBitsWithTheStopBitReadAsTheEighth", k8N1,
                  WithEighthBit(Times(kKeepAlive, 3), EighthBit::Set), k7N1, true},
        JudgeCase{"ResultsWithEvenParityHeardAtSevenEvenOnAPseudoTerminal", k7E1,
                  WithEighthBit(kResults, EighthBit::Even), k7E1, true},
        JudgeCase{"SevenBitBytesFromAUartAtSevenEven", k7E1, SevenBits(kResults), k7E1, true},
        JudgeCase{"ResultsAtEightBits", k8N1, kResults, k8N1, true},
        JudgeCase{"TheTailOfAMessageBeforeTheFirstKeepAlive", k8N1,
                  "12.45 \x04"s + Times(kKeepAlive, 2), k8N1, true},
        JudgeCase{"StrayBytesInFrontOfMessages", k8N1, "\x00\x7fx"s + kResults, k8N1, true},
        JudgeCase{"OneKeepAliveIsTheConsoleButNotYetSure", k8N1, kKeepAlive, k8N1, false},
        JudgeCase{"Silence", k8N1, "", std::nullopt, false},
        JudgeCase{"LineNoise", k8N1, Noise(3000, 7), std::nullopt, false},
        JudgeCase{"AKeepAliveAmongMoreNoiseThanMessages", k8N1,
                  "\x01\x02\x03\x04x\x04yz\x04"s + kKeepAlive + "ab\x04", std::nullopt, false},
        JudgeCase{"PiecesOfTheLengthOfResultsThatDoNotOpenAsTheConsoles", k8N1,
                  Times(std::string(19, 'x') + "\x04" + std::string(20, 'y') + "\x04", 3),
                  std::nullopt, false},
        JudgeCase{"MessagesWithoutTheirEnd", k8N1, Times(kKeepAlive.substr(0, 6), 4), std::nullopt,
                  false}),
    [](const auto& info) { return info.param.name; });

// A fake machine: each line makes the bytes of one read from the settings listened at.
class FakeMachine : public PortListener {
public:
    struct Line {
        std::string refusal;                                    // Open throws it
        std::function<std::string(const LineSettings&)> bytes;  // one read
        int refusedDataBits = 0;                                // Listen throws for these
        bool lostAtFirstRead = false;
    };

    std::unique_ptr<ListenedPort> Open(const SerialPortInfo& port) override {
        Line& line = lines[port.Name()];
        opened.push_back(port.Name());
        if (!line.refusal.empty()) throw PortUnavailable(line.refusal);
        return std::make_unique<Port>(*this, line, port.Name(), port.Describe());
    }

    std::map<std::string, Line> lines;
    std::vector<std::string> opened;
    std::map<std::string, std::vector<LineSettings>> listened;
    int open = 0;
    int mostOpen = 0;

private:
    class Port : public ListenedPort {
    public:
        // Its errors open with the port as the operator knows it, as the real ones do.
        Port(FakeMachine& machine, Line& line, std::string name, std::string shown)
            : m_machine(machine), m_line(line), m_name(std::move(name)), m_shown(std::move(shown)) {
            m_machine.mostOpen = std::max(m_machine.mostOpen, ++m_machine.open);
        }
        ~Port() override { --m_machine.open; }
        void Listen(const LineSettings& settings) override {
            if (settings.dataBits == m_line.refusedDataBits) {
                throw std::runtime_error(m_shown + ": cannot set \"" + settings.Text() +
                                         "\": the device does not accept this parity, data "
                                         "bits or stop bits");
            }
            m_settings = settings;
            m_machine.listened[m_name].push_back(settings);
        }
        std::string Read() override {
            if (m_line.lostAtFirstRead) {
                throw std::runtime_error(m_shown +
                                         ": the device went away while it was "
                                         "listened to (Input/output error)");
            }
            return m_line.bytes ? m_line.bytes(m_settings) : "";
        }

    private:
        FakeMachine& m_machine;
        Line& m_line;
        std::string m_name;
        std::string m_shown;
        LineSettings m_settings;
    };
};

// A keep-alive every tenth read: once a second at ticks of 100 ms.
std::function<std::string(const LineSettings&)> KeepAliveEverySecond(
    std::function<std::string(const std::string&, const LineSettings&)> onTheLine) {
    auto reads = std::make_shared<int>(0);
    return [reads, onTheLine](const LineSettings& at) {
        return ++*reads % 10 == 0 ? onTheLine(kKeepAlive, at) : "";
    };
}

std::vector<SerialPortInfo> ComPorts(std::initializer_list<int> numbers) {
    std::vector<SerialPortInfo> ports;
    for (const int n : numbers) {
        ports.push_back(SerialPortInfo{n, "/dev/fake" + std::to_string(n), {}});
    }
    return ports;
}

// Ticks every 100 ms of the fake clock until the search is done; the time it took.
int64_t RunToEnd(ConsoleFinder& finder) {
    int64_t now = 0;
    for (; !finder.Done() && now < 600'000; now += 100) finder.Tick(now);
    return now;
}

const PortSearch& Port(const ConsoleFinder& finder, const std::string& name) {
    for (const PortSearch& search : finder.Ports()) {
        if (search.port.Name() == name) return search;
    }
    throw std::logic_error("no port " + name);
}

TEST(ConsoleFinder, NamesTheSevenBitConsolesPortAmongSilentNoisyAndBusyOnesAndClosesThemAll) {
    FakeMachine machine;
    auto noise = std::make_shared<unsigned>(1);
    machine.lines["COM2"].bytes = [noise](const LineSettings&) { return Noise(96, ++*noise); };
    machine.lines["COM3"].bytes =
        KeepAliveEverySecond([](const std::string& bytes, const LineSettings&) {
            return WithEighthBit(bytes, EighthBit::Even);  // a pty: whatever the settings
        });
    machine.lines["COM4"].refusal = "the port is in use by another program (process 7 minicom)";

    ConsoleFinder finder(ComPorts({1, 2, 3, 4, 5}), machine, 5);
    const int64_t took = RunToEnd(finder);

    ASSERT_NE(finder.Found(), nullptr);
    EXPECT_EQ(finder.Found()->port.Name(), "COM3");
    EXPECT_EQ(finder.Found()->consoleSettings, k7E1);
    EXPECT_EQ(finder.Found()->heard.keepAlives, ConsoleTrafficJudge::kMessagesToBeSure);
    EXPECT_LT(finder.Found()->listenedMs, 3000) << "sure before the listen's time was up";
    EXPECT_EQ(Port(finder, "COM1").finding, PortFinding::Silent);
    EXPECT_EQ(Port(finder, "COM1").tried, (std::vector<LineSettings>{k8N1, k7E1, k7N1}));
    EXPECT_EQ(Port(finder, "COM2").finding, PortFinding::OtherTraffic);
    EXPECT_EQ(Port(finder, "COM2").tried.size(), 3u) << "no other speeds: the console was found";
    EXPECT_EQ(Port(finder, "COM4").finding, PortFinding::Unavailable);
    EXPECT_EQ(Port(finder, "COM5").finding, PortFinding::LeftAlone);
    EXPECT_EQ(machine.opened, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}))
        << "the session's own port is never opened";
    EXPECT_EQ(machine.open, 0);
    EXPECT_LE(took, 3 * 3000 + 200) << "three listens on the silent port, at once with the rest";
    EXPECT_EQ(finder.PercentDone(), 100);

    const std::string report = DescribeSearch(finder);
    EXPECT_NE(report.find("COM1 (/dev/fake1): silent (listened at 9600,N,8,1, 9600,E,7,1, "
                          "9600,N,7,1)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("COM2 (/dev/fake2): "), std::string::npos) << report;
    EXPECT_NE(report.find(" bytes but no console message (listened at"), std::string::npos);
    EXPECT_NE(report.find("COM3 (/dev/fake3): the console, at 9600,E,7,1 (2 keep-alives in "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("COM4 (/dev/fake4): not listened to: the port is in use by another "
                          "program (process 7 minicom)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("COM5 (/dev/fake5): not listened to: this program's capture session "
                          "has it open\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(report.ends_with("The console is on COM3 at 9600,E,7,1.")) << report;
}

TEST(ConsoleFinder, ListensAtTheOtherSpeedsOnlyWhereSomethingWasHeard) {
    FakeMachine machine;
    // At any other speed a console's bytes come as garbage.
    machine.lines["COM2"].bytes = [](const LineSettings& at) {
        return at.baud == 19200 && at.dataBits == 8 ? kKeepAlive : Noise(20, at.baud);
    };
    ConsoleFinder finder(ComPorts({1, 2}), machine, 0);
    RunToEnd(finder);

    ASSERT_NE(finder.Found(), nullptr);
    EXPECT_EQ(finder.Found()->port.Name(), "COM2");
    EXPECT_EQ(finder.Found()->consoleSettings, (LineSettings{19200, Parity::None, 8, 1}));
    EXPECT_EQ(Port(finder, "COM1").tried.size(), 3u) << "a silent line is silent at any speed";
    EXPECT_EQ(machine.listened["COM2"],
              (std::vector<LineSettings>{k8N1, k7E1, k7N1, {19200, Parity::None, 8, 1}}));
    EXPECT_EQ(machine.open, 0);
}

TEST(ConsoleFinder, WhenNoPortCarriesTheConsoleEveryUsualSpeedIsTriedOnTheNoisyOnes) {
    FakeMachine machine;
    machine.lines["COM1"].bytes = [](const LineSettings& at) { return Noise(50, at.baud); };
    ConsoleFinder finder(ComPorts({1}), machine, 0);
    const int64_t took = RunToEnd(finder);

    EXPECT_EQ(finder.Found(), nullptr);
    EXPECT_EQ(Port(finder, "COM1").finding, PortFinding::OtherTraffic);
    EXPECT_EQ(Port(finder, "COM1").tried.size(), 3u * 8);
    EXPECT_LE(took, 24 * 3000 + 200);
    EXPECT_NE(DescribeSearch(finder).find("listened at 24 line settings from 1200 to 115200 baud"),
              std::string::npos)
        << DescribeSearch(finder);
    EXPECT_TRUE(DescribeSearch(finder).ends_with("No console was heard on any port."));
}

TEST(ConsoleFinder, PortsThatRefuseSettingsOrGoAwayAreReportedAndTheOthersGoOn) {
    FakeMachine machine;
    machine.lines["COM1"].refusedDataBits = 7;
    machine.lines["COM2"].lostAtFirstRead = true;
    machine.lines["COM3"].bytes =
        KeepAliveEverySecond([](const std::string& bytes, const LineSettings&) { return bytes; });
    ConsoleFinder finder(ComPorts({1, 2, 3}), machine, 0);
    RunToEnd(finder);

    EXPECT_EQ(Port(finder, "COM1").finding, PortFinding::Silent);
    EXPECT_EQ(Port(finder, "COM1").tried, std::vector<LineSettings>{k8N1});
    EXPECT_EQ(Port(finder, "COM2").finding, PortFinding::Lost);
    EXPECT_EQ(DescribePortSearch(Port(finder, "COM2")),
              "COM2 (/dev/fake2): the device went away while it was listened to (Input/output "
              "error)");
    ASSERT_NE(finder.Found(), nullptr);
    EXPECT_EQ(finder.Found()->consoleSettings, k8N1);
    EXPECT_EQ(machine.open, 0);
}

TEST(ConsoleFinder, OpensNoMorePortsAtOnceThanThePlanAllows) {
    FakeMachine machine;
    ConsoleSearchPlan plan;
    plan.mostPortsAtOnce = 2;
    plan.listenMs = 1000;
    ConsoleFinder finder(ComPorts({1, 2, 3, 4, 5}), machine, 0, plan);
    RunToEnd(finder);
    EXPECT_EQ(machine.mostOpen, 2);
    for (const PortSearch& search : finder.Ports()) EXPECT_EQ(search.finding, PortFinding::Silent);
}

TEST(ConsoleFinder, StopClosesEveryPortAndSaysWhichWereNotDone) {
    FakeMachine machine;
    ConsoleFinder finder(ComPorts({1, 2}), machine, 0);
    finder.Tick(0);
    finder.Tick(100);
    EXPECT_EQ(machine.open, 2);
    EXPECT_EQ(finder.ListeningAt(0), k8N1);
    EXPECT_EQ(DescribePortSearch(finder.Ports()[0]), "COM1 (/dev/fake1): listening at 9600,N,8,1");
    finder.Stop();
    EXPECT_TRUE(finder.Done());
    EXPECT_EQ(machine.open, 0);
    EXPECT_EQ(finder.Ports()[1].finding, PortFinding::Stopped);
    finder.Tick(200);
    EXPECT_EQ(machine.opened.size(), 2u) << "a stopped search opens nothing more";
}

TEST(ConsoleFinder, AMachineWithoutSerialPortsIsDoneAtOnce) {
    FakeMachine machine;
    ConsoleFinder finder({}, machine, 0);
    finder.Tick(0);
    EXPECT_TRUE(finder.Done());
    EXPECT_EQ(DescribeSearch(finder), "This machine has no serial port to listen to.");
}

class RememberedLineSettings : public LineSettingsMemory {
public:
    void Remember(const LineSettings& lineSettings) override {
        remembered.push_back(lineSettings.Text());
    }
    std::vector<std::string> remembered;
};

// The offer of a search's finding to the operator, with the capture window's core.
class ConsoleOfferTest : public CaptureSessionFixture {
protected:
    ConsoleOfferTest() {
        finding.lines["COM3"].bytes =
            KeepAliveEverySecond([](const std::string& bytes, const LineSettings&) {
                return WithEighthBit(bytes, EighthBit::Even);
            });
    }

    void LoadRemembering() {
        rememberingDesk.Load(kDatabasePath, "M1");
        op.messages.clear();
    }

    RememberedLineSettings memory;
    CaptureSession remembering{CapturePeers{map.Drives(), store, serial, board, timer, &memory}};
    OperatorDesk rememberingDesk{remembering, op, lifetime};
    FakeMachine finding;
};

TEST_F(ConsoleOfferTest, YesMakesTheSessionUseThePortAndSettingsFoundAndRemembersThem) {
    LoadRemembering();
    ConsoleFinder finder(ComPorts({1, 3}), finding, 0);
    RunToEnd(finder);

    op.replies = {kNo};
    OfferFoundConsole(finder, map.Drives(), rememberingDesk);
    ASSERT_EQ(op.questions, std::vector<std::string>{
                                "The console is on COM3 at 9600,E,7,1. Use COM3 with 9600,E,7,1?"});
    EXPECT_EQ(remembering.PortNumber(), 1);
    EXPECT_EQ(remembering.CurrentLineSettings().Text(), "9600,N,8,1");
    EXPECT_TRUE(memory.remembered.empty());

    op.replies = {kYes};
    OfferFoundConsole(finder, map.Drives(), rememberingDesk);
    EXPECT_EQ(remembering.PortNumber(), 3);
    EXPECT_EQ(board.Caption(), "Dodu Zezu Rizodev Erorud - COM3");
    EXPECT_EQ(remembering.CurrentLineSettings().Text(), "9600,E,7,1");
    EXPECT_EQ(memory.remembered, std::vector<std::string>{"9600,E,7,1"});

    // Offered again, it is what is already chosen: nothing to ask.
    OfferFoundConsole(finder, map.Drives(), rememberingDesk);
    EXPECT_EQ(op.questions.size(), 2u);
    EXPECT_EQ(op.messages.back(),
              "The console is on COM3 at 9600,E,7,1, the port and line settings already chosen.");

    op.replies = {kNo, kNo};
    rememberingDesk.GoOnline();
    EXPECT_EQ(serial.openedPort, 3);
    EXPECT_EQ(serial.settings.Text(), "9600,E,7,1");
    EXPECT_FALSE(remembering.Ended());
}

TEST_F(ConsoleOfferTest, ADeviceWithoutAComNumberIsMadeTheNextFreeComPort) {
    LoadRemembering();
    const std::filesystem::path adapter = map.DataHome() / "ttyUSB0";
    std::vector<SerialPortInfo> ports{SerialPortInfo{0, adapter, {}}};
    finding.lines[adapter.string()] = finding.lines["COM3"];
    ConsoleFinder finder(ports, finding, 0);
    RunToEnd(finder);
    const int next = NextFreeComPort(map.Drives());
    ASSERT_GT(next, 0);

    op.replies = {kYes};
    OfferFoundConsole(finder, map.Drives(), rememberingDesk);
    ASSERT_EQ(op.questions.size(), 1u);
    EXPECT_EQ(op.questions[0], "The console is on " + adapter.string() +
                                   " at 9600,E,7,1, which has no COM port number. Make it COM" +
                                   std::to_string(next) + " and use it with 9600,E,7,1?");
    EXPECT_EQ(
        std::filesystem::read_symlink(map.Drives().DosDevices() / ("com" + std::to_string(next))),
        adapter);
    EXPECT_EQ(remembering.PortNumber(), next);
    EXPECT_EQ(remembering.CurrentLineSettings().Text(), "9600,E,7,1");
}

TEST_F(ConsoleOfferTest, WithoutAConsoleTheOperatorIsToldWhatEachPortHeard) {
    LoadRemembering();
    finding.lines["COM2"].refusal = "permission denied";
    ConsoleFinder finder(ComPorts({1, 2}), finding, 0);
    RunToEnd(finder);
    OfferFoundConsole(finder, map.Drives(), rememberingDesk);
    EXPECT_TRUE(op.questions.empty());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0],
              "COM1 (/dev/fake1): silent (listened at 9600,N,8,1, 9600,E,7,1, 9600,N,7,1)\n"
              "COM2 (/dev/fake2): not listened to: permission denied\n"
              "No console was heard on any port.");
    EXPECT_EQ(remembering.PortNumber(), 1);
}

}  // namespace
}  // namespace ares::testing
