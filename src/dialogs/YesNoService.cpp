#include "dialogs/YesNoService.h"

#include "dialogs/YesNo.h"
#include "dialogs/YesNoAnswer.h"

namespace ares {

YesNoService::YesNoService(YesNoAnswer& answer) : m_answer(answer) {}

YesNoService::~YesNoService() = default;

YesNo& YesNoService::Window() {
    if (!m_window) m_window = std::make_unique<YesNo>(m_answer);
    return *m_window;
}

int16_t YesNoService::Ask(const std::string& question) {
    Window().SetQuestion(question);
    return Show();
}

int16_t YesNoService::Show() {
    YesNo& window = Window();
    window.exec();
    if (window.ClosedFromFrame()) m_window.reset();
    return m_answer.YesNo_Answer;
}

}  // namespace ares
