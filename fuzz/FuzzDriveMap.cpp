// The drive map: any text as a Windows path either names no place or a host path below the
// root of its drive that no "..", "." or empty name can lead out of; FileExists never throws;
// and a host path turned into a z: path resolves back to the same place.
//
// Input: option byte; bit 0: take the rest as a host path for the z: round trip; otherwise
// the rest is a Windows path. The next two bytes are a COM port number to map as well.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/DriveMap.h"
#include "platform/FileExists.h"
#include "platform/HostPath.h"

using namespace ares;
using ares::fuzz::Require;
namespace fs = std::filesystem;

namespace {

void CheckResolved(const DriveMap& drives, const std::string& windowsPath) {
    const std::optional<fs::path> host = drives.Resolve(windowsPath);
    bool threw = false;
    try {
        Require(drives.ResolveOrThrow(windowsPath) == host, "ResolveOrThrow agrees with Resolve");
    } catch (const std::runtime_error&) {
        threw = true;
    }
    Require(threw == !host, "ResolveOrThrow throws exactly when Resolve finds no place");
    (void)FileExists(drives, windowsPath);  // never throws
    if (!host) return;

    char letter = 'c';
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') letter = windowsPath[0];
    // Network paths never resolve: a resolved "\\..." is a \\?\unix\ name, from the host root.
    const bool fromHostRoot =
        windowsPath.size() >= 2 && windowsPath[0] == '\\' && windowsPath[1] == '\\';
    const std::optional<fs::path> root =
        fromHostRoot ? std::optional<fs::path>("/") : drives.DriveRoot(letter);
    Require(root.has_value(), "a resolved path is on a drive the map has");
    const std::string rootText = root->string();
    const std::string hostText = host->string();
    Require(hostText.compare(0, rootText.size(), rootText) == 0,
            "a resolved path starts at its drive's root");
    for (const fs::path& part : host->lexically_relative(*root)) {
        const std::string name = part.string();
        Require(name != ".." && !name.empty() && name.find('\0') == std::string::npos,
                "no name of a resolved path leads out of its drive");
        Require(name == "." ? hostText == rootText : true, "\".\" only for the root itself");
    }
}

// The path without ".", "..", doubled or final separators.
std::string Normal(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& scratch = fuzz::ScratchDrives::Instance();
    const DriveMap& drives = scratch.Drives();
    fuzz::ByteReader in(data, size);
    const uint8_t options = in.Byte();
    const int port = static_cast<int16_t>(in.Word());
    const std::string text = in.Rest();

    const std::optional<fs::path> device = drives.ComPortDevice(port);
    Require(device.has_value() == (port >= 1), "every COM port from 1 has a device");

    if ((options & 1) == 0) {
        CheckResolved(drives, text);
        return 0;
    }

    if (text.find('\0') != std::string::npos) return 0;  // no host path holds a NUL
    const fs::path hostPath = fs::path("/") / text;
    std::string windowsPath;
    try {
        windowsPath = WindowsPathForHost(hostPath);
    } catch (const std::runtime_error&) {
        return 0;  // a name with a backslash has no Windows path
    }
    Require(windowsPath.size() >= 2 && (windowsPath[0] == 'z' || windowsPath[0] == 'Z') &&
                windowsPath[1] == ':',
            "a host path is reached through drive z:");
    CheckResolved(drives, windowsPath);
    const std::optional<fs::path> back = drives.Resolve(windowsPath);
    if (back) {
        // Through the z: link to "/", the same place: compare the names below the root.
        const fs::path got = fs::path("/") / back->lexically_relative(*drives.DriveRoot('z'));
        Require(Normal(got) == Normal(hostPath), "z: round trip reaches the same host path");
    }
    return 0;
}
