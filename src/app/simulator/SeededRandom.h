#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

namespace ares::simulator {

// Draws from std::mt19937, whose output the C++ standard fixes, through distributions of its
// own: the library's distributions may differ between standard libraries, and a seed must
// give the same meet everywhere.
class SeededRandom {
public:
    explicit SeededRandom(uint32_t seed) : m_engine(seed) {}

    // Uniform in lowest..highest, both included.
    int Between(int lowest, int highest);
    // True `times` times in `outOf`.
    bool Chance(int times, int outOf) { return Between(1, outOf) <= times; }
    // An index into weights, each drawn in proportion to its weight.
    int Weighted(std::initializer_list<int> weights);

private:
    std::mt19937 m_engine;
};

}  // namespace ares::simulator
