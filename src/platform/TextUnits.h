#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Text measured the way a person counts it: in user-perceived characters
// (grapheme clusters), so "é" written as e + combining accent and a flag emoji
// each count as one.
namespace TextUnits {
int graphemeCount(const QString &text);
// The first `count` user-perceived characters of text (all of it when shorter).
QString graphemePrefix(const QString &text, int count);
// Decodes UTF-8, refusing malformed input instead of substituting characters.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);
// Whether the bytes are well-formed UTF-8 (the rule decodeUtf8Strict applies:
// no overlong forms, no surrogates, nothing above U+10FFFF), without decoding.
bool isValidUtf8(QByteArrayView bytes);
// True for code points of the Unicode letter, mark and number categories: the
// characters a word is made of (everything else separates words).
bool isWordCharacter(char32_t codePoint);
// The longest start of the text whose UTF-8 takes at most `bytes` bytes,
// never splitting a code point.
QString utf8Prefix(const QString &text, qsizetype bytes);
// The text without the characters that XML 1.0 and HTML forbid or discourage
// in a document: control characters other than tab, line feed and carriage
// return (NUL, DEL and C1 included), lone surrogates and noncharacters
// (U+FDD0…U+FDEF, U+FFFE, U+FFFF and their kin in every plane).
QString markupSafe(const QString &text);
// The text without terminal escape sequences, whole: a control sequence (ESC [
// or CSI, its parameters and its final byte), an operating-system command or
// another string (ESC ], P, X, ^ or _, up to BEL or the string terminator; to
// the end when it has none) and the short ESC sequences. Folding only the
// escape character would leave "[31m" in the text.
QString withoutTerminalEscapes(const QString &text);
// A text from outside (a file, another program) as one line of plain text
// to show: control characters and line breaks become spaces, a terminal's
// control sequences, direction marks and other format characters go, runs of
// white space become one space, and past `maxCharacters` user-perceived
// characters the text is cut, ending in "…".
QString plainLine(const QString &text, int maxCharacters);
// Whether the text is a UUID written out: 32 hexadecimal digits in groups of
// 8-4-4-4-12, dashes between them, nothing around them.
bool isUuid(QStringView text);
}
