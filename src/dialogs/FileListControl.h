#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/ListControl.h"

namespace ares {

class DriveMap;
struct FolderLocation;

// The file list: the files of one folder whose names match a pattern ("*.*" at first), by
// bare name. A single click (or moving with the keys) selects an entry; a double click
// accepts it.
//
// Events are plain callbacks run at once, nested inside the step that caused them. Failures
// of the operator's own actions go to onFailure; failures of a setting from code are thrown
// to the code that set it.
class FileListControl : public ListControl {
    Q_OBJECT

public:
    // Shows the program's working folder, c:\, with the pattern "*.*".
    explicit FileListControl(const DriveMap& drives, QWidget* parent = nullptr);

    // The folder shown, as the folder list writes it ("c:\data").
    const std::string& Path() const { return m_path; }
    // Shows the folder text names (as the folder list reads it) and raises onPathChange when
    // it is a different folder. Throws std::runtime_error with the platform's text when it
    // cannot be opened; the list is then unchanged.
    void SetPath(std::string_view text);

    const std::string& Pattern() const { return m_pattern; }
    // Reads the folder afresh with the new pattern; nothing is selected afterwards. Throws
    // std::runtime_error when the folder can no longer be read (the list is then empty).
    void SetPattern(std::string_view pattern);

    // The selected entry's bare name, empty when nothing is selected.
    std::string SelectedName() const;
    // When name is exactly (case and all) the name of an entry: selects it and raises
    // onDoubleClick, as the operator's double click does. Any other name changes nothing.
    void SetSelectedName(std::string_view name);

    int Count() const { return static_cast<int>(m_entries.size()); }
    // Throws std::out_of_range outside 0..Count()-1.
    const std::string& Entry(int index) const;
    // -1 when nothing is selected.
    int SelectedIndex() const;
    // Selects an entry, or nothing for -1, and raises onClick as the operator's click does.
    void SetSelectedIndex(int index);

    std::function<void()> onPathChange;
    std::function<void()> onDoubleClick;

protected:
    int ClickedRow() const override { return SelectedIndex(); }

private:
    void ShowEntries(std::vector<std::string> names);
    std::vector<std::string> MatchingFiles(const FolderLocation& folder) const;

    const DriveMap& m_drives;
    std::string m_path;
    std::string m_pattern = "*.*";
    std::vector<std::string> m_entries;
};

}  // namespace ares
