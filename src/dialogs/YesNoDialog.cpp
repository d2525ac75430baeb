#include "dialogs/YesNoDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/Twips.h"
#include "dialogs/WindowFont.h"

namespace ares {
namespace {

const QColor kDarkGreen(0, 128, 0);
const QColor kWhite(255, 255, 255);

}  // namespace

YesNoDialog::YesNoDialog(YesNoAnswer& answer, QWidget* parent) : QDialog(parent), m_answer(answer) {
    setWindowTitle(QString());
    setFont(WindowFont(8.25, true));
    QPalette background = palette();
    background.setColor(QPalette::Window, kDarkGreen);
    setPalette(background);
    setAutoFillBackground(true);
    setFixedSize(TwipsSize(*this, 4065, 2040));
    move(TwipsRect(*this, 3615, 1215, 0, 0).topLeft());

    // Created in tab order: "Yes", "No", then the question.
    m_yesButton = new QPushButton(QStringLiteral("Yes"), this);
    m_yesButton->setObjectName(QStringLiteral("yesButton"));
    m_yesButton->setGeometry(TwipsRect(*this, 360, 1200, 1455, 495));
    m_noButton = new QPushButton(QStringLiteral("No"), this);
    m_noButton->setObjectName(QStringLiteral("noButton"));
    m_noButton->setGeometry(TwipsRect(*this, 2160, 1200, 1455, 495));
    for (QPushButton* button : {m_yesButton, m_noButton}) {
        // Not even the dialog's implicit default: Enter is handled in keyPressEvent.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_questionBox = new QPlainTextEdit(this);
    m_questionBox->setObjectName(QStringLiteral("questionBox"));
    m_questionBox->setGeometry(TwipsRect(*this, 360, 240, 3255, 735));
    m_questionBox->setReadOnly(true);
    m_questionBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_questionBox->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_questionBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_questionBox->setTabChangesFocus(true);
    QPalette whiteOnGreen = m_questionBox->palette();
    whiteOnGreen.setColor(QPalette::Base, kDarkGreen);
    whiteOnGreen.setColor(QPalette::Text, kWhite);
    m_questionBox->setPalette(whiteOnGreen);

    setTabOrder(m_yesButton, m_noButton);
    setTabOrder(m_noButton, m_questionBox);
    m_yesButton->setFocus();

    connect(m_yesButton, &QPushButton::clicked, this, [this] { Answered(YesNoAnswer::Yes); });
    connect(m_noButton, &QPushButton::clicked, this, [this] { Answered(YesNoAnswer::No); });
}

void YesNoDialog::SetQuestion(const std::string& text) {
    m_questionBox->setPlainText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void YesNoDialog::Answered(YesNoAnswer answer) {
    m_answer = answer;
    hide();
}

void YesNoDialog::closeEvent(QCloseEvent* event) {
    m_closedFromFrame = true;
    QDialog::closeEvent(event);
}

void YesNoDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto* button = qobject_cast<QPushButton*>(focusWidget());
                button == m_yesButton || button == m_noButton) {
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
