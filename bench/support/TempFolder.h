#pragma once

#include <filesystem>

namespace ares::bench {

// A folder of its own for one measurement, removed with everything in it when it goes.
class TempFolder {
public:
    // Made under base; throws std::runtime_error when it cannot be.
    explicit TempFolder(const std::filesystem::path& base);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Where measurements keep their files: $ARES_BENCH_DIR when set, else the temp folder.
// Commits wait for the disk there, so it decides what the store figures mean.
std::filesystem::path WorkBase();

// "tmpfs" or "disk", for the report: fsync is free on tmpfs.
const char* KindOfFileSystem(const std::filesystem::path& folder);

}  // namespace ares::bench
