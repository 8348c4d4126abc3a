// The score band, the Markdown of a report and the proposed file names.
#include "marketing/AuditReportText.h"

#include <gtest/gtest.h>

namespace {

MetadataDraft draftNamed(const QString &appName, const QString &name = QStringLiteral("Untitled draft")) {
    MetadataDraft draft;
    draft.appName = appName;
    draft.name = name;
    return draft;
}

AsoAuditReport workedExample() {
    AsoAuditReport report;
    report.score = 72;
    report.verdict = QStringLiteral("Solid basics, weak keywords.");
    report.quickWins = {QStringLiteral("Add budget to the subtitle.")};
    report.differentiators = {QStringLiteral("Clear screenshots.")};
    report.risks = {QStringLiteral("Crowded category.")};
    report.strategy = QStringLiteral("Ship the subtitle change, then re-audit.");
    return report;
}

}

TEST(AuditScoreBand, EachBoundaryFallsOnItsSide) {
    using AuditReportText::BandTint;
    const struct {
        qint64 score;
        const char *label;
        BandTint tint;
        double fraction;
    } cases[] = {
        {130, "Excellent", BandTint::green, 1.0}, {90, "Excellent", BandTint::green, 0.9}, {89, "Good", BandTint::blue, 0.89},
        {75, "Good", BandTint::blue, 0.75},       {74, "Fixable", BandTint::orange, 0.74}, {50, "Fixable", BandTint::orange, 0.5},
        {49, "Needs work", BandTint::red, 0.49},  {0, "Needs work", BandTint::red, 0.0},   {-5, "Needs work", BandTint::red, 0.0},
    };
    for (const auto &c : cases) {
        const auto band = AuditReportText::scoreBand(c.score);
        EXPECT_EQ(band.label, QString::fromUtf8(c.label)) << c.score;
        EXPECT_EQ(band.tint, c.tint) << c.score;
        EXPECT_DOUBLE_EQ(AuditReportText::ringFraction(c.score), c.fraction) << c.score;
    }
}

TEST(AuditMarkdown, MatchesTheWorkedExampleByteForByte) {
    const QByteArray expected =
        "## ASO Audit \xe2\x80\x94 Sample App\n\n**Score: 72/100 \xe2\x80\x94 Fixable**\n\nSolid basics, weak keywords.\n\n"
        "### Quick wins\n- Add budget to the subtitle.\n\n### Keyword gaps\n\n### You're doing well\n- Clear screenshots.\n\n"
        "### Risks\n- Crowded category.\n\n### Strategy for next 30 days\nShip the subtitle change, then re-audit.\n\n"
        "---\n_Generated on-device by Tolvaren_";
    EXPECT_EQ(AuditReportText::markdown(workedExample(), draftNamed(QStringLiteral("Sample App"))).toUtf8(), expected);
}

TEST(AuditMarkdown, TitlesScoresAndRunsOfLineFeeds) {
    AsoAuditReport empty;
    empty.score = -3;
    const QString bare = AuditReportText::markdown(empty, std::nullopt);
    EXPECT_TRUE(bare.startsWith(QStringLiteral("## ASO Audit\n\n**Score: -3/100 \u2014 Needs work**"))) << bare.toStdString();
    // Every list empty: one blank line between the headings.
    EXPECT_TRUE(bare.contains(QStringLiteral("### Quick wins\n\n### Keyword gaps\n\n### You're doing well\n\n### Risks\n\n")));
    EXPECT_FALSE(bare.endsWith(QLatin1Char('\n')));

    // An empty app name falls back to the draft's name in the title only.
    const auto unnamed = draftNamed(QString());
    EXPECT_EQ(AuditReportText::markdownTitle(unnamed), QStringLiteral("## ASO Audit \u2014 Untitled draft"));
    EXPECT_EQ(AuditReportText::proposedFileName(unnamed, QStringLiteral("pdf")), QStringLiteral("ASO Audit .pdf"));
    EXPECT_EQ(AuditReportText::proposedFileName(std::nullopt, QStringLiteral("png")), QStringLiteral("ASO Audit Tolvaren.png"));
    // A separator in the app name can't lead the proposed file into another folder.
    EXPECT_FALSE(AuditReportText::proposedFileName(draftNamed(QStringLiteral("../../etc/x")), QStringLiteral("pdf")).contains(u'/'));

    // Three line feeds become two, four become three: one pass.
    AsoAuditReport feeds;
    feeds.score = 90;
    feeds.verdict = QStringLiteral("a\n\n\nb\n\n\n\nc");
    const QString text = AuditReportText::markdown(feeds, std::nullopt);
    EXPECT_TRUE(text.contains(QStringLiteral("**Score: 90/100 \u2014 Excellent**\n\na\n\nb\n\n\nc\n\n### Quick wins")));
}
