#include <cerrno>
#include <memory>
#include <stdexcept>

#include "DialogDrives.h"
#include "GuiTest.h"
#include "dialogs/FileListControl.h"
#include "dialogs/FolderPath.h"

namespace ares {

class FileListControlTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_map = std::make_unique<testing::TempDriveMap>();
        testing::LayOutDialogDrives(*m_map);
        m_list = std::make_unique<FileListControl>(m_map->Drives());
        // Sized so rows have on-screen positions for ClickRow and DoubleClickRow.
        m_list->resize(200, 300);
        m_pathChanges = m_clicks = m_doubleClicks = 0;
        m_list->onPathChange = [this] {
            ++m_pathChanges;
            m_pathSeenByChange = m_list->Path();
        };
        m_list->onClick = [this] { ++m_clicks; };
        m_list->onDoubleClick = [this] { ++m_doubleClicks; };
    }
    void cleanup() {
        m_list.reset();
        m_map.reset();
    }

    void startsAtTheWorkingFolderWithEveryFile() {
        QCOMPARE(m_list->Path(), std::string("c:\\"));
        QCOMPARE(m_list->Pattern(), std::string("*.*"));
        QCOMPARE(m_list->Count(), 1);
        QCOMPARE(m_list->Entry(0), std::string("x.mdb"));
        QCOMPARE(m_list->SelectedIndex(), -1);
        QCOMPARE(m_list->SelectedName(), std::string());
        // Entry bounds-checks both ends, throwing out_of_range for 1 when Count() is 1 and for -1.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_list->Entry(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_list->Entry(-1));
    }

    void pathChangeOnlyForAnotherFolder() {
        m_list->SetPath("c:\\data");
        QCOMPARE(m_pathChanges, 1);
        QCOMPARE(m_pathSeenByChange, std::string("c:\\data"));
        // The folders sub and Beta and the dot-file .hidden are left out, and the order ignores
        // case: README sorts between notes.txt and x.mdb, where a byte order would put it first.
        QCOMPARE(Entries(), (std::vector<std::string>{"notes.txt", "README", "x.mdb", "y.mdb"}));
        m_list->SetPath("c:\\data\\");
        // Neither a final backslash nor a bare "c:" on the drive already shown counts as another
        // folder.
        m_list->SetPath("c:");
        QCOMPARE(m_pathChanges, 1);

        try {
            m_list->SetPath("c:\\nosuch");
            QFAIL("the folder was opened");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(std::string(failure.what()),
                     "Folder c:\\nosuch cannot be opened: " + PlatformText(ENOENT));
        }
        QCOMPARE(m_list->Path(), std::string("c:\\data"));
        QCOMPARE(m_list->Count(), 4);
        QCOMPARE(m_pathChanges, 1);
    }

    void patternFiltersAndReadsTheFolderAfresh() {
        m_list->SetPath("c:\\data");
        m_list->SetSelectedIndex(0);
        m_list->SetPattern("*.mdb");
        QCOMPARE(Entries(), (std::vector<std::string>{"x.mdb", "y.mdb"}));
        // Changing the pattern drops the selection.
        QCOMPARE(m_list->SelectedIndex(), -1);
        // ? stands for one character, so notes.txt, with a five-character stem, does not match.
        m_list->SetPattern("?.TXT");
        QCOMPARE(m_list->Count(), 0);
        m_list->SetPattern("README;*.txt");
        QCOMPARE(Entries(), (std::vector<std::string>{"notes.txt", "README"}));

        // The file is written after the last read and SetPattern picks it up, so each pattern
        // change rereads the folder.
        m_map->WriteFile("data/new.mdb", "written meanwhile");
        m_list->SetPattern("*.*");
        QCOMPARE(m_list->Count(), 5);
        QCOMPARE(m_pathChanges, 1);
    }

    void selectingAnEntryByNameActsAsADoubleClick() {
        m_list->SetPath("c:\\data");
        m_list->SetSelectedName("y.mdb");
        QCOMPARE(m_doubleClicks, 1);
        // Index 3 is y.mdb's place in the case-ignoring order above.
        QCOMPARE(m_list->SelectedIndex(), 3);
        QCOMPARE(m_list->SelectedName(), std::string("y.mdb"));
        // Only an exact name selects.
        m_list->SetSelectedName("Y.MDB");
        m_list->SetSelectedName("nosuch.mdb");
        m_list->SetSelectedName("");
        QCOMPARE(m_doubleClicks, 1);
        QCOMPARE(m_list->SelectedName(), std::string("y.mdb"));
        QCOMPARE(m_clicks, 0);
    }

    void operatorClicksAndDoubleClicks() {
        m_list->SetPath("c:\\data");
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        testing::ClickRow(*m_list, testing::RowOf(*m_list, "x.mdb"));
        QCOMPARE(m_clicks, 1);
        QCOMPARE(m_list->SelectedName(), std::string("x.mdb"));
        QCOMPARE(m_doubleClicks, 0);

        // Moving the selection by key counts as a click, not as a double click.
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        QCOMPARE(m_clicks, 2);
        QCOMPARE(m_list->SelectedName(), std::string("y.mdb"));

        testing::DoubleClickRow(*m_list, testing::RowOf(*m_list, "notes.txt"));
        QCOMPARE(m_doubleClicks, 1);
        QCOMPARE(m_list->SelectedName(), std::string("notes.txt"));
    }

private:
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (int i = 0; i < m_list->Count(); ++i) entries.push_back(m_list->Entry(i));
        return entries;
    }

    std::unique_ptr<testing::TempDriveMap> m_map;
    std::unique_ptr<FileListControl> m_list;
    int m_pathChanges = 0;
    int m_clicks = 0;
    int m_doubleClicks = 0;
    std::string m_pathSeenByChange;
};

}  // namespace ares

ARES_GUI_TEST_MAIN(ares::FileListControlTest)
#include "FileListControlTest.moc"
