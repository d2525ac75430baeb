#include "app/gui/QtOperator.h"

#include <QInputDialog>
#include <QLineEdit>

#include "dialogs/FileSelection.h"
#include "dialogs/FileSelectionService.h"
#include "dialogs/YesNoService.h"
#include "util/CodePage1252.h"
#include "util/ProgramInfo.h"

namespace ares {

QtOperator::QtOperator(FileSelectionService& fileDialog, FileSelection& selection,
                       YesNoService& questions, MessageBoxFn showMessage)
    : m_fileDialog(fileDialog),
      m_selection(selection),
      m_questions(questions),
      m_showMessage(std::move(showMessage)) {}

void QtOperator::ShowMessage(const std::string& text) {
    // Program texts are UTF-8; a report of received bytes is in the console's code page.
    m_showMessage(IsValidUtf8(text) ? text : Cp1252ToUtf8(text));
}

bool QtOperator::AskYesNo(const std::string& question) {
    return m_questions.Ask(question) == YesNoAnswer::Yes;
}

std::string QtOperator::AskText(const std::string& prompt) {
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(nullptr, kProgramTitle, QString::fromStdString(prompt),
                              QLineEdit::Normal, QString(), &accepted);
    return accepted ? answer.toStdString() : std::string();
}

std::string QtOperator::PickFile(const std::string& title) {
    m_selection.fileMustExist = true;
    return m_fileDialog.Show(title);
}

}  // namespace ares
