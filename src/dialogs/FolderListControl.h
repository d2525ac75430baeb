#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/ListControl.h"

namespace ares {

class DriveMap;

// The folder list: the open folder with the folders above it up to the root, and below it
// the open folder's subfolders. Entries are counted as the Windows folder list counts them:
// -1 is the open folder, -2 its parent and so on up to the root; 0 to SubfolderCount()-1 are
// the subfolders. A single click (or moving with the keys) only highlights an entry; a double
// click opens it.
//
// Events are plain callbacks run at once, nested inside the step that caused them. Failures
// of the operator's own actions go to onFailure; failures of a setting from code are thrown
// to the code that set it.
class FolderListControl : public ListControl {
    Q_OBJECT

public:
    // Opens the program's working folder, c:\.
    explicit FolderListControl(const DriveMap& drives, QWidget* parent = nullptr);

    // The open folder's full Windows path, no final backslash except at a root ("c:\data").
    const std::string& Path() const { return m_path; }

    // Opens the folder text names (see LocateFolder: "d:" alone opens the drive's current
    // folder) and raises onChange when it is a different folder. Throws std::runtime_error
    // with the platform's text when text names no folder that can be opened; the list is then
    // unchanged.
    void SetPath(std::string_view text);

    // The highlighted entry; -1 (the open folder) after each opening.
    int HighlightedIndex() const;
    // Full path of an entry by index; throws std::out_of_range outside the entries.
    std::string EntryPath(int index) const;
    int SubfolderCount() const;
    // Index of the root entry: -1 at a root, -2 one folder down, and so on.
    int RootIndex() const { return -(m_openRow + 1); }

    std::function<void()> onChange;

protected:
    int ClickedRow() const override { return HighlightedRow(); }

private:
    void ShowFolder(std::string path, const std::vector<std::string>& subfolders);
    int HighlightedRow() const;

    const DriveMap& m_drives;
    std::string m_path;
    std::vector<std::string> m_rowPaths;
    int m_openRow = 0;
};

}  // namespace ares
