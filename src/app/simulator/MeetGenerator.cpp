#include "app/simulator/MeetGenerator.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/simulator/ConsoleSender.h"
#include "app/simulator/SeededRandom.h"
#include "app/simulator/SwumRace.h"

namespace ares::simulator {
namespace {

// Lanes left empty in a heat that is not full, outer lanes first as entries are seeded.
constexpr int kEmptiedFirst[] = {1, 8, 2, 7, 3, 6, 4, 5};

// The console sends again only one of its latest heats.
constexpr size_t kHeatsRemembered = 8;

// Line noise is drawn apart from the meet, from a seed of its own.
constexpr uint32_t kNoiseSeedMix = 0x9e3779b9u;

constexpr int kSecond = 100;  // hundredths
constexpr int kMinute = 60 * kSecond;

struct Result {
    int at;  // hundredths after the start
    Heading heading;
    LaneResult lane;
};

// A heat whose results are in, kept for the console to send again.
struct FinishedHeat {
    Race race;
    int startClock;
    std::map<int, Result> finishes;  // by lane: the last finish sent for it
};

uint16_t LanesBits(const std::vector<int>& lanes) {
    uint16_t bits = 0;
    for (int lane : lanes) bits |= static_cast<uint16_t>(1u << lane);
    return bits;
}

Heading RaceHeading(const Race& race, char messageType, char kindOfTime,
                    char timeType = kPlainTime) {
    Heading heading;
    heading.messageType = messageType;
    heading.kindOfTime = kindOfTime;
    heading.timeType = timeType;
    heading.usedLanes = race.usedLanes;
    heading.lapCount = race.lengthField;
    heading.event = race.event;
    heading.heat = race.heat;
    heading.position.reset();
    return heading;
}

Heading Ranked(Heading heading, std::optional<int> position) {
    heading.position = position;
    return heading;
}

Heading ReactionMarked(Heading heading) {
    heading.reactionMark = true;
    return heading;
}

Heading WithLanes(Heading heading, uint16_t usedLanes) {
    heading.usedLanes = usedLanes;
    return heading;
}

const LaneResult kBlankLane{std::nullopt, std::nullopt, std::nullopt, kPlainTimeFlag,
                            TimeText::Blank};

class MeetWriter {
public:
    MeetWriter(const MeetOptions& options, Meet& meet)
        : m_random(options.seed), m_options(options), m_meet(meet) {}

    void Write(int events) {
        m_newer = m_random.Chance(1, 2);
        m_reactions = m_newer && m_random.Chance(1, 14);
        m_tenLanes = m_random.Chance(1, 10);
        m_meet.newerConsole = m_newer;
        ConsoleSender::Line line;
        line.keepAlives = m_newer;
        line.keepAlivePhase = m_random.Between(0, kSecond - 1);
        line.clockAtStart = (8 * 60 + 30 + m_random.Between(0, 150)) * kMinute;
        line.noise = m_options.noise;
        line.noiseSeed = m_options.seed ^ kNoiseSeedMix;
        m_sender.emplace(m_meet.stream, line);
        const int breakAfter =
            events >= 4 && m_random.Chance(3, 4) ? m_random.Between(events / 3, 2 * events / 3) : 0;

        Wait(m_random.Between(5, 60) * kSecond);
        for (int event = 1; event <= events; ++event) {
            Race race;
            race.event = event;
            int heats = 1;
            // Days seen on older consoles were sprints and relays; on newer ones, longer races.
            const int kind =
                m_newer ? m_random.Weighted({56, 20, 14, 10}) : m_random.Weighted({68, 8, 0, 26});
            switch (kind) {
                case 0:
                    race.lengths = 1;
                    heats = m_random.Between(1, 8);
                    break;
                case 1:
                    race.lengths = 2;
                    heats = m_random.Between(1, 6);
                    break;
                case 2:
                    race.lengths = 4;
                    heats = m_random.Between(1, 4);
                    break;
                default:
                    race.lengths = 4;
                    race.legs = 4;
                    heats = m_random.Between(1, 3);
                    break;
            }
            race.lengthField = race.lengths;
            race.paceOf50 = m_random.Between(2700, 3400) + (race.lengths >= 4 ? 150 : 0);
            ++m_meet.events;
            for (int heat = 1; heat <= heats; ++heat) {
                race.heat = heat;
                SwimHeat(WithEntries(race));
            }
            Wait(m_random.Between(2, 15) * kMinute);
            if (event == breakAfter) Wait(m_random.Between(60, 180) * kMinute);
        }
        SwimUnprogrammedRace();
        Wait(m_random.Between(2, 10) * kSecond);
        m_sender->Close();
    }

private:
    void Wait(int hundredths) { m_sender->RunUntil(m_sender->Now() + hundredths); }

