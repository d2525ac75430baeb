#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "capture/MessageHandler.h"

namespace ares {

class TimeDelivery;

// Live capture: the meet code given; noise and undecodable pieces skipped without a word
// (they are in the log); lane messages without their heading counted; every write handed to
// the delivery, which stores it now or keeps it until the database takes it.
class LivePolicy final : public MessagePolicy {
public:
    // lanesWithoutHeading is the count kept for the operator, added to here.
    LivePolicy(const std::string& meetCode, bool storing, TimeDelivery& delivery,
               size_t& lanesWithoutHeading)
        : m_meetCode(meetCode),
          m_storing(storing),
          m_delivery(delivery),
          m_lanesWithoutHeading(lanesWithoutHeading) {}

    std::optional<std::string> MeetCode() const override { return m_meetCode; }
    bool Storing() const override { return m_storing; }
    bool ShowsNoTimes() const override { return false; }
    void LineNoise(std::string_view) override {}
    void Undecodable(std::string_view) override {}
    void LaneWithoutHeading(std::string_view) override { ++m_lanesWithoutHeading; }
    void BeforeHeatClear() override {}
    void Store(const DatabaseWrite& write) override;

private:
    const std::string& m_meetCode;
    bool m_storing;
    TimeDelivery& m_delivery;
    size_t& m_lanesWithoutHeading;
};

}  // namespace ares
