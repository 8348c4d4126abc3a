/*
 * Splits the app name, subtitle and keywords field into folded words and reports the keywords that
 * bring nothing, as findings with display texts and a character cost. analyze() takes the field
 * through entries() and then tokenize(), counts the words and compares them with those of the
 * other two texts and with the filler list. wastedCharacterCount() takes the findings and walks
 * the field through the same two steps, so its words match the flagged ones. Words, equality and
 * hash all go through folded(), which is what lets them be compared directly. Only the constant
 * filler set outlives a call.
 */
#include "listing/MetadataDuplicateChecker.h"

#include "platform/TextUnits.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace {

// Locale-independent lower-casing, then NFC, so that canonically equivalent
// words compare equal as plain strings.
QString folded(const QString &text) { return text.toLower().normalized(QString::NormalizationForm_C); }

// Joins a surrogate pair into one code point; an unpaired surrogate comes back as its own value,
// and marks after the base character are ignored.
char32_t firstCodePoint(QStringView character) {
    if (character.isEmpty()) return 0;
    if (character.size() > 1 && QChar::isHighSurrogate(character[0].unicode()) && QChar::isLowSurrogate(character[1].unicode()))
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

// The first code point decides for the whole cluster, so a combining accent stays with its letter.
// The numeric type also admits characters such as ½, not just decimal digits.
bool isWordCharacter(QStringView character) {
    const auto c = UChar32(firstCodePoint(character));
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Spaces and tabs, not line breaks.
bool isTrimmable(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimmedOfSpaces(const QString &text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimmable(text[begin])) ++begin;
    while (end > begin && isTrimmable(text[end - 1])) --end;
    // For a text of nothing but spaces both ends meet, and the result is empty.
    return text.mid(begin, end - begin);
}

}

QString MetadataDuplicate::message() const {
    const QString quoted = QLatin1Char('\'') + word + QLatin1Char('\'');
    switch (kind) {
    case Kind::keywordAlsoInTitleOrSubtitle:
        return quoted + QStringLiteral(" is already in your ") + where +
               QStringLiteral(". Apple indexes those words automatically \u2014 repeating it in the keywords field burns "
                              "characters for no rank gain.");
    case Kind::repeatedInKeywords:
        return quoted + QStringLiteral(" appears more than once in your keywords field. Duplicates do nothing.");
    case Kind::fillerWord:
        return quoted + QStringLiteral(" is a generic filler word with no ASO value. Drop it to free up keyword characters.");
    }
    return {};
}

QString MetadataDuplicate::badgeText() const {
    switch (kind) {
    case Kind::keywordAlsoInTitleOrSubtitle: return QStringLiteral("Wasted characters");
    case Kind::repeatedInKeywords: return QStringLiteral("Duplicate");
    case Kind::fillerWord: return QStringLiteral("Filler");
    }
    return {};
}

bool operator==(const MetadataDuplicate &a, const MetadataDuplicate &b) {
    if (a.kind != b.kind || folded(a.word) != folded(b.word)) return false;
    return a.kind != MetadataDuplicate::Kind::keywordAlsoInTitleOrSubtitle || folded(a.where) == folded(b.where);
}

// Must leave out whatever operator== ignores, here case and, for the other two kinds, `where`:
// equal findings with different hashes could both sit in one QSet.
size_t qHash(const MetadataDuplicate &finding, size_t seed) {
    if (finding.kind == MetadataDuplicate::Kind::keywordAlsoInTitleOrSubtitle)
        return qHashMulti(seed, int(finding.kind), folded(finding.word), folded(finding.where));
    return qHashMulti(seed, int(finding.kind), folded(finding.word));
}

namespace MetadataDuplicateChecker {

// Looked up with words from tokenize(), so an entry must be lower-case here or it never matches.
const QSet<QString> &fillerWords() {
    static const QSet<QString> words{
        QStringLiteral("app"),    QStringLiteral("apps"),     QStringLiteral("the"),      QStringLiteral("and"),
        QStringLiteral("for"),    QStringLiteral("with"),     QStringLiteral("your"),     QStringLiteral("you"),
        QStringLiteral("from"),   QStringLiteral("best"),     QStringLiteral("free"),     QStringLiteral("top"),
        QStringLiteral("great"),  QStringLiteral("amazing"),  QStringLiteral("perfect"),  QStringLiteral("ultimate"),
        QStringLiteral("easy"),   QStringLiteral("simple"),   QStringLiteral("powerful"), QStringLiteral("smart"),
        QStringLiteral("fast"),   QStringLiteral("now"),      QStringLiteral("new"),      QStringLiteral("pro"),
    };
    return words;
}

// Walks grapheme clusters, not UTF-16 units, so a letter is never cut from its combining marks.
// Folding comes first, so the boundaries and the resulting words belong to the same string.
QStringList tokenize(const QString &text) {
    const QString lower = folded(text);
    QStringList words;
    QString current;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const QStringView character = QStringView(lower).mid(start, next - start);
        if (isWordCharacter(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
        start = next;
    }
    // A word that runs to the end of the text has no separator after it to close it.
    if (!current.isEmpty()) words.append(current);
    return words;
}

QStringList entries(const QString &keywordsField) {
    QStringList result;
    for (const auto &piece : keywordsField.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Spaces inside an entry stay: " Photo Editor,, ,PDF" gives "photo editor" and "pdf", and
        // tokenize() later splits the first one.
        const QString entry = folded(trimmedOfSpaces(piece));
        if (!entry.isEmpty()) result.append(entry);
    }
    return result;
}

// Name "Photo Editor", subtitle "Free filters" and keywords "photo,free,free,best" give four
// findings: photo (app name), free (subtitle), free again as repeated, and best as filler.
QList<MetadataDuplicate> analyze(const QString &appName, const QString &subtitle, const QString &keywordsField) {
    const auto nameList = tokenize(appName);
    const auto subtitleList = tokenize(subtitle);
    const QSet<QString> nameWords(nameList.begin(), nameList.end());
    const QSet<QString> subtitleWords(subtitleList.begin(), subtitleList.end());

    // Every word of the field with its count, in the order of first appearance.
    QStringList order;
    QHash<QString, int> counts;
    for (const auto &entry : entries(keywordsField)) {
        for (const auto &word : tokenize(entry)) {
            // QHash has no defined order, so `order` records each word once, when it is first met.
            if (!counts.contains(word)) order.append(word);
            ++counts[word];
        }
    }

    QList<MetadataDuplicate> indexed, repeated, filler;
    QSet<QString> indexedWords;
    for (const auto &word : order) {
        if (nameWords.contains(word)) {
            indexed.append(MetadataDuplicate::alsoIn(word, QStringLiteral("app name")));
            indexedWords.insert(word);
        } else if (subtitleWords.contains(word)) {
            indexed.append(MetadataDuplicate::alsoIn(word, QStringLiteral("subtitle")));
            indexedWords.insert(word);
        }
    }
    for (const auto &word : order) {
        if (counts.value(word) >= 2) repeated.append(MetadataDuplicate::repeated(word));
    }
    for (const auto &word : order) {
        // A filler word that is also repeated gets both findings; only the indexed ones are held
        // back here.
        if (fillerWords().contains(word) && !indexedWords.contains(word)) filler.append(MetadataDuplicate::filler(word));
    }
    return indexed + repeated + filler;
}

int wastedCharacterCount(const QString &keywordsField, const QList<MetadataDuplicate> &findings) {
    // A set, so a word with two findings is still charged once per occurrence:
    // "photo,free,free,best" with all three words flagged costs 5 + 4 + 4 + 4 = 17.
    QSet<QString> flagged;
    for (const auto &finding : findings) flagged.insert(folded(finding.word));
    if (flagged.isEmpty()) return 0;
    int wasted = 0;
    for (const auto &entry : entries(keywordsField)) {
        for (const auto &word : tokenize(entry)) {
            if (flagged.contains(word)) wasted += TextUnits::graphemeCount(word);
        }
    }
    return wasted;
}

}
