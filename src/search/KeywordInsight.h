#pragma once

#include "search/AppResult.h"
#include "search/Tint.h"

#include <QList>
#include <QString>

// One word that competing app names use besides the searched term, with the
// number of times it occurs in the names of one result list.
struct RelatedTerm {
    QString term;
    int weight = 0;
    bool operator==(const RelatedTerm &) const = default;
};

// What one store search (up to 50 results) says about a search term. Every
// score is computed from the visible results: the store exposes no volume.
struct KeywordInsight {
    QString term;                       // as passed to the search, not changed here
    int totalResults = 0;               // a full page of 50 is reported as 250
    QList<AppResult> topApps;           // the first 24 results, store order
    QList<RelatedTerm> relatedTerms;    // at most 12, heaviest first
    int titleHits = 0;                  // results whose name contains the term
    double averageRating = 0;           // mean of the ratings above 0; 0 when none

    static KeywordInsight fromResults(const QString &term, const QList<AppResult> &results);

    int popularity() const;      // 5 … 100
    int difficultySum() const;   // 0 … 200
    int difficulty() const;      // 0 … 100
    int opportunity() const;     // 100 − difficulty

    bool operator==(const KeywordInsight &) const = default;
};

// Counts the words of the result names that are not the term's own words,
// stop words or shorter than three characters; heaviest first, ties in the
// order the words were first seen. Not limited.
QList<RelatedTerm> countRelatedTerms(const QString &term, const QList<AppResult> &results);

// The pieces of a text cut at every character that is not a Unicode letter,
// mark or digit; no empty pieces.
QStringList alphanumericWords(const QString &text);

// The stop words of the related-term count, in their fixed order.
const QStringList &relatedTermStopWords();

// Difficulty from the two signals, integer arithmetic throughout.
int keywordDifficultySum(int titleHits, int totalResults);
int keywordDifficulty(int titleHits, int totalResults);

// Readings of the scores, as the research screen shows them.
QString popularityLabel(int popularity);       // "Low", "Mid", "High", "Very High"
QString popularityRangeText(int popularity);   // "37–47"
QString popularityCaption(int popularity);     // "High · 37–47"
Tint popularityTint(int popularity);
QString difficultyVerdict(int difficulty);
Tint difficultyTint(int difficulty);           // green ≤ 34, orange 35–64, red ≥ 65
QString formatRating(double rating);           // "%.1f"

extern const QString kPopularityHelp;
