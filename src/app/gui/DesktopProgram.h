#pragma once

#include <memory>
#include <string>

#include "app/gui/QtLifetime.h"
#include "app/gui/QtOperator.h"
#include "dialogs/FileSelection.h"
#include "dialogs/YesNoAnswer.h"
#include "platform/LineSettings.h"

namespace ares {

class CaptureWindow;
class DriveMap;
class FileSelectionService;
class SetupWindow;
class YesNoService;

// The desktop program put together: the shared dialog values, the dialogs, the operator's
// boxes and the set-up window, which opens the capture window on "Enter".
class DesktopProgram {
public:
    DesktopProgram(const DriveMap& drives, MessageBoxFn showMessage = ShowProgramMessage);
    ~DesktopProgram();

    // Shows the set-up window; the caller then runs the event loop.
    void Start();

    SetupWindow& Setup() { return *m_setupWindow; }
    // The capture window while it is open, else null.
    CaptureWindow* Capture() { return m_captureWindow; }
    QtLifetime& Lifetime() { return m_lifetime; }

private:
    void RunCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                          const LineSettings& lineSettings, const std::string& webBoard);

    const DriveMap& m_drives;
    FileSelection m_fileSelection;
    YesNoAnswer m_lastAnswer = YesNoAnswer::No;
    std::unique_ptr<FileSelectionService> m_fileDialog;
    std::unique_ptr<YesNoService> m_questions;
    QtLifetime m_lifetime;
    std::unique_ptr<QtOperator> m_operator;
    std::unique_ptr<SetupWindow> m_setupWindow;
    CaptureWindow* m_captureWindow = nullptr;
};

}  // namespace ares
