/*
 * Renders the file selection and yes/no dialogs offscreen and saves each as a PNG in the build's
 * screenshot folder. For each it checks sizes and control positions given in twips, a few colours,
 * and the window font. TwipsSize and TwipsRect turn the twip figures into pixels for the dialog,
 * so the expected geometry follows the resolution rather than fixed pixels. Save returns the
 * grabbed picture, which the pixel colour checks read from.
 */
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include "DialogDrives.h"
#include "DialogWidgets.h"
#include "GuiTest.h"
#include "dialogs/FileSelection.h"
#include "dialogs/FileSelectionDialog.h"
#include "dialogs/Twips.h"
#include "dialogs/YesNoAnswer.h"
#include "dialogs/YesNoDialog.h"

namespace ares {

// Renders each dialog offscreen into a PNG in the build folder, for a person to look at, and
// checks the layout in twips, the colours and the font against the window tables.
class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    // Rounds to the nearest pixel at 1440 twips per inch: at 96 dpi one pixel is 15 twips, so 5790
    // gives 386, 7 gives 0.47 and rounds to 0, and 8 gives 0.53 and rounds to 1; at 120 dpi 4635
    // gives 386.25, rounded down to 386.
    void twipsBecomePixelsAtTheScreensResolution() {
        QCOMPARE(TwipsToPixels(1440, 96), 96);
        QCOMPARE(TwipsToPixels(5790, 96), 386);
        QCOMPARE(TwipsToPixels(315, 96), 21);
        QCOMPARE(TwipsToPixels(4635, 120), 386);  // 386.25
        QCOMPARE(TwipsToPixels(15, 96), 1);
        QCOMPARE(TwipsToPixels(7, 96), 0);  // 0.47
        QCOMPARE(TwipsToPixels(8, 96), 1);  // 0.53
        QCOMPARE(TwipsToPixels(1440, 144), 144);
    }

    void fileSelectionDialog() {
        testing::TempDriveMap map;
        testing::LayOutDialogDrives(map);
        FileSelection selection;
        selection.fileMustExist = true;
        // Built directly, with a sink that discards any message.
        FileSelectionDialog dialog(selection, map.Drives(), [](const std::string&) {});
        const testing::FileSelectionWidgets widgets(dialog);
        dialog.setWindowTitle(QStringLiteral("Select Database for Online Times"));
        // Opening c:\data first fills both lists, so the picture shows entries.
        widgets.folderList.SetPath("c:\\data");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // At 96 dpi this is 386 by 309 pixels.
        QCOMPARE(dialog.size(), TwipsSize(dialog, 5790, 4635));
        // Each control's expected rectangle in twips as x, y, width and height, compared after
        // conversion with its pixel geometry.
        const struct {
            QWidget* control;
            QRect twips;
        } layout[] = {
            {&widgets.fileNameBox, {240, 120, 2535, 315}},
            {&widgets.okButton, {3120, 120, 1095, 375}},
            {&widgets.cancelButton, {4320, 120, 1095, 375}},
            {&widgets.folderPathLabel, {240, 600, 2535, 375}},
            {&widgets.fileList, {240, 1080, 2535, 2760}},
            {&widgets.folderList, {3120, 1080, 2415, 2175}},
            {&widgets.driveList, {3120, 3480, 2415, 315}},
            {&widgets.recentFilesLabel, {240, 4080, 5295, 255}},
        };
        for (const auto& entry : layout) {
            const QRect& t = entry.twips;
            QCOMPARE(entry.control->geometry(),
                     TwipsRect(dialog, t.x(), t.y(), t.width(), t.height()));
        }

        const QImage image = Save(dialog, "file-select.png");
        const QColor darkRed(128, 0, 0);
        // The corner pixel is the form's background, dark red.
        QCOMPARE(image.pixelColor(2, 2), darkRed);
        // The hidden label of recently used files leaves only background where it would stand.
        const QRect recentFiles = widgets.recentFilesLabel.geometry();
        QCOMPARE(image.pixelColor(recentFiles.center()), darkRed);
        QCOMPARE(widgets.fileList.palette().color(QPalette::Text), QColor(0, 0, 128));
        QCOMPARE(widgets.fileList.palette().color(QPalette::Base), QColor(255, 255, 255));
        QCOMPARE(widgets.folderPathLabel.palette().color(QPalette::WindowText),
                 QColor(255, 255, 255));
        QCOMPARE(widgets.fileNameBox.palette().color(QPalette::Text), QColor(0, 0, 128));
        CheckFont(dialog);
    }

    // The long question checks that the question box wraps its text within its width.
    void yesNoDialog() {
        YesNoAnswer answer = YesNoAnswer::No;
        YesNoDialog dialog(answer);
        const testing::YesNoWidgets widgets(dialog);
        dialog.SetQuestion(
            "Create communications log file? A long question runs on over further lines of "
            "the box instead of running off its right edge.");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.size(), TwipsSize(dialog, 4065, 2040));
        QCOMPARE(widgets.questionBox.geometry(), TwipsRect(dialog, 360, 240, 3255, 735));
        QCOMPARE(widgets.yesButton.geometry(), TwipsRect(dialog, 360, 1200, 1455, 495));
        QCOMPARE(widgets.noButton.geometry(), TwipsRect(dialog, 2160, 1200, 1455, 495));
        // Wrapped onto further lines of the box.
        QVERIFY(widgets.questionBox.document()->firstBlock().layout()->lineCount() > 1);

        const QImage image = Save(dialog, "yes-no.png");
        // The yes/no form's corner shows a green background.
        QCOMPARE(image.pixelColor(2, 2), QColor(0, 128, 0));
        CheckFont(dialog);
    }

private:
    // A failed save only warns, so the pixel and font checks still run on the returned image.
    static QImage Save(QWidget& window, const char* name) {
        const QString path =
            QDir(QStringLiteral(ARES_SCREENSHOT_DIR)).filePath(QLatin1String(name));
        const QPixmap picture = window.grab();
        if (!picture.save(path)) qWarning("could not save %s", qPrintable(path));
        qInfo("%s: %dx%d", qPrintable(path), picture.width(), picture.height());
        return picture.toImage();
    }

    // QFontInfo reports the font actually resolved, so the family may be any of several; it must
    // be bold and within half a point of 8.25.
    static void CheckFont(const QWidget& window) {
        const QFontInfo font(window.font());
        qInfo("window font: %s %.2f pt%s", qPrintable(font.family()), font.pointSizeF(),
              font.bold() ? " bold" : "");
        QVERIFY(font.bold());
        QVERIFY(qAbs(font.pointSizeF() - 8.25) < 0.5);
        const QStringList acceptable{
            QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
            QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
        QVERIFY2(acceptable.contains(font.family()), qPrintable(font.family()));
    }
};

}  // namespace ares

// Runs the class under a widgets application, offscreen unless QT_QPA_PLATFORM is already set.
ARES_GUI_TEST_MAIN(ares::ScreenshotTest)
#include "ScreenshotTest.moc"
