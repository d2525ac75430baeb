#include "app/simulator/SwumRace.h"

#include <algorithm>
#include <tuple>

namespace ares::simulator {
namespace {

// Ranks at one length (1-based), a tie sharing the better rank as the console shows it.
// Swimmers without a time there get none.
std::vector<std::optional<int>> Ranks(const std::vector<Swimmer>& swimmers, int length,
                                      bool finish) {
    const auto timed = [&](const Swimmer& swimmer) {
        return !(finish ? swimmer.finishMissed : swimmer.splitMissed[length - 1]);
    };
    std::vector<std::optional<int>> ranks(swimmers.size());
    for (size_t i = 0; i < swimmers.size(); ++i) {
        if (!timed(swimmers[i])) continue;
        int faster = 0;
        for (const Swimmer& other : swimmers) {
            if (timed(other) && other.cumulative[length - 1] < swimmers[i].cumulative[length - 1]) {
                ++faster;
            }
        }
        ranks[i] = faster + 1;
    }
    return ranks;
}

}  // namespace

std::vector<Swimmer> SwimRace(const Race& race, SeededRandom& random) {
    std::vector<Swimmer> swimmers;
    const int lengthsPerLeg = race.raceLengths / race.legs;
    for (int lane : race.lanes) {
        Swimmer swimmer;
        swimmer.lane = lane;
        // One draw per statement: the order operands are evaluated in is unspecified.
        if (!random.Chance(1, 40)) swimmer.reaction = random.Between(52, 95);
        swimmer.finishMissed = random.Chance(1, 30);
        swimmer.buttonFinish = !swimmer.finishMissed && random.Chance(1, 30);
        int total = 0;
        int ability = 0;
        for (int length = 1; length <= race.raceLengths; ++length) {
            const bool legStarts = (length - 1) % lengthsPerLeg == 0;
            if (legStarts) ability = random.Between(-80, 80);  // per mille, per swimmer
            int time = race.paceOf50 * race.poolMetres / 50 * (1000 + ability) / 1000;
            time += random.Between(-40, 40);
            time += length * random.Between(0, 6);
            if (legStarts) time -= (length == 1 ? 90 : 60);  // the dive or the take-over
            total += std::max(time, 500);
            swimmer.cumulative.push_back(total);
            swimmer.splitMissed.push_back(length < race.raceLengths && random.Chance(1, 40));
            if (length < race.raceLengths && length % lengthsPerLeg == 0) {
                // The next swimmer's start against the touch: positive when legal.
                if (random.Chance(1, 30)) {
                    swimmer.takeOvers.push_back(std::nullopt);
                } else {
                    swimmer.takeOvers.push_back(random.Between(3, 60));
                }
            }
        }
        swimmers.push_back(std::move(swimmer));
    }
    return swimmers;
}

std::vector<Touch> RaceTouches(const Race& race, const std::vector<Swimmer>& swimmers) {
    std::vector<Touch> touches;
    const int lengthsPerLeg = race.raceLengths / race.legs;
    int lastTouch = 0;
    for (int length = 1; length <= race.raceLengths; ++length) {
        const bool finish = length == race.raceLengths;
        const std::vector<std::optional<int>> ranks = Ranks(swimmers, length, finish);
        for (size_t i = 0; i < swimmers.size(); ++i) {
            const Swimmer& swimmer = swimmers[i];
            const int at = swimmer.cumulative[length - 1];
            lastTouch = std::max(lastTouch, at);
            if (!finish) {
                if (length % race.splitEvery == 0 && !swimmer.splitMissed[length - 1]) {
                    touches.push_back({Touch::What::Split, at, swimmer.lane, length, at, ranks[i]});
                }
                if (length % lengthsPerLeg == 0) {
                    const std::optional<int> margin = swimmer.takeOvers[length / lengthsPerLeg - 1];
                    touches.push_back({Touch::What::TakeOver, at + margin.value_or(30),
                                       swimmer.lane, length, margin, std::nullopt});
                }
            } else if (!swimmer.finishMissed) {
                touches.push_back({Touch::What::Finish, at, swimmer.lane, length, at, ranks[i],
                                   swimmer.buttonFinish});
            }
        }
    }
    // Missed touches are given up once everyone else is home.
    for (const Swimmer& swimmer : swimmers) {
        if (swimmer.finishMissed) {
            touches.push_back({Touch::What::MissedFinish, lastTouch + 500, swimmer.lane,
                               race.raceLengths, std::nullopt, std::nullopt});
        }
    }
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) {
        return std::tie(a.at, a.lane) < std::tie(b.at, b.lane);
    });
    return touches;
}

}  // namespace ares::simulator
