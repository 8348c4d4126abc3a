#pragma once

#include <QString>
#include <QStringList>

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

}
