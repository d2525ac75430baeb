#include "app/simulator/SwumRace.h"

#include <algorithm>
#include <tuple>

namespace ares::simulator {
namespace {

// Whether the swimmer is still in the race at this length (1-based).
bool Swims(const Swimmer& swimmer, int length) {
    return !swimmer.stopsAfter || length <= *swimmer.stopsAfter;
}

// When the console stops counting a swimmer who gave up: a few seconds after the last touch.
int GivesUpAt(const Swimmer& swimmer) {
    const int lastTouch =
        *swimmer.stopsAfter == 0 ? 1000 : swimmer.cumulative[*swimmer.stopsAfter - 1];
    return lastTouch + 500;
}

// The times reported at one length; nothing where there is none.
std::vector<std::optional<int>> TimesAt(const std::vector<Swimmer>& swimmers, int length,
                                        bool finish) {
    std::vector<std::optional<int>> times(swimmers.size());
    for (size_t i = 0; i < swimmers.size(); ++i) {
        const Swimmer& swimmer = swimmers[i];
        if (!Swims(swimmer, length)) continue;
        const int touch = swimmer.cumulative[length - 1];
        if (finish) {
            times[i] = touch + swimmer.manualDelay.value_or(0);
        } else if (!swimmer.splitMissed[length - 1]) {
            times[i] = touch;
        }
    }
    return times;
}

// Ranks of those times (1-based), a tie sharing the better rank as the console shows it.
std::vector<std::optional<int>> Ranks(const std::vector<std::optional<int>>& times) {
    std::vector<std::optional<int>> ranks(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        if (!times[i]) continue;
        int faster = 0;
        for (const std::optional<int>& other : times) faster += other && *other < *times[i];
        ranks[i] = faster + 1;
    }
    return ranks;
}

}  // namespace

std::vector<Swimmer> SwimRace(const Race& race, SeededRandom& random) {
    std::vector<Swimmer> swimmers;
    const int lengthsPerLeg = race.lengths / race.legs;
    for (int lane : race.lanes) {
        Swimmer swimmer;
        swimmer.lane = lane;
        // One draw per statement: the order operands are evaluated in is unspecified.
        if (!random.Chance(1, 40)) swimmer.reaction = random.Between(52, 95);
        if (random.Chance(1, 150)) swimmer.manualDelay = random.Between(5, 30);
        int total = 0;
        int ability = 0;
        for (int length = 1; length <= race.lengths; ++length) {
            const bool legStarts = (length - 1) % lengthsPerLeg == 0;
            if (legStarts) ability = random.Between(-120, 120);  // per mille, per swimmer
            int time = race.paceOf50 * (1000 + ability) / 1000;
            time += random.Between(-40, 40);
            time += length * random.Between(0, 6);
            if (legStarts) time -= (length == 1 ? 90 : 60);  // the dive or the take-over
            total += std::max(time, 500);
            swimmer.cumulative.push_back(total);
            swimmer.splitMissed.push_back(length < race.lengths && random.Chance(1, 60));
        }
        swimmers.push_back(std::move(swimmer));
    }
    if (!swimmers.empty() && random.Chance(1, 15)) {
        Swimmer& quits =
            swimmers[static_cast<size_t>(random.Between(0, static_cast<int>(swimmers.size()) - 1))];
        quits.stopsAfter = random.Between(0, race.lengths - 1);
    }
    return swimmers;
}

std::vector<Touch> RaceTouches(const Race& race, const std::vector<Swimmer>& swimmers) {
    std::vector<Touch> touches;
    const int lengthsPerLeg = race.lengths / race.legs;
    for (int length = 1; length <= race.lengths; ++length) {
        const bool finish = length == race.lengths;
        const std::vector<std::optional<int>> times = TimesAt(swimmers, length, finish);
        const std::vector<std::optional<int>> ranks = Ranks(times);
        for (size_t i = 0; i < swimmers.size(); ++i) {
            const Swimmer& swimmer = swimmers[i];
            if (!Swims(swimmer, length)) continue;
            const int touch = swimmer.cumulative[length - 1];
            if (finish) {
                const bool manual = swimmer.manualDelay.has_value();
                // The back-up buttons' time comes once the timekeeper's press is taken.
                touches.push_back({manual ? Touch::What::ManualFinish : Touch::What::Finish,
                                   manual ? touch + 300 + *swimmer.manualDelay * 10 : touch,
                                   swimmer.lane, length, times[i], ranks[i]});
                continue;
            }
            if (times[i]) {
                touches.push_back(
                    {Touch::What::Split, touch, swimmer.lane, length, times[i], ranks[i]});
            }
            if (length % lengthsPerLeg == 0) {
                // The next swimmer leaves the block about as the incoming one touches.
                touches.push_back({Touch::What::TakeOver, touch + 20 + (touch % 40), swimmer.lane,
                                   length, std::nullopt, std::nullopt});
            }
        }
    }
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) {
        return std::tie(a.at, a.lane) < std::tie(b.at, b.lane);
    });
    for (Touch& touch : touches) {
        touch.usedLanes = race.usedLanes;
        for (const Swimmer& swimmer : swimmers) {
            if (swimmer.stopsAfter && GivesUpAt(swimmer) < touch.at) {
                touch.usedLanes &= static_cast<uint16_t>(~(1u << swimmer.lane));
            }
        }
    }
    return touches;
}

}  // namespace ares::simulator
