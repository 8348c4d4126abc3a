/*
 * Finds words and phrases that competitors' descriptions use and that are neither words of the
 * user's draft nor saved terms. mine cuts each description into lower-cased words with tokenize,
 * builds phrases with ngrams, and tallies every candidate in one table. It then keeps the
 * candidates that occur widely or often enough, scores them and returns them in a fixed order. The
 * other functions work on such a list: sorting, CSV export, merging terms into a keyword field and
 * conversion to a saved keyword.
 */
#include "search/KeywordOpportunity.h"

#include "connect/UnicodeText.h"
#include "platform/CountText.h"
#include "platform/TextUnits.h"

#include <algorithm>

namespace {

bool isClauseEnd(char16_t unit) { return unit == u'.' || unit == u'!' || unit == u'?' || unit == u'\n'; }

// Spaces of category Zs and tabs; line breaks are not blank here.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// The result is a view into the caller's text and must not outlive it.
QStringView trimmedClause(QStringView clause) {
    qsizetype start = 0, end = clause.size();
    while (start < end && isBlank(clause[start])) ++start;
    while (end > start && isBlank(clause[end - 1])) --end;
    return clause.mid(start, end - start);
}

// A code point that joins the character before it into one user-perceived
// character: combining marks, joiners and variation selectors.
bool extendsCharacter(char32_t codePoint) {
    // The zero-width joiner and non-joiner are format characters, not marks, so the category test
    // below would miss them.
    if (codePoint == 0x200D || codePoint == 0x200C) return true;
    if ((codePoint >= 0xFE00 && codePoint <= 0xFE0F) || (codePoint >= 0xE0100 && codePoint <= 0xE01EF)) return true;
    const auto category = QChar::category(codePoint);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

bool isLetterOrNumber(char32_t codePoint) {
    // Quick path for ASCII, which spares the Unicode table lookup for plain text.
    if (codePoint < 0x80) return (codePoint >= u'a' && codePoint <= u'z') || (codePoint >= u'0' && codePoint <= u'9') ||
                                 (codePoint >= u'A' && codePoint <= u'Z');
    return QChar::isLetterOrNumber(codePoint);
}

// Appends the words of a lower-cased clause. A character belongs to a word
// when its first code point is a letter or a number; the marks that follow
// it share its fate.
void appendWords(const QString &lower, QStringList &words, qsizetype &firstNew) {
    // Tells the caller where this clause's words begin in the shared list.
    firstNew = words.size();
    qsizetype wordStart = -1;
    bool inWord = false;
    const qsizetype size = lower.size();
    for (qsizetype i = 0; i < size;) {
        char32_t codePoint = lower[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && lower[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
            width = 2;
        }
        // A mark at the very start has no character to join, so it is judged by itself.
        const bool extends = i > 0 && extendsCharacter(codePoint);
        // A joining code point leaves inWord as it is, so "cafe" with a combining accent stays one
        // word, accent included, and a mark after a space stays outside.
        if (!extends) {
            const bool wordCharacter = isLetterOrNumber(codePoint);
            if (wordCharacter && !inWord) wordStart = i;
            if (!wordCharacter && inWord) words.append(lower.mid(wordStart, i - wordStart));
            inWord = wordCharacter;
        }
        i += width;
    }
    // The last word ends with the clause and meets no separator.
    if (inWord) words.append(lower.mid(wordStart));
}

// Returns true for an empty term; callers that care must test for that first.
bool isAllNumeric(const QString &term) {
    for (qsizetype i = 0; i < term.size(); ++i) {
        char32_t codePoint = term[i].unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < term.size()) {
            codePoint = QChar::surrogateToUcs4(term[i], term[i + 1]);
            ++i;
        }
        if (!QChar::isNumber(codePoint) && !extendsCharacter(codePoint)) return false;
    }
    return true;
}

// RFC 4180: the field in double quotes, a double quote inside written twice.
// Line breaks become spaces, so every row stays on one line.
QString quotedField(const QString &text) {
    QString flat;
    flat.reserve(text.size() + 2);
    flat.append(QLatin1Char('"'));
    for (const QChar c : text) {
        const auto unit = c.unicode();
        // The text say "hi" becomes "say ""hi""" with the outer quotes included.
        if (unit == u'"') flat.append(QStringLiteral("\"\""));
        else if (unit == u'\n' || unit == u'\r' || unit == 0x0B || unit == 0x0C || unit == 0x85 || unit == 0x2028 || unit == 0x2029)
            flat.append(QLatin1Char(' '));
        else flat.append(c);
    }
    flat.append(QLatin1Char('"'));
    return flat;
}

// A term's tallies over one run.
struct Tally {
    int frequency = 0;
    int competitors = 0;
    // Index of the last description that counted towards competitors. It keeps a word repeated
    // within one description from counting as several competitors; -1 lies before the first index.
    int lastCompetitor = -1;
    QString context;
    bool hasContext = false;
    bool rejected = false;   // the text is never proposed
};

}

bool KeywordOpportunity::operator==(const KeywordOpportunity &other) const {
    // Texts compare by canonical equivalence, so a precomposed and a decomposed accent are equal.
    // The id takes part as well, and mine draws new ones, so rows from two runs differ even for
    // the same term.
    return id == other.id && UnicodeText::canonicallyEqual(term, other.term) && competitorCount == other.competitorCount &&
           frequency == other.frequency && UnicodeText::canonicallyEqual(sampleContext, other.sampleContext) &&
           score == other.score;
}

namespace KeywordOpportunities {

Tokens tokenize(const QString &text) {
    Tokens tokens;
    const QStringView all(text);
    qsizetype clauseStart = 0;
    // The loop runs one step past the end, so the last clause is closed even without a closing
    // mark.
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && !isClauseEnd(all[i].unicode())) continue;
        const auto clause = trimmedClause(all.mid(clauseStart, i - clauseStart));
        // Moved on before the empty check, so that a run such as "..." yields only empty clauses
        // that are skipped.
        clauseStart = i + 1;
        if (clause.isEmpty()) continue;
        // The context keeps the original spelling, while the words come from a lower-cased copy.
        const QString written = clause.toString();
        qsizetype firstNew = 0;
        appendWords(UnicodeText::lowercased(written), tokens.words, firstNew);
        // The first clause with a word stays its context. "Track habits. Build habits!" gives the
        // words track, habits, build, habits, and habits keeps the context "Track habits".
        for (qsizetype w = firstNew; w < tokens.words.size(); ++w)
            if (!tokens.contexts.contains(tokens.words[w])) tokens.contexts.insert(tokens.words[w], written);
    }
    return tokens;
}

