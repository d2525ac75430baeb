// The file selection dialog on Qt's Windows platform, over the machine's own drives (under Wine:
// c:, the prefix's drive_c, and z:, the host's root). Its folders carry a letter outside ASCII,
// so every name the lists show and every path they hand back does.
#include <windows.h>

#include <QLineEdit>
#include <QPushButton>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "DialogWidgets.h"
#include "GuiTest.h"
#include "WindowsFolder.h"
#include "dialogs/FileSelection.h"
#include "dialogs/FileSelectionDialog.h"
#include "dialogs/FileSelectionService.h"
#include "platform/DriveMap.h"

namespace ares {

namespace fs = std::filesystem;
using testing::Text;

// A host path as the dialog writes it: UTF-8, the drive letter in lowercase.
std::string WindowsPathOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    std::string windows(text.begin(), text.end());
    if (windows.size() >= 2 && windows[1] == ':')
        windows[0] = static_cast<char>(std::tolower(windows[0]));
    return windows;
}

void WriteFile(const fs::path& path) {
    std::ofstream(path) << "bytes";
}

class WindowsFileSelectionTest : public QObject {
    Q_OBJECT

private slots:
    // On c: <folder>\data holds x.mdb, y.mdb, notes.txt and the folder sub; on z:, when the
    // machine has a z: with a tmp folder (Wine's host root), z:\tmp\<folder>\logs holds
    // ares.log and old.log.
    void initTestCase() {
        m_drives = std::make_unique<DriveMap>(m_home.Path());
        m_folder = std::make_unique<testing::WindowsFolder>();
        const fs::path data = m_folder->Path() / "data";
        fs::create_directories(data / "sub");
        for (const char* name : {"x.mdb", "y.mdb", "notes.txt"}) WriteFile(data / name);
        m_c = WindowsPathOf(m_folder->Path());

        std::error_code ec;
        if (fs::is_directory("Z:\\tmp", ec)) {
            m_zFolder = fs::path("Z:\\tmp") / m_folder->Path().filename();
            fs::create_directories(*m_zFolder / "logs");
            for (const char* name : {"ares.log", "old.log"}) WriteFile(*m_zFolder / "logs" / name);
            m_z = WindowsPathOf(*m_zFolder);
        }
    }
    void cleanupTestCase() {
        std::error_code ignored;
        if (m_zFolder) fs::remove_all(*m_zFolder, ignored);
    }
    void init() {
        m_selection = FileSelection{};
        m_selection.fileMustExist = true;
        m_messages.Clear();
        m_dialog = std::make_unique<FileSelectionDialog>(m_selection, *m_drives, m_messages.Sink());
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    void cleanup() { m_dialog.reset(); }

    void theDriveListHoldsTheMachinesDrives() {
        const DWORD present = ::GetLogicalDrives();
        QStringList expected;
        for (int drive = 0; drive < 26; ++drive) {
            if ((present & (1u << drive)) != 0) expected << QString("%1:").arg(QChar('a' + drive));
        }
        QStringList listed;
        for (int row = 0; row < Widgets().driveList.count(); ++row) {
            listed << Widgets().driveList.itemText(row);
        }
        QCOMPARE(listed, expected);
        QVERIFY(listed.contains("c:"));
        QCOMPARE(Widgets().driveList.Drive(), std::string("c:"));
    }

    void theListsShowNamesOutsideAscii() {
        OpenAt(m_c.substr(0, m_c.rfind('\\')));
        const QString name = Text(m_c.substr(m_c.rfind('\\') + 1));
        QVERIFY2(testing::RowOf(Widgets().folderList, name) >= 0, qPrintable(name));
        testing::DoubleClickRow(Widgets().folderList, testing::RowOf(Widgets().folderList, name));
        CheckListsAt(m_c);
        testing::DoubleClickRow(Widgets().folderList,
                                testing::RowOf(Widgets().folderList, QStringLiteral("data")));
        CheckListsAt(m_c + "\\data");
        QCOMPARE(Widgets().fileList.Count(), 3);
        QVERIFY(testing::RowOf(Widgets().fileList, QStringLiteral("x.mdb")) >= 0);
    }

    // <c> and <z> stand for the test's folders on c: and z:. A folder is typed with its final
    // backslash: the text after the last backslash is a file name or a pattern.
    void typedTextThenOk_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("onZ");
        QTest::addColumn<QString>("message");

        QTest::newRow("full path of a file") << "<c>\\data\\x.mdb" << true << "<c>\\data\\x.mdb"
                                             << "<c>\\data"
                                             << "*.*" << false << "";
        QTest::newRow("bare name in the folder shown") << "y.mdb" << true << "<c>\\data\\y.mdb"
                                                       << "<c>\\data"
                                                       << "*.*" << false << "";
        QTest::newRow("folder") << "<c>\\data\\sub\\" << false << ""
                                << "<c>\\data\\sub"
                                << "*.*" << false << "";
        QTest::newRow("pattern") << "*.txt" << false << ""
                                 << "<c>\\data"
                                 << "*.txt" << false << "";
        QTest::newRow("file on the other drive")
            << "<z>\\logs\\old.log" << true << "<z>\\logs\\old.log"
            << "<z>\\logs"
            << "*.*" << true << "";
        QTest::newRow("folder and pattern on the other drive") << "<z>\\logs\\*.log" << false << ""
                                                               << "<z>\\logs"
                                                               << "*.log" << true << "";
        QTest::newRow("missing folder") << "<c>\\nosuch\\" << false << ""
                                        << "<c>\\data"
                                        << "*.*" << false << "Folder <c>\\nosuch cannot be opened";
        QTest::newRow("drive the machine lacks")
            << "<none>:\\data" << false << ""
            << "<c>\\data"
            << "*.*" << false << "Drive <none>: does not exist";
    }
    void typedTextThenOk() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, pattern);
        QFETCH(bool, onZ);
        QFETCH(QString, message);
        if (onZ && m_z.empty()) QSKIP("this machine has no z:\\tmp");

        OpenAt(m_c + "\\data");
        Type(Placed(typed));
        QTest::mouseClick(&Widgets().okButton, Qt::LeftButton);

        QCOMPARE(m_dialog->isVisible(), !accepted);
        QCOMPARE(Text(m_selection.selectedFolder + m_selection.selectedFile), Placed(chosen));
        CheckListsAt(Placed(shown).toStdString());
        QCOMPARE(Text(Widgets().fileList.Pattern()), pattern);
        if (message.isEmpty()) {
            QCOMPARE(m_messages.Count(), size_t{0});
        } else {
            QCOMPARE(m_messages.Count(), size_t{1});
            QVERIFY2(Text(m_messages.Texts().front()).startsWith(Placed(message) + ": "),
                     m_messages.Texts().front().c_str());
        }
    }

    // As the desktop program uses it: modal, no owner, the path handed back joined; the
    // program opens the file at that path.
    void aModalUseHandsBackAPathThatOpensTheFile() {
        m_dialog.reset();
        FileSelectionService service(m_selection, *m_drives, m_messages.Sink());
        const auto visit = testing::OnNextModal([&](QWidget& window) {
            const testing::FileSelectionWidgets dialog(window);
            Type(dialog, Text(m_c + "\\data\\*.mdb"));
            QTest::mouseClick(&dialog.okButton, Qt::LeftButton);
            testing::DoubleClickRow(dialog.fileList, testing::RowOf(dialog.fileList, "y.mdb"));
        });
        const std::string chosen = service.Show("Select Database for Online Times");
        QVERIFY(visit->ran);
        QVERIFY(!visit->leftOpen);
        QCOMPARE(chosen, m_c + "\\data\\y.mdb");
        const auto host = m_drives->Resolve(chosen);
        QVERIFY(host.has_value());
        QVERIFY(fs::is_regular_file(*host));
        QCOMPARE(m_messages.Count(), size_t{0});
    }

