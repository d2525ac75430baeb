#pragma once

#include <QDialog>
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
// file name, a path or a wildcard pattern into the file name box and presses "OK". The answer
// is left in the FileSelection lent to the dialog; the dialog hides itself when it accepts,
// or on "Cancel", and keeps its state between uses.
//
// Every setting of a list or of the file name box runs that control's event handler at once,
// nested, so "OK" on a typed folder runs: folder list change -> file list path change ->
// folder list (unchanged) -> drive list, whose change runs only when the drive differs.
//
// Its widgets carry object names: "fileNameBox", "okButton", "cancelButton",
// "folderPathLabel", "fileList", "folderList", "driveList" and "recentFilesLabel".
class FileSelectionDialog : public QDialog {
    Q_OBJECT

public:
    // What "OK" acts on: what the operator last used since the dialog was shown.
    enum class OperatorInput {
        Nothing,     // nothing yet: "OK" does nothing
        FileName,    // the file name box changed, typed or filled by a click on a file
        FolderList,  // a folder was highlighted in the folder list
    };
    Q_ENUM(OperatorInput)

    // Creating the window runs its load steps: the lists open at the folder remembered in
    // selection (the working folder c:\ at first) and the file name box shows the pattern.
    FileSelectionDialog(FileSelection& selection, const DriveMap& drives,
                        MessageBoxFn showMessage = ShowProgramMessage, QWidget* parent = nullptr);
    ~FileSelectionDialog() override;

    OperatorInput LastInput() const { return m_lastInput; }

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
    void FileNameEdited();
    void FolderHighlighted();
    void FolderOpened();
    void FileHighlighted();
    void FileChosen();
    void FileListMoved();
    void DriveChanged();
    void OkPressed();
    void CancelPressed();

    // The steps of "OK".
    void AcceptTypedInput();
    void ParseTypedInput();
    void ClosingSteps();
    // Runs one step of "OK" that hands typed text to a list. A list that cannot take it is
    // reported with the platform's text while the dialog is open; after the dialog has
    // already accepted the failure only means the lists stay where they are. False on failure.
    bool ListStep(const std::function<void()>& step);

    std::string FileNameText() const;
    void SetFileNameText(const std::string& text);
    void SelectWholeFileName();

    FileSelection& m_selection;
    const DriveMap& m_drives;
    MessageBoxFn m_showMessage;

    QComboBox* m_fileNameBox = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_folderPathLabel = nullptr;
    FileListControl* m_fileList = nullptr;
    FolderListControl* m_folderList = nullptr;
    DriveListControl* m_driveList = nullptr;
    QLabel* m_recentFilesLabel = nullptr;

    OperatorInput m_lastInput = OperatorInput::Nothing;
    bool m_closedFromFrame = false;
};

}  // namespace ares
