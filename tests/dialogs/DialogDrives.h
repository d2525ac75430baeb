#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/TempDriveMap.h"

namespace ares::testing {

// The drives the dialog tests walk:
//   c:\x.mdb
//   c:\data\x.mdb  y.mdb  notes.txt  README  .hidden
//   c:\data\sub and c:\data\Beta, empty folders
//   d:  a drive whose folder is missing, as a drive without its medium
//   e:\logs\ares.log  old.log                             (a second real drive)
inline void LayOutDialogDrives(const TempDriveMap& map) {
    namespace fs = std::filesystem;
    map.WriteFile("x.mdb", "root database");
    map.WriteFile("data/x.mdb", "database");
    map.WriteFile("data/y.mdb", "database");
    map.WriteFile("data/notes.txt", "notes");
    map.WriteFile("data/README", "readme");
    map.WriteFile("data/.hidden", "hidden");
    fs::create_directories(map.C() / "data" / "sub");
    fs::create_directories(map.C() / "data" / "Beta");

    const fs::path eDrive = map.DataHome() / "e-drive";
    fs::create_directories(eDrive / "logs");
    for (const char* name : {"ares.log", "old.log"}) {
        std::ofstream(eDrive / "logs" / name) << "log";
    }
    fs::create_directory_symlink(eDrive, map.Drives().DosDevices() / "e:");
    fs::create_directory_symlink(map.DataHome() / "no-medium", map.Drives().DosDevices() / "d:");
}

}  // namespace ares::testing
