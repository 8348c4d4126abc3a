#pragma once

#include <QStringList>

class QWidget;

// Makes `window` the one that asks before a write App Store Connect never
// confirmed is sent again (UnansweredWrite::setAsk): a question box over the
// window that has the focus, No the default and what Escape answers; and the
// one that asks before a write whose record can't be kept on disk goes
// (UnansweredWrite::setAskUnrecorded), in the same box.
void askResendOver(QWidget *window);

// Before the app quits while writes App Store Connect didn't confirm settle or
// are watched: a box over `window` (or alone) names them and says they are
// remembered (UnansweredWrite::quitText), its text scrolling when long, and
// asks "Quit" or "Don't Quit" (the default, and what Escape and closing the
// box answer). True when the app may quit: at once when there is nothing to
// name. The caller asks once for each quit.
bool mayQuitWithUnconfirmed(QWidget *window);
// The object name of that box.
inline constexpr const char *quitQuestionName = "unconfirmedBeforeQuit";
// That text in the two parts the box shows: what it names (which scrolls when
// long), and the paragraph after its last blank line (what Tolvaren does about
// them), kept in view. A text without a blank line is one part.
QStringList quitTextParts(const QString &text);

// At the start: the records of unconfirmed writes that couldn't be read, which
// were moved aside (UnansweredWrite::Writes::load), said in a box over `window`
// that waits for nobody.
void sayDamagedRecords(QWidget *window, const QStringList &lines);
