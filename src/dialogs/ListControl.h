#pragma once

#include <QListWidget>
#include <functional>
#include <string>

namespace ares {

// What the file and the folder list share: one row chosen at a time, nothing edited in place,
// no horizontal scrolling; and moving through the list with the keys is the operator's click
// on the row reached, so a key that moves the row raises onClick. A failure of what the click
// does goes to onFailure, as it does for a click.
class ListControl : public QListWidget {
    Q_OBJECT

public:
    std::function<void()> onClick;
    std::function<void(const std::string& text)> onFailure;

protected:
    explicit ListControl(QWidget* parent);

    // The row the operator's click would have chosen: the selected one, or the list's own
    // default when nothing is selected.
    virtual int ClickedRow() const = 0;

    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ares
