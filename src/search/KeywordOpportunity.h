#pragma once

#include "store/SavedKeyword.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

// One term that competitors' descriptions use and a listing draft lacks: how
// many competitors use it, how often, the first clause it stands in (single
// words only) and a score from 0 to 100. Rows and the selection key on `id`.
struct KeywordOpportunity {
    QUuid id;
    QString term;   // lower case; a word, or words joined by single spaces
    int competitorCount = 0;
    int frequency = 0;
    QString sampleContext;
    int score = 0;

    // Every field; texts under canonical equivalence.
    bool operator==(const KeywordOpportunity &other) const;
};

// The text work behind keyword opportunities: cutting descriptions into words
// and phrases, mining and scoring terms, ordering, and what the results'
// actions write (CSV, the keywords field, saved keywords). Pure functions,
// safe on any thread.
namespace KeywordOpportunities {

// Words of a text in order, lower case, repeats kept, with the first clause
// (trimmed, as written) each word stands in. Clauses end at ".", "!", "?" and
// line feeds; a word is a run of letters and numbers.
struct Tokens {
    QStringList words;
    QHash<QString, QString> contexts;
};
Tokens tokenize(const QString &text);

// The phrases of n consecutive words that hold no stop word, in order,
// repeats kept; nothing when n < 2 or there are fewer than n words.
QStringList ngrams(const QStringList &words, int n);

// 96 words never proposed and never inside a phrase; 19 words never proposed alone.
const QSet<QString> &stopWords();
const QSet<QString> &fillerWords();

// Characters as a person counts them.
int characterCount(const QString &text);

// min(100, min(10c, 40) + min(2f, 35) + min(L / 3, 15) + (phrase ? 10 : 0)).
int score(const QString &term, int competitorCount, int frequency);

// What one run reads: the draft's five texts joined, the saved terms, the
// description of each chosen competitor's newest snapshot (none for a
// competitor without one; it still counts), and the filters.
struct MiningInput {
    QString draftText;
    QStringList savedTerms;
    QList<std::optional<QString>> descriptions;   // one per chosen competitor, newest added first
    int minWordLength = 4;
    bool includeBigrams = true;
    bool includeTrigrams = true;
    int maxResults = 50;
};
// The kept terms, highest score first; equal scores in term order, so the cut
// at maxResults is the same on every run.
QList<KeywordOpportunity> mine(const MiningInput &input);
// "Found 3 terms used by your competitors but not your draft." or the no-results text.
QString runStatus(int found);
// "1 term", "3 terms".
QString countedTerms(qsizetype count);

// The orders of the results table; the raw value is also the menu label.
enum class SortBy { score, breadth, frequency, alphabetical };
const QList<SortBy> &allSortCases();
QString rawValue(SortBy sortBy);
// The case whose raw value equals the text exactly.
std::optional<SortBy> sortByFromRawValue(const QString &text);
// A stable sort on the one key of the case.
QList<KeywordOpportunity> sorted(QList<KeywordOpportunity> list, SortBy sortBy);

// "term,score,competitors,frequency,context" and one line per result, fields
// quoted as RFC 4180 says, lines joined by "\n" and no line break inside a row.
QString csv(const QList<KeywordOpportunity> &rows);

// The keywords field with the terms appended: the field's entries stay as they
// are, in their order; a term is added only when no entry equals it ignoring
// case. `added` counts the terms that were new.
struct AppendResult {
    QString keywords;
    int added = 0;
};
AppendResult appendTerms(const QString &keywordsField, const QStringList &terms);

// The keyword a saved result becomes in a storefront.
SavedKeyword savedKeyword(const KeywordOpportunity &opportunity, const QString &country);

// The storefronts of the country menu: label and code.
const QList<std::pair<QString, QString>> &countries();

}
