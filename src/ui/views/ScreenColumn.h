#pragma once

class QVBoxLayout;
class QWidget;

namespace ScreenColumn {

// Fills a tool screen with the shared background and a vertically scrolling
// column (margins 24); returns the column's layout. Its parent widget is the
// scrolled content.
QVBoxLayout *make(QWidget *screen, int spacing);

// Scrolls the page that holds `widget` as little as it takes to show all of
// it (a line that just appeared under the button that made it, say), or its
// top when it is taller than the page, now and once more after the layouts
// have placed it.
void scrollIntoView(QWidget *widget);

// Enables or disables `widget` without moving the page. Disabling the
// widget that has the focus makes Qt hand the focus on to the next widget
// in the chain, and the page scrolls to that one, which may lie a screen
// away; here the focus waits instead and comes back when the widget is
// enabled again (unless another widget took it meanwhile). With an `heir`
// that can take the focus (shown and enabled, a Stop beside a Start), the
// heir takes it instead.
void setEnabledKeepingPlace(QWidget *widget, bool enabled, QWidget *heir = nullptr);
// Shows or hides `widget` without moving the page: hiding the widget that has
// the focus, or holds the one that has it, hands the focus to `heir` when that
// can take it, else the focus waits as above (hidden, Qt too would pass it down
// the page).
void setVisibleKeepingPlace(QWidget *widget, bool visible, QWidget *heir = nullptr);
// Marks `widget` as waiting, as above, to take back the focus it held (a
// control that keeps its focus its own way says so here).
void setFocusWaits(QWidget *widget, bool waits);
// Whether a control of `screen` waits to take back the focus it held.
bool focusWaitsIn(const QWidget *screen);
// The control of `screen` that waits to take back the focus it held, if any.
QWidget *focusWaitingIn(const QWidget *screen);

}
