// Child programs on Windows, as the capture keeps the web board's process: CreateProcess with
// pipes that never hold the parent up, a child that is seen when it ends, and a job that ends
// it with its parent. The child is windows_test_child (WindowsTestChild.cpp). Run under Wine
// in CI; every wait is bounded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProgram.h"

namespace ares {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::filesystem::path TestChild() {
    return ProgramBesideThisOne("windows_test_child");
}

struct HandleCloser {
    void operator()(void* handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// What the child says until it has said `lines` lines or has ended, within the time.
std::string Said(ChildProgram& child, size_t lines, std::chrono::milliseconds within) {
    std::string said;
    const auto deadline = Clock::now() + within;
    while (static_cast<size_t>(std::count(said.begin(), said.end(), '\n')) < lines &&
           Clock::now() < deadline) {
        const bool ended = child.Ended().has_value();
        child.WaitForOutput(100);
        said += child.ReadSome(64 * 1024);
        if (ended) break;  // and all it said before is read
    }
    return said;
}

bool EndsWithin(ChildProgram& child, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (!child.Ended()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(WindowsChildProgram, HandsTheChildItsArgumentsExactlyAsGiven) {
    const std::vector<std::string> arguments{"--listen",
                                             "[::1]:8080",
                                             "two words",
                                             "",
                                             "a \"quoted\" word",
                                             "C:\\Program Files\\ARES\\",
                                             "back\\\\slashes\\\" and a quote"};
    std::vector<std::string> command{"arguments"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto starting = Clock::now();
    ChildProgram child(TestChild(), command);
    // What a restart of the board costs the capture's tick.
    std::cout
        << "starting the child took "
        << std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - starting).count()
        << " us\n";
    std::string expected;
    for (const std::string& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(Said(child, arguments.size(), 30s), expected);
}

// The capture hands the board over a pipe the board may not read: a full pipe must take
// nothing more and return at once, and the bytes it did take must arrive whole and in order,
// however the writes were cut.
TEST(WindowsChildProgram, AFullInputTakesNothingMoreAtOnceAndWhatItTookArrivesWhole) {
    const std::string eventName = "ares-test-hold-" + std::to_string(::GetCurrentProcessId());
    const Handle readNow(::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_NE(readNow.get(), nullptr);
    constexpr size_t kBytes = size_t{1} << 20;
    std::string pattern(kBytes, '\0');
    for (size_t k = 0; k < kBytes; ++k) pattern[k] = static_cast<char>(k % 251);
    ChildProgram child(TestChild(), {"hold", eventName, std::to_string(kBytes)});

    // The child reads nothing yet: a write that waited would not come back until it is killed.
    auto filling = std::async(std::launch::async, [&] {
        size_t taken = 0;
        for (int call = 0; call < 100000; ++call) {
            const size_t now = child.WriteSome(std::string_view(pattern).substr(taken));
            if (now == 0) break;
            taken += now;
        }
        return taken;
    });
    if (filling.wait_for(30s) != std::future_status::ready) {
        child.Kill();
        FAIL() << "a write to a full pipe waited";
    }
    const size_t full = filling.get();
    std::cout << "the child's input took " << full << " bytes before it was full\n";
    EXPECT_GT(full, 0u);
    EXPECT_LT(full, kBytes);
    EXPECT_EQ(child.WriteSome(std::string_view(pattern).substr(full)), 0u);

    ASSERT_TRUE(::SetEvent(readNow.get()));
    size_t taken = full;
    const auto deadline = Clock::now() + 60s;
    while (taken < kBytes && Clock::now() < deadline) {
        const size_t now = child.WriteSome(std::string_view(pattern).substr(taken));
        if (now == 0) std::this_thread::sleep_for(1ms);
        taken += now;
    }
    ASSERT_EQ(taken, kBytes);
    EXPECT_EQ(Said(child, 1, 30s), "ok " + std::to_string(kBytes) + "\n");
}

struct EndingCase {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(ChildProgram&)> end;
    std::string said;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class ChildThatEnds : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChildThatEnds, IsSeenWithHowItEndedAndTakesNothingMore) {
    ChildProgram child(TestChild(), GetParam().arguments);
    GetParam().end(child);
    ASSERT_TRUE(EndsWithin(child, 30s)) << "the child's end was not seen";
    EXPECT_EQ(child.Ended(), GetParam().said);
    // Under Wine a child that ended by itself is seen ended about 100 ms before its end of
    // the pipe is closed; until then what is written goes nowhere.
    const auto deadline = Clock::now() + 5s;
    while (child.WriteSome("a board") != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(child.WriteSome("a board"), 0u);
    EXPECT_EQ(child.ReadSome(1024), "");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ChildThatEnds,
    ::testing::Values(
        EndingCase{"ByItself", {"exit", "3"}, [](ChildProgram&) {}, "exited with status 3"},
        EndingCase{"KilledByItsParent",
                   {"hang"},
                   [](ChildProgram& child) { child.Kill(); },
                   "exited with status 137"},
        // As Task Manager ends a program.
        EndingCase{"KilledByAnotherProgram",
                   {"hang"},
                   [](ChildProgram& child) {
                       const Handle process(
                           ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child.Id())));
                       ASSERT_NE(process.get(), nullptr);
                       ASSERT_TRUE(::TerminateProcess(process.get(), 1));
                   },
                   "exited with status 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The board's process must not outlive a capture that crashed or was ended from outside:
// nothing would end a board that hangs.
TEST(WindowsChildProgram, AChildEndsWhenTheProgramThatStartedItIsKilled) {
    ChildProgram parent(TestChild(), {"parent"});
    const std::string said = Said(parent, 1, 30s);
    ASSERT_EQ(said.rfind("child ", 0), 0u) << said;
    const DWORD id = static_cast<DWORD>(std::stoul(said.substr(6)));
    const Handle grandchild(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    ASSERT_NE(grandchild.get(), nullptr);
    parent.Kill();
    const DWORD waited = ::WaitForSingleObject(grandchild.get(), 10000);
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(grandchild.get(), 1);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the child outlived the program that started it";
}

// The board tells the capture "alive" from its server's thread: with a capture that reads
// nothing, it must not wait, and what it tells must not be cut.
TEST(WindowsParentLink, TellsWithoutWaitingForAParentThatReadsNothingAndNeverCutsALine) {
    ChildProgram child(TestChild(), {"tell", "100"});
    if (!EndsWithin(child, 30s)) {
        child.Kill();
        FAIL() << "telling a parent that reads nothing waited";
    }
    const std::string ended = *child.Ended();
    ASSERT_EQ(ended.rfind("exited with status ", 0), 0u) << ended;
    const size_t taken = std::stoul(ended.substr(19));
    std::cout << taken << " lines of 1000 bytes were taken of 100\n";
    EXPECT_GE(taken, 1u);
    EXPECT_LT(taken, 100u);
    std::string expected;
    for (size_t i = 0; i < taken; ++i) expected += std::string(999, 'x') + "\n";
    EXPECT_EQ(child.ReadSome(1 << 20), expected);
}

}  // namespace
}  // namespace ares
