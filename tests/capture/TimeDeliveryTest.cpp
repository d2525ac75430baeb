// The writes of live capture on their way to the database, against a database whose answers
// the test writes: they wait in order while it refuses them, are tried again after a pause
// that grows, and an append whose commit's answer was lost is asked about, never sent twice.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/TimeDelivery.h"
#include "store/ResultsWrites.h"
#include "store/StoreError.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabase = "c:\\meet\\results.db";

// A database whose answer to each write is scripted: taken, refused (a failure that passes or
// one that lasts), or taken with its commit's answer lost (or not taken, the answer lost just
// the same). It records what it was asked, and keeps the rows it took.
class ScriptedDatabase : public ResultsWrites {
public:
    enum class Answer { Take, RefuseForNow, RefuseForGood, TakeAnswerLost, LoseAnswer };

    void AppendTime(const TimeRow& row, const CommitNotice& beforeCommit) override {
        calls.push_back("append " + row.laneTime + " at " + std::to_string(*now));
        const std::string ticket = "ticket " + row.laneTime;
        if (beforeCommit) beforeCommit(ticket);
        Carry([&] { rows.push_back(row.laneTime); }, ticket);
    }

    void ClearHeatTimes(double event, double heat, const std::optional<std::string>&) override {
        calls.push_back("clear " + std::to_string(static_cast<int>(event)) + "/" +
                        std::to_string(static_cast<int>(heat)));
        Carry([&] { rows.push_back("cleared"); }, "");
    }

    Landing WhetherLanded(const std::string& ticket, const TimeRow&) override {
        calls.push_back("asked " + ticket);
        if (landings.empty()) throw StoreError("no answer scripted", StoreFailure::Lasting);
        const Landing landing = landings.front();
        landings.pop_front();
        return landing;
    }

    std::deque<Answer> answers;  // taken once each; Take when none is left
    std::deque<Landing> landings;
    std::vector<std::string> calls;
    std::vector<std::string> rows;
    const int64_t* now = nullptr;

private:
    template <typename Done>
    void Carry(Done&& done, const std::string& ticket) {
        const Answer answer = answers.empty() ? Answer::Take : answers.front();
        if (!answers.empty()) answers.pop_front();
        switch (answer) {
            case Answer::Take:
                done();
                return;
            case Answer::RefuseForNow:
                throw StoreError("database is locked", StoreFailure::Passing);
            case Answer::RefuseForGood:
                throw StoreError("no such table: Time_Record", StoreFailure::Lasting);
            case Answer::TakeAnswerLost:
                done();
                [[fallthrough]];
            case Answer::LoseAnswer: {
                StoreError lost("server closed the connection unexpectedly", StoreFailure::Passing);
                if (!ticket.empty()) lost.SetCommitTicket(ticket);
                throw lost;
            }
        }
    }
};

using Answer = ScriptedDatabase::Answer;

DatabaseWrite Time(const std::string& laneTime) {
    DatabaseWrite write;
    write.row.meetCode = "M1";
    write.row.laneTime = laneTime;
    return write;
}

DatabaseWrite Clear(double event, double heat) {
    DatabaseWrite write;
    write.kind = DatabaseWrite::Kind::ClearHeat;
    write.row.event = event;
    write.row.heat = heat;
    write.row.meetCode = "M1";
    return write;
}

class TimeDeliveryTest : public ::testing::Test {
protected:
    TimeDeliveryTest() {
        database.now = &nowMs;
        delivery.UseJournal(std::make_unique<TimeJournal>(map.Drives(), kDatabase));
        delivery.Start();
    }

    // Ticks every 500 ms for `ms` milliseconds, as the poll does.
    void TicksFor(int64_t ms) {
        for (int64_t passed = 0; passed < ms; passed += 500) {
            nowMs += 500;
            delivery.Tick();
        }
    }

    TempDriveMap map;
    int64_t nowMs = 0;
    ScriptedDatabase database;
    TimeDelivery delivery{database, [this] { return nowMs; }};
};

TEST_F(TimeDeliveryTest, WritesGoToTheDatabaseAtOnceWhileNothingWaits) {
    delivery.Write(Time("a"));
    delivery.Write(Clear(5, 2));
    delivery.Write(Time("b"));
    EXPECT_EQ(database.rows, (std::vector<std::string>{"a", "cleared", "b"}));
    EXPECT_EQ(delivery.TimesWaiting(), 0u);
}

