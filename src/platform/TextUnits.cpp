/*
 * Measures, cuts, checks and cleans Unicode text held as UTF-16 or UTF-8. Lengths shown to people
 * are counted in grapheme clusters, byte limits in whole code points. The line cleaner builds on
 * the rest: it strips terminal sequences first, then drops or replaces single characters, and cuts
 * to length last, so that nothing invisible uses up the limit. The functions share no state.
 */
#include "platform/TextUnits.h"
#include "platform/Utf8Check.h"

#include <cstring>
#include <algorithm>

#include <QList>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace TextUnits {

int graphemeCount(const QString &text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString graphemePrefix(const QString &text, int count) {
    if (count <= 0) return {};
    // Boundaries strictly inside a window of the text are those of the whole
    // text, so a long text is read only as far as its prefix reaches.
    qsizetype window = std::min<qsizetype>(text.size(), qsizetype(count) * 4 + 64);
    while (true) {
        const bool whole = window >= text.size();
        // The finder works on the text's own buffer, without a copy. For a count of 10 the first
        // window is 104 UTF-16 units.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        int seen = 0;
        qsizetype position = 0;
        while (seen < count) {
            const auto next = finder.toNextBoundary();
            // The end of a partial window is reported as a boundary even when the cluster there
            // goes on beyond it, so it isn't trusted and the window is doubled instead.
            if (next == -1 || (!whole && next >= window)) break;
            position = next;
            ++seen;
        }
        if (seen == count) return text.left(position);
        if (whole) return text;
        window = std::min<qsizetype>(text.size(), window * 2);
    }
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the decoder's result becomes a QString, so hasError means something
    // only after this line. Stateless makes a sequence cut off at the end an error instead of
    // keeping it for a next call.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool isValidUtf8(QByteArrayView bytes) { return Utf8Check::isValid(bytes.data(), static_cast<std::size_t>(bytes.size())); }

bool isWordCharacter(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

namespace {

bool isMarkupCharacter(char32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0x7F && c <= 0x9F) return false;
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    // Matches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE, and so is
    // 0x1FFFE & 0xFFFE.
    if ((c & 0xFFFE) == 0xFFFE) return false;
    return c <= 0x10FFFF;
}

}

QString utf8Prefix(const QString &text, qsizetype bytes) {
    QString prefix;
    qsizetype used = 0;
    for (const char32_t c : text.toUcs4()) {
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Stops at the first code point that doesn't fit, even if a later, shorter one would, so
        // the result stays a true start of the text: "aé" cut to 2 bytes gives "a".
        if (used + size > bytes) break;
        used += size;
        prefix += QString::fromUcs4(&c, 1);
    }
    return prefix;
}

QString markupSafe(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is judged as one code point and both halves are consumed. A surrogate without its
        // partner matches neither branch and is left out.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const QChar low = text.at(++i);
            if (isMarkupCharacter(QChar::surrogateToUcs4(c, low))) {
                result.append(c);
                result.append(low);
            }
        } else if (!c.isSurrogate() && isMarkupCharacter(c.unicode())) {
            result.append(c);
        }
    }
    return result;
}

namespace {
// Format characters that show nothing and may turn what follows (direction
// marks and overrides, zero-width spaces); not the joiner and the tags that
// emoji sequences are made of.
bool isHiddenFormat(char32_t c) {
    return QChar::category(c) == QChar::Other_Format && c != 0x200D && (c < 0xE0020 || c > 0xE007F);
}
}

QString plainLine(const QString &raw, int maxCharacters) {
    // A terminal's escape sequences go whole, not just their escape character.
    const QString text = withoutTerminalEscapes(raw);
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            // Appends both halves of the pair at once; the index then skips the low one, which
            // would otherwise be dropped as a lone surrogate.
            if (!isHiddenFormat(codePoint)) line.append(QStringView(text).mid(i, 2));
            ++i;
            continue;
        }
        if (c.isSurrogate() || isHiddenFormat(c.unicode())) continue;
        // Tabs and line feeds are control characters, so they become spaces here and simplified()
        // merges the runs: "a", CR, LF, tab, "b" ends as "a b".
        const bool breaks = c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                            c.category() == QChar::Separator_Paragraph;
        line.append(breaks ? QChar(u' ') : c);
    }
    line = line.simplified();
    // One character is given up for the ellipsis: with a limit of 10, a line of 12 keeps nine and
    // the "…". Trimming avoids a space before it.
    if (graphemeCount(line) > maxCharacters) line = graphemePrefix(line, maxCharacters - 1).trimmed() + QChar(0x2026);
    return line;
}

bool isUuid(QStringView text) {
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        // At the four dash positions only a dash passes, elsewhere only a hexadecimal digit.
        if (dash ? c != u'-' : !hex) return false;
    }
    return true;
}
}

namespace TextUnits {

QString withoutTerminalEscapes(const QString &text) {
    constexpr char16_t esc = 0x1B, bel = 0x07, csi = 0x9B, osc = 0x9D, st = 0x9C, dcs = 0x90, sos = 0x98, pm = 0x9E, apc = 0x9F;
    // Text without ESC or a character in U+0090 to U+009F is returned as it is. The range is wider
    // than the introducers; the others in it are kept by the loop below.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == QChar(esc) || (c.unicode() >= 0x90 && c.unicode() <= 0x9F); }))
        return text;
    const qsizetype n = text.size();
    // Gives 0 past the end, so looking one character ahead stays in range.
    const auto at = [&](qsizetype i) { return i < n ? text.at(i).unicode() : char16_t(0); };
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        const bool escape = c == esc;
        const char16_t kind = escape ? at(i + 1) : c;
        if (escape && i + 1 >= n) break;   // a lone escape at the end
        // The two-character ESC forms and their single-character equivalents are sorted into the
        // same groups. An escape that fits neither is a short sequence.
        const bool control = escape ? kind == u'[' : kind == csi;
        const bool string = escape ? (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_')
                                   : (kind == osc || kind == dcs || kind == sos || kind == pm || kind == apc);
        if (!escape && !control && !string) {
            out.append(text.at(i++));
            continue;
        }
        i += escape ? 2 : 1;
        if (control) {
            // Parameters, intermediates, then one final byte.
            while (i < n && at(i) >= 0x30 && at(i) <= 0x3F) ++i;
            while (i < n && at(i) >= 0x20 && at(i) <= 0x2F) ++i;
            // The final byte is taken only when it is in range. ESC "[31m" goes whole, while ESC
            // "[31é" loses everything up to the 1 and keeps the é.
            if (i < n && at(i) >= 0x40 && at(i) <= 0x7E) ++i;
        } else if (string) {
            // Up to BEL, ESC \ or ST, which go with it.
            while (i < n && at(i) != bel && at(i) != st && !(at(i) == esc && at(i + 1) == u'\\')) ++i;
            // The scan stops at an ESC only when a backslash follows, so that terminator is two
            // characters long and BEL or ST one. Without a terminator the scan has reached the end
            // and the rest of the text is gone.
            if (i < n) i += at(i) == esc ? 2 : 1;
        } else {
            // ESC, any intermediates, one final character: "ESC ( B", "ESC c".
            --i;
            while (i < n && at(i) >= 0x20 && at(i) <= 0x2F) ++i;
            // The index was stepped back to the character after ESC, so in "ESC c" the c is taken
            // here. A character outside the range, such as a second ESC, is left for the next
            // round.
            if (i < n && at(i) >= 0x30 && at(i) <= 0x7E) ++i;
        }
    }
    return out;
}

}
