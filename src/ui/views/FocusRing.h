#pragma once

class QRect;
class QWidget;

// The focus mark of the whole application: a ring in the accent colour drawn
// just inside the edge of the widget that has the keyboard focus, over
// whatever the widget paints itself; round a label, whose text reaches its
// edges, it lies a few pixels outside instead, moving nothing on the page. Widgets that paint themselves (symbol
// buttons, link-like buttons, buttons with a style sheet, cards) and scroll
// areas that take the focus show nothing of their own, and which widgets the
// desktop's style marks differs from style to style, so every focused
// control gets the same ring.
//
// The ring follows the keyboard: it shows once the focus moved by Tab,
// Backtab or a shortcut, and keeps showing while code moves the focus on
// (a Stop taking over from a Start, a screen focusing its field); a click
// that gives a widget the focus hides it again until the next Tab. Text
// fields show it however they got the focus: typing goes there, and so do
// widgets marked with markWhenFocused (a line the program gives the focus to
// be read, which the user would otherwise not see holding it). Popups and
// menus mark their own current item and get none.
namespace FocusRing {

// Installs the ring as an application event filter; later calls do nothing.
void install();
bool isInstalled();

// `widget` shows the ring whenever it has the focus, however it got it: a
// status line that the program hands the focus to once it has something to say.
void markWhenFocused(QWidget *widget);
bool marksWhenFocused(const QWidget *widget);

// Whether the ring is on show around `widget`.
bool isMarked(const QWidget *widget);

// Where the ring of `widget` lies when it shows, in the widget's coordinates:
// its own rectangle, or a few pixels round a label.
QRect area(const QWidget *widget);

}
