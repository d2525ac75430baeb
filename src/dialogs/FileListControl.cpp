#include "dialogs/FileListControl.h"

#include <algorithm>
#include <stdexcept>

#include "dialogs/FolderPath.h"
#include "dialogs/OperatorAction.h"
#include "dialogs/Wildcard.h"
#include "platform/DriveMap.h"

namespace ares {

FileListControl::FileListControl(const DriveMap& drives, QWidget* parent)
    : ListControl(parent), m_drives(drives) {
    const FolderLocation working = LocateFolder(m_drives, "c:\\", "");
    m_path = working.windowsPath;
    ShowEntries(MatchingFiles(working));

    connect(this, &QListWidget::itemClicked, this, [this] {
        RunOperatorAction(
            [this] {
                if (onClick) onClick();
            },
            onFailure);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] {
        RunOperatorAction(
            [this] {
                if (onDoubleClick) onDoubleClick();
            },
            onFailure);
    });
}

std::vector<std::string> FileListControl::MatchingFiles(const FolderLocation& folder) const {
    std::vector<std::string> names = ListFolder(folder, EntryKind::Files);
    std::erase_if(names,
                  [this](const std::string& name) { return !MatchesPattern(name, m_pattern); });
    return names;
}

void FileListControl::SetPath(std::string_view text) {
    const FolderLocation folder = LocateFolder(m_drives, text, m_path);
    if (folder.windowsPath == m_path) return;
    std::vector<std::string> names = MatchingFiles(folder);
    m_path = folder.windowsPath;
    ShowEntries(std::move(names));
    if (onPathChange) onPathChange();
}

void FileListControl::SetPattern(std::string_view pattern) {
    m_pattern = pattern;
    std::vector<std::string> names;
    try {
        names = MatchingFiles(LocateFolder(m_drives, m_path, m_path));
    } catch (...) {
        ShowEntries({});
        throw;
    }
    ShowEntries(std::move(names));
}

std::string FileListControl::SelectedName() const {
    const int index = SelectedIndex();
    return index < 0 ? std::string() : m_entries[static_cast<size_t>(index)];
}

void FileListControl::SetSelectedName(std::string_view name) {
    const auto found = std::find(m_entries.begin(), m_entries.end(), name);
    if (found == m_entries.end()) return;
    setCurrentRow(static_cast<int>(found - m_entries.begin()));
    if (onDoubleClick) onDoubleClick();
}

const std::string& FileListControl::Entry(int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("The file list has no entry " + std::to_string(index));
    }
    return m_entries[static_cast<size_t>(index)];
}

int FileListControl::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

void FileListControl::SetSelectedIndex(int index) {
    if (index < -1 || index >= Count()) {
        throw std::out_of_range("The file list has no entry " + std::to_string(index));
    }
    if (index == -1) {
        clearSelection();
    } else {
        setCurrentRow(index);
    }
    if (onClick) onClick();
}

void FileListControl::ShowEntries(std::vector<std::string> names) {
    clear();
    m_entries = std::move(names);
    for (const std::string& name : m_entries) addItem(QString::fromStdString(name));
}

}  // namespace ares
