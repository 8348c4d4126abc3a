#pragma once

#include "connect/UnicodeText.h"

#include <QString>

class QMessageBox;

// A question box that names something from outside (an address, an event's or
// a project's name) fits it, however long: a name may run to thousands of
// characters, or hold no place to wrap, and the question after it must stay
// in view.
namespace QuestionBox {

// Runs longer than this (characters without a space) may break anywhere.
inline constexpr int breakAnywhereFrom = 30;
// A quoted name (“…”) longer than this many characters is cut in the middle,
// as every line of a write cuts it (UnicodeText::boundedNames).
inline constexpr int longestName = UnicodeText::longestShownName;
// So is any run longer than this (an address has at most 320 characters).
inline constexpr int longestRun = UnicodeText::longestShownRun;

// `text` as a question box shows it: a quoted name over longestName and a run
// over longestRun cut in the middle ("first…last", whole characters), and a
// break allowed (a zero-width space) between the characters of every run over
// breakAnywhereFrom.
QString fitted(const QString &text);

// Fits the box's text and informative text (both plain text); when a name
// was cut, the whole texts are the box's tooltip.
void fit(QMessageBox *box);

}
