#pragma once

#include <string>

#include "dialogs/ProgramMessage.h"
#include "frontend/Operator.h"

namespace ares {

class FileSelectionService;
class YesNoService;
struct FileSelection;

// The operator's boxes as real modal windows: message boxes with an OK button and the
// program's title, the input box, the yes/no dialog and the file selection dialog. Timer
// ticks go on while any of them waits.
class QtOperator : public Operator {
public:
    QtOperator(FileSelectionService& fileDialog, FileSelection& selection, YesNoService& questions,
               MessageBoxFn showMessage = ShowProgramMessage);

    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    std::string AskText(const std::string& prompt) override;
    std::string PickFile(const std::string& title) override;

private:
    FileSelectionService& m_fileDialog;
    FileSelection& m_selection;
    YesNoService& m_questions;
    MessageBoxFn m_showMessage;
};

}  // namespace ares
