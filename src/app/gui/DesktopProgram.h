#pragma once

#include <memory>
#include <string>

#include "app/gui/QtLifetime.h"
#include "app/gui/QtOperator.h"
#include "dialogs/FileSelection.h"
#include "dialogs/YesNoAnswer.h"

namespace ares {

class AresCaptureWindow;
class CaptureIntroWindow;
class DriveMap;
class FileInfoService;
class YesNoService;

// The desktop program put together: the shared dialog values, the dialogs, the operator's
// boxes and the set-up window, which opens the capture window on "Enter".
class DesktopProgram {
public:
    DesktopProgram(const DriveMap& drives, MessageBoxFn showMessage = ShowProgramMessage);
    ~DesktopProgram();

    // Shows the set-up window; the caller then runs the event loop.
    void Start();

    CaptureIntroWindow& Intro() { return *m_intro; }
    // The capture window while it is open, else null.
    AresCaptureWindow* Capture() { return m_capture; }
    QtLifetime& Lifetime() { return m_lifetime; }
    FileSelection& Files() { return m_fileSelection; }
    YesNoService& YesNo() { return *m_yesNo; }
    FileInfoService& FileDialog() { return *m_files; }

private:
    void RunCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                          const std::string& lineSettings);

    const DriveMap& m_drives;
    FileSelection m_fileSelection;
    YesNoAnswer m_yesNoAnswer;
    std::unique_ptr<FileInfoService> m_files;
    std::unique_ptr<YesNoService> m_yesNo;
    QtLifetime m_lifetime;
    std::unique_ptr<QtOperator> m_operator;
    std::unique_ptr<CaptureIntroWindow> m_intro;
    AresCaptureWindow* m_capture = nullptr;
};

}  // namespace ares
