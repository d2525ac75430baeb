#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ares {

// Maps the program's Windows paths and COM ports onto this host, the way the usual
// Windows-compatibility layer lays out a prefix:
//   <data home>/ares-capture/drive_c          drive c:, with a tmp folder
//   <data home>/ares-capture/dosdevices/x:    a symlink per further drive (z: -> / by default)
//   <data home>/ares-capture/dosdevices/comN  a symlink per COM port, else /dev/ttyS(N-1)
// The current drive is c: and the working folder c:\. Only the backslash separates folders.
// "\\?\unix\srv\meet.db" names the host file /srv/meet.db whatever the drives are.
class DriveMap {
public:
    // Lays out the prefix under dataHome: drive_c, drive_c/tmp, dosdevices, and in it the
    // links c: and z: wherever they are missing, also in a dosdevices folder that the user
    // made (to link a COM port before the first run). Whatever else stands at c: or z: is
    // left as it is and described in Notices(). Throws std::runtime_error when drive_c or
    // dosdevices cannot be created.
    explicit DriveMap(std::filesystem::path dataHome);

    // $XDG_DATA_HOME, or ~/.local/share when it is unset or empty.
    static std::filesystem::path DataHomeFromEnvironment();

    const std::filesystem::path& Prefix() const { return m_prefix; }
    std::filesystem::path DriveC() const { return m_prefix / "drive_c"; }
    std::filesystem::path DosDevices() const { return m_prefix / "dosdevices"; }

    // What the operator should know about the layout, one sentence each naming the path: a
    // c: or z: that leads somewhere else than the first run makes it lead, or that could not
    // be made. Empty when the layout is the usual one.
    const std::vector<std::string>& Notices() const { return m_notices; }

    // The host path of a Windows path, or nothing when the path names no place this map can
    // reach: an empty text, an unknown drive letter, a network path, a name with characters
    // Windows forbids in names. Relative paths are taken against c:\; ".." stops at the root.
    // A path under \\?\unix\ is a host path, reached without any drive.
    std::optional<std::filesystem::path> Resolve(std::string_view windowsPath) const;

    // Like Resolve, but throws std::runtime_error naming the path when it cannot be mapped.
    std::filesystem::path ResolveOrThrow(std::string_view windowsPath) const;

    // Drive letters the machine has, lowercase and sorted: c: and every dosdevices entry that
    // can be a drive (a link or a folder; a plain file at "x:" is none).
    std::vector<char> Drives() const;

    // The host folder behind a drive letter (any case); nothing for a drive this map lacks.
    // The folder may be missing (a drive without its medium); the caller checks.
    std::optional<std::filesystem::path> DriveRoot(char letter) const;

    // The device that COM port n opens: the dosdevices/comN link when present, else
    // /dev/ttyS(n-1). Nothing for a port number below 1.
    std::optional<std::filesystem::path> ComPortDevice(int port) const;

private:
    void LinkDriveUnlessTaken(char letter, const std::filesystem::path& target);

    std::filesystem::path m_prefix;
    std::vector<std::string> m_notices;
};

// "c:\tmp\x" style text for error messages: the Windows path followed by its host path.
std::string DescribePath(std::string_view windowsPath,
                         const std::optional<std::filesystem::path>& host);

}  // namespace ares