private:
    testing::FileSelectionWidgets Widgets() const {
        return testing::FileSelectionWidgets(*m_dialog);
    }

    // The table's text with the folders and a drive letter the machine lacks put in.
    QString Placed(QString text) const {
        char none = 'q';
        while (none > 'a' && (::GetLogicalDrives() & (1u << (none - 'a'))) != 0) --none;
        return text.replace("<c>", Text(m_c))
            .replace("<z>", Text(m_z))
            .replace("<none>", QString(QChar(none)));
    }

    void OpenAt(const std::string& folder) {
        Widgets().folderList.SetPath(folder);
        m_dialog->hide();
        m_dialog->show();
        CheckListsAt(folder);
    }

    // Select everything in the name box and type over it; a letter outside ASCII comes as the
    // text of a key the keyboard has no code for, as a keyboard layout sends it.
    static void Type(const testing::FileSelectionWidgets& dialog, const QString& text) {
        QLineEdit* edit = dialog.fileNameBox.lineEdit();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, c.toLatin1());
            } else {
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
        QCOMPARE(edit->text(), text);
    }
    void Type(const QString& text) { Type(Widgets(), text); }

    void CheckListsAt(const std::string& folder) {
        QCOMPARE(Widgets().folderList.Path(), folder);
        QCOMPARE(Widgets().fileList.Path(), folder);
        QCOMPARE(Widgets().folderPathLabel.text(), Text(folder));
        QCOMPARE(Widgets().driveList.Drive(), folder.substr(0, 2));
    }

    testing::WindowsFolder m_home{testing::WindowsFolder::Name::Ascii};
    std::unique_ptr<DriveMap> m_drives;
    std::unique_ptr<testing::WindowsFolder> m_folder;
    std::optional<fs::path> m_zFolder;
    std::string m_c, m_z;  // the test's folders as the dialog writes them
    FileSelection m_selection;
    testing::MessageLog m_messages;
    std::unique_ptr<FileSelectionDialog> m_dialog;
};

}  // namespace ares

ARES_GUI_TEST_MAIN(ares::WindowsFileSelectionTest)
#include "WindowsFileSelectionTest.moc"
