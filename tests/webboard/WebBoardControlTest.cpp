// The desktop program's web board without widgets: served where the settings say, changed by
// the operator, remembered, fed the board, its state shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpProbe.h"
#include "support/CaptureFakes.h"
#include "webboard/WebBoardControl.h"

namespace ares::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class RecordedMemory : public WebBoardMemory {
public:
    void RememberWebBoard(const std::string& listen) override {
        if (fails) throw std::runtime_error("The settings file cannot be written");
        remembered.push_back(listen);
    }
    std::vector<std::string> remembered;
    bool fails = false;
};

class RecordedStates : public WebBoardDisplay {
public:
    void ShowWebBoardState(const std::string& state) override { states.push_back(state); }
    std::vector<std::string> states;
};

int PortOf(const std::string& url) {
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

class WebBoardControlTest : public ::testing::Test {
protected:
    ScriptedOperator op;
    RecordedMemory memory;
    RecordedStates display;
    WebBoardControl control{op, &memory, &display, ARES_BOARD_PROGRAM};
    LaneBoardModel board;
};

TEST_F(WebBoardControlTest, ServesWhereTheOperatorSaysRemembersItAndStopsOnOff) {
    op.inputAnswers = {"0"};  // any free port on this machine
    control.Change();
    ASSERT_NE(control.Process(), nullptr) << (op.messages.empty() ? "" : op.messages.back());
    EXPECT_THAT(op.messages.back(), HasSubstr("The lane board is served on http://127.0.0.1:"));
    EXPECT_THAT(display.states.back(), StartsWith("web board: serving on http://127.0.0.1:"));
    EXPECT_EQ(memory.remembered, std::vector<std::string>{"0"});

    board.StartNewRace("007", "02");
    board.ShowLaneResult("4", " 1", " 1", "      58.12 ");
    const int port = PortOf(control.Process()->Url());
    nlohmann::json json;
    CaptureStatus status;
    status.lastHeardMs = 1000;
    ASSERT_TRUE(WaitFor(
        [&] {
            control.Publish(board, status);
            const auto answer = Ask(port, "/board.json");
            json = nlohmann::json::parse(answer ? answer->body : "{}");
            return json.contains("rows") && json["rows"][4]["time"] == "      58.12 ";
        },
        5000ms));
    EXPECT_EQ(json["event"], board.EventHeading());
    EXPECT_EQ(json["lastHeardMs"], 1000);

    op.inputAnswers = {""};  // Cancel: as it is
    control.Change();
    EXPECT_NE(control.Process(), nullptr);
    op.inputAnswers = {"OFF"};
    control.Change();
    EXPECT_EQ(control.Process(), nullptr);
    EXPECT_EQ(control.Listen(), "");
    EXPECT_EQ(display.states.back(), "web board: off");
    EXPECT_EQ(memory.remembered, (std::vector<std::string>{"0", ""}));
    control.Publish(board, CaptureStatus{});  // nothing to feed: no failure
}

TEST_F(WebBoardControlTest, AnAddressThatCannotBeServedIsReportedWithItsReasonAndChangesNothing) {
    op.inputAnswers = {"0"};
    control.Change();
    const BoardProcess* serving = control.Process();
    ASSERT_NE(serving, nullptr);
    struct Case {
        const char* answer;
        const char* reason;
    };
    for (const Case& c : {Case{"http://x", "names no port"},
                          Case{"192.0.2.1:8080", "Cannot assign requested address"},
                          Case{"70000", "names no port"}}) {
        op.inputAnswers = {c.answer};
        control.Change();
        EXPECT_THAT(op.messages.back(),
                    HasSubstr(std::string("The lane board cannot be served at \"") + c.answer))
            << c.answer;
        EXPECT_THAT(op.messages.back(), HasSubstr(c.reason)) << c.answer;
        EXPECT_EQ(control.Process(), serving) << "the board stays where it was served";
    }
    EXPECT_THAT(display.states.back(), StartsWith("web board: serving on "));
    EXPECT_EQ(memory.remembered, std::vector<std::string>{"0"});

    // The settings say where; what cannot be served there is reported and tried again later,
    // capture goes on.
    WebBoardControl atLoad(op, &memory, &display, ARES_BOARD_PROGRAM);
    atLoad.Serve("192.0.2.1:8080");
    EXPECT_THAT(op.messages.back(), HasSubstr("cannot be served"));
    ASSERT_NE(atLoad.Process(), nullptr);
    EXPECT_FALSE(atLoad.Process()->Serving());
    EXPECT_THAT(display.states.back(), HasSubstr("starting it again in 1 s"));
    WebBoardControl off(op, &memory, &display, ARES_BOARD_PROGRAM);
    off.Serve("");  // not at all: silent
    EXPECT_EQ(off.Process(), nullptr);
}

TEST_F(WebBoardControlTest, ABoardThatCannotBeRememberedIsServedAndSaysSo) {
    memory.fails = true;
    op.inputAnswers = {"0"};
    control.Change();
    EXPECT_NE(control.Process(), nullptr);
    EXPECT_THAT(op.messages.back(), HasSubstr("will not be remembered"));
}

}  // namespace
}  // namespace ares::testing