    Race WithEntries(Race race) {
        if (m_tenLanes && m_random.Chance(1, 30)) {
            race.lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        } else {
            race.lanes = {1, 2, 3, 4, 5, 6, 7, 8};
            if (m_random.Chance(3, 10)) {
                for (int empty = m_random.Between(1, 3); empty > 0; --empty) {
                    const int lane = kEmptiedFirst[m_random.Weighted({6, 6, 3, 3, 2, 2, 1, 1})];
                    std::erase(race.lanes, lane);
                }
            }
        }
        race.usedLanes = LanesBits(race.lanes);
        return race;
    }

    // A race set up at the console by hand: a swim-off for a tie, or a long race whose laps
    // count past the race length field.
    void SwimUnprogrammedRace() {
        Race race;
        switch (m_random.Weighted({8, 3, 1})) {
            case 0:
                return;
            case 1:
                race.lengths = 1;
                race.lanes = {4, 5};
                race.paceOf50 = m_random.Between(2600, 3400);
                break;
            default:
                race.lengths = m_random.Chance(1, 2) ? 8 : 16;
                race.lanes = WithEntries(race).lanes;
                race.paceOf50 = m_random.Between(3100, 3700);
                break;
        }
        race.usedLanes = LanesBits(race.lanes);
        SwimHeat(race);
    }

    void SwimHeat(const Race& race) {
        ++m_meet.heats;
        CallUp(race);
        if (m_random.Chance(1, 12)) {
            // Stopped part-way (a false start, a pad failure), called up again and swum again.
            const std::vector<Result> abandoned = StartResults(race);
            const int sent = m_random.Between(0, static_cast<int>(abandoned.size()) / 2);
            const int64_t startAt = m_sender->Now();
            SendStart(race, kOnLine, m_sender->TimeOfDayNow());
            for (int i = 0; i < sent; ++i) SendAt(startAt, abandoned[static_cast<size_t>(i)]);
            Wait(m_random.Between(5, 20) * kSecond);
            CallUp(race);
            ++m_meet.heatsSwumAgain;
        }
        FinishedHeat finished{race, m_sender->TimeOfDayNow(), {}};
        const std::vector<Result> results = StartResults(race);
        const int64_t startAt = m_sender->Now();
        SendStart(race, kOnLine, finished.startClock);
        for (const Result& result : results) {
            SendAt(startAt, result);
            if (result.heading.messageType == kOnLine && result.heading.kindOfTime == kFinish) {
                finished.finishes[*result.lane.lane] = result;
            }
        }
        if (m_newer) {
            Wait(m_random.Between(2, 8) * kSecond);
            const uint16_t lanes =
                results.empty() ? race.usedLanes : results.back().heading.usedLanes;
            m_sender->Send(WithLanes(RaceHeading(race, kOfficialEnd, kNoKind), lanes), kBlankLane);
        }
        m_finished.push_back(std::move(finished));
        if (m_finished.size() > kHeatsRemembered) m_finished.erase(m_finished.begin());

        if (m_newer && m_random.Chance(1, 20)) {
            Wait(m_random.Between(2, 6) * kSecond);
            const FinishedHeat& again = m_finished[static_cast<size_t>(
                m_random.Between(0, static_cast<int>(m_finished.size()) - 1))];
            SendAgain(again, m_random.Chance(1, 3) ? kRepeated : kSentAgain);
        }
        Wait(m_random.Between(2, 8) * kSecond);
    }

    void SendAt(int64_t startAt, const Result& result) {
        m_sender->RunUntil(startAt + result.at);
        m_sender->Send(result.heading, result.lane);
    }

    // "0" with a blank lane message, now and then twice, then the wait for the start.
    void CallUp(const Race& race) {
        m_sender->Send(RaceHeading(race, kReady, kNoKind), kBlankLane);
        if (m_random.Chance(1, 10)) {
            Wait(m_random.Between(20, 70) * kSecond);
            m_sender->Send(RaceHeading(race, kReady, kNoKind), kBlankLane);
        }
        Wait(m_random.Between(90, 480) * kSecond);
    }

    void SendStart(const Race& race, char messageType, int clock) {
        const std::optional<int> ranked = m_newer ? std::optional<int>(0) : std::nullopt;
        const Heading start = Ranked(RaceHeading(race, messageType, kStartOfHeat), ranked);
        const LaneResult lane{m_newer ? std::optional<int>(1) : std::nullopt, ranked, clock,
                              kPlainTimeFlag,
                              m_newer ? TimeText::TimeOfDay : TimeText::DottedTimeOfDay};
        m_sender->Send(start, lane);
    }

