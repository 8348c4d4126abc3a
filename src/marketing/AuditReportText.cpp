#include "marketing/AuditReportText.h"

#include "platform/MarkdownText.h"
#include "platform/SafePath.h"

#include <algorithm>

namespace AuditReportText {

namespace {

QString list(const QStringList &items) {
    QStringList lines;
    lines.reserve(items.size());
    for (const auto &item : items) lines.append(QStringLiteral("- ") + MarkdownText::singleLine(item));
    return lines.join(QLatin1Char('\n'));
}

}

ScoreBand scoreBand(qint64 score) {
    if (score > 89) return {QStringLiteral("Excellent"), BandTint::green};
    if (score >= 75) return {QStringLiteral("Good"), BandTint::blue};
    if (score >= 50) return {QStringLiteral("Fixable"), BandTint::orange};
    return {QStringLiteral("Needs work"), BandTint::red};
}

QColor color(BandTint tint) {
    switch (tint) {
    case BandTint::green: return QColor(52, 199, 89);
    case BandTint::blue: return QColor(0, 122, 255);
    case BandTint::orange: return QColor(255, 149, 0);
    case BandTint::red: return QColor(255, 59, 48);
    }
    return {};
}

double ringFraction(qint64 score) { return static_cast<double>(std::clamp<qint64>(score, 0, 100)) / 100.0; }

QString markdownTitle(const std::optional<MetadataDraft> &draft) {
    if (!draft) return QStringLiteral("## ASO Audit");
    return QStringLiteral("## ASO Audit \u2014 ") + MarkdownText::singleLine(draft->appName.isEmpty() ? draft->name : draft->appName);
}

QString markdown(const AsoAuditReport &report, const std::optional<MetadataDraft> &draft) {
    QString text = markdownTitle(draft);
    text += QStringLiteral("\n\n**Score: ") + QString::number(report.score) + QStringLiteral("/100 \u2014 ") +
            scoreBand(report.score).label + QStringLiteral("**\n\n");
    // The model's answers are shown as written, never read as Markdown.
    text += MarkdownText::escaped(report.verdict);
    text += QStringLiteral("\n\n### Quick wins\n") + list(report.quickWins);
    text += QStringLiteral("\n\n### Keyword gaps\n") + list(report.keywordGaps);
    text += QStringLiteral("\n\n### You're doing well\n") + list(report.differentiators);
    text += QStringLiteral("\n\n### Risks\n") + list(report.risks);
    text += QStringLiteral("\n\n### Strategy for next 30 days\n") + MarkdownText::escaped(report.strategy);
    text += QStringLiteral("\n\n---\n_Generated on-device by Tolvaren_");
    // One pass, left to right: the blank line an empty list leaves goes.
    text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return text;
}

QString exportName(const std::optional<MetadataDraft> &draft) { return draft ? draft->appName : QStringLiteral("Tolvaren"); }

QString proposedFileName(const std::optional<MetadataDraft> &draft, const QString &extension) {
    // As the Markdown title names it: a draft without an app name yet goes by its own name.
    const bool unnamed = draft && draft->appName.trimmed().isEmpty();
    const QString name = (unnamed ? draft->name : exportName(draft)).trimmed();
    const QString stem = name.isEmpty() ? QStringLiteral("ASO Audit") : QStringLiteral("ASO Audit ") + name;
    // The whole name is one file name: no separator, and short enough for the file system.
    return SafePath::component(stem + QLatin1Char('.') + extension);
}

}
