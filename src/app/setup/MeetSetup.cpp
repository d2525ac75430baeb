#include "app/setup/MeetSetup.h"

#include "app/setup/MeetSettingsFile.h"
#include "frontend/Operator.h"
#include "frontend/ProgramLifetime.h"
#include "platform/FileExists.h"
#include "platform/LineSettings.h"

namespace ares {

MeetSetup::MeetSetup(const DriveMap& drives, SetupView& window, Operator& op,
                     ProgramLifetime& lifetime)
    : m_drives(drives), m_window(window), m_op(op), m_lifetime(lifetime) {}

void MeetSetup::Load() {
    m_window.SetMeetCodeBoxText("");
    m_window.SetDatabaseBoxText(kDefaultDatabasePath);
    const MeetSettingsFile settings(m_drives);
    if (settings.PresentButUnreadable()) {
        m_op.ShowMessage("The settings file " + std::string(MeetSettingsFile::kPath) +
                         " cannot be read; the meet code and database must be entered again.");
        return;
    }
    if (!settings.Exists()) return;  // a first run: no settings yet
    try {
        const auto contents = settings.Read();
        m_window.SetMeetCodeBoxText(contents.meetCode);
        if (!contents.databasePath.empty()) m_window.SetDatabaseBoxText(contents.databasePath);
        if (!contents.lineSettings.empty()) LoadLineSettings(contents.lineSettings);
        m_webBoard = contents.webBoard;
    } catch (const MeetSettingsFile::Problem& problem) {
        m_op.ShowMessage(problem.what());
    }
}

void MeetSetup::LoadLineSettings(const std::string& text) {
    const ParsedLineSettings parsed = ParseLineSettings(text);
    if (!parsed) {
        m_op.ShowMessage(parsed.refusal + ". They come from the settings file " +
                         std::string(MeetSettingsFile::kPath) + "; the line settings " +
                         m_lineSettings.Text() +
                         " are used until others are chosen with \"Line Settings\".");
        return;
    }
    m_lineSettings = *parsed.settings;
}

void MeetSetup::Browse() {
    const std::string chosen = m_op.PickFile(kBrowseTitle);
    if (chosen.empty()) {
        m_op.ShowMessage("No Database selected");
        return;
    }
    m_window.SetDatabaseBoxText(chosen);
}

void MeetSetup::Enter() {
    m_currentMeetCode = m_window.MeetCodeBoxText();
    m_databasePath = m_window.DatabaseBoxText();
    if (m_currentMeetCode.empty()) {
        m_op.ShowMessage("You must specify a meet code");
        return;
    }
    if (!FileExists(m_drives, m_databasePath)) {
        m_op.ShowMessage("Cannot locate database for collected times");
        return;
    }
    try {
        MeetSettingsFile(m_drives).Write(m_currentMeetCode, m_databasePath, m_lineSettings,
                                         m_webBoard);
    } catch (const std::exception& problem) {
        m_op.ShowMessage(problem.what());
        return;
    }
    m_window.Hide();
    m_window.ShowCaptureWindow(m_databasePath, m_currentMeetCode, m_lineSettings, m_webBoard);
    m_lifetime.EndProgram(0);
}

void MeetSetup::Remember(const LineSettings& lineSettings) {
    MeetSettingsFile(m_drives).Write(m_currentMeetCode, m_databasePath, lineSettings, m_webBoard);
    m_lineSettings = lineSettings;
}

void MeetSetup::RememberWebBoard(const std::string& listen) {
    MeetSettingsFile(m_drives).Write(m_currentMeetCode, m_databasePath, m_lineSettings, listen);
    m_webBoard = listen;
}

void MeetSetup::Exit() {
    m_lifetime.EndProgram(0);
}

}  // namespace ares
