/*
 * Drives FileSelectionService through its modal dialog as a caller would. Each test arms
 * testing::OnNextModal before calling Show, so the queued actions run once the dialog is up and
 * act as the operator. init builds a fresh temporary drive map laid out by LayOutDialogDrives, an
 * empty FileSelection and a cleared MessageLog, and hands all three to a new service. cleanup
 * destroys the service before the drive map it was given. The tests check what Show returns,
 * whether ExistingWindow survives between uses, where a later use reopens, and which message sink
 * receives failures.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <cerrno>
#include <memory>

#include "DialogDrives.h"
#include "DialogWidgets.h"
#include "GuiTest.h"
#include "dialogs/FileSelection.h"
#include "dialogs/FileSelectionDialog.h"
#include "dialogs/FileSelectionService.h"
#include "dialogs/FolderPath.h"
#include "util/ProgramInfo.h"

namespace ares {

// The dialog as its callers use it: shown modally, hidden between uses, destroyed when the
// operator closes it from its frame.
class FileSelectionServiceTest : public QObject {
    Q_OBJECT

private slots:
    // Tests change m_selection after the service is built and read selectedFolder back from it
    // afterwards, so the selection must be reset here, before the service that works on it is
    // made.
    void init() {
        m_map = std::make_unique<testing::TempDriveMap>();
        testing::LayOutDialogDrives(*m_map);
        m_selection = FileSelection{};
        m_messages.Clear();
        // The sink from m_messages replaces the message box, so any text the dialog would show is
        // counted instead of blocking the run.
        m_service =
            std::make_unique<FileSelectionService>(m_selection, m_map->Drives(), m_messages.Sink());
    }
    // The service goes first, then the drives it was built over.
    void cleanup() {
        m_service.reset();
        m_map.reset();
    }

    // One use from start to end: typing a full path and pressing Return in the name box's editor
    // accepts it, and Show returns the path exactly as typed while the visit records how the
    // window was shown.
    void aUseReturnsTheChosenPathJoined() {
        QVERIFY(m_service->ExistingWindow() == nullptr);  // created at the first use only
        m_selection.fileMustExist = true;
        QString title;
        bool modal = false;
        bool ownerless = false;
        std::string shownAtFirst;
        // Show does not return until the modal dialog ends, so the operator's actions must be
        // queued before the call; OnNextModal runs them once the dialog is the active modal
        // widget.
        const auto visit = testing::OnNextModal([&](QWidget& window) {
            QVERIFY(qobject_cast<FileSelectionDialog*>(&window) != nullptr);
            const testing::FileSelectionWidgets dialog(window);
            title = window.windowTitle();
            modal = window.isModal();
            ownerless = window.parentWidget() == nullptr;
            // Read before anything is typed: with no remembered folder a new dialog opens on c:\,
            // as checked below.
            shownAtFirst = dialog.folderList.Path();
            Type(dialog, "c:\\data\\x.mdb");
            QTest::keyClick(dialog.fileNameBox.lineEdit(), Qt::Key_Return);
        });
        const std::string chosen = m_service->Show("Select Database for Online Times");

        // ran proves the dialog really appeared, and leftOpen being false proves that Return alone
        // ended it rather than the visit's fallback hide.
        QVERIFY(visit->ran);
        QVERIFY(!visit->leftOpen);
        QCOMPARE(chosen, std::string("c:\\data\\x.mdb"));
        QCOMPARE(title, QStringLiteral("Select Database for Online Times"));
        QVERIFY(modal);
        QVERIFY(ownerless);
        QCOMPARE(shownAtFirst, std::string("c:\\"));
    }

    // The first use types a folder with a pattern, presses OK to move there, then double-clicks
    // old.log to accept it; the second use checks that the same hidden window reopens on e:\logs
    // with the pattern back to *.*, the name box holding old.log and no input remembered.
    void aLaterUseOpensWhereTheLastEnded() {
        m_selection.fileMustExist = true;
        testing::OnNextModal([&](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            Type(dialog, "e:\\logs\\*.log");
            // OK on a folder with a pattern moves the lists there instead of ending the use, which
            // is why the double click that follows still finds old.log in the file list.
            QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
            testing::DoubleClickRow(dialog.fileList, testing::RowOf(dialog.fileList, "old.log"));
        });
        QCOMPARE(m_service->Show("Locate ARES comms log file"), std::string("e:\\logs\\old.log"));
        FileSelectionDialog* first = m_service->ExistingWindow();
        // After an acceptance the window object stays, only hidden.
        QVERIFY(first != nullptr && !first->isVisible());

        std::string shown;
        std::string pattern;
        std::string nameBox;
        auto lastInput = FileSelectionDialog::OperatorInput::FolderList;
        const auto visit = testing::OnNextModal([&](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            shown = dialog.folderList.Path();
            pattern = dialog.fileList.Pattern();
            nameBox = dialog.fileNameBox.currentText().toStdString();
            // LastInput is read through the dialog type; Nothing here shows the input from the
            // previous use is not carried into the next.
            lastInput = static_cast<FileSelectionDialog&>(window).LastInput();
            // Cancel makes Show return an empty string.
            QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Show("Locate ARES comms log file"), std::string());
        QVERIFY(!visit->leftOpen);
        QCOMPARE(m_service->ExistingWindow(), first);  // hidden, not destroyed
        QCOMPARE(shown, std::string("e:\\logs"));
        QCOMPARE(pattern, std::string("*.*"));  // back after the acceptance from the list
        QCOMPARE(nameBox, std::string("old.log"));
        QCOMPARE(lastInput, FileSelectionDialog::OperatorInput::Nothing);
    }

    // Closing from the frame destroys the window and leaves the last accepted result in force:
    // empty before any acceptance, then c:\data\y.mdb after one, even when other text was typed
    // just before the close.
    void closedFromTheFrameKeepsThePreviousResult() {
        m_selection.fileMustExist = true;
        // With nothing accepted yet, the close yields an empty string and no window is kept.
        testing::OnNextModal([](QWidget& window) { window.close(); });
        QCOMPARE(m_service->Show("Select Database for Online Times"), std::string());
        QVERIFY(m_service->ExistingWindow() == nullptr);

        testing::OnNextModal([](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            Type(dialog, "c:\\data\\y.mdb");
            QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Show("Select Database for Online Times"),
                 std::string("c:\\data\\y.mdb"));

        // Typed but not confirmed, then closed: nothing of it reaches the result.
        QPointer<FileSelectionDialog> closed = m_service->ExistingWindow();
        // Text typed without OK or Return is dropped when the frame closes the window.
        testing::OnNextModal([](QWidget& window) {
            Type(testing::FileSelectionWidgets(window), "c:\\data\\x.mdb");
            window.close();
        });
        QCOMPARE(m_service->Show("Select Database for Online Times"),
                 std::string("c:\\data\\y.mdb"));
        // The QPointer turns null once the window object is deleted, which shows the close
        // destroyed it rather than hiding it.
        QVERIFY(closed.isNull());
        QVERIFY(m_service->ExistingWindow() == nullptr);

        // The next use makes the window anew; its load points the lists at the remembered
        // folder and file. Closed from the frame once more, the result is still whole.
        std::string shown;
        std::string nameBox;
        testing::OnNextModal([&](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            shown = dialog.folderList.Path();
            nameBox = dialog.fileNameBox.currentText().toStdString();
            window.close();
        });
        QCOMPARE(m_service->Show("Select Database for Online Times"),
                 std::string("c:\\data\\y.mdb"));
        QCOMPARE(shown, std::string("c:\\data"));
        QCOMPARE(nameBox, std::string("y.mdb"));
        // The remembered folder keeps its trailing backslash, while the folder list shows c:\data
        // without one.
        QCOMPARE(m_selection.selectedFolder, std::string("c:\\data\\"));
        QCOMPARE(m_messages.Count(), size_t{0});
    }

    // q: is not a drive in the map, so OK fails, the dialog stays visible, and exactly one message
    // reaches the sink given at construction; Cancel then ends the use with an empty result.
    void messagesGoToTheMessageBoxGiven() {
        m_selection.fileMustExist = true;
        testing::OnNextModal([](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            Type(dialog, "q:\\data");
            QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
            QVERIFY(window.isVisible());
            QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Show("Select Database for Online Times"), std::string());
        QCOMPARE(m_messages.Count(), size_t{1});
    }

    // A service built without a sink reports through a QMessageBox titled with the program title,
    // carrying the same drive failure text and only an OK button.
    void theProgramsMessageBoxByDefault() {
        FileSelectionService service(m_selection, m_map->Drives());  // the real message box
        m_selection.fileMustExist = true;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        std::shared_ptr<testing::ModalVisit> boxVisit;
        const auto visit = testing::OnNextModal([&](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            Type(dialog, "q:\\data");
            // Armed before the OK click below, since that click is what opens the box this visit
            // answers.
            boxVisit = testing::OnNextModal([&](QWidget& box) {
                auto* message = qobject_cast<QMessageBox*>(&box);
                // If the active modal widget is not a message box, the fields stay empty and the
                // comparisons after Show fail.
                if (message == nullptr) return;
                title = message->windowTitle();
                text = message->text();
                buttons = message->standardButtons();
                message->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
            QTest::mouseClick(&dialog.cancelButton, Qt::LeftButton);
        });
        QCOMPARE(service.Show("Select Database for Online Times"), std::string());
        QVERIFY(!visit->leftOpen);
        // boxVisit stays null if the dialog's actions never ran, hence the check before
        // dereferencing it.
        QVERIFY(boxVisit && boxVisit->ran && !boxVisit->leftOpen);
        QCOMPARE(title, QString::fromUtf8(kProgramTitle));
        QCOMPARE(text, testing::Text("Drive q: does not exist: " + PlatformText(ENODEV)));
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

private:
    // Ctrl+A first selects whatever the editable box already holds, so the typed text replaces it
    // instead of being appended; on later uses the box comes preloaded with the last file name.
    static void Type(const testing::FileSelectionWidgets& dialog, const QString& text) {
        QLineEdit* edit = dialog.fileNameBox.lineEdit();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    std::unique_ptr<testing::TempDriveMap> m_map;
    FileSelection m_selection;
    // Collects every text sent to the sink; the Clear in init keeps counts per test.
    testing::MessageLog m_messages;
    // Declared last and reset first in cleanup, since it was built over m_selection, the map's
    // drives and the sink.
    std::unique_ptr<FileSelectionService> m_service;
};

}  // namespace ares

// Runs the class under a widgets application, offscreen unless QT_QPA_PLATFORM is already set.
ARES_GUI_TEST_MAIN(ares::FileSelectionServiceTest)
#include "FileSelectionServiceTest.moc"
