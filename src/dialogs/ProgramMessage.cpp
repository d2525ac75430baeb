#include "dialogs/ProgramMessage.h"

#include <QMessageBox>
#include <QString>

#include "util/ProgramInfo.h"

namespace ares {

void ShowProgramMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kProgramTitle),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace ares
