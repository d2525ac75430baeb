#include "support/MemoryCurve.h"

#include <algorithm>
#include <cstdio>

#include "support/CaptureRig.h"

namespace ares::bench {
namespace {

constexpr double kPerHundredThousand = 100000;
constexpr double kWarmUpMargin = 1.25;
constexpr size_t kFewestSamplesForASlope = 10;

}  // namespace

std::optional<size_t> MemoryCurve::WarmedUpAt() const {
    if (m_samples.empty()) return std::nullopt;
    const double start = m_samples.front().databaseKiB;
    for (size_t i = 0; i < m_samples.size(); ++i) {
        if (m_samples[i].databaseKiB - start >= kPageCacheKiB * kWarmUpMargin) return i;
    }
    return std::nullopt;
}

std::optional<double> MemoryCurve::SlopePastWarmUp() const {
    const std::optional<size_t> from = WarmedUpAt();
    if (!from || m_samples.size() - *from < kFewestSamplesForASlope) return std::nullopt;
    std::vector<double> x, y;
    for (size_t i = *from; i < m_samples.size(); ++i) {
        x.push_back(m_samples[i].messages);
        y.push_back(m_samples[i].residentKiB);
    }
    return Slope(x, y) * kPerHundredThousand;
}

double MemoryCurve::SlopeWhole() const {
    std::vector<double> x, y;
    for (const MemorySample& sample : m_samples) {
        x.push_back(sample.messages);
        y.push_back(sample.residentKiB);
    }
    return Slope(x, y) * kPerHundredThousand;
}

std::string MemoryCurve::Curve(size_t points) const {
    std::string text;
    const std::optional<size_t> warmedUp = WarmedUpAt();
    const size_t step = std::max<size_t>(1, m_samples.size() / std::max<size_t>(1, points));
    for (size_t i = 0; i < m_samples.size(); ++i) {
        const bool last = i + 1 == m_samples.size();
        if (i % step != 0 && !last && i != warmedUp) continue;
        char line[160];
        std::snprintf(line, sizeof line,
                      "%9.0f messages: %7.0f KiB resident (database %6.0f KiB)%s\n",
                      m_samples[i].messages, m_samples[i].residentKiB, m_samples[i].databaseKiB,
                      i == warmedUp ? "  <- the page cache is full" : "");
        text += line;
    }
    return text;
}

}  // namespace ares::bench
