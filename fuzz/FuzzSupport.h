#pragma once

// What the fuzz targets share: structured values read from the fuzzer's bytes, a scratch
// drive map that lasts as long as the fuzzing process, and the way a broken property is
// reported (an abort, which the fuzzer records as a crash together with its input).

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DriveMap.h"

namespace ares::fuzz {

// Stops the run: the property named by `what` does not hold for this input.
[[noreturn]] inline void Violated(const std::string& what) {
    std::fprintf(stderr, "fuzz property violated: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const std::string& what) {
    if (!holds) Violated(what);
}

// Reads the fuzzer's bytes front to back; past the end every read gives zeros and empty
// texts, so a target never has to check the length itself.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size)
        : m_data(reinterpret_cast<const char*>(data)), m_size(size) {}

    bool Empty() const { return m_at >= m_size; }
    size_t Remaining() const { return m_size - m_at; }

    uint8_t Byte() { return m_at < m_size ? static_cast<uint8_t>(m_data[m_at++]) : 0; }

    uint16_t Word() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }

    // Up to `count` bytes.
    std::string Bytes(size_t count) {
        const size_t take = count < Remaining() ? count : Remaining();
        std::string bytes(m_data + m_at, take);
        m_at += take;
        return bytes;
    }

    // A text whose length is the next byte.
    std::string ShortText() { return Bytes(Byte()); }

    // A text whose length is the next two bytes.
    std::string LongText() { return Bytes(Word()); }

    std::string Rest() { return Bytes(Remaining()); }

private:
    const char* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A data home in a fresh temporary folder (in memory when /dev/shm is there), with its drive
// map laid out; removed when the fuzzing process exits normally.
class ScratchDrives {
public:
    static ScratchDrives& Instance() {
        static ScratchDrives scratch;
        return scratch;
    }

    const DriveMap& Drives() const { return *m_drives; }
    const std::filesystem::path& DataHome() const { return m_dataHome; }
    std::filesystem::path C() const { return m_drives->DriveC(); }

    ~ScratchDrives() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dataHome, ignored);
    }
    ScratchDrives(const ScratchDrives&) = delete;
    ScratchDrives& operator=(const ScratchDrives&) = delete;

private:
    ScratchDrives() {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) {
            base = std::filesystem::temp_directory_path();
        }
        std::string pattern = (base / "ares-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Violated("cannot make a scratch folder");
        m_dataHome = pattern;
        m_drives = std::make_unique<DriveMap>(m_dataHome);
    }

    std::filesystem::path m_dataHome;
    std::unique_ptr<DriveMap> m_drives;
};

}  // namespace ares::fuzz
