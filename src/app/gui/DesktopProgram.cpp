#include "app/gui/DesktopProgram.h"

#include "app/gui/AresCaptureWindow.h"
#include "app/gui/CaptureIntroWindow.h"
#include "dialogs/FileInfoService.h"
#include "dialogs/YesNoService.h"
#include "platform/TermiosSerialPort.h"
#include "store/ResultsStore.h"

namespace ares {

DesktopProgram::DesktopProgram(const DriveMap& drives, MessageBoxFn showMessage)
    : m_drives(drives),
      m_files(std::make_unique<FileInfoService>(m_fileSelection, drives, showMessage)),
      m_yesNo(std::make_unique<YesNoService>(m_yesNoAnswer)),
      m_operator(std::make_unique<QtOperator>(*m_files, m_fileSelection, *m_yesNo, showMessage)) {
    m_intro = std::make_unique<CaptureIntroWindow>(
        drives, *m_operator, m_lifetime,
        [this](const std::string& path, const std::string& code, const std::string& line) {
            RunCaptureWindow(path, code, line);
        });
}

DesktopProgram::~DesktopProgram() = default;

void DesktopProgram::Start() {
    m_intro->show();
}

void DesktopProgram::RunCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                                      const std::string& lineSettings) {
    // A change of the line settings in the capture window is remembered by the set-up, with
    // the meet code and database it handed over.
    AresCaptureWindow window(m_drives, std::make_unique<ResultsStore>(m_drives),
                             std::make_unique<TermiosSerialPort>(m_drives), *m_operator, m_lifetime,
                             &m_intro->Setup());
    m_capture = &window;
    // The load step runs before the window is first shown, as a modal window's load does.
    window.Load(databasePath, meetCode, lineSettings);
    if (!m_lifetime.Ended()) window.exec();
    m_capture = nullptr;
}

}  // namespace ares
