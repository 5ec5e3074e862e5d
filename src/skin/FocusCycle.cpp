/*
 * Keeps the Tab order as a list of stops, each a list of controls that share one place on the
 * skin. stopOf finds the stop holding a control, member picks that stop's first control able to
 * take the focus, and next and replacement walk the stops round from there.
 */
#include "FocusCycle.h"

#include "MorphButton.h"

#include <algorithm>

namespace tb {

void FocusCycle::addStop(std::vector<QWidget *> controls) { stops_.push_back(std::move(controls)); }

bool FocusCycle::canTakeFocus(const QWidget *control)
{
    if (!control || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus))
        return false;
    // A hover button counts even while hidden, because focus() shows it through takeFocus before
    // giving it the focus.
    return qobject_cast<const TepMorphButton *>(control) != nullptr || control->isVisibleTo(control->window());
}

void FocusCycle::focus(QWidget *control, Qt::FocusReason reason)
{
    if (auto *button = qobject_cast<TepMorphButton *>(control))
        button->takeFocus(reason);
    else
        control->setFocus(reason);
}

int FocusCycle::stopOf(const QWidget *control) const
{
    for (size_t i = 0; i < stops_.size(); ++i)
        if (std::find(stops_[i].begin(), stops_[i].end(), control) != stops_[i].end())
            return static_cast<int>(i);
    return -1;
}

QWidget *FocusCycle::member(int stop) const
{
    for (QWidget *control : stops_[static_cast<size_t>(stop)])
        if (canTakeFocus(control))
            return control;
    return nullptr;
}

QWidget *FocusCycle::next(const QWidget *from, bool forward) const
{
    const int n = static_cast<int>(stops_.size());
    int at = stopOf(from);
    if (at < 0)
        at = forward ? n - 1 : 0;
    for (int k = 1; k <= n; ++k) {
        // Adding n before the second modulo keeps backward steps in range: with 3 stops, at 0 and
        // k 1 give (-1 % 3 + 3) % 3 = 2, the last stop. With no stops the loop never runs and the
        // result is null.
        const int stop = ((at + (forward ? k : -k)) % n + n) % n;
        if (QWidget *control = member(stop))
            return control;
    }
    return nullptr;
}

QWidget *FocusCycle::replacement(const QWidget *from) const
{
    const int at = stopOf(from);
    if (at >= 0)
        if (QWidget *control = member(at); control && control != from)
            return control;
    return next(from, true);
}

} // namespace tb
