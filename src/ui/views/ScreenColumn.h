#pragma once

class QVBoxLayout;
class QWidget;

namespace ScreenColumn {

// Fills a tool screen with the shared background and a vertically scrolling
// column (margins 24); returns the column's layout. Its parent widget is the
// scrolled content.
QVBoxLayout *make(QWidget *screen, int spacing);

// Scrolls the page that holds `widget` as little as it takes to show all of
// it (a line that just appeared under the button that made it, say), now
// and once more after the layouts have placed it.
void scrollIntoView(QWidget *widget);

// Enables or disables `widget` without moving the page. Disabling the
// widget that has the focus makes Qt hand the focus on to the next widget
// in the chain, and the page scrolls to that one, which may lie a screen
// away; here the focus waits instead and comes back when the widget is
// enabled again (unless another widget took it meanwhile).
void setEnabledKeepingPlace(QWidget *widget, bool enabled);

}
