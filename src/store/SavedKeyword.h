#pragma once

#include "store/Schema.h"

// A search term the user watches in one storefront, with the metrics measured
// when it was saved. The store holds one per compositeKey: inserting another
// with the same key updates that record and keeps its identifier.
struct SavedKeyword {
    static constexpr ModelType modelType = ModelType::SavedKeyword;
    static const Storage::Schema<SavedKeyword> &schema();
    static SavedKeyword create(const QString &term, const QString &country, int difficulty, int opportunity, int titleHits,
                               int totalResults, double averageRating, const QStringList &relatedTerms,
                               const QStringList &topAppNames);

    // The lower-cased term (nothing trimmed), "|" and the storefront code as given.
    static QString makeCompositeKey(const QString &term, const QString &country);

    PersistentId id;
    QString compositeKey;
    QString term;                            // as the user typed it
    QString country = QStringLiteral("us");  // storefront code
    int difficulty = 0;
    int opportunity = 0;
    int titleHits = 0;
    int totalResults = 0;
    double averageRating = 0;
    QString relatedTermsCSV;   // joined with ","
    QString topAppNamesCSV;    // joined with " · "
    QDateTime savedAt = modelNow();

    // topAppNamesCSV split at every " · " (an empty text gives one empty name).
    QStringList topAppNames() const;
};
