/*
 * Exercises FolderListControl over a temporary drive map: how its entries are indexed relative to
 * the open folder, when it raises onChange, how it refuses paths that are not folders, and what
 * single and double clicks do. init builds the control over the map's drives and hooks its three
 * callbacks to counters and a failure list, so each test can tell a change of folder from a mere
 * highlight. Paths going in and out are Windows-style text with a drive letter. Expected failure
 * texts are built from PlatformText for the matching errno value.
 */
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "DialogDrives.h"
#include "GuiTest.h"
#include "dialogs/FolderListControl.h"
#include "dialogs/FolderPath.h"

namespace ares {

using testing::Text;

class FolderListControlTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_map = std::make_unique<testing::TempDriveMap>();
        testing::LayOutDialogDrives(*m_map);
        m_list = std::make_unique<FolderListControl>(m_map->Drives());
        // Gives the rows room to be laid out, so that ClickRow and DoubleClickRow can aim at their
        // centres.
        m_list->resize(200, 300);
        m_changes = 0;
        m_clicks = 0;
        m_failures.clear();
        // Recording Path inside the callback shows that the new folder is already in place when
        // onChange runs.
        m_list->onChange = [this] {
            ++m_changes;
            m_pathSeenByChange = m_list->Path();
        };
        m_list->onClick = [this] { ++m_clicks; };
        m_list->onFailure = [this](const std::string& text) { m_failures.push_back(text); };
    }
    void cleanup() {
        m_list.reset();
        m_map.reset();
    }

    void entriesAreCountedFromTheOpenFolder() {
        QCOMPARE(m_list->Path(), std::string("c:\\"));
        QCOMPARE(m_list->HighlightedIndex(), -1);
        QCOMPARE(m_list->RootIndex(), -1);
        QCOMPARE(m_list->SubfolderCount(), 2);  // data, tmp
        QCOMPARE(m_list->EntryPath(-1), std::string("c:\\"));
        QCOMPARE(m_list->EntryPath(0), std::string("c:\\data"));
        QCOMPARE(m_list->EntryPath(1), std::string("c:\\tmp"));

        m_list->SetPath("c:\\data\\sub");
        QCOMPARE(m_list->HighlightedIndex(), -1);
        QCOMPARE(m_list->RootIndex(), -3);
        QCOMPARE(m_list->SubfolderCount(), 0);
        QCOMPARE(m_list->EntryPath(-1), std::string("c:\\data\\sub"));
        QCOMPARE(m_list->EntryPath(-2), std::string("c:\\data"));
        QCOMPARE(m_list->EntryPath(-3), std::string("c:\\"));
        // Past either end EntryPath throws std::out_of_range: sub has no subfolders, and nothing
        // lies above -3.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_list->EntryPath(0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_list->EntryPath(-4));
        // Shown as the hierarchy down to the open folder.
        QCOMPARE(m_list->count(), 3);
        QCOMPARE(m_list->item(0)->text(), QStringLiteral("c:\\"));
        // Rows below the root carry leading blanks, so the text is trimmed before comparing.
        QCOMPARE(m_list->item(2)->text().trimmed(), QStringLiteral("sub"));
    }

    // onChange fires only when the open folder actually differs: a trailing backslash, another
    // letter case, or a bare drive letter naming the folder already shown leave the count at one.
    void everyNewFolderRaisesChange() {
        m_list->SetPath("c:\\data");
        QCOMPARE(m_changes, 1);
        QCOMPARE(m_pathSeenByChange, std::string("c:\\data"));
        m_list->SetPath("c:\\data\\");  // the same folder
        m_list->SetPath("C:\\data");
        m_list->SetPath("c:");  // the drive's current folder is the one shown
        QCOMPARE(m_changes, 1);
        QCOMPARE(m_list->Path(), std::string("c:\\data"));
        QCOMPARE(m_list->SubfolderCount(), 2);
        // Subfolders are sorted without regard to case, so Beta comes before data's other
        // subfolder, sub.
        QCOMPARE(m_list->EntryPath(0), std::string("c:\\data\\Beta"));

        m_list->SetPath("e:");
        QCOMPARE(m_changes, 2);
        QCOMPARE(m_list->Path(), std::string("e:\\"));
        m_list->SetPath("\\data\\sub");  // no drive: the program's current drive c:
        QCOMPARE(m_changes, 3);
        QCOMPARE(m_list->Path(), std::string("c:\\data\\sub"));
    }

    // Each row pairs an input with the exact message expected: ENOENT for a missing folder,
    // ENOTDIR for a file, EINVAL for a pattern, ENODEV for an unknown drive letter and ENOENT for
    // a drive without a medium.
    void settingToNoFolderFails_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder")
            << "c:\\nosuch" << Text("Folder c:\\nosuch cannot be opened: " + PlatformText(ENOENT));
        QTest::newRow("a file") << "c:\\data\\x.mdb"
                                << Text("Folder c:\\data\\x.mdb cannot be opened: " +
                                        PlatformText(ENOTDIR));
        QTest::newRow("root and pattern")
            << "c:\\*.mdb" << Text("Folder c:\\*.mdb cannot be opened: " + PlatformText(EINVAL));
        QTest::newRow("unknown drive")
            << "q:" << Text("Drive q: does not exist: " + PlatformText(ENODEV));
        QTest::newRow("drive without medium")
            << "d:" << Text("Drive d: cannot be opened: " + PlatformText(ENOENT));
    }
    // A refused SetPath throws std::runtime_error and leaves the control as it was: the same path,
    // the same rows, and no change beyond the one from opening c:\data.
    void settingToNoFolderFails() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        m_list->SetPath("c:\\data");
        const int rows = m_list->count();
        try {
            m_list->SetPath(text.toStdString());
            QFAIL("the folder was opened");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromStdString(failure.what()), message);
        }
        QCOMPARE(m_list->Path(), std::string("c:\\data"));
        QCOMPARE(m_list->count(), rows);
        QCOMPARE(m_changes, 1);
    }

    // A click or an arrow key only moves the highlight and raises onClick; the open folder and the
    // onChange count stay put.
    void singleClickOnlyHighlights() {
        m_list->SetPath("c:\\data");
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        testing::ClickRow(*m_list, testing::RowOf(*m_list, "sub"));
        QCOMPARE(m_clicks, 1);
        QCOMPARE(m_list->HighlightedIndex(), 1);  // Beta, sub
        QCOMPARE(m_list->EntryPath(m_list->HighlightedIndex()), std::string("c:\\data\\sub"));
        QCOMPARE(m_list->Path(), std::string("c:\\data"));
        QCOMPARE(m_changes, 1);

        QTest::keyClick(m_list.get(), Qt::Key_Up);  // moving with the keys highlights too
        QCOMPARE(m_clicks, 2);
        QCOMPARE(m_list->HighlightedIndex(), 0);
        // Highlighting a row above the open folder gives a negative index, and EntryPath of it is
        // that ancestor, here c:\.
        testing::ClickRow(*m_list, testing::RowOf(*m_list, "c:\\"));
        QCOMPARE(m_clicks, 3);
        QCOMPARE(m_list->EntryPath(m_list->HighlightedIndex()), std::string("c:\\"));
        QCOMPARE(m_changes, 1);
    }

    // A double click opens the entry, whether a subfolder below or the root above, raising
    // onChange each time without any failure.
    void doubleClickOpensTheEntry() {
        m_list->SetPath("c:\\data");
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        testing::DoubleClickRow(*m_list, testing::RowOf(*m_list, "sub"));
        QCOMPARE(m_list->Path(), std::string("c:\\data\\sub"));
        QCOMPARE(m_changes, 2);
        testing::DoubleClickRow(*m_list, testing::RowOf(*m_list, "c:\\"));
        QCOMPARE(m_list->Path(), std::string("c:\\"));
        QCOMPARE(m_changes, 3);
        QVERIFY(m_failures.empty());
    }

    // When a listed folder is gone by the time it is double-clicked, its text goes to onFailure
    // and the list stays on c:\data.
    void doubleClickOnAFolderThatHasGoneIsReported() {
        m_list->SetPath("c:\\data");
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        // Removed outside the control, so the row for sub is still shown but no longer opens.
        std::filesystem::remove(m_map->C() / "data" / "sub");
        testing::DoubleClickRow(*m_list, testing::RowOf(*m_list, "sub"));
        QCOMPARE(m_failures.size(), size_t{1});
        QCOMPARE(m_failures.front(),
                 "Folder c:\\data\\sub cannot be opened: " + PlatformText(ENOENT));
        QCOMPARE(m_list->Path(), std::string("c:\\data"));
    }

private:
    std::unique_ptr<testing::TempDriveMap> m_map;
    std::unique_ptr<FolderListControl> m_list;
    // Counts onChange calls; each test compares it against the folders actually opened.
    int m_changes = 0;
    int m_clicks = 0;
    std::string m_pathSeenByChange;
    std::vector<std::string> m_failures;
};

}  // namespace ares

// Runs the class under a widgets application, offscreen unless QT_QPA_PLATFORM is already set.
ARES_GUI_TEST_MAIN(ares::FolderListControlTest)
#include "FolderListControlTest.moc"
