#pragma once

#include <QDialog>
#include <string>

#include "dialogs/YesNoAnswer.h"

class QPlainTextEdit;
class QPushButton;

namespace ares {

// The yes/no question: the caller writes the question, shows the window, and reads the
// answer lent to the dialog afterwards. Neither button is the default or the cancel button:
// Enter presses the button that has the focus, Escape does nothing.
//
// Its widgets carry object names: "yesButton", "noButton" and "questionBox", a read-only box
// (the operator answers with the buttons) that wraps, so a long question runs on over its
// three lines.
class YesNoDialog : public QDialog {
    Q_OBJECT

public:
    explicit YesNoDialog(YesNoAnswer& answer, QWidget* parent = nullptr);

    void SetQuestion(const std::string& text);

    // True once the operator has closed the window from its frame; no answer was given, and
    // whoever shows the dialog destroys it.
    bool ClosedFromFrame() const { return m_closedFromFrame; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Answered(YesNoAnswer answer);

    YesNoAnswer& m_answer;
    QPlainTextEdit* m_questionBox = nullptr;
    QPushButton* m_yesButton = nullptr;
    QPushButton* m_noButton = nullptr;
    bool m_closedFromFrame = false;
};

}  // namespace ares
