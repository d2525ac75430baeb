/*
 * Exercises DriveListControl over the drives laid out by LayOutDialogDrives. It checks the rows
 * the control lists, and how SetDrive reduces text to a drive letter, raising onChange only for
 * another drive or throwing runtime_error with the platform's text. It also checks how key picks
 * raise onChange or, for a drive gone since the list was read, report through onFailure. init
 * builds a fresh map and control before each test function.
 */
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "DialogDrives.h"
#include "GuiTest.h"
#include "dialogs/DriveListControl.h"
#include "dialogs/FolderPath.h"

namespace ares {

using testing::Text;

class DriveListControlTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_map = std::make_unique<testing::TempDriveMap>();
        testing::LayOutDialogDrives(*m_map);
        // The control is built after the layout because it reads the drive list when constructed;
        // later removals leave rows listed.
        m_list = std::make_unique<DriveListControl>(m_map->Drives());
        // QtTest keeps one test object across all test functions, so the counters are zeroed here
        // before each one.
        m_changes = 0;
        m_failures.clear();
        m_list->onChange = [this] {
            ++m_changes;
            m_driveSeenByChange = m_list->Drive();
        };
        m_list->onFailure = [this](const std::string& text) { m_failures.push_back(text); };
    }
    void cleanup() {
        m_list.reset();
        m_map.reset();
    }

    void listsTheMachinesDrives() {
        QCOMPARE(m_list->Drive(), std::string("c:"));
        // Three drives come from the layout; z: is not laid out there, so it comes from the map
        // itself.
        QCOMPARE(m_list->count(), 4);
        const char* letters[] = {"c:", "d:", "e:", "z:"};
        for (int row = 0; row < 4; ++row) {
            QVERIFY2(m_list->itemText(row).startsWith(QLatin1String(letters[row])),
                     qPrintable(m_list->itemText(row)));
        }
        QCOMPARE(m_list->currentText(), QStringLiteral("c:"));
    }

    void settingRaisesChangeOnlyForAnotherDrive() {
        m_list->SetDrive("z:");
        QCOMPARE(m_changes, 1);
        QCOMPARE(m_driveSeenByChange, std::string("z:"));  // already in force inside the event
        // Case and anything after the letter are ignored: "Z:\some\path" reduces to z:, the drive
        // already set, so no change is raised.
        m_list->SetDrive("Z:\\some\\path");
        QCOMPARE(m_changes, 1);
        m_list->SetDrive("c:\\data");
        QCOMPARE(m_changes, 2);
        QCOMPARE(m_list->Drive(), std::string("c:"));
        // A drive without its medium is still a drive of the machine; opening it is what fails.
        m_list->SetDrive("d:");
        QCOMPARE(m_changes, 3);
        QVERIFY(m_list->currentText().startsWith(QLatin1String("d:")));
    }

    void settingToNoDriveFails_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // "Q:\data" in the next row is reported as q:, so the letter is lower-cased in the
        // message; text with no letter and colon at its start gets EINVAL instead of ENODEV.
        QTest::newRow("unknown letter")
            << "q:" << Text("Drive q: does not exist: " + PlatformText(ENODEV));
        QTest::newRow("unknown letter in a path")
            << "Q:\\data" << Text("Drive q: does not exist: " + PlatformText(ENODEV));
        QTest::newRow("empty") << "" << Text("\"\" names no drive: " + PlatformText(EINVAL));
        QTest::newRow("leading colon")
            << ":x" << Text("\":x\" names no drive: " + PlatformText(EINVAL));
        QTest::newRow("rooted path")
            << "\\data" << Text("\"\\data\" names no drive: " + PlatformText(EINVAL));
        QTest::newRow("digit") << "1:" << Text("\"1:\" names no drive: " + PlatformText(EINVAL));
    }
    void settingToNoDriveFails() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Starting on e: makes the check after the throw meaningful: a refused drive must leave e:
        // in place, and this set is the one change counted.
        m_list->SetDrive("e:");
        try {
            m_list->SetDrive(text.toStdString());
            QFAIL("the drive was taken");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromStdString(failure.what()), message);
        }
        QCOMPARE(m_list->Drive(), std::string("e:"));
        QCOMPARE(m_changes, 1);
    }

    void operatorPickRaisesChange() {
        // Down moves from c: to the next row, d:, which is taken even without its medium.
        QTest::keyClick(m_list.get(), Qt::Key_Down);
        QCOMPARE(m_list->Drive(), std::string("d:"));
        QCOMPARE(m_changes, 1);
        QTest::keyClick(m_list.get(), 'z');
        QCOMPARE(m_list->Drive(), std::string("z:"));
        QCOMPARE(m_changes, 2);
        QVERIFY(m_failures.empty());
    }

    void pickOfADriveThatHasGoneIsReported() {
        // With e:'s link removed after the list was read, the pick fails; the failure goes to
        // onFailure rather than being thrown, and the selection returns to c: with no change
        // raised.
        std::filesystem::remove(m_map->Drives().DosDevices() / "e:");
        QTest::keyClick(m_list.get(), 'e');  // still listed: the list was read before
        QCOMPARE(m_failures.size(), size_t{1});
        QCOMPARE(m_failures.front(), "Drive e: does not exist: " + PlatformText(ENODEV));
        QCOMPARE(m_list->Drive(), std::string("c:"));
        QCOMPARE(m_list->currentText(), QStringLiteral("c:"));
        QCOMPARE(m_changes, 0);
    }

private:
    std::unique_ptr<testing::TempDriveMap> m_map;
    std::unique_ptr<DriveListControl> m_list;
    int m_changes = 0;
    std::string m_driveSeenByChange;
    std::vector<std::string> m_failures;
};

}  // namespace ares

ARES_GUI_TEST_MAIN(ares::DriveListControlTest)
#include "DriveListControlTest.moc"