// Compared with lower-cased words, so entries must be lower case. A stop word is refused as a term
// and also rules out any phrase that contains it.
const QSet<QString> &stopWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word :
             {"the", "and", "for", "you", "your", "with", "are", "from", "this", "that", "have", "has", "but", "not", "all",
              "any", "can", "use", "get", "now", "our", "out", "into", "more", "less", "most", "new", "old", "one", "two",
              "what", "when", "where", "who", "how", "why", "their", "them", "they", "its", "his", "her", "she", "him", "was",
              "were", "been", "being", "will", "would", "could", "should", "may", "might", "must", "just", "also", "than",
              "then", "very", "much", "many", "such", "ios", "macos", "ipad", "iphone", "watch", "tv", "app", "apps", "free",
              "best", "easy", "simple", "great", "amazing", "perfect", "available", "designed", "make", "made", "create",
              "creating", "feature", "features", "support", "supports", "supported", "version", "update", "updates",
              "users", "user", "people", "things"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Refused only as a whole term. ngrams does not look at this set, so "smart home" can be proposed
// although "smart" cannot.
const QSet<QString> &fillerWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"premium", "pro", "lite", "advanced", "professional", "ultimate", "complete", "powerful",
                                 "intuitive", "elegant", "minimal", "modern", "beautiful", "smart", "fast", "quick",
                                 "instant", "quickly", "easily"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

QStringList ngrams(const QStringList &words, int n) {
    QStringList phrases;
    // Single words are not handled here: n below 2 gives an empty list, as does a text shorter
    // than n words.
    if (n < 2 || words.size() < n) return phrases;
    const auto &stops = stopWords();
    // The position of the last stop word at or before each window's end tells
    // whether the window holds one, without looking at every word again.
    qsizetype lastStop = -1;
    // Covers the words before the first window's end; the main loop looks only at each new end.
    for (qsizetype i = 0; i < n - 1; ++i)
        if (stops.contains(words[i])) lastStop = i;
    for (qsizetype end = n - 1; end < words.size(); ++end) {
        if (stops.contains(words[end])) lastStop = end;
        const qsizetype start = end - n + 1;
        // For track, your, daily, habits and n = 2, the stop word at position 1 rules out the
        // windows starting at 0 and 1, which leaves "daily habits".
        if (lastStop >= start) continue;
        QString phrase = words[start];
        for (qsizetype i = start + 1; i <= end; ++i) phrase += QLatin1Char(' ') + words[i];
        phrases.append(std::move(phrase));
    }
    return phrases;
}

int characterCount(const QString &text) {
    // Below the combining marks every code unit is one character.
    const bool simple = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
    // The grapheme finder is needed only when the text may hold characters of several code units.
    return simple ? int(text.size()) : TextUnits::graphemeCount(text);
}

int score(const QString &term, int competitorCount, int frequency) {
    // Multiplied as 64-bit values, so large counts cannot overflow before the cap applies.
    const qint64 breadth = std::min<qint64>(10ll * competitorCount, 40);
    const qint64 often = std::min<qint64>(2ll * frequency, 35);
    const qint64 length = std::min(characterCount(term) / 3, 15);
    const qint64 phrase = term.contains(QLatin1Char(' ')) ? 10 : 0;
    // The caps of 40, 35, 15 and 10 add up to 100. "habit tracker" with 3 competitors and 5 uses
    // scores 30 + 10 + 4 + 10 = 54, the 4 being 13 characters divided by 3.
    return int(std::min<qint64>(100, breadth + often + length + phrase));
}

QList<KeywordOpportunity> mine(const MiningInput &input) {
    const auto draftWordList = tokenize(input.draftText).words;
    const QSet<QString> draftWords(draftWordList.cbegin(), draftWordList.cend());
    QSet<QString> known;
    // Lower-cased with the same function as the candidates, so the comparison ignores case.
    for (const auto &term : input.savedTerms) known.insert(UnicodeText::lowercased(term));
    const auto &stops = stopWords();
    const auto &fillers = fillerWords();
    const int competitorTotal = int(input.descriptions.size());

    // One table per run: each distinct text is judged once, when first met,
    // and keeps its tallies (or its refusal) under the same entry.
    QHash<QString, Tally> tallies;
    tallies.reserve(4096);
    const auto judge = [&](const QString &candidate) {
        // The empty test comes first because isAllNumeric accepts an empty text. The minimum of
        // three characters holds even when minWordLength is smaller.
        return !candidate.isEmpty() && !isAllNumeric(candidate) && characterCount(candidate) >= 3 && !stops.contains(candidate) &&
               !fillers.contains(candidate) && !draftWords.contains(candidate) && !known.contains(candidate);
    };

    for (int index = 0; index < competitorTotal; ++index) {
        const auto &description = input.descriptions[index];
        // A competitor without a description adds no words but still counts in competitorTotal.
        if (!description) continue;
        const auto tokens = tokenize(*description);
        const auto count = [&](const QString &candidate) {
            // The table may move its entries on insertion, so the iterator is taken afresh from
            // insert, and the reference below is used only until this call ends.
            auto found = tallies.find(candidate);
            if (found == tallies.end()) {
                found = tallies.insert(candidate, Tally{});
                found->rejected = !judge(candidate);
            }
            auto &tally = *found;
            if (tally.rejected) return;
            // Frequency rises with every use; everything after the next check happens once per
            // description.
            ++tally.frequency;
            if (tally.lastCompetitor == index) return;
            tally.lastCompetitor = index;
            ++tally.competitors;
            if (tally.hasContext) return;
            // Contexts are keyed by single words, so a phrase finds none here and its context
            // stays empty.
            const auto context = tokens.contexts.constFind(candidate);
            if (context == tokens.contexts.constEnd()) return;
            tally.context = *context;
            tally.hasContext = true;
        };
        // The length filter applies to single words only; phrases are built from the full word
        // list, short words included.
        for (const auto &word : tokens.words)
            if (characterCount(word) >= input.minWordLength) count(word);
        if (input.includeBigrams)
            for (const auto &phrase : ngrams(tokens.words, 2)) count(phrase);
        if (input.includeTrigrams)
            for (const auto &phrase : ngrams(tokens.words, 3)) count(phrase);
    }

    QList<KeywordOpportunity> results;
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        if (it->rejected) continue;
        const int c = it->competitors, f = it->frequency;
        // With two or more competitors a term needs two of them or three uses in total. With a
        // single one, each term that was not rejected passes, since it has been counted at least
        // once.
        const bool keep = competitorTotal >= 2 ? (c >= 2 || f >= 3) : (c >= 1 || f >= 3);
        if (!keep) continue;
        results.append({QUuid::createUuid(), it.key(), c, f, it->context, score(it.key(), c, f)});
    }
    std::sort(results.begin(), results.end(), [](const KeywordOpportunity &a, const KeywordOpportunity &b) {
        // The table's iteration order is not fixed, so ties are broken by the term. Terms are
        // distinct keys, which makes the order the same in every run.
        if (a.score != b.score) return a.score > b.score;
        return UnicodeText::codePointLess(a.term, b.term);
    });
    // A negative limit is treated as 0 and gives an empty list.
    if (results.size() > std::max(0, input.maxResults)) results.resize(std::max(0, input.maxResults));
    return results;
}

