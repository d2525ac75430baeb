#include "dialogs/FileInfoService.h"

#include <QString>

#include "dialogs/FileInfo.h"
#include "dialogs/FileSelection.h"

namespace ares {

FileInfoService::FileInfoService(FileSelection& selection, const DriveMap& drives,
                                 MessageBoxFn showMessage)
    : m_selection(selection), m_drives(drives), m_showMessage(std::move(showMessage)) {}

FileInfoService::~FileInfoService() = default;

FileInfo& FileInfoService::Window() {
    if (!m_window) m_window = std::make_unique<FileInfo>(m_selection, m_drives, m_showMessage);
    return *m_window;
}

std::string FileInfoService::Show(const std::string& title) {
    FileInfo& window = Window();
    window.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    window.exec();
    if (window.ClosedFromFrame()) m_window.reset();
    return m_selection.Selected_Folder + m_selection.Selected_File;
}

}  // namespace ares
