/*
 * Counts, cuts, splits and compares text by whole grapheme clusters, so that no cut lands inside
 * one. Positions stay UTF-16 offsets throughout, found with QTextBoundaryFinder. The shortening of
 * long text is layered: boundedNames cuts quoted names, then passes the result through
 * changedRuns, and both steps cut with middleCut, which takes its offsets from characterStarts.
 * The functions share no state.
 */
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
        // The whole cluster must match, unit for unit: a "\n" separator doesn't split at CR LF,
        // and a separator of several characters never matches.
        if (QStringView(text).mid(characterStart, next - characterStart) == separator) {
            pieces.append(text.mid(pieceStart, characterStart - pieceStart));
            pieceStart = next;
        }
        characterStart = next;
    }
    // The tail after the last separator, empty when the text ends with one: "a," gives "a" and "".
    pieces.append(text.mid(pieceStart));
    return pieces;
}

QString lowercased(const QString &text) { return text.toLower(); }

bool canonicallyEqual(const QString &a, const QString &b) {
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QList<qsizetype> characterStarts(const QString &text) {
    QList<qsizetype> starts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) starts.append(at);
    // Adds the end only if the finder didn't, so n characters give n + 1 entries and empty text
    // gives just {0}; middleCut counts on this.
    if (starts.last() != text.size()) starts.append(text.size());
    return starts;
}

QString changedRuns(const QString &text, const std::function<QString(const QString &run)> &change) {
    QString out;
    out.reserve(text.size());
    qsizetype runStart = -1;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        // The end counts as a space, so a run reaching it is flushed too; testing it first keeps
        // text[at] in range.
        const bool space = at == text.size() || text[at].isSpace();
        if (!space && runStart < 0) runStart = at;
        if (!space) continue;
        if (runStart >= 0) out += change(text.mid(runStart, at - runStart));
        runStart = -1;
        if (at < text.size()) out += text[at];
    }
    return out;
}

QString middleCut(const QString &text, int keep) {
    const QList<qsizetype> starts = characterStarts(text);
    const qsizetype count = starts.size() - 1;
    if (count <= keep) return text;
    const int head = keep / 2;
    // An odd `keep` favours the tail: 5 of 10 characters keeps 2, then the ellipsis, then the 3
    // from starts[7].
    return text.left(starts[head]) + QChar(0x2026) + text.mid(starts[count - (keep - head)]);
}

QString boundedNames(const QString &text) {
    // Quoted names first: the words around them stay whole.
    QString named;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype open = text.indexOf(QChar(0x201C), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(0x201D), open + 1);
        // Without a complete pair of quotes ahead, the rest is taken as it stands.
        if (close < 0) {
            named += text.mid(at);
            break;
        }
        named += text.mid(at, open + 1 - at) + middleCut(text.mid(open + 1, close - open - 1), longestShownName);
        at = close;   // the closing quote goes with what follows
    }
    return changedRuns(named, [](const QString &run) { return middleCut(run, longestShownRun); });
}

bool codePointLess(const QString &a, const QString &b) {
    // UTF-16 orders U+E000…U+FFFF after the surrogates that encode higher code
    // points; shifting the units restores code-point order.
    const auto key = [](char16_t unit) -> unsigned {
        // Surrogates move to 0xF800–0xFFFF and the units above them down to 0xD800–0xF7FF: U+1F600
        // (first unit 0xD83D, key 0xF83D) then sorts after U+FFFD (key 0xF7FD).
        if (unit >= 0xD800 && unit <= 0xDFFF) return unit + 0x2000u;
        if (unit >= 0xE000) return unit - 0x800u;
        return unit;
    };
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                        [&key](QChar x, QChar y) { return key(x.unicode()) < key(y.unicode()); });
}

}