QString runStatus(int found) {
    if (found == 0) return QStringLiteral("No new opportunities found. Try adding more competitors or lowering filters.");
    return QStringLiteral("Found ") + countedTerms(found) + QStringLiteral(" used by your competitors but not your draft.");
}

QString countedTerms(qsizetype count) { return CountText::counted(count, QStringLiteral("term"), QStringLiteral("terms"));
}

const QList<SortBy> &allSortCases() {
    static const QList<SortBy> cases{SortBy::score, SortBy::breadth, SortBy::frequency, SortBy::alphabetical};
    return cases;
}

QString rawValue(SortBy sortBy) {
    switch (sortBy) {
    case SortBy::score: return QStringLiteral("Score");
    case SortBy::breadth: return QStringLiteral("Competitors");
    case SortBy::frequency: return QStringLiteral("Frequency");
    case SortBy::alphabetical: return QStringLiteral("A \u2192 Z");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Exact, case-sensitive inverse of rawValue. It searches allSortCases, so a new case must be added
// there as well or its text will not be recognised.
std::optional<SortBy> sortByFromRawValue(const QString &text) {
    for (const auto sortBy : allSortCases())
        if (rawValue(sortBy) == text) return sortBy;
    return std::nullopt;
}

QList<KeywordOpportunity> sorted(QList<KeywordOpportunity> list, SortBy sortBy) {
    // A stable sort leaves equal rows in their incoming order, so a list from mine sorted by
    // breadth stays ordered by score within each competitor count.
    const auto by = [&list](auto before) { std::stable_sort(list.begin(), list.end(), before); };
    using O = KeywordOpportunity;
    switch (sortBy) {
    case SortBy::score: by([](const O &a, const O &b) { return a.score > b.score; }); break;
    case SortBy::breadth: by([](const O &a, const O &b) { return a.competitorCount > b.competitorCount; }); break;
    case SortBy::frequency: by([](const O &a, const O &b) { return a.frequency > b.frequency; }); break;
    case SortBy::alphabetical:
        by([](const O &a, const O &b) {
            // Composed first, so that a letter with a separate accent sorts in the same place as
            // its single-code-point form.
            return UnicodeText::codePointLess(a.term.normalized(QString::NormalizationForm_C),
                                              b.term.normalized(QString::NormalizationForm_C));
        });
        break;
    }
    return list;
}

QString csv(const QList<KeywordOpportunity> &rows) {
    // An empty list still gives this heading line. Only the two text columns need quoting, since
    // the others are plain integers.
    QStringList lines{QStringLiteral("term,score,competitors,frequency,context")};
    lines.reserve(rows.size() + 1);
    for (const auto &row : rows) {
        lines.append(quotedField(row.term) + QLatin1Char(',') + QString::number(row.score) + QLatin1Char(',') +
                     QString::number(row.competitorCount) + QLatin1Char(',') + QString::number(row.frequency) +
                     QLatin1Char(',') + quotedField(row.sampleContext));
    }
    return lines.join(QLatin1Char('\n'));
}

// Merges terms into a comma-separated field, ignoring case when it looks for duplicates. The field
// "habit, Focus ," with the terms focus and timer becomes "habit, Focus, timer" with added = 1.
// Entries already in the field keep their spelling and order.
AppendResult appendTerms(const QString &keywordsField, const QStringList &terms) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    QStringList entries;
    QSet<QString> present;
    for (const auto &piece : keywordsField.split(QLatin1Char(','))) {
        qsizetype start = 0, end = piece.size();
        while (start < end && blank(piece[start])) ++start;
        while (end > start && blank(piece[end - 1])) --end;
        // Empty pieces, as from a trailing comma, are dropped.
        if (start == end) continue;
        entries.append(piece.mid(start, end - start));
        present.insert(UnicodeText::lowercased(entries.last()));
    }
    AppendResult result;
    for (const auto &term : terms) {
        if (term.isEmpty()) continue;
        if (present.contains(UnicodeText::lowercased(term))) continue;
        // Recorded at once, so a term given twice is added only once.
        present.insert(UnicodeText::lowercased(term));
        entries.append(term);
        ++result.added;
    }
    // The field is rebuilt with uniform separators even when nothing was added.
    result.keywords = entries.join(QStringLiteral(", "));
    return result;
}

SavedKeyword savedKeyword(const KeywordOpportunity &opportunity, const QString &country) {
    // Only term, country and score carry over; the other numbers are passed as 0.
    return SavedKeyword::create(opportunity.term, country, 0, opportunity.score, 0, 0, 0, {}, {});
}

const QList<std::pair<QString, QString>> &countries() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("\U0001F1FA\U0001F1F8 US"), QStringLiteral("us")}, {QStringLiteral("\U0001F1EC\U0001F1E7 GB"), QStringLiteral("gb")},
        {QStringLiteral("\U0001F1E6\U0001F1FA AU"), QStringLiteral("au")}, {QStringLiteral("\U0001F1E8\U0001F1E6 CA"), QStringLiteral("ca")},
        {QStringLiteral("\U0001F1E9\U0001F1EA DE"), QStringLiteral("de")}, {QStringLiteral("\U0001F1EB\U0001F1F7 FR"), QStringLiteral("fr")},
        {QStringLiteral("\U0001F1EA\U0001F1F8 ES"), QStringLiteral("es")}, {QStringLiteral("\U0001F1EE\U0001F1F9 IT"), QStringLiteral("it")},
        {QStringLiteral("\U0001F1EF\U0001F1F5 JP"), QStringLiteral("jp")},
    };
    return list;
}

}
