// The order in which Tab and Shift+Tab walk the controls of a skinned window: the order the user
// reads them on the skin, round and round. Controls that lie at the same place (the pages under
// tabs) make one stop, taken by whichever of them is shown. A hover button hidden over its
// picture is on the screen all the same: it shows itself to take the focus.
#pragma once

#include <QWidget>
#include <vector>

namespace tb {

class FocusCycle {
public:
    void addStop(std::vector<QWidget *> controls);
    size_t stopCount() const { return stops_.size(); }

    // The control Tab (forward) or Shift+Tab reaches from `from`; from a control outside the
    // walk (or none) that is the first or the last stop. Null when no control can take the focus.
    QWidget *next(const QWidget *from, bool forward) const;
    // Where the focus goes when `from` can no longer hold it (hidden or disabled): the control
    // now shown at its place, else the next stop.
    QWidget *replacement(const QWidget *from) const;

    // Enabled, reachable by Tab, and on the screen (shown, or a hover button over its picture).
    static bool canTakeFocus(const QWidget *control);
    // Gives the control the focus; a hover button shows itself first.
    static void focus(QWidget *control, Qt::FocusReason reason);

private:
    int stopOf(const QWidget *control) const;
    QWidget *member(int stop) const;

    std::vector<std::vector<QWidget *>> stops_;
};

} // namespace tb
