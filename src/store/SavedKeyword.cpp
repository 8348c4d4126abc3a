/*
 * Builds keyword records, derives the key that identifies them and flattens their two lists into
 * text. create() computes compositeKey from the term and country, and the unique column makes a
 * second insert with that key update the first record. Nothing recomputes the key later, so code
 * that changes term or country has to set it again.
 */
#include "store/SavedKeyword.h"

using namespace Storage;

namespace {
// Shared by create() and topAppNames(), which must agree on it. A name with a comma, such as
// "Notes, Lists", stays in one piece.
const QString nameSeparator = QStringLiteral(" \u00B7 ");
}

const Schema<SavedKeyword> &SavedKeyword::schema() {
    static const Schema<SavedKeyword> schema{
        unique(column("compositeKey", &SavedKeyword::compositeKey)),
        column("term", &SavedKeyword::term),
        column("country", &SavedKeyword::country),
        column("difficulty", &SavedKeyword::difficulty),
        column("opportunity", &SavedKeyword::opportunity),
        column("titleHits", &SavedKeyword::titleHits),
        column("totalResults", &SavedKeyword::totalResults),
        column("averageRating", &SavedKeyword::averageRating),
        column("relatedTermsCSV", &SavedKeyword::relatedTermsCSV),
        column("topAppNamesCSV", &SavedKeyword::topAppNamesCSV),
        column("savedAt", &SavedKeyword::savedAt),
    };
    return schema;
}

QString SavedKeyword::makeCompositeKey(const QString &term, const QString &country) {
    // "Focus Timer" and "focus timer" in "us" both give "focus timer|us" and so share one record;
    // the country's case is kept, so "US" makes a different key.
    return term.toLower() + QLatin1Char('|') + country;
}

SavedKeyword SavedKeyword::create(const QString &term, const QString &country, int difficulty, int opportunity, int titleHits,
                                  int totalResults, double averageRating, const QStringList &relatedTerms,
                                  const QStringList &topAppNames) {
    SavedKeyword keyword;
    keyword.term = term;
    keyword.country = country;
    keyword.compositeKey = makeCompositeKey(term, country);
    keyword.difficulty = difficulty;
    keyword.opportunity = opportunity;
    keyword.titleHits = titleHits;
    keyword.totalResults = totalResults;
    keyword.averageRating = averageRating;
    keyword.relatedTermsCSV = relatedTerms.join(QLatin1Char(','));
    keyword.topAppNamesCSV = topAppNames.join(nameSeparator);
    return keyword;
}

// Empty parts are kept, so a blank name between two others holds its place.
QStringList SavedKeyword::topAppNames() const { return topAppNamesCSV.split(nameSeparator); }
