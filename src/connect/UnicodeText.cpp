#include "connect/UnicodeText.h"

#include "platform/TextUnits.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace UnicodeText {

int characterCount(const QString &text) { return TextUnits::graphemeCount(text); }

QString prefix(const QString &text, int count) { return TextUnits::graphemePrefix(text, count); }

QStringList splitAtCharacter(const QString &text, const QString &separator) {
    QStringList pieces;
    if (text.isEmpty()) return {QString()};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pieceStart = 0, characterStart = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (QStringView(text).mid(characterStart, next - characterStart) == separator) {
            pieces.append(text.mid(pieceStart, characterStart - pieceStart));
            pieceStart = next;
        }
        characterStart = next;
    }
    pieces.append(text.mid(pieceStart));
    return pieces;
}

QString lowercased(const QString &text) { return text.toLower(); }

bool canonicallyEqual(const QString &a, const QString &b) {
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool codePointLess(const QString &a, const QString &b) {
    // UTF-16 orders U+E000…U+FFFF after the surrogates that encode higher code
    // points; shifting the units restores code-point order.
    const auto key = [](char16_t unit) -> unsigned {
        if (unit >= 0xD800 && unit <= 0xDFFF) return unit + 0x2000u;
        if (unit >= 0xE000) return unit - 0x800u;
        return unit;
    };
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                        [&key](QChar x, QChar y) { return key(x.unicode()) < key(y.unicode()); });
}

}
