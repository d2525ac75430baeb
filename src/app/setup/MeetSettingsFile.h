#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/LineSettings.h"

namespace ares {

class DriveMap;

// The settings file that remembers the meet code and the database path between runs: two
// lines, each a quoted field, in Windows-1252 with CR LF line ends. The texts here are UTF-8.
// A third line holds the console's line settings when the operator chose others than the
// default, a fourth where the web board is served when it is (then the third is written
// whatever it holds); a program that reads two lines only reads the file as before.
class MeetSettingsFile {
public:
    static constexpr std::string_view kPath = "\\aresmeetcode.ini";

    // What a read found. hasPath is false when the file ended after the first field.
    struct Contents {
        std::string meetCode;
        std::string databasePath;
        bool hasPath = false;
        std::string lineSettings;  // empty when the file has no third line
        std::string webBoard;      // empty when the file has no fourth line
    };

    // A settings file that is there but cannot be used or written; the text is for the operator.
    class Problem : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit MeetSettingsFile(const DriveMap& drives) : m_drives(drives) {}

    // True when the file can be opened for reading.
    bool Exists() const;

    // True when something stands at the file's place that cannot be opened for reading (a
    // folder, a file without read permission): a settings file that is there but unusable.
    bool PresentButUnreadable() const;

    // Reads the fields. A field that begins with a double quote is the text up to the next
    // double quote on its line; an unquoted one is the text up to the first comma or the line
    // end, without leading and trailing blanks. Each further field is read only when the file
    // goes on after the line before. Throws Problem for an empty or unreadable file.
    Contents Read() const;

    // Replaces the file whole with the quoted lines: the line settings only when they are not
    // the default ones or a web board follows, so that a file stays as it always was for
    // every console that uses the default; the web board only when given.
    // Throws Problem when a text holds a character that Windows-1252 cannot hold, or when the
    // file cannot be written; the earlier file is then left as it was.
    void Write(const std::string& meetCode, const std::string& databasePath,
               const LineSettings& lineSettings = {}, const std::string& webBoard = "") const;

private:
    const DriveMap& m_drives;
};

// One field of one line of the settings file, by the rules above (bytes in, bytes out).
std::string ReadSettingsField(std::string_view line);

}  // namespace ares
