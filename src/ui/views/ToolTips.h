#pragma once

#include <QString>

// Tooltips that show a text whole (a name cut with "…", a service's answer)
// wrap it: Qt shows a plain tooltip on one line, and a line wider than the
// screen is cut at its edge. A tooltip wider than `lineLetters` letters shows
// as lines of that width, broken at spaces, and anywhere within a run that has
// no space (a hash, a token, a name without spaces) and is wider than a line.
// Its text stays plain: a text that looks like markup shows as it is written.
namespace ToolTips {

// How wide a tooltip's lines run, in letters "x" of the tooltip's font (as
// wide as Qt lays out a tooltip of rich text).
inline constexpr int lineLetters = 80;

// Installs the rule as an application event filter: every tooltip the mouse
// brings up (a widget's, an item view's, one a widget shows itself) shows
// wrapped when it is wider than a line. Later calls do nothing.
void install();

// `text` (plain) as a tooltip that wraps shows it, for QToolTip::showText or
// QWidget::setToolTip: markup whose runs wider than a line may break anywhere.
QString wrapped(const QString &text);

// Whether a tooltip `shown` (as QToolTip holds it) is plain text that needs
// wrapping: wider than a line, or written like markup Qt would interpret.
bool needsWrapping(const QString &shown);

}
