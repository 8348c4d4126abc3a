#pragma once

#include <QMargins>
#include <QSize>

#include <functional>

class QWidget;

// Sheets (dialogs over a window of the program) fit inside that window, the
// frame the window manager draws around them (their title bar) included: a
// sheet taller or wider than its window's inside is made as high or as wide
// as that (its pages scroll), and a sheet sits within its window. This
// holds for every sheet, as it shows, when it grows, when the window
// manager has framed it, and when its window is made smaller.
//
// A window manager tells a window's frame only once it has framed it, after
// the window shows; until then a sheet counts its window's frame, side by
// side, as its own (the same window manager draws both), and the larger of
// the two once its own is known.
namespace SheetFit {

// Installs the rule as an application event filter; later calls do nothing.
void install();

// The frame counted around `sheet`, and the largest size `sheet` may take
// inside its window with that frame; a widget that isn't a sheet over a
// shown window may take any size.
QMargins frameOf(const QWidget *sheet);
QSize room(const QWidget *sheet);

// A sheet whose rows never grow (a picker and its buttons) is held at its
// width to the height its rows take: neither room nor a window manager's
// resize handle shows under its buttons. Called again when a row of it
// shows or hides.
void holdToContent(QWidget *sheet);

// How large a frame the window manager has told for a window (by default, as
// the platform reports it). Tests stand in for a window manager with one.
using FrameSource = std::function<QMargins(const QWidget *window)>;
void setFrameSource(FrameSource source);   // an empty one restores the platform's

}
