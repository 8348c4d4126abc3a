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
}
