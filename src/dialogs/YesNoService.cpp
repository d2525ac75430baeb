#include "dialogs/YesNoService.h"

#include "dialogs/YesNoDialog.h"

namespace ares {

YesNoService::YesNoService(YesNoAnswer& lastAnswer) : m_lastAnswer(lastAnswer) {}

YesNoService::~YesNoService() = default;

YesNoDialog& YesNoService::Window() {
    if (!m_window) m_window = std::make_unique<YesNoDialog>(m_lastAnswer);
    return *m_window;
}

YesNoAnswer YesNoService::Ask(const std::string& question) {
    Window().SetQuestion(question);
    return Show();
}

YesNoAnswer YesNoService::Show() {
    YesNoDialog& window = Window();
    window.exec();
    if (window.ClosedFromFrame()) m_window.reset();
    return m_lastAnswer;
}

}  // namespace ares
