#include "store/PgParameters.h"

#include <bit>
#include <cstring>

namespace ares {
namespace {

// The server's binary form of an 8-byte value: most significant byte first.
std::string BigEndian(uint64_t bits) {
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(bits & 0xff);
        bits >>= 8;
    }
    return bytes;
}

}  // namespace

void PgParameters::AddText(std::string_view text) {
    m_types.push_back(kText);
    m_bytes.emplace_back(text);
    m_null.push_back(false);
    m_lengths.push_back(static_cast<int>(text.size()));
    m_formats.push_back(1);
}

void PgParameters::AddDouble(double value) {
    m_types.push_back(kFloat8);
    m_bytes.push_back(BigEndian(std::bit_cast<uint64_t>(value)));
    m_null.push_back(false);
    m_lengths.push_back(8);
    m_formats.push_back(1);
}

void PgParameters::AddInt64(int64_t value) {
    m_types.push_back(kInt8);
    m_bytes.push_back(BigEndian(static_cast<uint64_t>(value)));
    m_null.push_back(false);
    m_lengths.push_back(8);
    m_formats.push_back(1);
}

void PgParameters::AddNull(Oid type) {
    m_types.push_back(type);
    m_bytes.emplace_back();
    m_null.push_back(true);
    m_lengths.push_back(0);
    m_formats.push_back(1);
}

const char* const* PgParameters::Values() {
    m_values.clear();
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        m_values.push_back(m_null[i] ? nullptr : m_bytes[i].data());
    }
    return m_values.data();
}

}  // namespace ares
