#include "dialogs/ListControl.h"

#include <QKeyEvent>

#include "dialogs/OperatorAction.h"

namespace ares {

ListControl::ListControl(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ListControl::keyPressEvent(QKeyEvent* event) {
    const int before = ClickedRow();
    QListWidget::keyPressEvent(event);
    if (ClickedRow() != before) {
        RunOperatorAction(
            [this] {
                if (onClick) onClick();
            },
            onFailure);
    }
}

}  // namespace ares
