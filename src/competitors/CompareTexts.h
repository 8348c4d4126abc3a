#pragma once

#include "ai/GenerationResults.h"
#include "store/MetadataDraft.h"
#include "store/TrackedCompetitor.h"

#include <QList>
#include <QString>

// What the Compare & Gaps screen writes: the picker texts, the button titles,
// the side-by-side columns' rows and the parity matrix's marks.
namespace CompareTexts {

// The side-by-side columns' previews.
constexpr int descriptionPreview = 220;
constexpr int releaseNotesPreview = 160;

// A draft in the picker: "appName · name", or the name alone without an app name.
QString draftEntry(const MetadataDraft &draft);
// "3 locales": the primary locale and every further one.
QString localesCaption(qsizetype additionalLocales);
// "2 of 7 picked · max 4".
QString pickedCaption(qsizetype picked, qsizetype total);
QString runButtonTitle(bool isAnalyzing, bool hasAnalysis);
QString buildButtonTitle(bool isBuilding, bool hasParity);

// The first `limit` characters, with "…" only when the text is longer.
QString preview(const QString &text, int limit);
// Pieces of the keywords field between commas, empty pieces dropped, nothing trimmed.
qsizetype keywordCount(const QString &keywords);
// "1234 chars", counted in user-perceived characters.
QString charsText(const QString &text);
// A price above 0 as US dollars in the user's locale, else "Free".
QString priceText(double price);
// "4.6★ (1200)".
QString ratingText(double averageRating, qint64 ratingCount);

struct Row {
    QString label;
    QString value;
};
// The rows of the "You" column, for the chosen draft (none: its placeholders).
QList<Row> draftRows(const std::optional<MetadataDraft> &draft, qsizetype additionalLocales);
// The rows of a competitor's column, from its newest snapshot (none: its placeholders).
QList<Row> competitorRows(const std::optional<CompetitorSnapshot> &snapshot);

// Whether the matrix marks the competitor in column `column` (0-based) for this row.
bool hasFeature(const FeatureParityRow &row, qsizetype column);

}
