#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/DriveMap.h"

namespace ares::testing {

// A fresh data home in a temporary folder with its drive map laid out; removed again when
// the object goes. Also points XDG_DATA_HOME at it for code that reads the environment.
class TempDriveMap {
public:
    TempDriveMap();
    ~TempDriveMap();
    TempDriveMap(const TempDriveMap&) = delete;
    TempDriveMap& operator=(const TempDriveMap&) = delete;

    const std::filesystem::path& DataHome() const { return m_dataHome; }
    const DriveMap& Drives() const { return *m_drives; }
    std::filesystem::path C() const { return m_drives->DriveC(); }

    // Writes bytes to a file under drive c: (relative host path), creating folders.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path m_dataHome;
    std::string m_previousXdg;
    bool m_hadXdg = false;
    std::unique_ptr<DriveMap> m_drives;
};

std::string ReadFile(const std::filesystem::path& path);

}  // namespace ares::testing
