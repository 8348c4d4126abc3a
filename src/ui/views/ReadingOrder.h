#pragma once

#include <QList>

class QWidget;

// The Tab order of a page as the page shows it: top to bottom, and left to
// right along each line. Controls whose tops lie within half the smaller one's
// height of each other sit on one line; a line starts with its topmost control
// and takes every later one that lies that close to it. The order comes from
// where the controls are laid out, not from when they were made, so rows added
// later, cards that wrap into another column and parts that show later all
// take their places.
//
// A followed page gets its order when a Tab or Backtab is pressed in its
// window, just before Qt moves the focus: the order always matches the layout
// on show, and nothing runs while the page lays itself out. Only the page's own
// controls move in the window's focus chain, as one run that starts where the
// page's first control stood, so what comes before and after the page (a
// sidebar, the window's other parts) keeps its place, and sheets (windows of
// their own) keep theirs.
namespace ReadingOrder {

// Keeps `page`'s Tab order in reading order while it lives.
void follow(QWidget *page);

// Puts the page's controls in reading order in the focus chain now.
void apply(QWidget *page);

// The controls of `page` that Tab stops at, in reading order: shown, in the
// page's window, taking the focus by Tab, and the widget that has the focus
// in that window whatever its policy (Tab goes on from its place); a control
// that hands its focus to a part of itself (a spin box to its field) counts
// once, as itself.
QList<QWidget *> stops(QWidget *page);

}
