#pragma once

class QWidget;

// Where the mouse wheel goes on scrolling pages, for the whole application.
//
// - A combo box, spin box (date and time edits too), slider or tab bar takes
//   the wheel only while it has the keyboard focus and the keyboard moved it
//   there (Tab, Backtab or a shortcut); a choice from its popup by keyboard
//   keeps that. After a click, a choice from its popup by mouse (however the
//   popup was opened), or focus given by code, the wheel over it scrolls the page. The
//   wheel no longer gives it the focus either (its focus policy becomes
//   Qt::StrongFocus when it is polished): scrolling a page over a picker
//   scrolls the page and never changes a setting.
// - A scroll area inside another one scrolls only when it can move the way
//   the wheel turns; at its end the wheel goes on to the area around it.
// - A wheel gesture stays with the area it scrolls: while the pointer keeps
//   still and the turns follow each other closely (`gestureGapMs`), an inner
//   area or a control that the page moves under the pointer doesn't take the
//   wheel from the page. Once the pointer moves or rests, what lies under it
//   takes the wheel again.
// Ctrl+wheel (zoom) is left to the widget under the pointer.
namespace WheelRouting {

inline constexpr int gestureGapMs = 500;

// Installs the rules as an application event filter; later calls do
// nothing. Widgets polished before the call get their focus policy here.
void install();
bool isInstalled();

// A combo box, spin box, date/time edit, slider (not a scroll bar) or tab bar.
bool isWheelControl(const QWidget *widget);

}
