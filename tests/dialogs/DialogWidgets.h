/*
 * Gives tests direct references to the widgets of the file selection and yes/no dialogs, each
 * looked up by object name when the struct is built. The members are references into the dialog,
 * so a struct is usable only while the dialog it was built from lives; the dialog test builds a
 * fresh one on every call rather than keeping one.
 */
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "GuiTest.h"
#include "dialogs/DriveListControl.h"
#include "dialogs/FileListControl.h"
#include "dialogs/FolderListControl.h"

namespace ares::testing {

// The file selection dialog's widgets, found by their object names.
struct FileSelectionWidgets {
    // The initialisers run in member declaration order, one Child lookup per widget.
    explicit FileSelectionWidgets(const QWidget& dialog)
        : fileNameBox(Child<QComboBox>(dialog, "fileNameBox")),
          okButton(Child<QPushButton>(dialog, "okButton")),
          cancelButton(Child<QPushButton>(dialog, "cancelButton")),
          folderPathLabel(Child<QLabel>(dialog, "folderPathLabel")),
          fileList(Child<FileListControl>(dialog, "fileList")),
          folderList(Child<FolderListControl>(dialog, "folderList")),
          driveList(Child<DriveListControl>(dialog, "driveList")),
          recentFilesLabel(Child<QLabel>(dialog, "recentFilesLabel")) {}

    QComboBox& fileNameBox;
    QPushButton& okButton;
    QPushButton& cancelButton;
    QLabel& folderPathLabel;
    FileListControl& fileList;
    FolderListControl& folderList;
    DriveListControl& driveList;
    QLabel& recentFilesLabel;
};

// The yes/no dialog's widgets, found by their object names.
struct YesNoWidgets {
    explicit YesNoWidgets(const QWidget& dialog)
        : questionBox(Child<QPlainTextEdit>(dialog, "questionBox")),
          yesButton(Child<QPushButton>(dialog, "yesButton")),
          noButton(Child<QPushButton>(dialog, "noButton")) {}

    QPlainTextEdit& questionBox;
    QPushButton& yesButton;
    QPushButton& noButton;
};

}  // namespace ares::testing
