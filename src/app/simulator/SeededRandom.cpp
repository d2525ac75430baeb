#include "app/simulator/SeededRandom.h"

#include <stdexcept>

namespace ares::simulator {

int SeededRandom::Between(int lowest, int highest) {
    if (highest < lowest) throw std::runtime_error("SeededRandom::Between: empty range");
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(highest) - lowest) + 1;
    // Rejection keeps every value equally likely: draws at or above the largest multiple of
    // the span below 2^32 are thrown away.
    const uint64_t draws = uint64_t{1} << 32;
    const uint64_t usable = draws - draws % span;
    uint64_t draw;
    do {
        draw = m_engine();
    } while (draw >= usable);
    return static_cast<int>(lowest + static_cast<int64_t>(draw % span));
}

int SeededRandom::Weighted(std::initializer_list<int> weights) {
    int total = 0;
    for (int weight : weights) total += weight;
    int pick = Between(1, total);
    int index = 0;
    for (int weight : weights) {
        if (pick <= weight) return index;
        pick -= weight;
        ++index;
    }
    return index - 1;
}

}  // namespace ares::simulator