// Refused, a write waits, and so does every write after it, the heat clear in its place;
// they are tried again after 0.5 s, then 1, 2, 4, 8 and every 8 s, and go in order once the
// database takes them.
TEST_F(TimeDeliveryTest, RefusedWritesWaitInOrderAndAreTriedAgainAfterAPauseThatGrows) {
    database.answers = {Answer::RefuseForNow, Answer::RefuseForNow, Answer::RefuseForNow,
                        Answer::RefuseForNow, Answer::RefuseForNow, Answer::RefuseForNow};
    delivery.Write(Time("a"));
    delivery.Write(Clear(5, 2));
    delivery.Write(Time("b"));
    EXPECT_EQ(delivery.TimesWaiting(), 2u);
    EXPECT_EQ(delivery.HeatClearsWaiting(), 1u);
    EXPECT_EQ(delivery.DatabaseWords(), "database is locked");
    TicksFor(30'000);
    EXPECT_EQ(database.calls,
              (std::vector<std::string>{"append a at 0", "append a at 500", "append a at 1500",
                                        "append a at 3500", "append a at 7500", "append a at 15500",
                                        "append a at 23500", "clear 5/2", "append b at 23500"}));
    EXPECT_EQ(database.rows, (std::vector<std::string>{"a", "cleared", "b"}));
    EXPECT_EQ(delivery.TimesWaiting(), 0u);
    EXPECT_EQ(delivery.DatabaseWords(), "");
    EXPECT_FALSE(fs::exists(map.C() / "tmp" / TimeJournal::WindowsPathFor(kDatabase).substr(7)));
}

struct LostAnswer {
    std::string name;
    Answer answer;                // what the database did with the first try
    std::deque<Landing> landing;  // what it says when asked
    std::vector<std::string> rows;
    std::vector<std::string> calls;
};

void PrintTo(const LostAnswer& c, std::ostream* out) {
    *out << c.name;
}

class LostAnswers : public TimeDeliveryTest, public ::testing::WithParamInterface<LostAnswer> {};

// An append whose commit's answer was lost is kept with its ticket; the database is asked
// with it before anything is sent again, and it is sent again only when it did not land.
TEST_P(LostAnswers, AreAskedAboutAndNeverSentTwice) {
    database.answers = {GetParam().answer};
    database.landings = GetParam().landing;
    delivery.Write(Time("a"));
    delivery.Write(Time("b"));
    EXPECT_EQ(delivery.TimesWaiting(), 2u);
    TicksFor(20'000);
    EXPECT_EQ(database.rows, GetParam().rows);
    EXPECT_EQ(database.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostAnswers,
    ::testing::Values(
        LostAnswer{"Landed",
                   Answer::TakeAnswerLost,
                   {Landing::Landed},
                   {"a", "b"},
                   {"append a at 0", "asked ticket a", "append b at 500"}},
        LostAnswer{"NotLanded",
                   Answer::LoseAnswer,
                   {Landing::NotLanded},
                   {"a", "b"},
                   {"append a at 0", "asked ticket a", "append a at 500", "append b at 500"}},
        LostAnswer{"NotKnownYetThenLanded",
                   Answer::TakeAnswerLost,
                   {Landing::NotKnownYet, Landing::Landed},
                   {"a", "b"},
                   {"append a at 0", "asked ticket a", "asked ticket a", "append b at 1500"}}),
    [](const auto& info) { return info.param.name; });

// A failure that cannot pass stops the trying: the writes stay and new ones join them, until
// storing is started again.
TEST_F(TimeDeliveryTest, AFailureThatCannotPassStopsTheTryingUntilStoringStartsAgain) {
    database.answers = {Answer::RefuseForGood};
    delivery.Write(Time("a"));
    delivery.Write(Time("b"));
    EXPECT_TRUE(delivery.StoppedForGood());
    TicksFor(60'000);
    EXPECT_EQ(database.calls, std::vector<std::string>{"append a at 0"});
    EXPECT_EQ(delivery.TimesWaiting(), 2u);
    delivery.Start();
    delivery.TryNow();
    EXPECT_FALSE(delivery.StoppedForGood());
    EXPECT_EQ(database.rows, (std::vector<std::string>{"a", "b"}));
}

// A run that ends with writes waiting leaves them in the journal; the next, with the same
// database, sends them first. One whose commit had been sent is asked about first.
TEST_F(TimeDeliveryTest, WritesLeftByAnEndedRunGoFirstAndACommitThatWasSentIsAskedAbout) {
    {
        TimeJournal left(map.Drives(), kDatabase);
        left.Add(Time("a"));
        left.Add(Time("b"));
        left.Flush();
        left.MarkSending("ticket a");  // then the program was killed
    }
    ScriptedDatabase next;
    next.now = &nowMs;
    next.landings = {Landing::Landed};
    TimeDelivery again(next, [this] { return nowMs; });
    again.UseJournal(std::make_unique<TimeJournal>(map.Drives(), kDatabase));
    EXPECT_EQ(again.TimesWaiting(), 2u);
    again.Write(Time("c"));  // storing is not started yet: it waits behind them
    EXPECT_TRUE(next.calls.empty());
    again.Start();
    again.TryNow();
    EXPECT_EQ(next.calls,
              (std::vector<std::string>{"asked ticket a", "append b at 0", "append c at 0"}));
    EXPECT_EQ(next.rows, (std::vector<std::string>{"b", "c"}));
}

// While the journal cannot be written, nothing that waits is sent: a write the journal could
// not mark as stored would be sent again at the next start.
TEST_F(TimeDeliveryTest, NothingWaitingIsSentWhileTheJournalCannotBeWritten) {
    database.answers = {Answer::RefuseForNow};
    const fs::path tmp = map.C() / "tmp";
    fs::remove_all(tmp);
    map.WriteFile("tmp", "a file where the folder was");
    delivery.Write(Time("a"));
    delivery.Write(Time("b"));
    TicksFor(20'000);
    EXPECT_EQ(delivery.NotOnDisk(), 2u);
    EXPECT_NE(delivery.JournalProblem().find("Cannot write the journal"), std::string::npos);
    EXPECT_EQ(database.calls, std::vector<std::string>{"append a at 0"});
    fs::remove(tmp);
    fs::create_directories(tmp);
    TicksFor(8'000);
    EXPECT_EQ(delivery.NotOnDisk(), 0u);
    EXPECT_EQ(delivery.JournalProblem(), "");
    EXPECT_EQ(database.rows, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace ares::testing
