#pragma once

class QWidget;

// The line that says how something the user asked for ended: a write sent
// from a sheet that has closed since, a Submit at the foot of a long page. It
// often shows far from the control that asked (a status card at the top of
// the page), and the control may be gone by then (its row made again by the
// list read back) or disabled while the write ran.
namespace OutcomeLine {

// `line` has just come to say an outcome. On the next turn of the event loop,
// once the layouts have placed it, the page holding it scrolls as little as it
// takes to show it (its top first when it is taller than the page), and until
// the user next presses a key, a mouse button or turns the wheel, it is
// brought back whole into view when the lines above it change. The focus
// stays where it is while it is on a control of `screen` that shows on the
// page; focus that is nowhere, or on a control the scroll took out of view,
// goes to `focusTarget` (in reading order where the line is), and until the
// user acts, focus the program moves (a sheet that closed over a control that
// went, a control disabled or hidden) comes back there: never to the sidebar,
// never to the window's first control. `focusTarget` shows the focus ring
// whenever it holds the focus (FocusRing::markWhenFocused), a click before
// included: the user sees where the focus went. When the line itself goes (the write
// is over and says nothing more), that focus goes to the first control after
// it that shows on the page, so the page stays where it is.
void reveal(QWidget *line, QWidget *focusTarget, QWidget *screen);

// The user confirmed a write of `screen` in a question (a message box) and it
// has started: its outcome line is on its way. The window under the question
// gets its activation back once the question closes, often after the control
// that asked was disabled or went, and Qt would then give the focus to the
// window's first control (in the sidebar, where Down switches screens). Until
// the user presses a key or a mouse button, such focus stays on `screen`
// itself (it takes no key), and `reveal` of a line of `screen` (or of the
// screen around it) hands it to the line.
void expect(QWidget *screen);

}
