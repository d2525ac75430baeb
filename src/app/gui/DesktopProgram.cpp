#include "app/gui/DesktopProgram.h"

#include "app/gui/CaptureWindow.h"
#include "app/gui/SetupWindow.h"
#include "dialogs/FileSelectionService.h"
#include "dialogs/YesNoService.h"
#include "platform/SystemSerialPort.h"
#include "store/ResultsStore.h"

namespace ares {

DesktopProgram::DesktopProgram(const DriveMap& drives, MessageBoxFn showMessage)
    : m_drives(drives),
      m_fileDialog(std::make_unique<FileSelectionService>(m_fileSelection, drives, showMessage)),
      m_questions(std::make_unique<YesNoService>(m_lastAnswer)),
      m_operator(
          std::make_unique<QtOperator>(*m_fileDialog, m_fileSelection, *m_questions, showMessage)) {
    m_setupWindow = std::make_unique<SetupWindow>(
        drives, *m_operator, m_lifetime,
        [this](const std::string& path, const std::string& code, const LineSettings& line,
               const std::string& webBoard) { RunCaptureWindow(path, code, line, webBoard); });
}

DesktopProgram::~DesktopProgram() = default;

void DesktopProgram::Start() {
    m_setupWindow->show();
}

void DesktopProgram::RunCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                                      const LineSettings& lineSettings,
                                      const std::string& webBoard) {
    // A change of the line settings in the capture window is remembered by the set-up, with
    // the meet code and database it handed over.
    CaptureWindow window(m_drives, std::make_unique<ResultsStore>(m_drives),
                         std::make_unique<SystemSerialPort>(m_drives), *m_operator, m_lifetime,
                         &m_setupWindow->Setup(), &m_setupWindow->Setup());
    m_captureWindow = &window;
    // The load step runs before the window is first shown, as a modal window's load does.
    window.Load(databasePath, meetCode, lineSettings, webBoard);
    if (!m_lifetime.Ended()) window.exec();
    m_captureWindow = nullptr;
}

}  // namespace ares
