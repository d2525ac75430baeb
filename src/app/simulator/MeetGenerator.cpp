#include "app/simulator/MeetGenerator.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "app/simulator/SeededRandom.h"

namespace ares::simulator {
namespace {

// Lanes in the order they are filled: fastest entries in the middle.
constexpr int kEightLaneOrder[] = {4, 5, 3, 6, 2, 7, 1, 8};
constexpr int kTenLaneOrder[] = {4, 5, 3, 6, 2, 7, 1, 8, 0, 9};
constexpr int kDistances[] = {50, 100, 200, 400, 800, 1500};
constexpr int kRelayLegs[] = {50, 100, 200};

struct Pool {
    int lengthMetres;
    std::vector<int> laneOrder;
};

struct Race {
    int event;
    int heat;
    int lengths;
    int legs;      // 4 in a relay, 1 otherwise
    int paceOf50;  // hundredths a typical swimmer needs for 50 m in this event
    uint16_t usedLanes;
    std::vector<int> lanes;
};

// One message pair of the race: what happened, when, in which lane.
struct Touch {
    int at;  // hundredths after the start, orders the messages
    int lane;
    char kindOfTime;
    int lap;
    std::optional<int> time;
    std::optional<int> position;
    char timeType = kTouchpadTime;
    char timeFlag = kPlainTimeFlag;
};

struct Swimmer {
    int lane;
    std::vector<int> cumulative;  // after each length, hundredths
    int reaction;
    bool touchMissed;
    bool buttonFinish;
};

std::vector<Swimmer> SwimRace(const Race& race, const Pool& pool, SeededRandom& random) {
    std::vector<Swimmer> swimmers;
    const int lengthsPerLeg = race.lengths / race.legs;
    for (int lane : race.lanes) {
        Swimmer swimmer{
            lane, {}, random.Between(52, 95), random.Chance(1, 25), random.Chance(1, 30)};
        int total = 0;
        int ability = 0;
        for (int length = 1; length <= race.lengths; ++length) {
            const bool legStarts = (length - 1) % lengthsPerLeg == 0;
            if (legStarts) ability = random.Between(-250, 250);  // per mille, per swimmer
            int time = race.paceOf50 * pool.lengthMetres / 50 * (1000 + ability) / 1000;
            // One draw per statement: the order operands are evaluated in is unspecified.
            time += random.Between(-40, 40);
            time += length * random.Between(0, 6);
            if (legStarts) time -= (length == 1 ? 90 : 60);  // the dive or the take-over
            total += std::max(time, 500);
            swimmer.cumulative.push_back(total);
        }
        swimmers.push_back(std::move(swimmer));
    }
    return swimmers;
}

// Positions by time at one length (1-based); ties go to the lower lane. Swimmers without a
// time at that length get none.
std::vector<std::optional<int>> Positions(const std::vector<Swimmer>& swimmers, int length,
                                          bool finish) {
    std::vector<size_t> order;
    for (size_t i = 0; i < swimmers.size(); ++i) {
        if (!(finish && swimmers[i].touchMissed)) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(swimmers[a].cumulative[length - 1], swimmers[a].lane) <
               std::tie(swimmers[b].cumulative[length - 1], swimmers[b].lane);
    });
    std::vector<std::optional<int>> positions(swimmers.size());
    for (size_t rank = 0; rank < order.size(); ++rank) {
        positions[order[rank]] = static_cast<int>(rank) + 1;
    }
    return positions;
}

std::vector<Touch> RaceTouches(const Race& race, const std::vector<Swimmer>& swimmers,
                               bool reactions, SeededRandom& random) {
    std::vector<Touch> touches;
    const int lengthsPerLeg = race.lengths / race.legs;
    int lastTouch = 0;
    for (int length = 1; length <= race.lengths; ++length) {
        const bool finish = length == race.lengths;
        const std::vector<std::optional<int>> positions = Positions(swimmers, length, finish);
        for (size_t i = 0; i < swimmers.size(); ++i) {
            const Swimmer& swimmer = swimmers[i];
            const int at = swimmer.cumulative[length - 1];
            lastTouch = std::max(lastTouch, at);
            if (!finish) {
                touches.push_back({at, swimmer.lane, kSplit, length, at, positions[i]});
                if (length % lengthsPerLeg == 0) {
                    // The next swimmer's start against the touch: positive when legal.
                    const int margin = random.Between(3, 60);
                    touches.push_back(
                        {at + margin, swimmer.lane, kTakeOver, length, margin, std::nullopt});
                }
            } else if (!swimmer.touchMissed) {
                Touch touch{at, swimmer.lane, kFinish, length, at, positions[i]};
                if (swimmer.buttonFinish) {
                    touch.kindOfTime = kButtonFinish;
                    touch.timeType = kManualTime;
                    touch.timeFlag = kBackupTimeFlag;
                }
                touches.push_back(touch);
            }
        }
    }
    if (reactions) {
        for (const Swimmer& swimmer : swimmers) {
            touches.push_back(
                {swimmer.reaction, swimmer.lane, kReaction, 0, swimmer.reaction, std::nullopt});
        }
    }
    // Missed touches are given up once everyone else is home.
    for (const Swimmer& swimmer : swimmers) {
        if (swimmer.touchMissed) {
            touches.push_back(
                {lastTouch + 500, swimmer.lane, kFinish, race.lengths, std::nullopt, std::nullopt});
        }
    }
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) {
        return std::tie(a.at, a.lane) < std::tie(b.at, b.lane);
    });
    return touches;
}

