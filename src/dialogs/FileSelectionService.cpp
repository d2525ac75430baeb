#include "dialogs/FileSelectionService.h"

#include <QString>

#include "dialogs/FileSelection.h"
#include "dialogs/FileSelectionDialog.h"

namespace ares {

FileSelectionService::FileSelectionService(FileSelection& selection, const DriveMap& drives,
                                           MessageBoxFn showMessage)
    : m_selection(selection), m_drives(drives), m_showMessage(std::move(showMessage)) {}

FileSelectionService::~FileSelectionService() = default;

FileSelectionDialog& FileSelectionService::Window() {
    if (!m_window) {
        m_window = std::make_unique<FileSelectionDialog>(m_selection, m_drives, m_showMessage);
    }
    return *m_window;
}

std::string FileSelectionService::Show(const std::string& title) {
    FileSelectionDialog& window = Window();
    window.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    window.exec();
    if (window.ClosedFromFrame()) m_window.reset();
    return m_selection.selectedFolder + m_selection.selectedFile;
}

}  // namespace ares
