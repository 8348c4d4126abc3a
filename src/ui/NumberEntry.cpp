/*
 * Turns typed text into a double, or into a one-line reason why it isn't taken. The text loses its
 * outer spaces, then at most one unit at each end, then one sign; what is left is cut into digit
 * runs and the separators between them. The choice of decimal mark comes before the grouping
 * check, because it decides which runs form the whole part. The runs are then rejoined without
 * separators and converted. No state is kept between calls.
 */
#include "ui/NumberEntry.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace NumberEntry {
namespace {

QString quoted(const QString &text) { return QChar(0x201C) + text + QChar(0x201D); }

Reading refused(const QString &problem) { return {std::nullopt, problem}; }

QString notANumber(const QString &typed) { return quoted(typed) + QStringLiteral(" isn't a number."); }

// A separator that isn't exactly one UTF-16 unit becomes the null QChar, so it matches no
// character a user would type.
QChar single(const QString &text) { return text.size() == 1 ? text.at(0) : QChar(); }

// Characters that only ever group digits; every kind of space stands for one.
bool groupsOnly(QChar c, const QLocale &locale) {
    switch (c.unicode()) {
    case u' ':
    case 0x00A0:
    case 0x202F:
    case 0x2009:
    case u'\'':
    case 0x2019: return true;
    default: break;
    }
    const QChar group = single(locale.groupSeparator());
    // A region whose group separator is "." or "," gets false here: those two stay ambiguous and
    // are left to mayMark() and read().
    return !group.isNull() && c == group && c != u'.' && c != u',' && c != single(locale.decimalPoint());
}

// Characters that may be the decimal mark.
bool mayMark(QChar c, const QLocale &locale) { return c == u'.' || c == u',' || c == single(locale.decimalPoint()); }

QString withoutUnits(QString body, QStringList units) {
    // Longest first, so that with "$" and "US$" the text "5 US$" loses all of "US$" instead of
    // leaving "5 US", which split() refuses.
    std::sort(units.begin(), units.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const auto &unit : units) {
        if (!unit.isEmpty() && body.startsWith(unit)) {
            body = body.mid(unit.size()).trimmed();
            break;
        }
    }
    for (const auto &unit : units) {
        if (!unit.isEmpty() && body.endsWith(unit)) {
            body = body.chopped(unit.size()).trimmed();
            break;
        }
    }
    return body;
}

// Groups of three, or of two before the last three (India).
bool wellGrouped(const QStringList &groups) {
    // A single run has no separator to check, so it may have any length, or be empty as in ".5".
    if (groups.size() < 2) return true;
    if (groups.last().size() != 3 || groups.first().isEmpty()) return false;
    const auto middle = groups.mid(1, groups.size() - 2);
    const auto all = [&middle](qsizetype size) {
        return std::all_of(middle.begin(), middle.end(), [size](const QString &g) { return g.size() == size; });
    };
    // With no middle groups all(3) is true, so "12,345" passes on its first group alone;
    // "1,23,456" fails here and passes below with its middle group of two.
    if (groups.first().size() <= 3 && all(3)) return true;
    return !middle.isEmpty() && groups.first().size() <= 2 && all(2);
}

QString plain(const QLocale &locale, double value, int decimals) {
    QLocale ungrouped = locale;
    // The two readings offered for an ambiguous entry must not contain a group separator, or they
    // would be as unclear as what was typed.
    ungrouped.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return ungrouped.toString(value, 'f', decimals);
}

// There is one more run than marks: "1 234,5" gives runs 1, 234, 5 and marks ' ' and ','.
struct Pieces {
    QStringList runs;     // the digit runs, as ASCII digits
    QList<QChar> marks;   // the separators between them, every space as ' '
};

std::optional<Pieces> split(const QString &body, const QLocale &locale) {
    Pieces pieces;
    QString run;
    for (QChar c : body) {
        if (c.isDigit()) {
            run += QChar(u'0' + c.digitValue());
            continue;
        }
        const bool group = groupsOnly(c, locale);
        if (!group && !mayMark(c, locale)) return std::nullopt;
        pieces.runs.append(run);
        // Spaces of different kinds then count as one mark in read(), while ' and U+2019 stay
        // distinct and can't be mixed.
        pieces.marks.append(group && c.isSpace() ? QChar(u' ') : c);
        run.clear();
    }
    pieces.runs.append(run);
    // Only the first run (".5") and the last ("12.") may be empty, and only beside a possible decimal mark.
    for (qsizetype i = 1; i + 1 < pieces.runs.size(); ++i) {
        if (pieces.runs.at(i).isEmpty()) return std::nullopt;
    }
    if (pieces.marks.isEmpty()) return pieces.runs.first().isEmpty() ? std::nullopt : std::optional(pieces);
    if (pieces.runs.first().isEmpty() && !mayMark(pieces.marks.first(), locale)) return std::nullopt;
    if (pieces.runs.last().isEmpty() && !mayMark(pieces.marks.last(), locale)) return std::nullopt;
    if (pieces.runs.size() == 2 && pieces.runs.first().isEmpty() && pieces.runs.last().isEmpty()) return std::nullopt;
    return pieces;
}

}

