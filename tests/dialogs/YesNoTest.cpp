#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "GuiTest.h"
#include "dialogs/YesNo.h"
#include "dialogs/YesNoAnswer.h"
#include "dialogs/YesNoService.h"

namespace ares {

class YesNoTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_answer = YesNoAnswer{};
        m_service = std::make_unique<YesNoService>(m_answer);
    }
    void cleanup() { m_service.reset(); }

    void twoQuestionsInARow() {
        QVERIFY(m_service->ExistingWindow() == nullptr);
        QString asked;
        bool ownerless = false;
        auto visit = testing::OnNextModal([&](QWidget& window) {
            auto& dialog = static_cast<YesNo&>(window);
            asked = dialog.Question()->toPlainText();
            ownerless = dialog.parentWidget() == nullptr && dialog.isModal();
            QTest::mouseClick(dialog.Command1(), Qt::LeftButton);
        });
        QCOMPARE(m_service->Ask("Create communications log file?"), int16_t{-1});
        QVERIFY(!visit->leftOpen);
        QCOMPARE(asked, QStringLiteral("Create communications log file?"));
        QVERIFY(ownerless);
        YesNo* window = m_service->ExistingWindow();
        QVERIFY(window != nullptr && !window->isVisible());

        visit = testing::OnNextModal([&](QWidget& window) {
            auto& dialog = static_cast<YesNo&>(window);
            asked = dialog.Question()->toPlainText();
            QTest::mouseClick(dialog.Command2(), Qt::LeftButton);
        });
        QCOMPARE(m_service->Ask("Create results database?"), int16_t{0});
        QVERIFY(!visit->leftOpen);
        QCOMPARE(m_answer.YesNo_Answer, int16_t{0});
        QCOMPARE(asked, QStringLiteral("Create results database?"));
        QCOMPARE(m_service->ExistingWindow(), window);  // hidden between questions, not remade
    }

    void showingWithoutANewQuestionShowsThePreviousOne() {
        testing::OnNextModal([](QWidget& window) {
            QTest::mouseClick(static_cast<YesNo&>(window).Command2(), Qt::LeftButton);
        });
        m_service->Ask("Create communications log file?");
        QString asked;
        testing::OnNextModal([&](QWidget& window) {
            auto& dialog = static_cast<YesNo&>(window);
            asked = dialog.Question()->toPlainText();
            QTest::mouseClick(dialog.Command1(), Qt::LeftButton);
        });
        QCOMPARE(m_service->Show(), int16_t{-1});
        QCOMPARE(asked, QStringLiteral("Create communications log file?"));
    }

    void closedFromTheFrameKeepsThePreviousAnswer() {
        testing::OnNextModal([](QWidget& window) { window.close(); });
        QCOMPARE(m_service->Ask("Create communications log file?"), int16_t{0});
        QVERIFY(m_service->ExistingWindow() == nullptr);

        testing::OnNextModal([](QWidget& window) {
            QTest::mouseClick(static_cast<YesNo&>(window).Command1(), Qt::LeftButton);
        });
        QCOMPARE(m_service->Ask("Create communications log file?"), int16_t{-1});
        QPointer<YesNo> answered = m_service->ExistingWindow();

        const auto visit = testing::OnNextModal([](QWidget& window) { window.close(); });
        QCOMPARE(m_service->Ask("Create results database?"), int16_t{-1});
        QVERIFY(visit->ran);
        QVERIFY(answered.isNull());

        // Made anew at the next use, with an empty question until one is written.
        QString asked = QStringLiteral("unset");
        testing::OnNextModal([&](QWidget& window) {
            auto& dialog = static_cast<YesNo&>(window);
            asked = dialog.Question()->toPlainText();
            QTest::mouseClick(dialog.Command2(), Qt::LeftButton);
        });
        QCOMPARE(m_service->Show(), int16_t{0});
        QCOMPARE(asked, QString());
    }

    void keys() {
        YesNo dialog(m_answer);
        dialog.SetQuestion("Create results database?");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), dialog.Command1());  // "Yes" first in the tab order

        // Neither button is a default or cancel button.
        QVERIFY(!dialog.Command1()->isDefault() && !dialog.Command2()->isDefault());
        QTest::keyClick(dialog.Command1(), Qt::Key_Escape);
        QTest::keyClick(dialog.Command1(), Qt::Key_Tab);
        QTest::keyClick(dialog.Command2(), Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.Question());
        QTest::keyClick(dialog.Question(), Qt::Key_Return);
        QTest::keyClick(dialog.Question(), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.ClosedFromFrame());
        QCOMPARE(m_answer.YesNo_Answer, int16_t{0});

        // Enter presses the button that has the focus.
        dialog.Command2()->setFocus();
        m_answer.YesNo_Answer = -1;
        QTest::keyClick(dialog.Command2(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_answer.YesNo_Answer, int16_t{0});

        dialog.show();
        dialog.Command1()->setFocus();
        QTest::keyClick(dialog.Command1(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_answer.YesNo_Answer, int16_t{-1});
    }

    void questionBox() {
        YesNo dialog(m_answer);
        QCOMPARE(dialog.windowTitle(), QString());
        QVERIFY(dialog.Question()->isReadOnly());
        QCOMPARE(dialog.Question()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(dialog.Question()->toPlainText(), QString());
        QCOMPARE(dialog.Command1()->text(), QStringLiteral("Yes"));
        QCOMPARE(dialog.Command2()->text(), QStringLiteral("No"));
        QCOMPARE(dialog.Question()->palette().color(QPalette::Text), QColor(255, 255, 255));
        QCOMPARE(dialog.Question()->palette().color(QPalette::Base), QColor(0, 128, 0));
    }

private:
    YesNoAnswer m_answer;
    std::unique_ptr<YesNoService> m_service;
};

}  // namespace ares

ARES_GUI_TEST_MAIN(ares::YesNoTest)
#include "YesNoTest.moc"
