#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

// The line of a load that failed: the reason, taking the spare width, and
// beside it a flat "Retry" that is never a dialog's default button. The
// screen connects the button and shows it only while a failed load calls for
// another try. A Retry that hides while it has the focus (its try runs) keeps
// the page where it is: the focus waits and comes back when Retry shows again.
namespace RetryRow {

// `retry` receives the button, a child of `parent`.
QHBoxLayout *make(QWidget *reason, QWidget *parent, QPushButton **retry);
// The button alone, for a screen that lays out its reason otherwise.
QPushButton *button(QWidget *parent);

}
