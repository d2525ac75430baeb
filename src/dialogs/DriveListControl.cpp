#include "dialogs/DriveListControl.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "dialogs/FolderPath.h"
#include "dialogs/OperatorAction.h"
#include "platform/DriveMap.h"

namespace ares {
namespace {

std::string DriveName(char letter) {
    return std::string{letter, ':'};
}

QString DriveLabel(const DriveMap& drives, char letter) {
    QString label = QString::fromStdString(DriveName(letter));
    if (letter == 'c') return label;
    // Where a further drive leads on this machine, as Windows shows a volume's label.
    std::error_code ec;
    const auto link = drives.DriveRoot(letter);
    if (link && std::filesystem::is_symlink(std::filesystem::symlink_status(*link, ec))) {
        const auto target = std::filesystem::read_symlink(*link, ec);
        if (!ec) label += QStringLiteral(" [%1]").arg(QString::fromStdString(target.string()));
    }
    return label;
}

}  // namespace

DriveListControl::DriveListControl(const DriveMap& drives, QWidget* parent)
    : QComboBox(parent), m_drives(drives) {
    setEditable(false);
    Fill();
    connect(this, &QComboBox::activated, this, &DriveListControl::OperatorPicked);
}

std::string DriveListControl::Drive() const {
    return DriveName(m_drive);
}

void DriveListControl::SetDrive(std::string_view text) {
    const char letter = DriveLetterOf(text);
    if (letter == 0) {
        throw std::runtime_error("\"" + std::string(text) +
                                 "\" names no drive: " + PlatformText(EINVAL));
    }
    if (!m_drives.DriveRoot(letter)) {
        throw std::runtime_error("Drive " + DriveName(letter) +
                                 " does not exist: " + PlatformText(ENODEV));
    }
    if (letter == m_drive) {
        ShowDriveSelected();
        return;
    }
    m_drive = letter;
    ShowDriveSelected();
    if (onChange) onChange();
}

void DriveListControl::showPopup() {
    Fill();
    QComboBox::showPopup();
}

void DriveListControl::Fill() {
    const QSignalBlocker quiet(this);
    clear();
    std::vector<char> letters = m_drives.Drives();
    if (std::find(letters.begin(), letters.end(), m_drive) == letters.end()) {
        // The drive shown stays listed even when its link has gone meanwhile.
        letters.push_back(m_drive);
        std::sort(letters.begin(), letters.end());
    }
    for (const char letter : letters) addItem(DriveLabel(m_drives, letter), QChar(letter));
    ShowDriveSelected();
}

void DriveListControl::ShowDriveSelected() {
    const QSignalBlocker quiet(this);
    int row = findData(QChar(m_drive));
    if (row < 0) {
        Fill();
        return;
    }
    setCurrentIndex(row);
}

void DriveListControl::OperatorPicked(int row) {
    const QVariant data = itemData(row);
    if (!data.isValid()) return;
    const char letter = static_cast<char>(data.toChar().toLatin1());
    RunOperatorAction(
        [this, letter] {
            try {
                SetDrive(DriveName(letter));
            } catch (...) {
                ShowDriveSelected();  // the pick did not take: show the drive still in force
                throw;
            }
        },
        onFailure);
}

}  // namespace ares
