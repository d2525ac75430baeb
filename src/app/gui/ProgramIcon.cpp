#include "app/gui/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace ares {

QPixmap ProgramIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    // The pool: deep blue water with three lane ropes.
    p.setPen(QPen(QColor(10, 40, 90), 1));
    p.setBrush(QColor(30, 110, 200));
    p.drawRoundedRect(QRectF(1, 5, 30, 22), 3, 3);
    p.setPen(QPen(QColor(240, 240, 240), 1.2, Qt::DashLine));
    for (double y : {11.0, 16.0, 21.0}) p.drawLine(QPointF(3, y), QPointF(29, y));

    // The stopwatch over the finish end.
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(QColor(255, 210, 0));
    p.drawRect(QRectF(21.5, 2, 3, 2.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(23, 14), 7.5, 7.5);
    p.setPen(QPen(QColor(200, 20, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23, 14), QPointF(23, 8.5));
    p.drawLine(QPointF(23, 14), QPointF(26.5, 16));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramIconPixmap(size));
    return icon;
}

}  // namespace ares
