// The settings file "\aresmeetcode.ini": any bytes as its content are read without a crash,
// either as two fields or as a problem for the operator; each field is a piece of its line;
// and whatever the set-up window can write reads back as the settings file rules say.
//
// Input: option byte; bit 0: write the two texts that follow (each a length byte and its
// bytes, taken as UTF-8) and read them back; otherwise the rest is the file's content.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/setup/MeetSettingsFile.h"
#include "fuzz/FuzzSupport.h"
#include "util/CodePage1252.h"

using namespace ares;
using ares::fuzz::Require;

namespace {

void WriteFileBytes(const std::filesystem::path& host, const std::string& bytes) {
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Require(fd >= 0, "the scratch settings file can be written");
    Require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
            "the scratch settings file takes the bytes");
    ::close(fd);
}

// The text a quoted field written by the set-up window reads back as: up to its first quote.
std::string UpToQuote(const std::string& text) {
    return text.substr(0, text.find('"'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& scratch = fuzz::ScratchDrives::Instance();
    const MeetSettingsFile settings(scratch.Drives());
    const auto host = scratch.Drives().ResolveOrThrow(MeetSettingsFile::kPath);
    fuzz::ByteReader in(data, size);
    const uint8_t options = in.Byte();

    if ((options & 1) != 0) {
        const std::string code = in.ShortText();
        const std::string path = in.ShortText();
        bool written = true;
        try {
            settings.Write(code, path);
        } catch (const MeetSettingsFile::Problem&) {
            written = false;
        }
        const bool writable = Utf8To1252(code) && Utf8To1252(path) &&
                              code.find_first_of("\r\n") == std::string::npos &&
                              path.find_first_of("\r\n") == std::string::npos;
        Require(written == writable, "Write refuses exactly what the file cannot keep");
        if (!written) return 0;
        const MeetSettingsFile::Contents back = settings.Read();
        Require(back.meetCode == UpToQuote(code), "the meet code reads back up to its first quote");
        Require(back.hasPath && back.databasePath == UpToQuote(path),
                "the database path reads back up to its first quote");
        return 0;
    }

    const std::string content = in.Rest();
    // Every line of the content, taken alone, gives a field that is a piece of it.
    for (size_t from = 0; from <= content.size();) {
        const size_t end = content.find_first_of("\r\n", from);
        const std::string line =
            content.substr(from, end == std::string::npos ? std::string::npos : end - from);
        const std::string field = ReadSettingsField(line);
        Require(line.find(field) != std::string::npos, "a field is a piece of its line");
        if (end == std::string::npos) break;
        from = end + 1;
    }

    WriteFileBytes(host, content);
    try {
        const MeetSettingsFile::Contents read = settings.Read();
        Require(!content.empty(), "an empty file is reported, not read");
        Require(IsValidUtf8(read.meetCode) && IsValidUtf8(read.databasePath),
                "fields come back as UTF-8 texts");
        Require(read.hasPath || read.databasePath.empty(), "no path without a second line");
    } catch (const MeetSettingsFile::Problem&) {
        // an empty or oversized file: reported to the operator
    }
    return 0;
}
