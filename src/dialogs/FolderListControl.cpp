#include "dialogs/FolderListControl.h"

#include <QStyle>
#include <stdexcept>

#include "dialogs/FolderPath.h"
#include "dialogs/OperatorAction.h"
#include "platform/DriveMap.h"

namespace ares {
namespace {

constexpr int kIndentPerLevel = 2;

QString Indented(int level, const std::string& name) {
    return QString(level * kIndentPerLevel, QLatin1Char(' ')) + QString::fromStdString(name);
}

}  // namespace

FolderListControl::FolderListControl(const DriveMap& drives, QWidget* parent)
    : ListControl(parent), m_drives(drives) {
    const FolderLocation working = LocateFolder(m_drives, "c:\\", "");
    ShowFolder(working.windowsPath, ListFolder(working, EntryKind::Folders));

    connect(this, &QListWidget::itemClicked, this, [this] {
        RunOperatorAction(
            [this] {
                if (onClick) onClick();
            },
            onFailure);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int index = row(item) - (m_openRow + 1);
        RunOperatorAction([this, index] { SetPath(EntryPath(index)); }, onFailure);
    });
}

void FolderListControl::SetPath(std::string_view text) {
    const FolderLocation folder = LocateFolder(m_drives, text, m_path);
    if (folder.windowsPath == m_path) return;
    const std::vector<std::string> subfolders = ListFolder(folder, EntryKind::Folders);
    ShowFolder(folder.windowsPath, subfolders);
    if (onChange) onChange();
}

int FolderListControl::HighlightedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? m_openRow : row(selected.front());
}

int FolderListControl::HighlightedIndex() const {
    return HighlightedRow() - (m_openRow + 1);
}

std::string FolderListControl::EntryPath(int index) const {
    const long long rowNumber = static_cast<long long>(index) + m_openRow + 1;
    if (rowNumber < 0 || rowNumber >= static_cast<long long>(m_rowPaths.size())) {
        throw std::out_of_range("The folder list has no entry " + std::to_string(index));
    }
    return m_rowPaths[static_cast<size_t>(rowNumber)];
}

int FolderListControl::SubfolderCount() const {
    return static_cast<int>(m_rowPaths.size()) - (m_openRow + 1);
}

void FolderListControl::ShowFolder(std::string path, const std::vector<std::string>& subfolders) {
    clear();
    m_rowPaths.clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The root ("c:\"), then one entry per folder on the way down to the open one.
    const std::string root = path.substr(0, 3);
    addItem(new QListWidgetItem(openIcon, QString::fromStdString(root)));
    m_rowPaths.push_back(root);
    int level = 0;
    size_t from = 3;
    while (from < path.size()) {
        const size_t cut = path.find('\\', from);
        const size_t end = cut == std::string::npos ? path.size() : cut;
        ++level;
        addItem(new QListWidgetItem(openIcon, Indented(level, path.substr(from, end - from))));
        m_rowPaths.push_back(path.substr(0, end));
        from = end + 1;
    }
    m_openRow = level;

    const std::string prefix = path.ends_with('\\') ? path : path + '\\';
    for (const std::string& name : subfolders) {
        addItem(new QListWidgetItem(closedIcon, Indented(level + 1, name)));
        m_rowPaths.push_back(prefix + name);
    }
    m_path = std::move(path);
    setCurrentRow(m_openRow);
}

}  // namespace ares