Heading RaceHeading(const Race& race, char kindOfTime) {
    Heading heading;
    heading.kindOfTime = kindOfTime;
    heading.usedLanes = race.usedLanes;
    heading.lapCount = race.lengths;
    heading.event = race.event;
    heading.heat = race.heat;
    return heading;
}

// Sends the start and the first `count` results of the race.
void SendRace(const Race& race, const std::vector<Touch>& touches, size_t count,
              ConsoleStream& stream) {
    stream.Add(RaceHeading(race, kStartOfHeat));
    stream.Add(LaneResult{0, 0, 0, kPlainTimeFlag});
    for (size_t i = 0; i < count && i < touches.size(); ++i) {
        const Touch& touch = touches[i];
        Heading heading = RaceHeading(race, touch.kindOfTime);
        heading.timeType = touch.timeType;
        heading.position = touch.position;
        stream.Add(heading);
        stream.Add(LaneResult{touch.lane, touch.lap, touch.time, touch.timeFlag});
    }
}

void SendKeepAlives(SeededRandom& random, ConsoleStream& stream) {
    for (int i = random.Between(1, 3); i > 0; --i) stream.AddKeepAlive();
}

}  // namespace

Meet GenerateMeet(const MeetOptions& options) {
    if (options.events < 1 || options.events > 999) {
        throw std::runtime_error("A simulated meet has 1 to 999 events, not " +
                                 std::to_string(options.events));
    }
    SeededRandom random(options.seed);
    Pool pool;
    pool.lengthMetres = random.Chance(1, 3) ? 25 : 50;
    if (random.Chance(1, 2)) {
        pool.laneOrder.assign(std::begin(kTenLaneOrder), std::end(kTenLaneOrder));
    } else {
        pool.laneOrder.assign(std::begin(kEightLaneOrder), std::end(kEightLaneOrder));
    }

    Meet meet;
    for (int event = 1; event <= options.events; ++event) {
        const bool relay = random.Chance(1, 6);
        const int distance = relay ? 4 * kRelayLegs[random.Weighted({3, 3, 1})]
                                   : kDistances[random.Weighted({4, 4, 3, 2, 1, 1})];
        const int lengths = std::min(distance / pool.lengthMetres, 99);
        const int legs = relay ? 4 : 1;
        const int paceOf50 = random.Between(2600, 3800) + (distance >= 400 ? 400 : 0);
        const int heats = distance >= 800 ? random.Between(1, 2) : random.Between(1, 4);
        ++meet.events;

        for (int heat = 1; heat <= heats; ++heat) {
            Race race{event, heat, lengths - lengths % legs, legs, paceOf50, 0, {}};
            const int laneCount = static_cast<int>(pool.laneOrder.size());
            const int entries = random.Between(std::max(2, laneCount - 3), laneCount);
            race.lanes.assign(pool.laneOrder.begin(), pool.laneOrder.begin() + entries);
            std::sort(race.lanes.begin(), race.lanes.end());
            for (int lane : race.lanes) race.usedLanes |= static_cast<uint16_t>(1u << lane);
            ++meet.heats;

            SendKeepAlives(random, meet.stream);
            if (random.Chance(1, 8)) {
                // Stopped part-way (a recall, a pad failure) and swum again.
                const std::vector<Swimmer> swimmers = SwimRace(race, pool, random);
                const std::vector<Touch> abandoned =
                    RaceTouches(race, swimmers, random.Chance(1, 2), random);
                const int sent = random.Between(0, static_cast<int>(abandoned.size()) / 2);
                SendRace(race, abandoned, static_cast<size_t>(sent), meet.stream);
                SendKeepAlives(random, meet.stream);
                ++meet.heatsSwumAgain;
            }
            const std::vector<Swimmer> swimmers = SwimRace(race, pool, random);
            const std::vector<Touch> touches =
                RaceTouches(race, swimmers, random.Chance(1, 2), random);
            SendRace(race, touches, touches.size(), meet.stream);
        }
    }
    meet.stream.AddKeepAlive();
    return meet;
}

}  // namespace ares::simulator
