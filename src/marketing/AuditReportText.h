#pragma once

#include "ai/GenerationResults.h"
#include "store/MetadataDraft.h"

#include <QColor>
#include <QString>

#include <optional>

// The texts an audit report is shown and exported with: the score band every
// view of a score uses, the Markdown of a report and the names proposed for
// its files.
namespace AuditReportText {

enum class BandTint { green, blue, orange, red };

struct ScoreBand {
    QString label;
    BandTint tint;
};

// Above 89 "Excellent", 75 and up "Good", 50 and up "Fixable", anything lower "Needs work".
ScoreBand scoreBand(qint64 score);
// The standard named colour of a tint.
QColor color(BandTint tint);
// The share of the ring drawn for a score: the score held to 0…100, over 100.
double ringFraction(qint64 score);

// "## ASO Audit — " and the draft's app name (its name when the app name is
// empty); "## ASO Audit" without a draft.
QString markdownTitle(const std::optional<MetadataDraft> &draft);
// The whole report as Markdown, without a final line feed.
QString markdown(const AsoAuditReport &report, const std::optional<MetadataDraft> &draft);

// The name on an export (the share card): the draft's app name as stored
// (even when empty), or the product's name without a draft.
QString exportName(const std::optional<MetadataDraft> &draft);
// "ASO Audit <name>.<extension>": the export name, or the draft's name while
// its app name is blank; "ASO Audit.<extension>" when that is blank too.
QString proposedFileName(const std::optional<MetadataDraft> &draft, const QString &extension);

}
