#include "dialogs/YesNo.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/Twips.h"
#include "dialogs/WindowFont.h"
#include "dialogs/YesNoAnswer.h"

namespace ares {
namespace {

const QColor kDarkGreen(0, 128, 0);
const QColor kWhite(255, 255, 255);

constexpr int16_t kYes = -1;
constexpr int16_t kNo = 0;

}  // namespace

YesNo::YesNo(YesNoAnswer& answer, QWidget* parent) : QDialog(parent), m_answer(answer) {
    setWindowTitle(QString());
    setFont(WindowFont(8.25, true));
    QPalette background = palette();
    background.setColor(QPalette::Window, kDarkGreen);
    setPalette(background);
    setAutoFillBackground(true);
    setFixedSize(TwipsSize(*this, 4065, 2040));
    move(TwipsRect(*this, 3615, 1215, 0, 0).topLeft());

    // Created in tab order: "Yes", "No", then the question.
    m_command1 = new QPushButton(QStringLiteral("Yes"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(TwipsRect(*this, 360, 1200, 1455, 495));
    m_command2 = new QPushButton(QStringLiteral("No"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setGeometry(TwipsRect(*this, 2160, 1200, 1455, 495));
    for (QPushButton* button : {m_command1, m_command2}) {
        // Not even the dialog's implicit default: Enter is handled in keyPressEvent.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_question = new QPlainTextEdit(this);
    m_question->setObjectName(QStringLiteral("Question"));
    m_question->setGeometry(TwipsRect(*this, 360, 240, 3255, 735));
    m_question->setReadOnly(true);
    m_question->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_question->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_question->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_question->setTabChangesFocus(true);
    QPalette whiteOnGreen = m_question->palette();
    whiteOnGreen.setColor(QPalette::Base, kDarkGreen);
    whiteOnGreen.setColor(QPalette::Text, kWhite);
    m_question->setPalette(whiteOnGreen);

    setTabOrder(m_command1, m_command2);
    setTabOrder(m_command2, m_question);
    m_command1->setFocus();

    connect(m_command1, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(m_command2, &QPushButton::clicked, this, [this] { Answer(false); });
}

void YesNo::SetQuestion(const std::string& text) {
    m_question->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void YesNo::Answer(bool yes) {
    m_answer.YesNo_Answer = yes ? kYes : kNo;
    hide();
}

void YesNo::closeEvent(QCloseEvent* event) {
    m_closedFromFrame = true;
    QDialog::closeEvent(event);
}

void YesNo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto* button = qobject_cast<QPushButton*>(focusWidget());
                button == m_command1 || button == m_command2) {
                button->click();
            }
            event->accept();
            return;
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace ares