Reading read(const QString &text, const QLocale &locale, const Options &options) {
    const QString typed = text.trimmed();
    QString body = withoutUnits(typed, options.units);
    if (typed.isEmpty()) return refused(QStringLiteral("Type a number."));
    bool negative = false;
    if (!body.isEmpty()) {
        const QChar sign = body.at(0);
        if (sign == u'-' || sign == QChar(0x2212) || sign == single(locale.negativeSign())) negative = true;
        if (negative || sign == u'+' || sign == single(locale.positiveSign())) body = body.mid(1).trimmed();
    }
    const auto pieces = split(body, locale);
    if (!pieces) return refused(notANumber(typed));
    const auto &[runs, marks] = *pieces;

    // Which separator is the decimal mark, if any.
    qsizetype decimalAt = -1;
    if (!marks.isEmpty()) {
        const qsizetype last = marks.size() - 1;
        const QChar mark = marks.at(last);
        if (!options.grouped && (marks.size() > 1 || !mayMark(mark, locale))) return refused(notANumber(typed));
        // A mark seen twice can't be decimal, so "1.234.567" leaves decimalAt at -1 and all its
        // marks group.
        if (mayMark(mark, locale) && marks.count(mark) == 1) {
            const QString &tail = runs.last();
            const QString &head = runs.first();
            if (!options.grouped || marks.size() > 1 || tail.size() != 3) decimalAt = last;
            else if (options.wholeNumber) decimalAt = -1;
            else if (head.size() > 3 || head.count(u'0') == head.size()) decimalAt = last;
            else if (mark == single(locale.decimalPoint())) decimalAt = last;
            else if (mark != single(locale.groupSeparator())) {
                const double whole = (head + tail).toDouble(), fraction = (head + u'.' + tail).toDouble();
                // arg() works on the literal alone, before the typed text is joined to it, so a
                // "%" in the typed text is never taken for a placeholder.
                return refused(quoted(typed) + QStringLiteral(" could be %1 or %2; type the one you mean.")
                                                   .arg(plain(locale, negative ? -whole : whole, 0),
                                                        plain(locale, negative ? -fraction : fraction, 3)));
            }
        }
    }

    const qsizetype groupCount = decimalAt < 0 ? marks.size() : decimalAt;
    const QList<QChar> groupMarks = marks.mid(0, groupCount);
    // Group marks must all be the same: "1,234 567" is refused. In "1,234.56" only the "," is
    // checked, since decimalAt is 1.
    if (!groupMarks.isEmpty() && groupMarks.count(groupMarks.first()) != groupMarks.size()) return refused(notANumber(typed));
    const QStringList groups = runs.mid(0, groupCount + 1);
    if (!wellGrouped(groups)) return refused(notANumber(typed));

    const QString fraction = decimalAt < 0 ? QString() : runs.last();
    bool ok = false;
    const double magnitude = (groups.join(QString()) + u'.' + fraction + u'0').toDouble(&ok);
    if (!ok || !std::isfinite(magnitude)) return refused(notANumber(typed));
    // Zeros after the mark are no fraction, so "12.00" passes as 12 and "12.5" is refused.
    if (options.wholeNumber && fraction.count(u'0') != fraction.size()) {
        return refused(quoted(typed) + QStringLiteral(" isn't a whole number."));
    }
    return {negative ? -magnitude : magnitude, {}};
}

}