    // Everything the console reports after one start, in order, with its time after the
    // start.
    std::vector<Result> StartResults(const Race& race) {
        const std::vector<Swimmer> swimmers = SwimRace(race, m_random);
        const std::vector<Touch> touches = RaceTouches(race, swimmers);
        std::vector<Result> results;
        if (m_reactions) {
            const Heading reaction =
                ReactionMarked(RaceHeading(race, kOnLine, kReaction, kSignedTime));
            for (const Swimmer& swimmer : swimmers) {
                if (!swimmer.reaction) continue;
                results.push_back({kSecond,
                                   reaction,
                                   {swimmer.lane, std::nullopt, swimmer.reaction, kPlainTimeFlag,
                                    TimeText::Signed}});
            }
        }
        std::vector<const Touch*> splits, finishes;
        for (const Touch& touch : touches) {
            const Heading heading = WithLanes(RaceHeading(race, kOnLine, kSplit), touch.usedLanes);
            const LaneResult lane{touch.lane, touch.length, touch.time};
            switch (touch.what) {
                case Touch::What::Split:
                    results.push_back({touch.at, Ranked(heading, touch.position), lane});
                    splits.push_back(&touch);
                    break;
                case Touch::What::TakeOver:
                    if (!m_newer) {
                        Heading takeOver = ReactionMarked(heading);
                        takeOver.kindOfTime = kTakeOver;
                        results.push_back(
                            {touch.at, takeOver, {touch.lane, std::nullopt, std::nullopt}});
                    }
                    break;
                case Touch::What::Finish:
                case Touch::What::ManualFinish: {
                    const bool manual = touch.what == Touch::What::ManualFinish;
                    Heading finish = Ranked(heading, touch.position);
                    finish.kindOfTime = kFinish;
                    finish.timeType = manual ? kManualTime : kPlainTime;
                    LaneResult time = lane;
                    time.timeFlag = manual ? kManualTimeFlag : kPlainTimeFlag;
                    results.push_back({touch.at, finish, time});
                    finishes.push_back(&touch);
                    break;
                }
            }
        }
        const int lastAt = results.empty() ? 0 : results.back().at;
        if (!finishes.empty() && m_random.Chance(1, 4)) {
            results.push_back(CorrectedFinish(race, finishes, lastAt));
        }
        if (!splits.empty() && m_random.Chance(1, 6)) {
            const Touch& split = *splits[static_cast<size_t>(
                m_random.Between(0, static_cast<int>(splits.size()) - 1))];
            Heading corrected =
                WithLanes(RaceHeading(race, kOnLine, kSplit, kCorrectedTime), split.usedLanes);
            results.push_back(
                {split.at + m_random.Between(2, 8) * kSecond,
                 corrected,
                 {split.lane, std::nullopt, *split.time + m_random.Between(-20, 20)}});
        }
        std::stable_sort(results.begin(), results.end(),
                         [](const Result& a, const Result& b) { return a.at < b.at; });
        return results;
    }

    // One finish sent again with the time the referee corrected it to, ranked among the
    // others.
    Result CorrectedFinish(const Race& race, const std::vector<const Touch*>& finishes,
                           int lastAt) {
        const Touch& finish = *finishes[static_cast<size_t>(
            m_random.Between(0, static_cast<int>(finishes.size()) - 1))];
        const int time = std::max(1, *finish.time + m_random.Between(-30, 30));
        int faster = 0;
        for (const Touch* other : finishes) faster += other != &finish && *other->time < time;
        Heading corrected = Ranked(RaceHeading(race, kOnLine, kFinish, kCorrectedTime), faster + 1);
        corrected.usedLanes = finish.usedLanes;
        return {lastAt + m_random.Between(3, 12) * kSecond,
                corrected,
                {finish.lane, finish.length, time}};
    }

    // A finished heat's start and finishes again, lane by lane.
    void SendAgain(const FinishedHeat& heat, char messageType) {
        ++m_meet.heatsSentAgain;
        SendStart(heat.race, messageType, heat.startClock);
        for (const auto& [lane, finish] : heat.finishes) {
            Heading heading = finish.heading;
            heading.messageType = messageType;
            m_sender->Send(heading, finish.lane);
        }
    }

    SeededRandom m_random;
    MeetOptions m_options;
    Meet& m_meet;
    std::optional<ConsoleSender> m_sender;
    bool m_newer = true;
    bool m_reactions = false;
    bool m_tenLanes = false;
    std::vector<FinishedHeat> m_finished;
};

}  // namespace

Meet GenerateMeet(const MeetOptions& options) {
    if (options.events < 1 || options.events > 999) {
        throw std::runtime_error("A simulated meet has 1 to 999 events, not " +
                                 std::to_string(options.events));
    }
    Meet meet;
    MeetWriter(options, meet).Write(options.events);
    return meet;
}

}  // namespace ares::simulator
