/*
 * Drives FileSelectionDialog through its widgets as an operator would, over the laid-out drives.
 * Accepting a file writes its folder, with final backslash, and its name into the shared
 * FileSelection and hides the dialog. Folders, patterns and rejected text instead move or keep the
 * drive list, folder list, file list and path label, which must agree, and failures go to the
 * message sink. init builds and shows a fresh dialog per test function; OpenAtStart, Type and
 * PressOk are the operator's steps, and CheckListsAt is the agreement check most tests end on.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <memory>

#include "DialogDrives.h"
#include "DialogWidgets.h"
#include "GuiTest.h"
#include "dialogs/FileSelection.h"
#include "dialogs/FileSelectionDialog.h"
#include "dialogs/FolderPath.h"

namespace ares {

using testing::Text;

// The dialog shown without modality, driven as the operator would drive it; what it does
// does not depend on modality. Its lifecycle as a modal window is FileSelectionServiceTest's.
class FileSelectionDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_map = std::make_unique<testing::TempDriveMap>();
        testing::LayOutDialogDrives(*m_map);
        // The test object lives across test functions, so the shared result is reset before each
        // dialog is built on it.
        m_selection = FileSelection{};
        m_selection.fileMustExist = true;  // as every caller sets it
        m_messages.Clear();
        // The dialog writes its result into m_selection, which the tests read after OK, and sends
        // failure texts to the log's sink.
        m_dialog =
            std::make_unique<FileSelectionDialog>(m_selection, m_map->Drives(), m_messages.Sink());
        // Shown and exposed first, since clicks, key presses and focus checks need a mapped
        // window.
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    void cleanup() {
        // The dialog goes before the map whose drives it was built on.
        m_dialog.reset();
        m_map.reset();
    }

    void firstCreationShowsTheWorkingFolder() {
        QCOMPARE(Widgets().folderList.Path(), std::string("c:\\"));
        QCOMPARE(Widgets().fileList.Path(), std::string("c:\\"));
        QCOMPARE(Widgets().driveList.Drive(), std::string("c:"));
        QCOMPARE(Widgets().folderPathLabel.text(), QStringLiteral("c:\\"));
        // With no remembered file the name box starts on the every-file pattern, fully selected so
        // the first keystroke replaces it.
        QCOMPARE(NameBox(), std::string("*.*"));
        QCOMPARE(Widgets().fileNameBox.lineEdit()->selectedText(), QStringLiteral("*.*"));
        QCOMPARE(m_dialog->LastInput(), Input::Nothing);
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("File Select"));
        QVERIFY(Widgets().okButton.isDefault());
        QVERIFY(!Widgets().cancelButton.isDefault());
        QVERIFY(!Widgets().recentFilesLabel.isVisible());
        // Focus starts on the file list, not the name box.
        QCOMPARE(m_dialog->focusWidget(), &Widgets().fileList);
    }

    void typedTextThenOk_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("nameBox");
        QTest::addColumn<QString>("pattern");
        // Each row gives the folder opened before typing, the typed text, whether OK closes the
        // dialog, the folder and file written to the selection, the folder the lists show
        // afterwards, the name box text, the file list's pattern and the number of messages.
        QTest::addColumn<int>("messages");

        // Accepted.
        QTest::newRow("full path of an existing file") << "c:\\"
                                                       << "c:\\data\\x.mdb" << true << "c:\\data\\"
                                                       << "x.mdb"
                                                       << "c:\\data"
                                                       << "*.*"
                                                       << "*.*" << 0;
        QTest::newRow("existing file on another drive")
            << "c:\\data"
            << "e:\\logs\\ares.log" << true << "e:\\logs\\"
            << "ares.log"
            << "e:\\logs"
            << "*.*"
            << "*.*" << 0;
        // x.mdb exists in the working folder as well: the entry shown wins.
        QTest::newRow("bare name of an entry") << "c:\\data"
                                               << "x.mdb" << true << "c:\\data\\"
                                               << "x.mdb"
                                               << "c:\\data"
                                               << "x.mdb"
                                               << "*.*" << 0;
        // Accepted as typed; the folder step then cannot open c:\x.mdb as a folder, which
        // no longer concerns the operator: the lists stay where they were.
        QTest::newRow("existing file at a root") << "c:\\data"
                                                 << "c:\\x.mdb" << true << "c:\\"
                                                 << "x.mdb"
                                                 << "c:\\data"
                                                 << "c:\\x.mdb"
                                                 << "*.*" << 0;

        // Folders and patterns: the dialog stays open.
        QTest::newRow("folder") << "c:\\"
                                << "c:\\data" << false << ""
                                << ""
                                << "c:\\data"
                                << "*.*"
                                << "*.*" << 0;
        QTest::newRow("folder with final backslash") << "c:\\"
                                                     << "c:\\data\\" << false << ""
                                                     << ""
                                                     << "c:\\data"
                                                     << "*.*"
                                                     << "*.*" << 0;
        // A rooted path with no drive goes to c:, not to the e: shown when typing.
        QTest::newRow("folder from the root") << "e:\\logs"
                                              << "\\data" << false << ""
                                              << ""
                                              << "c:\\data"
                                              << "*.*"
                                              << "*.*" << 0;
        // The relative path is taken from the working folder c:\, not from the c:\tmp shown,
        // giving c:\data\sub.
        QTest::newRow("relative folder from the working folder") << "c:\\tmp"
                                                                 << "data\\sub\\" << false << ""
                                                                 << ""
                                                                 << "c:\\data\\sub"
                                                                 << "*.*"
                                                                 << "*.*" << 0;
        // A bare letter of the drive shown keeps its folder; a bare other letter opens that
        // drive's root.
        QTest::newRow("bare drive keeps the folder shown") << "c:\\data"
                                                           << "c:" << false << ""
                                                           << ""
                                                           << "c:\\data"
                                                           << "*.*"
                                                           << "*.*" << 0;
        QTest::newRow("bare other drive opens its root") << "c:\\data"
                                                         << "e:" << false << ""
                                                         << ""
                                                         << "e:\\"
                                                         << "*.*"
                                                         << "*.*" << 0;
        // A pattern alone stays in the name box and becomes the file list's pattern, in the folder
        // shown.
        QTest::newRow("pattern") << "c:\\data"
                                 << "*.mdb" << false << ""
                                 << ""
                                 << "c:\\data"
                                 << "*.mdb"
                                 << "*.mdb" << 0;
        // With a folder in front, the name box keeps the whole text while only the last part,
        // *.txt, becomes the pattern.
        QTest::newRow("folder and pattern") << "c:\\"
                                            << "c:\\data\\*.txt" << false << ""
                                            << ""
                                            << "c:\\data"
                                            << "c:\\data\\*.txt"
                                            << "*.txt" << 0;
        QTest::newRow("drive, folder and pattern") << "c:\\data"
                                                   << "e:\\logs\\*.log" << false << ""
                                                   << ""
                                                   << "e:\\logs"
                                                   << "e:\\logs\\*.log"
                                                   << "*.log" << 0;
        // A name with no listed file, when the file must exist, brings no message: the name box
        // goes back to the pattern and the dialog stays open.
        QTest::newRow("unmatched name") << "c:\\data"
                                        << "nomatch.mdb" << false << ""
                                        << ""
                                        << "c:\\data"
                                        << "*.*"
                                        << "*.*" << 0;
        // Names are matched exactly, so X.MDB is unmatched although x.mdb is listed.
        QTest::newRow("name in another case") << "c:\\data"
                                              << "X.MDB" << false << ""
                                              << ""
                                              << "c:\\data"
                                              << "*.*"
                                              << "*.*" << 0;
        // Only the backslash separates folders: the drive is set, no folder is opened.
        QTest::newRow("forward slashes") << "c:\\data"
                                         << "c:/data/" << false << ""
                                         << ""
                                         << "c:\\data"
                                         << "*.*"
                                         << "*.*" << 0;

        // Rejected by the lists: the platform's text, the folder shown stays, and the typed
        // text stays in the name box for the operator to mend.
        QTest::newRow("unknown drive") << "c:\\data"
                                       << "q:\\data" << false << ""
                                       << ""
                                       << "c:\\data"
                                       << "q:\\data"
                                       << "*.*" << 1;
        // A folder that cannot be opened is reported once, and the name box keeps the typed text.
        QTest::newRow("missing folder") << "c:\\data"
                                        << "c:\\nosuch" << false << ""
                                        << ""
                                        << "c:\\data"
                                        << "c:\\nosuch"
                                        << "*.*" << 1;
        QTest::newRow("leading colon") << "c:\\data"
                                       << ":x" << false << ""
                                       << ""
                                       << "c:\\data"
                                       << ":x"
                                       << "*.*" << 1;
        // Unlike c:\x.mdb above, a file name that does not exist at the root is not accepted and
        // counts one message.
        QTest::newRow("root and missing file") << "c:\\data"
                                               << "c:\\nosuch.mdb" << false << ""
                                               << ""
                                               << "c:\\data"
                                               << "c:\\nosuch.mdb"
                                               << "*.*" << 1;
        // The pattern step does not run after the folder step failed: filtering the folder
        // still shown on a pattern meant for another would mislead.
        QTest::newRow("root and pattern") << "c:\\data"
                                          << "c:\\*.mdb" << false << ""
                                          << ""
                                          << "c:\\data"
                                          << "c:\\*.mdb"
                                          << "*.*" << 1;
        QTest::newRow("backslash and pattern") << "c:\\data"
                                               << "\\*.mdb" << false << ""
                                               << ""
                                               << "c:\\data"
                                               << "\\*.mdb"
                                               << "*.*" << 1;
        // The drive list's own change reports the drive once; the folder is not tried.
        QTest::newRow("drive without medium") << "c:\\data"
                                              << "d:\\data" << false << ""
                                              << ""
                                              << "c:\\data"
                                              << "d:\\data"
                                              << "*.*" << 1;
    }
    void typedTextThenOk() {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        QFETCH(QString, nameBox);
        QFETCH(QString, pattern);
        QFETCH(int, messages);

        OpenAtStart(start.toStdString());
        Type(typed);
        // Typing alone marks the last input as the file name, before OK is pressed.
        QCOMPARE(m_dialog->LastInput(), Input::FileName);
        PressOk();

        // Accepted rows hide the dialog; all others leave it shown.
        QCOMPARE(m_dialog->isVisible(), !accepted);
        QCOMPARE(Text(m_selection.selectedFolder), folder);
        QCOMPARE(Text(m_selection.selectedFile), file);
        CheckListsAt(shown.toStdString());
        QCOMPARE(Text(NameBox()), nameBox);
        // After OK the name box text is fully selected in every row, ready to be typed over.
        QCOMPARE(Widgets().fileNameBox.lineEdit()->selectedText(), nameBox);
        QCOMPARE(Text(Widgets().fileList.Pattern()), pattern);
        QCOMPARE(m_messages.Count(), static_cast<size_t>(messages));
        // When the dialog stays open, focus returns to the name box.
        if (!accepted) QCOMPARE(m_dialog->focusWidget(), &Widgets().fileNameBox);
    }

    void rejectedInputIsReportedWithThePlatformsText() {
        OpenAtStart("c:\\data");
        Type("q:\\data");
        PressOk();
        Type("c:\\nosuch");
        PressOk();
        Type("d:\\data");
        PressOk();
        // Each rejection is reported once with its own text: an unknown drive with ENODEV, a
        // missing folder with ENOENT, and d:, whose folder is missing, as a drive that cannot be
        // opened.
        QCOMPARE(
            m_messages.Texts(),
            (std::vector<std::string>{"Drive q: does not exist: " + PlatformText(ENODEV),
                                      "Folder c:\\nosuch cannot be opened: " + PlatformText(ENOENT),
                                      "Drive d: cannot be opened: " + PlatformText(ENOENT)}));
        // The d: attempt leaves the drive list showing c: again.
        QCOMPARE(Widgets().driveList.currentText(), QStringLiteral("c:"));
    }

    void okBeforeAnyInputDoesNothing() {
        PressOk();
        // Enter in the file list reaches nothing while no input has been made.
        QTest::keyClick(&Widgets().fileList, Qt::Key_Return);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->LastInput(), Input::Nothing);
        QCOMPARE(NameBox(), std::string("*.*"));
        QCOMPARE(m_selection.selectedFile, std::string());
        QCOMPARE(m_messages.Count(), size_t{0});

        // The same Enter does reach "OK" once there is something to act on.
        testing::ClickRow(Widgets().fileList, testing::RowOf(Widgets().fileList, "x.mdb"));
        QTest::keyClick(&Widgets().fileList, Qt::Key_Return);
        QVERIFY(!m_dialog->isVisible());
        // selectedFolder ends in a backslash, so joining the two gives the full path.
        QCOMPARE(m_selection.selectedFolder + m_selection.selectedFile, std::string("c:\\x.mdb"));
    }

    void enterInTheNameBoxPressesOk() {
        Type("c:\\data");
        // Enter in the name box does what OK does: the lists move to the typed folder and the box
        // returns to the pattern.
        QTest::keyClick(Widgets().fileNameBox.lineEdit(), Qt::Key_Return);
        CheckListsAt("c:\\data");
        QCOMPARE(NameBox(), std::string("*.*"));
        QCOMPARE(Widgets().fileNameBox.count(), 0);  // Enter adds nothing to its own list
    }

    void singleClickOnAFileThenOk() {
        OpenAtStart("c:\\data");
        // A single click copies the name into the name box and counts as file name input, without
        // closing the dialog.
        ClickFile("y.mdb");
        QCOMPARE(NameBox(), std::string("y.mdb"));
        QCOMPARE(m_dialog->LastInput(), Input::FileName);
        QVERIFY(m_dialog->isVisible());
        PressOk();
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_selection.selectedFolder, std::string("c:\\data\\"));
        QCOMPARE(m_selection.selectedFile, std::string("y.mdb"));
    }

    void doubleClickOnAFileAcceptsIt() {
        OpenAtStart("c:\\data");
        Type("*.mdb");
        PressOk();
        QCOMPARE(Widgets().fileList.Count(), 2);
        // A double click accepts at once, and the file list goes back to every file: 4 entries in
        // c:\data instead of the 2 *.mdb ones.
        testing::DoubleClickRow(Widgets().fileList, testing::RowOf(Widgets().fileList, "y.mdb"));
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_selection.selectedFolder, std::string("c:\\data\\"));
        QCOMPARE(m_selection.selectedFile, std::string("y.mdb"));
        QCOMPARE(Widgets().fileList.Pattern(), std::string("*.*"));
        QCOMPARE(Widgets().fileList.Count(), 4);
    }

    void singleClickOnAFolderThenOkOpensIt() {
        OpenAtStart("c:\\data");
        // A click on a folder records folder list input; only OK opens the folder.
        ClickFolder("sub");
        QCOMPARE(m_dialog->LastInput(), Input::FolderList);
        CheckListsAt("c:\\data");  // a click only highlights
        PressOk();
        CheckListsAt("c:\\data\\sub");
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->focusWidget(), &Widgets().fileNameBox);
        PressOk();  // the open folder is now the one highlighted
        CheckListsAt("c:\\data\\sub");
        // The folder list carries the root as a row named "c:\", so OK on it moves the lists up to
        // the root.
        ClickFolder("c:\\");
        PressOk();
        CheckListsAt("c:\\");
        // Moving between folders never writes a file into the selection nor reports anything.
        QCOMPARE(m_selection.selectedFile, std::string());
        QCOMPARE(m_messages.Count(), size_t{0});
    }

    void doubleClickOnAFolderMovesTheLists() {
        // A double click on a folder moves all the lists without OK and leaves the name box on the
        // pattern.
        testing::DoubleClickRow(Widgets().folderList, testing::RowOf(Widgets().folderList, "data"));
        CheckListsAt("c:\\data");
        QCOMPARE(Widgets().fileList.Count(), 4);
        QCOMPARE(NameBox(), std::string("*.*"));
        QVERIFY(m_dialog->isVisible());
    }

    void cancelEmptiesAnEarlierResult() {
        Type("c:\\data\\x.mdb");
        PressOk();
        QCOMPARE(m_selection.selectedFile, std::string("x.mdb"));
        // Showing again clears the last input, and Cancel then empties the result left by the
        // earlier accept.
        m_dialog->show();
        QCOMPARE(m_dialog->LastInput(), Input::Nothing);
        QTest::mouseClick(&Widgets().cancelButton, Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_selection.selectedFolder, std::string());
        QCOMPARE(m_selection.selectedFile, std::string());
        // The lists stay where the accept left them.
        CheckListsAt("c:\\data");
    }

    void newNameWhenTheFileNeedNotExist() {
        m_selection.fileMustExist = false;
        OpenAtStart("c:\\data");
        Type("new.mdb");
        PressOk();
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_selection.selectedFolder, std::string("c:\\data\\"));
        QCOMPARE(m_selection.selectedFile, std::string("new.mdb"));
        QCOMPARE(NameBox(), std::string("*.*"));
        // Accepting a new name writes only the result; no file is created.
        QVERIFY(!std::filesystem::exists(m_map->C() / "data" / "new.mdb"));
    }

    void drivePicks() {
        OpenAtStart("c:\\data");
        DriveListControl& drives = Widgets().driveList;
        QTest::keyClick(&drives, Qt::Key_Down);  // d:, whose folder is missing
        // The failed pick of d: is reported once and undone: the drive list, its current text and
        // the other lists stay on c:\data.
        QCOMPARE(m_messages.Texts(),
                 std::vector<std::string>{"Drive d: cannot be opened: " + PlatformText(ENOENT)});
        QCOMPARE(drives.Drive(), std::string("c:"));
        QCOMPARE(drives.currentText(), QStringLiteral("c:"));
        CheckListsAt("c:\\data");
        QVERIFY(m_dialog->isVisible());

        QTest::keyClick(&drives, 'e');
        CheckListsAt("e:\\");
        // e:'s root lists its logs folder by full path as the first folder entry.
        QCOMPARE(Widgets().folderList.EntryPath(0), std::string("e:\\logs"));
        QTest::keyClick(&drives, Qt::Key_Home);
        CheckListsAt("c:\\");  // the list was on another drive: c:'s root
        // Only d:'s failure was reported; the picks of e: and c: brought none.
        QCOMPARE(m_messages.Count(), size_t{1});
    }

    void escapeDoesNothing() {
        Type("c:\\data");
        // Escape is ignored at the dialog, the file list and the name box alike: the dialog stays
        // shown, ClosedFromFrame stays false and the typed text is kept.
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        QTest::keyClick(&Widgets().fileList, Qt::Key_Escape);
        QTest::keyClick(Widgets().fileNameBox.lineEdit(), Qt::Key_Escape);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!m_dialog->ClosedFromFrame());
        QCOMPARE(NameBox(), std::string("c:\\data"));
    }

    void eachShowStartsAfresh() {
        Type("c:\\da");
        m_dialog->hide();
        // Items and text left in the name box while the dialog is hidden test what showing it
        // clears.
        Widgets().fileNameBox.addItem(QStringLiteral("stale one"));
        Widgets().fileNameBox.addItem(QStringLiteral("stale two"));
        Widgets().fileNameBox.setEditText(QStringLiteral("c:\\da"));
        m_dialog->show();
        // Showing clears the name box's item list and the last input but keeps its edit text.
        QCOMPARE(Widgets().fileNameBox.count(), 0);
        QCOMPARE(m_dialog->LastInput(), Input::Nothing);
        QCOMPARE(NameBox(), std::string("c:\\da"));
        PressOk();  // nothing since the dialog was shown
        // The lists are still at c:\, so OK did not act on the leftover "c:\da".
        CheckListsAt("c:\\");
    }

    void loadPointsTheListsAtTheRememberedFile_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("nameBox");
        // Each row gives the folder and file remembered in the selection before the dialog is
        // built, the folder the lists should show, the name box text and the message count.
        QTest::addColumn<int>("messages");
        QTest::newRow("folder on another drive") << "e:\\logs\\"
                                                 << "ares.log"
                                                 << "e:\\logs"
                                                 << "ares.log" << 0;
        QTest::newRow("root") << "c:\\"
                              << "x.mdb"
                              << "c:\\"
                              << "x.mdb" << 0;
        // With no remembered folder the bare name is looked up in the working folder c:\.
        QTest::newRow("bare name accepted from the working folder") << ""
                                                                    << "x.mdb"
                                                                    << "c:\\"
                                                                    << "x.mdb" << 0;
        // A file no longer listed brings no message: the lists still open the folder and the name
        // box falls back to the pattern.
        QTest::newRow("file no longer listed") << "c:\\data\\"
                                               << "gone.mdb"
                                               << "c:\\data"
                                               << "*.*" << 0;
        QTest::newRow("folder no longer there") << "c:\\old\\"
                                                << "x.mdb"
                                                << "c:\\"
                                                << "x.mdb" << 1;
    }
    void loadPointsTheListsAtTheRememberedFile() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        QFETCH(QString, nameBox);
        QFETCH(int, messages);
        // The dialog from init is dropped so only the one built on the remembered result is
        // checked; construction alone points the lists.
        m_dialog.reset();
        m_selection.selectedFolder = folder.toStdString();
        m_selection.selectedFile = file.toStdString();

        FileSelectionDialog recreated(m_selection, m_map->Drives(), m_messages.Sink());
        const testing::FileSelectionWidgets widgets(recreated);
        QCOMPARE(Text(widgets.folderList.Path()), shown);
        QCOMPARE(Text(widgets.fileList.Path()), shown);
        QCOMPARE(widgets.folderPathLabel.text(), shown);
        // The drive is the first two characters of the folder shown, e.g. "e:" for "e:\logs".
        QCOMPARE(Text(widgets.driveList.Drive()), shown.left(2));
        QCOMPARE(Text(widgets.fileNameBox.currentText().toStdString()), nameBox);
        QCOMPARE(widgets.fileNameBox.lineEdit()->selectedText(), nameBox);
        if (nameBox != QStringLiteral("*.*")) {
            // A file name in the name box is also the file list's selection.
            QCOMPARE(Text(widgets.fileList.SelectedName()), nameBox);
        }
        QCOMPARE(m_messages.Count(), static_cast<size_t>(messages));
        // The shared result is left as it was, final backslash and all.
        QCOMPARE(Text(m_selection.selectedFolder), folder);
        QCOMPARE(Text(m_selection.selectedFile), file);
    }

private:
    using Input = FileSelectionDialog::OperatorInput;

    testing::FileSelectionWidgets Widgets() const {
        // Looked up afresh on every call, so the references always belong to the current m_dialog.
        return testing::FileSelectionWidgets(*m_dialog);
    }

    std::string NameBox() const { return Widgets().fileNameBox.currentText().toStdString(); }

    // Opens a folder as the dialog's own folder step would, then shows the dialog afresh.
    void OpenAtStart(const std::string& folder) {
        // Only the folder list is set; the check below shows that the file list, path label and
        // drive list follow it. Hiding and showing again resets the last input, as
        // eachShowStartsAfresh shows.
        Widgets().folderList.SetPath(folder);
        m_dialog->hide();
        m_dialog->show();
        CheckListsAt(folder);
    }

    // Select everything in the name box and type over it.
    void Type(const QString& text) {
        QLineEdit* edit = Widgets().fileNameBox.lineEdit();
        // Ctrl+A selects the whole edit text so the typed keys replace it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        // Checks the box holds exactly the typed text and nothing added to it.
        QCOMPARE(edit->text(), text);
    }

    void PressOk() { QTest::mouseClick(&Widgets().okButton, Qt::LeftButton); }

    void ClickFile(const QString& name) {
        const int row = testing::RowOf(Widgets().fileList, name);
        QVERIFY(row >= 0);
        testing::ClickRow(Widgets().fileList, row);
    }

    void ClickFolder(const QString& name) {
        const int row = testing::RowOf(Widgets().folderList, name);
        QVERIFY(row >= 0);
        testing::ClickRow(Widgets().folderList, row);
    }

    // The folder list, the file list, the path label and the drive list agree on a folder.
    void CheckListsAt(const std::string& folder) {
        QCOMPARE(Widgets().folderList.Path(), folder);
        QCOMPARE(Widgets().fileList.Path(), folder);
        QCOMPARE(Widgets().folderPathLabel.text(), Text(folder));
        // The drive is the folder's first two characters, e.g. "c:" for "c:\data\sub".
        QCOMPARE(Widgets().driveList.Drive(), folder.substr(0, 2));
    }

    std::unique_ptr<testing::TempDriveMap> m_map;
    FileSelection m_selection;
    testing::MessageLog m_messages;
    // Declared after the selection and message log it was built on, so it is destroyed before
    // them.
    std::unique_ptr<FileSelectionDialog> m_dialog;
};

}  // namespace ares

ARES_GUI_TEST_MAIN(ares::FileSelectionDialogTest)
#include "FileSelectionDialogTest.moc"
