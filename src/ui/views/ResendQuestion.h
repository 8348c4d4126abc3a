#pragma once

#include <QStringList>

class QWidget;

// Makes `window` the one that asks before a write App Store Connect never
// confirmed is sent again (UnansweredWrite::setAsk): a question box over the
// window that has the focus, No the default and what Escape answers.
void askResendOver(QWidget *window);

// Before the app quits while writes App Store Connect didn't answer settle or
// are watched: a box over `window` (or alone) names them and says they are
// remembered (UnansweredWrite::quitText), once a process (a quit closes the main window, which asks
// again). Returns once it is closed; with none, at once.
void sayUnconfirmedBeforeQuit(QWidget *window);

// At the start: the records of unconfirmed writes that couldn't be read, which
// were moved aside (UnansweredWrite::Writes::load), said in a box over `window`
// that waits for nobody.
void sayDamagedRecords(QWidget *window, const QStringList &lines);
