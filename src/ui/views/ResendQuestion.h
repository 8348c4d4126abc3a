#pragma once

class QWidget;

// Makes `window` the one that asks before a write App Store Connect never
// confirmed is sent again (UnansweredWrite::setAsk): a question box over the
// window that has the focus, No the default and what Escape answers.
void askResendOver(QWidget *window);
