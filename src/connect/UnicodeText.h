#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The Unicode text services the report parsers and the listing checks share:
// counting and cutting by user-perceived characters (extended grapheme
// clusters, so "e" + combining accent, a flag, and CR LF each count as one),
// lower-casing that doesn't depend on the user's locale, and comparison
// under canonical equivalence.
namespace UnicodeText {

int characterCount(const QString &text);
// The first `count` user-perceived characters (all of text when shorter).
QString prefix(const QString &text, int count);
// Splits at every user-perceived character equal to `separator` (so a comma
// carrying a combining mark is no separator). Empty pieces are kept.
QStringList splitAtCharacter(const QString &text, const QString &separator);
// Unicode default lower-casing, the same on every machine.
QString lowercased(const QString &text);
// Equal after NFC normalisation: "é" precomposed equals "e" + U+0301.
bool canonicallyEqual(const QString &a, const QString &b);
// Orders by Unicode scalar values (plain code-point order), not UTF-16 units.
bool codePointLess(const QString &a, const QString &b);

// Where each user-perceived character of `text` begins, and its end.
QList<qsizetype> characterStarts(const QString &text);
// `text` with each run of it without spaces replaced by what `change` makes of it.
QString changedRuns(const QString &text, const std::function<QString(const QString &run)> &change);
// `text` cut in the middle to `keep` user-perceived characters and an ellipsis
// ("first…last"), when it is longer.
QString middleCut(const QString &text, int keep);
// A line or a question that names something from outside (an event's name, a
// review's title and author, an address), which may run to thousands of
// characters: a quoted name (“…”) over longestShownName characters and any
// run without spaces over longestShownRun cut in the middle, the words around
// them whole.
inline constexpr int longestShownName = 160;
inline constexpr int longestShownRun = 400;   // an address has at most 320 characters
QString boundedNames(const QString &text);

}
