#include "app/gui/QtOperator.h"

#include <QInputDialog>
#include <QLineEdit>

#include "dialogs/FileInfoService.h"
#include "dialogs/FileSelection.h"
#include "dialogs/YesNoService.h"
#include "util/CodePage1252.h"
#include "util/ProgramInfo.h"

namespace ares {

QtOperator::QtOperator(FileInfoService& files, FileSelection& selection, YesNoService& yesNo,
                       MessageBoxFn showMessage)
    : m_files(files),
      m_selection(selection),
      m_yesNo(yesNo),
      m_showMessage(std::move(showMessage)) {}

void QtOperator::ShowMessage(const std::string& text) {
    // Program texts are UTF-8; a report of received bytes is in the console's code page.
    m_showMessage(IsValidUtf8(text) ? text : Cp1252ToUtf8(text));
}

bool QtOperator::AskYesNo(const std::string& question) {
    // The dialog's shared answer is -1 for Yes and 0 for No.
    return m_yesNo.Ask(question) == -1;
}

std::string QtOperator::AskText(const std::string& prompt) {
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(nullptr, kProgramTitle, QString::fromStdString(prompt),
                              QLineEdit::Normal, QString(), &accepted);
    return accepted ? answer.toStdString() : std::string();
}

std::string QtOperator::PickFile(const std::string& title) {
    m_selection.File_Must_Exist = -1;
    return m_files.Show(title);
}

}  // namespace ares
