#pragma once

#include <string>

#include "frontend/LineSettingsMemory.h"
#include "frontend/WebBoardMemory.h"

namespace ares {

class DriveMap;
class Operator;
class ProgramLifetime;

// What the set-up logic needs of its window: the two boxes and the hand-over.
class SetupView {
public:
    virtual ~SetupView() = default;
    virtual std::string DatabaseBoxText() const = 0;
    virtual void SetDatabaseBoxText(const std::string& text) = 0;
    virtual std::string MeetCodeBoxText() const = 0;
    virtual void SetMeetCodeBoxText(const std::string& text) = 0;
    virtual void Hide() = 0;
    // Shows the capture window modally with the values; returns when it has closed.
    virtual void ShowCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                                   const LineSettings& lineSettings,
                                   const std::string& webBoard) = 0;
};

// The meet set-up window's behaviour without its widgets: it fills the boxes from the
// settings file, picks the database, checks the entries, remembers them and hands over to
// the capture window. Texts are UTF-8. It also remembers the line settings the operator
// chooses in the capture window, with the meet code and database it handed over.
class MeetSetup : public LineSettingsMemory, public WebBoardMemory {
public:
    static constexpr const char* kDefaultDatabasePath = "\\ares_online.mdb";
    static constexpr const char* kBrowseTitle = "Select Database for Online Times";

    MeetSetup(const DriveMap& drives, SetupView& window, Operator& op, ProgramLifetime& lifetime);

    // Load: fills the boxes from the settings file. A file that is there but empty or
    // unreadable is reported, and the boxes keep their defaults.
    void Load();
    void Browse();
    // Checks, remembers, hands over; the program ends when the capture window closes. A
    // settings file that cannot be written is reported and the window stays open.
    void Enter();
    void Exit();
    void Change() {}

    const std::string& MeetCode() const { return m_currentMeetCode; }
    const std::string& DatabasePath() const { return m_databasePath; }
    // As the settings file holds them, or the default.
    const LineSettings& CurrentLineSettings() const { return m_lineSettings; }
    // Where the web board is served, as the settings file holds it; empty for not at all.
    const std::string& WebBoard() const { return m_webBoard; }

    // Rewrites the settings file with the values handed over and these line settings.
    // Throws MeetSettingsFile::Problem when it cannot.
    void Remember(const LineSettings& lineSettings) override;
    // Rewrites the settings file with the values handed over and this web board address.
    void RememberWebBoard(const std::string& listen) override;

private:
    // Takes the line settings the file names, or reports why it cannot and keeps the default.
    void LoadLineSettings(const std::string& text);

    const DriveMap& m_drives;
    SetupView& m_window;
    Operator& m_op;
    ProgramLifetime& m_lifetime;
    std::string m_currentMeetCode;
    std::string m_databasePath;
    LineSettings m_lineSettings;
    std::string m_webBoard;
};

}  // namespace ares
