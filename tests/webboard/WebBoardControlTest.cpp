// The desktop program's web board without widgets: served where the settings say, changed by
// the operator, remembered, fed the board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/CaptureFakes.h"
#include "webboard/WebBoardControl.h"

namespace ares {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedOperator;

class RecordedMemory : public WebBoardMemory {
public:
    void RememberWebBoard(const std::string& listen) override {
        if (fails) throw std::runtime_error("The settings file cannot be written");
        remembered.push_back(listen);
    }
    std::vector<std::string> remembered;
    bool fails = false;
};

std::string BoardJsonFrom(const WebBoardServer& server) {
    httplib::Client client("127.0.0.1", server.Port());
    const auto answer = client.Get("/board.json");
    return answer ? answer->body : "(no answer)";
}

class WebBoardControlTest : public ::testing::Test {
protected:
    ScriptedOperator op;
    RecordedMemory memory;
    WebBoardControl control{op, &memory};
    LaneBoardModel board;
};

TEST_F(WebBoardControlTest, ServesWhereTheOperatorSaysRemembersItAndStopsOnOff) {
    op.inputAnswers = {"0"};  // any free port on this machine
    control.Change();
    ASSERT_NE(control.Server(), nullptr) << (op.messages.empty() ? "" : op.messages.back());
    EXPECT_THAT(op.messages.back(), HasSubstr("The lane board is served on http://127.0.0.1:"));
    EXPECT_EQ(memory.remembered, std::vector<std::string>{"0"});

    board.StartNewRace("007", "02");
    board.ShowLaneResult("4", " 1", " 1", "      58.12 ");
    control.Publish(board, 1000);
    const auto json = nlohmann::json::parse(BoardJsonFrom(*control.Server()));
    EXPECT_EQ(json["event"], board.EventHeading());
    EXPECT_EQ(json["rows"][4]["time"], "      58.12 ");
    EXPECT_EQ(json["lastHeardMs"], 1000);

    op.inputAnswers = {""};  // Cancel: as it is
    control.Change();
    EXPECT_NE(control.Server(), nullptr);
    op.inputAnswers = {"OFF"};
    control.Change();
    EXPECT_EQ(control.Server(), nullptr);
    EXPECT_EQ(control.Listen(), "");
    EXPECT_EQ(memory.remembered, (std::vector<std::string>{"0", ""}));
    control.Publish(board, 2000);  // nothing to feed: no failure
}

TEST_F(WebBoardControlTest, AnAddressThatCannotBeServedIsReportedAndChangesNothing) {
    op.inputAnswers = {"0"};
    control.Change();
    const WebBoardServer* serving = control.Server();
    ASSERT_NE(serving, nullptr);
    for (const char* bad : {"http://x", "192.0.2.1:8080", "70000"}) {
        op.inputAnswers = {bad};
        control.Change();
        EXPECT_THAT(op.messages.back(),
                    HasSubstr(std::string("The lane board cannot be served at \"") + bad))
            << bad;
        EXPECT_EQ(control.Server(), serving) << "the board stays where it was served";
    }
    EXPECT_EQ(memory.remembered, std::vector<std::string>{"0"});

    // The settings say where; what cannot be served there is reported, capture goes on.
    WebBoardControl atLoad(op, &memory);
    atLoad.Serve("192.0.2.1:8080");
    EXPECT_EQ(atLoad.Server(), nullptr);
    EXPECT_THAT(op.messages.back(), HasSubstr("cannot be served"));
    atLoad.Serve("");  // not at all: silent
    EXPECT_EQ(atLoad.Server(), nullptr);
}

TEST_F(WebBoardControlTest, ABoardThatCannotBeRememberedIsServedAndSaysSo) {
    memory.fails = true;
    op.inputAnswers = {"0"};
    control.Change();
    EXPECT_NE(control.Server(), nullptr);
    EXPECT_THAT(op.messages.back(), HasSubstr("will not be remembered"));
}

}  // namespace
}  // namespace ares
