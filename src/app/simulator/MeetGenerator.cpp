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

// Lanes in the order they are filled: fastest entries in the middle.
constexpr int kEightLaneOrder[] = {4, 5, 3, 6, 2, 7, 1, 8};
constexpr int kTenLaneOrder[] = {4, 5, 3, 6, 2, 7, 1, 8, 0, 9};
constexpr int kDistances[] = {50, 100, 200, 400, 800, 1500};
constexpr int kRelayLegs[] = {50, 100, 200};

// The console sends again only one of its latest heats.
constexpr size_t kHeatsRemembered = 8;

// Line noise is drawn apart from the meet, from a seed of its own.
constexpr uint32_t kNoiseSeedMix = 0x9e3779b9u;

// What one console model does where models differ; a meet is timed by one console.
struct ConsoleStyle {
    bool rankedStart;    // a start has position " 0", lane "1" and lap " 0"; else blanks
    bool dottedClock;    // the time of day as "09.59:55.32" rather than "09:59:55.32"
    bool officialEnd;    // each heat ends with "1" and a blank lane message
    int reactionsInTen;  // heats with reaction times, out of ten
};
constexpr ConsoleStyle kNewerConsole{true, false, true, 6};
constexpr ConsoleStyle kOlderConsole{false, true, false, 1};

struct Result {
    Heading heading;
    LaneResult lane;
};

// A heat whose results are in, kept for the console to send again.
struct FinishedHeat {
    Race race;
    int startClock;
    std::map<int, Result> finishes;  // by lane: the last finish sent for it
};

