/*
 * Turns drafts, snapshots and counts into the strings and label/value rows of the comparison
 * screen, without keeping any state. draftRows and competitorRows build whole columns out of the
 * small formatters above them. Each returns the same labels in the same order with or without
 * data, so a column keeps its shape when there is nothing to show.
 */
#include "competitors/CompareTexts.h"

#include "competitors/CompetitorChange.h"
#include "platform/CountText.h"
#include "platform/TextUnits.h"

#include <cmath>

namespace CompareTexts {

namespace {
const QString dash = QStringLiteral("—");
}

QString draftEntry(const MetadataDraft &draft) {
    return draft.appName.isEmpty() ? draft.name : draft.appName + QStringLiteral(" · ") + draft.name;
}

QString localesCaption(qsizetype additionalLocales) {
    // The argument leaves out the primary locale, so 2 further locales read as 3.
    return CountText::counted(additionalLocales + 1, QStringLiteral("locale"), QStringLiteral("locales"));
}

QString pickedCaption(qsizetype picked, qsizetype total) {
    return QString::number(picked) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" picked · max 4");
}

QString runButtonTitle(bool isAnalyzing, bool hasAnalysis) {
    if (isAnalyzing) return QStringLiteral("Analyzing…");
    return hasAnalysis ? QStringLiteral("Re-analyze") : QStringLiteral("Run analysis");
}

QString buildButtonTitle(bool isBuilding, bool hasParity) {
    if (isBuilding) return QStringLiteral("Building…");
    return hasParity ? QStringLiteral("Rebuild") : QStringLiteral("Build matrix");
}

QString preview(const QString &text, int limit) {
    // A head shorter than the text means something was cut: with a limit of 3, "abcd" becomes
    // "abc…" and "abc" stays as it is.
    const QString head = TextUnits::graphemePrefix(text, limit);
    return head.size() < text.size() ? head + QStringLiteral("…") : head;
}

qsizetype keywordCount(const QString &keywords) {
    // A piece holding just a space isn't empty and counts: "a,,b, " gives 3.
    return keywords.split(QLatin1Char(','), Qt::SkipEmptyParts).size();
}

QString charsText(const QString &text) { return CountText::counted(TextUnits::graphemeCount(text), QStringLiteral("char"), QStringLiteral("chars")); }

// Zero, a negative price and NaN all fail the comparison and read "Free".
QString priceText(double price) { return price > 0 ? CompetitorChange::priceText(price) : QStringLiteral("Free"); }

QString ratingText(double averageRating, qint64 ratingCount) {
    // NaN or infinity would otherwise be printed as such; it becomes "0.0". An ordinary 4.56 is
    // rounded to "4.6".
    if (!std::isfinite(averageRating)) averageRating = 0;
    return QString::asprintf("%.1f", averageRating) + QStringLiteral("★ (") + CountText::of(ratingCount) + QLatin1Char(')');
}

QList<Row> draftRows(const std::optional<MetadataDraft> &draft, qsizetype additionalLocales) {
    // Without a draft the primary locale still counts, so the row says 1 whatever
    // additionalLocales holds.
    if (!draft)
        return {{QStringLiteral("Locales"), QStringLiteral("1")},
                {QStringLiteral("Keywords"), dash},
                {QStringLiteral("Description"), dash},
                {QStringLiteral("What's New"), dash}};
    return {{QStringLiteral("Locales"), QString::number(additionalLocales + 1)},
            {QStringLiteral("Keywords"), QString::number(keywordCount(draft->keywords))},
            {QStringLiteral("Description"), charsText(draft->appDescription)},
            {QStringLiteral("What's New"), charsText(draft->whatsNew)}};
}

QList<Row> competitorRows(const std::optional<CompetitorSnapshot> &snapshot) {
    // Without a snapshot, price and screenshots read as they would for zero, and the other rows
    // show a dash.
    if (!snapshot)
        return {{QStringLiteral("Version"), dash},
                {QStringLiteral("Price"), QStringLiteral("Free")},
                {QStringLiteral("Rating"), dash},
                {QStringLiteral("Screenshots"), QStringLiteral("0")},
                {QStringLiteral("Description"), dash}};
    // A listing captured without a version still shows a dash rather than a blank.
    return {{QStringLiteral("Version"), snapshot->version.isEmpty() ? dash : snapshot->version},
            {QStringLiteral("Price"), priceText(snapshot->price)},
            {QStringLiteral("Rating"), ratingText(snapshot->averageRating, snapshot->ratingCount)},
            {QStringLiteral("Screenshots"), QString::number(snapshot->screenshotCount)},
            {QStringLiteral("Description"), charsText(snapshot->appDescription)}};
}

bool hasFeature(const FeatureParityRow &row, qsizetype column) {
    // Competitor indices count from 1, so column 0 looks for index 1. The range test keeps column
    // -1 from matching an index 0.
    return column >= 0 && row.competitorIndices.contains(qint64(column) + 1);
}

}
