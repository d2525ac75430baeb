#include "app/gui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace ares {
namespace {

QFont FirstInstalled(const QStringList& families, double pointSize, QFont::StyleHint hint,
                     QFont::Weight weight) {
    const QStringList installed = QFontDatabase::families();
    QFont font;
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            font.setFamily(family);
            break;
        }
    }
    font.setStyleHint(hint);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

}  // namespace

QFont BoardFont() {
    return FirstInstalled({"Fixedsys", "DejaVu Sans Mono", "Liberation Mono"}, 9, QFont::TypeWriter,
                          QFont::Normal);
}

QFont ImpactFont(double pointSize) {
    // Impact is a condensed, heavy face at its normal weight.
    const bool real = QFontDatabase::families().contains("Impact", Qt::CaseInsensitive);
    return FirstInstalled({"Impact", "DejaVu Sans Condensed", "Liberation Sans"}, pointSize,
                          QFont::SansSerif, real ? QFont::Normal : QFont::Bold);
}

QFont TahomaFont(double pointSize) {
    return FirstInstalled({"Tahoma", "DejaVu Sans", "Liberation Sans"}, pointSize, QFont::SansSerif,
                          QFont::Normal);
}

}  // namespace ares