Heading RaceHeading(const Race& race, char messageType, char kindOfTime,
                    char timeType = kPlainTime) {
    Heading heading;
    heading.messageType = messageType;
    heading.kindOfTime = kindOfTime;
    heading.timeType = timeType;
    heading.usedLanes = race.usedLanes;
    heading.lapCount = race.lengths;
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

const LaneResult kBlankLane{std::nullopt, std::nullopt, std::nullopt, kPlainTimeFlag,
                            TimeText::Blank};

class MeetWriter {
public:
    MeetWriter(const MeetOptions& options, Meet& meet)
        : m_random(options.seed),
          m_meet(meet),
          m_sender(meet.stream, options.noise
                                    ? std::optional<uint32_t>(options.seed ^ kNoiseSeedMix)
                                    : std::nullopt) {}

    void Write(int events) {
        m_style = m_random.Chance(2, 3) ? kNewerConsole : kOlderConsole;
        m_poolMetres = m_random.Chance(1, 3) ? 25 : 50;
        if (m_random.Chance(3, 4)) {
            m_laneOrder.assign(std::begin(kEightLaneOrder), std::end(kEightLaneOrder));
        } else {
            m_laneOrder.assign(std::begin(kTenLaneOrder), std::end(kTenLaneOrder));
        }
        m_clock = (8 * 3600 + 30 * 60 + m_random.Between(0, 90 * 60)) * 100;

        m_sender.Pause(m_random.Between(1, 3));
        for (int event = 1; event <= events; ++event) {
            const bool relay = m_random.Chance(1, 6);
            const int distance = relay ? 4 * kRelayLegs[m_random.Weighted({3, 3, 1})]
                                       : kDistances[m_random.Weighted({20, 16, 6, 2, 1, 1})];
            const int heats = distance >= 800 ? 1 : m_random.Between(1, 4);
            Race race;
            race.event = event;
            race.legs = relay ? 4 : 1;
            race.poolMetres = m_poolMetres;
            race.splitEvery = m_poolMetres == 25 ? 2 : 1;
            race.raceLengths = std::min(distance / m_poolMetres, 99);
            race.raceLengths -= race.raceLengths % race.legs;
            race.lengths = race.raceLengths;
            race.paceOf50 = m_random.Between(2700, 3400) + (distance >= 400 ? 400 : 0);
            ++m_meet.events;
            for (int heat = 1; heat <= heats; ++heat) {
                race.heat = heat;
                SwimHeat(WithEntries(race));
            }
        }
        if (m_random.Chance(1, 3)) {
            // A swim-off for a tie, set up at the console by hand.
            Race swimOff;
            swimOff.poolMetres = m_poolMetres;
            swimOff.splitEvery = m_poolMetres == 25 ? 2 : 1;
            swimOff.raceLengths = 50 / m_poolMetres;
            swimOff.paceOf50 = m_random.Between(2600, 3400);
            swimOff.lanes = {4, 5};
            swimOff.usedLanes = 1 << 4 | 1 << 5;
            SwimHeat(swimOff);
        }
        m_sender.Pause(1);
    }

private:
    Race WithEntries(Race race) {
        const int laneCount = static_cast<int>(m_laneOrder.size());
        const int entries = m_random.Chance(2, 3)
                                ? laneCount
                                : m_random.Between(std::max(2, laneCount - 3), laneCount - 1);
        race.lanes.assign(m_laneOrder.begin(), m_laneOrder.begin() + entries);
        std::sort(race.lanes.begin(), race.lanes.end());
        race.usedLanes = 0;
        for (int lane : race.lanes) race.usedLanes |= static_cast<uint16_t>(1u << lane);
        return race;
    }

    void SwimHeat(const Race& race) {
        ++m_meet.heats;
        CallUp(race);
        if (m_random.Chance(1, 8)) {
            // Stopped part-way (a false start, a pad failure), called up again and swum again.
            const std::vector<Result> abandoned = StartResults(race);
            const int sent = m_random.Between(0, static_cast<int>(abandoned.size()) / 2);
            SendStart(race, kOnLine, m_clock);
            for (int i = 0; i < sent; ++i) m_sender.Send(abandoned[i].heading, abandoned[i].lane);
            m_sender.Pause(m_random.Between(1, 2));
            CallUp(race);
            ++m_meet.heatsSwumAgain;
        }
        FinishedHeat finished{race, m_clock, {}};
        const std::vector<Result> results = StartResults(race);
        SendStart(race, kOnLine, m_clock);
        for (const Result& result : results) {
            m_sender.Send(result.heading, result.lane);
            const char kind = result.heading.kindOfTime;
            if (result.heading.messageType == kOnLine &&
                (kind == kFinish || kind == kButtonFinish)) {
                finished.finishes[*result.lane.lane] = result;
            }
        }
        if (m_style.officialEnd) {
            m_sender.Send(RaceHeading(race, kOfficialEnd, kNoKind), kBlankLane);
        }
        m_clock = (m_clock + m_raceLength) % kDayLength;
        m_finished.push_back(std::move(finished));
        if (m_finished.size() > kHeatsRemembered) m_finished.erase(m_finished.begin());
        m_sender.Pause(m_random.Between(1, 3));

        if (m_random.Chance(1, 20)) {
            const FinishedHeat& again =
                m_finished[m_random.Between(0, static_cast<int>(m_finished.size()) - 1)];
            SendAgain(again, m_random.Chance(1, 3) ? kRepeated : kSentAgain);
            m_sender.Pause(m_random.Between(1, 2));
        }
    }

    // "0" with a blank lane message, now and then twice, then the wait for the start.
    void CallUp(const Race& race) {
        m_clock = (m_clock + m_random.Between(60, 240) * 100) % kDayLength;
        m_sender.Send(RaceHeading(race, kReady, kNoKind), kBlankLane);
        if (m_random.Chance(1, 6)) {
            m_sender.Pause(m_random.Between(1, 2));
            m_sender.Send(RaceHeading(race, kReady, kNoKind), kBlankLane);
        }
        m_sender.Pause(m_random.Between(2, 5));
    }

    void SendStart(const Race& race, char messageType, int clock) {
        const std::optional<int> ranked =
            m_style.rankedStart ? std::optional<int>(0) : std::nullopt;
        const Heading start = Ranked(RaceHeading(race, messageType, kStartOfHeat), ranked);
        const LaneResult lane{
            m_style.rankedStart ? std::optional<int>(1) : std::nullopt, ranked, clock,
            kPlainTimeFlag, m_style.dottedClock ? TimeText::DottedTimeOfDay : TimeText::TimeOfDay};
        m_sender.Send(start, lane);
    }

    // Everything the console reports after one start, in order.
    std::vector<Result> StartResults(const Race& race) {
        const std::vector<Swimmer> swimmers = SwimRace(race, m_random);
        const std::vector<Touch> touches = RaceTouches(race, swimmers);
        m_raceLength = touches.empty() ? 0 : touches.back().at;
        std::vector<Result> results;
        if (m_random.Between(1, 10) <= m_style.reactionsInTen) {
            const Heading reaction =
                ReactionMarked(RaceHeading(race, kOnLine, kReaction, kSignedTime));
            for (const Swimmer& swimmer : swimmers) {
                results.push_back({reaction,
                                   {swimmer.lane, std::nullopt, swimmer.reaction, kPlainTimeFlag,
                                    TimeText::Signed}});
            }
        }
        for (const Touch& touch : touches) {
            switch (touch.what) {
                case Touch::What::Split:
                    results.push_back({Ranked(RaceHeading(race, kOnLine, kSplit), touch.position),
                                       {touch.lane, touch.length, touch.time}});
                    break;
                case Touch::What::TakeOver:
                    results.push_back(
                        {ReactionMarked(RaceHeading(race, kOnLine, kTakeOver, kSignedTime)),
                         {touch.lane, std::nullopt, touch.time, kPlainTimeFlag, TimeText::Signed}});
                    break;
                case Touch::What::Finish:
                    if (touch.buttonFinish) {
                        results.push_back(
                            {Ranked(RaceHeading(race, kOnLine, kButtonFinish, kManualTime),
                                    touch.position),
                             {touch.lane, touch.length, touch.time, kBackupTimeFlag}});
                    } else {
                        results.push_back(
                            {Ranked(RaceHeading(race, kOnLine, kFinish), touch.position),
                             {touch.lane, touch.length, touch.time}});
                    }
                    break;
                case Touch::What::MissedFinish:
                    results.push_back({RaceHeading(race, kOnLine, kFinish, kDoubtfulTime),
                                       {touch.lane, touch.length, std::nullopt}});
                    if (m_random.Chance(1, 2)) results.push_back(Corrected(race, swimmers, touch));
                    break;
            }
        }
        if (m_random.Chance(1, 15)) {
            const Swimmer& swimmer =
                swimmers[m_random.Between(0, static_cast<int>(swimmers.size()) - 1)];
            const int backup = swimmer.cumulative.back() + m_random.Between(5, 30);
            results.push_back({RaceHeading(race, kBackupTimes, kButtonFinish),
                               {swimmer.lane, race.raceLengths, backup, kManualTimeFlag}});
        }
        return results;
    }

    // The missed finish sent again with the time from the back-up buttons, ranked among the
    // finishes the pads took.
    Result Corrected(const Race& race, const std::vector<Swimmer>& swimmers, const Touch& missed) {
        int backup = 0;
        for (const Swimmer& swimmer : swimmers) {
            if (swimmer.lane == missed.lane) backup = swimmer.cumulative.back();
        }
        backup += m_random.Between(5, 30);
        int faster = 0;
        for (const Swimmer& swimmer : swimmers) {
            if (!swimmer.finishMissed && swimmer.cumulative.back() < backup) ++faster;
        }
        return {Ranked(RaceHeading(race, kOnLine, kFinish, kCorrectedTime), faster + 1),
                {missed.lane, missed.length, backup}};
    }

    // A finished heat's start and finishes again, lane by lane.
    void SendAgain(const FinishedHeat& heat, char messageType) {
        ++m_meet.heatsSentAgain;
        SendStart(heat.race, messageType, heat.startClock);
        for (const auto& [lane, finish] : heat.finishes) {
            Heading heading = finish.heading;
            heading.messageType = messageType;
            m_sender.Send(heading, finish.lane);
        }
    }

    SeededRandom m_random;
    Meet& m_meet;
    ConsoleSender m_sender;
    ConsoleStyle m_style = kNewerConsole;
    int m_poolMetres = 50;
    std::vector<int> m_laneOrder;
    int m_clock = 0;       // the console's time of day, hundredths since midnight
    int m_raceLength = 0;  // of the last race swum, hundredths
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
