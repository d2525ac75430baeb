#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "DialogWidgets.h"
#include "GuiTest.h"
#include "dialogs/YesNoAnswer.h"
#include "dialogs/YesNoDialog.h"
#include "dialogs/YesNoService.h"

namespace ares {

class YesNoDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_answer = YesNoAnswer::No;
        m_service = std::make_unique<YesNoService>(m_answer);
    }
    void cleanup() { m_service.reset(); }

    void twoQuestionsInARow() {
        QVERIFY(m_service->ExistingWindow() == nullptr);
        QString asked;
        bool ownerless = false;
        auto visit = testing::OnNextModal([&](QWidget& window) {
            QVERIFY(qobject_cast<YesNoDialog*>(&window) != nullptr);
            const testing::YesNoWidgets dialog(window);
            asked = dialog.questionBox.toPlainText();
            ownerless = window.parentWidget() == nullptr && window.isModal();
            QTest::mouseClick(&dialog.yesButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Ask("Create communications log file?"), YesNoAnswer::Yes);
        QVERIFY(!visit->leftOpen);
        QCOMPARE(asked, QStringLiteral("Create communications log file?"));
        QVERIFY(ownerless);
        YesNoDialog* window = m_service->ExistingWindow();
        QVERIFY(window != nullptr && !window->isVisible());

        visit = testing::OnNextModal([&](QWidget& window) {
            const testing::YesNoWidgets dialog(window);
            asked = dialog.questionBox.toPlainText();
            QTest::mouseClick(&dialog.noButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Ask("Create results database?"), YesNoAnswer::No);
        QVERIFY(!visit->leftOpen);
        QCOMPARE(m_answer, YesNoAnswer::No);
        QCOMPARE(asked, QStringLiteral("Create results database?"));
        QCOMPARE(m_service->ExistingWindow(), window);  // hidden between questions, not remade
    }

    void showingWithoutANewQuestionShowsThePreviousOne() {
        testing::OnNextModal([](QWidget& window) {
            QTest::mouseClick(&testing::YesNoWidgets(window).noButton, Qt::LeftButton);
        });
        m_service->Ask("Create communications log file?");
        QString asked;
        testing::OnNextModal([&](QWidget& window) {
            const testing::YesNoWidgets dialog(window);
            asked = dialog.questionBox.toPlainText();
            QTest::mouseClick(&dialog.yesButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Show(), YesNoAnswer::Yes);
        QCOMPARE(asked, QStringLiteral("Create communications log file?"));
    }

    void closedFromTheFrameKeepsThePreviousAnswer() {
        testing::OnNextModal([](QWidget& window) { window.close(); });
        QCOMPARE(m_service->Ask("Create communications log file?"), YesNoAnswer::No);
        QVERIFY(m_service->ExistingWindow() == nullptr);

        testing::OnNextModal([](QWidget& window) {
            QTest::mouseClick(&testing::YesNoWidgets(window).yesButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Ask("Create communications log file?"), YesNoAnswer::Yes);
        QPointer<YesNoDialog> answered = m_service->ExistingWindow();

        const auto visit = testing::OnNextModal([](QWidget& window) { window.close(); });
        QCOMPARE(m_service->Ask("Create results database?"), YesNoAnswer::Yes);
        QVERIFY(visit->ran);
        QVERIFY(answered.isNull());

        // Made anew at the next use, with an empty question until one is written.
        QString asked = QStringLiteral("unset");
        testing::OnNextModal([&](QWidget& window) {
            const testing::YesNoWidgets dialog(window);
            asked = dialog.questionBox.toPlainText();
            QTest::mouseClick(&dialog.noButton, Qt::LeftButton);
        });
        QCOMPARE(m_service->Show(), YesNoAnswer::No);
        QCOMPARE(asked, QString());
    }

    void keys() {
        YesNoDialog dialog(m_answer);
        const testing::YesNoWidgets widgets(dialog);
        dialog.SetQuestion("Create results database?");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), &widgets.yesButton);  // "Yes" first in the tab order

        // Neither button is a default or cancel button.
        QVERIFY(!widgets.yesButton.isDefault() && !widgets.noButton.isDefault());
        QTest::keyClick(&widgets.yesButton, Qt::Key_Escape);
        QTest::keyClick(&widgets.yesButton, Qt::Key_Tab);
        QTest::keyClick(&widgets.noButton, Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), &widgets.questionBox);
        QTest::keyClick(&widgets.questionBox, Qt::Key_Return);
        QTest::keyClick(&widgets.questionBox, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.ClosedFromFrame());
        QCOMPARE(m_answer, YesNoAnswer::No);

        // Enter presses the button that has the focus.
        widgets.noButton.setFocus();
        m_answer = YesNoAnswer::Yes;
        QTest::keyClick(&widgets.noButton, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_answer, YesNoAnswer::No);

        dialog.show();
        widgets.yesButton.setFocus();
        QTest::keyClick(&widgets.yesButton, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_answer, YesNoAnswer::Yes);
    }

    void questionBox() {
        YesNoDialog dialog(m_answer);
        const testing::YesNoWidgets widgets(dialog);
        QCOMPARE(dialog.windowTitle(), QString());
        QVERIFY(widgets.questionBox.isReadOnly());
        QCOMPARE(widgets.questionBox.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(widgets.questionBox.toPlainText(), QString());
        QCOMPARE(widgets.yesButton.text(), QStringLiteral("Yes"));
        QCOMPARE(widgets.noButton.text(), QStringLiteral("No"));
        QCOMPARE(widgets.questionBox.palette().color(QPalette::Text), QColor(255, 255, 255));
        QCOMPARE(widgets.questionBox.palette().color(QPalette::Base), QColor(0, 128, 0));
    }

private:
    YesNoAnswer m_answer;
    std::unique_ptr<YesNoService> m_service;
};

}  // namespace ares

ARES_GUI_TEST_MAIN(ares::YesNoDialogTest)
#include "YesNoDialogTest.moc"
