#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ares {

// The parameters of one statement, in libpq's binary format: texts go as their bytes with
// their length (never cut at a NUL or re-read as SQL), numbers as the server's own 8-byte
// form, so a double arrives with every bit as it was.
class PgParameters {
public:
    // Type numbers of the server's built-in types.
    static constexpr Oid kInt8 = 20;
    static constexpr Oid kText = 25;
    static constexpr Oid kFloat8 = 701;

    void AddText(std::string_view text);
    void AddDouble(double value);
    void AddInt64(int64_t value);
    // A NULL; type 0 leaves it to the server to work out from where it is used.
    void AddNull(Oid type = 0);

    int Count() const { return static_cast<int>(m_types.size()); }
    const Oid* Types() const { return m_types.data(); }
    // The value pointers point into this object: valid until the next Add.
    const char* const* Values();
    const int* Lengths() const { return m_lengths.data(); }
    const int* Formats() const { return m_formats.data(); }

private:
    std::vector<Oid> m_types;
    std::vector<std::string> m_bytes;
    std::vector<bool> m_null;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<const char*> m_values;
};

}  // namespace ares
