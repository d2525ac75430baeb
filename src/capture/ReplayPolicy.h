#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/MessageHandler.h"

namespace ares {

class ResultsStore;

// The replay of a log: rows without a meet code (the table's default); line noise and
// undecodable pieces reported; a "halt" before each heat clear; a database failure stops
// the replay. What it has to tell the operator is kept in order (Told), and the writes that
// come after it are held (TakeHeld), to be stored once the operator has read it.
class ReplayPolicy final : public MessagePolicy {
public:
    // lanesWithoutHeading is the count kept for the operator, added to here.
    ReplayPolicy(bool storing, ResultsStore& store, size_t& lanesWithoutHeading)
        : m_storing(storing), m_store(store), m_lanesWithoutHeading(lanesWithoutHeading) {}

    std::optional<std::string> MeetCode() const override { return std::nullopt; }
    bool Storing() const override { return m_storing; }
    bool ShowsNoTimes() const override { return true; }
    void LineNoise(std::string_view noise) override;
    void Undecodable(std::string_view piece) override;
    void LaneWithoutHeading(std::string_view piece) override;
    void BeforeHeatClear() override { m_told.emplace_back("halt"); }
    void Store(const DatabaseWrite& write) override;

    // Stores the write at once; a failure is thrown.
    static void StoreNow(ResultsStore& store, const DatabaseWrite& write);

    const std::vector<std::string>& Told() const { return m_told; }
    std::vector<DatabaseWrite> TakeHeld() { return std::move(m_held); }

private:
    bool m_storing;
    ResultsStore& m_store;
    size_t& m_lanesWithoutHeading;
    std::vector<std::string> m_told;
    std::vector<DatabaseWrite> m_held;
};

}  // namespace ares
