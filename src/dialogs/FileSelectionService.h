#pragma once

#include <memory>
#include <string>

#include "dialogs/ProgramMessage.h"

namespace ares {

class DriveMap;
class FileSelectionDialog;
struct FileSelection;

// Shows the file selection dialog for its callers: one window, created at its first use and
// afterwards only hidden, so that each use opens where the last one ended. A window the
// operator closed from its frame is destroyed and made anew at the next use.
class FileSelectionService {
public:
    FileSelectionService(FileSelection& selection, const DriveMap& drives,
                         MessageBoxFn showMessage = ShowProgramMessage);
    ~FileSelectionService();
    FileSelectionService(const FileSelectionService&) = delete;
    FileSelectionService& operator=(const FileSelectionService&) = delete;

    // The window, created (and so loaded) when there is none.
    FileSelectionDialog& Window();
    // The window if one exists now.
    FileSelectionDialog* ExistingWindow() const { return m_window.get(); }

    // One use: the title is set (creating the window first when needed, so its load runs
    // before the title is applied), the window is shown modally with no owner, and the
    // folder and file the operator chose are returned joined, folder first. The caller sets
    // fileMustExist beforehand. Empty after "Cancel"; after the window was closed from its
    // frame, whatever the previous use left.
    std::string Show(const std::string& title);

private:
    FileSelection& m_selection;
    const DriveMap& m_drives;
    MessageBoxFn m_showMessage;
    std::unique_ptr<FileSelectionDialog> m_window;
};

}  // namespace ares
