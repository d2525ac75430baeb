#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/ProgramMessage.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace ares {

class DriveMap;
class DriveListControl;
class FileListControl;
class FolderListControl;
struct FileSelection;

// The file selection dialog. The operator walks the drive, folder and file lists or types a
// file name, a path or a wildcard pattern into the name box and presses "OK". The answer is
// left in the FileSelection lent to the dialog; the dialog hides itself when it accepts, or
// on "Cancel", and keeps its state between uses.
//
// Every setting of a list or of the name box runs that control's event handler at once,
// nested, so "OK" on a typed folder runs: folder list change -> file list path change ->
// folder list (unchanged) -> drive list, whose change runs only when the drive differs.
class FileInfo : public QDialog {
    Q_OBJECT

public:
    static constexpr int kOkButton = 0;
    static constexpr int kCancelButton = 1;

    // Creating the window runs its load steps: the lists open at the folder remembered in
    // selection (the working folder c:\ at first) and the name box shows the pattern.
    FileInfo(FileSelection& selection, const DriveMap& drives,
             MessageBoxFn showMessage = ShowProgramMessage, QWidget* parent = nullptr);
    ~FileInfo() override;

    QComboBox* TextBox() const { return m_textBox; }
    QPushButton* DlgButton(int index) const { return m_dlgButton.at(static_cast<size_t>(index)); }
    QLabel* PathSpec() const { return m_pathSpec; }
    FileListControl* FileListBox() const { return m_fileListBox; }
    FolderListControl* DirsBox() const { return m_dirsBox; }
    DriveListControl* DriveDropDown() const { return m_driveDropDown; }
    QLabel* PullDown() const { return m_pullDown; }

    // What "OK" acts on: 0 nothing since the last activation, 1 the name box changed, 2 a
    // folder was highlighted in the folder list.
    int16_t Last_Input() const { return m_lastInput; }

    // True once the operator has closed the window from its frame; none of the dialog's steps
    // ran for that, and whoever shows the dialog destroys it.
    bool ClosedFromFrame() const { return m_closedFromFrame; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    void ConnectEvents();

    // Event handlers.
    void Load();
    void Activate();
    void TextBoxChange();
    void DirsBoxClick();
    void DirsBoxChange();
    void FileListBoxClick();
    void FileListBoxDoubleClick();
    void FileListBoxPathChange();
    void DriveDropDownChange();
    void DlgButtonClick(int index);

    // The steps of "OK".
    void AcceptTypedInput();
    void ParseTypedInput();
    void ClosingSteps();
    // Runs one step of "OK" that hands typed text to a list. A list that cannot take it is
    // reported with the platform's text while the dialog is open; after the dialog has
    // already accepted the failure only means the lists stay where they are. False on failure.
    bool ListStep(const std::function<void()>& step);

    std::string NameBoxText() const;
    void SetNameBoxText(const std::string& text);
    void SelectWholeNameBoxText();

    FileSelection& m_selection;
    const DriveMap& m_drives;
    MessageBoxFn m_showMessage;

    QComboBox* m_textBox = nullptr;
    std::array<QPushButton*, 2> m_dlgButton{};
    QLabel* m_pathSpec = nullptr;
    FileListControl* m_fileListBox = nullptr;
    FolderListControl* m_dirsBox = nullptr;
    DriveListControl* m_driveDropDown = nullptr;
    QLabel* m_pullDown = nullptr;

    int16_t m_lastInput = 0;
    bool m_closedFromFrame = false;
};

}  // namespace ares
