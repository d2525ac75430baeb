#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace ares {

struct YesNoAnswer;

// The yes/no question: the caller writes the question, shows the window, and reads the
// answer lent to the dialog afterwards. Neither button is the default or the cancel button:
// Enter presses the button that has the focus, Escape does nothing.
class YesNo : public QDialog {
    Q_OBJECT

public:
    explicit YesNo(YesNoAnswer& answer, QWidget* parent = nullptr);

    // The question box: read-only (the operator answers with the buttons) and wrapping, so a
    // long question runs on over the box's three lines.
    QPlainTextEdit* Question() const { return m_question; }
    QPushButton* Command1() const { return m_command1; }  // "Yes"
    QPushButton* Command2() const { return m_command2; }  // "No"

    void SetQuestion(const std::string& text);

    // True once the operator has closed the window from its frame; no answer was given, and
    // whoever shows the dialog destroys it.
    bool ClosedFromFrame() const { return m_closedFromFrame; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Answer(bool yes);

    YesNoAnswer& m_answer;
    QPlainTextEdit* m_question = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    bool m_closedFromFrame = false;
};

}  // namespace ares
