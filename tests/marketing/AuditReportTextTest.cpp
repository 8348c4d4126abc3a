// The score band, the Markdown of a report and the proposed file names.
#include "marketing/AuditReportText.h"
#include "support/MarkdownReading.h"
#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fills just the two names that the title and the file name are built from; leaving out the second
// gives the usual name of a draft nobody has named.
MetadataDraft draftNamed(const QString &appName, const QString &name = QStringLiteral("Untitled draft")) {
    MetadataDraft draft;
    draft.appName = appName;
    draft.name = name;
    return draft;
}

// Leaves the keyword gaps empty on purpose, so the expected text also shows a heading without
// items.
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

// Takes each threshold with the score just below it: 90 and 89, 75 and 74, 50 and 49. The scores
// 130 and -5 lie outside 0 to 100: they keep the label of the nearest band, while the ring's
// fraction is held to 1.0 and 0.0.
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
        // Compares with a tolerance of a few rounding steps, since a division need not land on the
        // same double as the literal. The streamed score names the row that failed.
        EXPECT_DOUBLE_EQ(AuditReportText::ringFraction(c.score), c.fraction) << c.score;
    }
}

TEST(AuditMarkdown, MatchesTheWorkedExampleByteForByte) {
    // The three escaped bytes are the em dash in UTF-8. Each run of escapes is followed by a
    // space, which ends it: a hex escape takes in every hex digit that comes next.
    const QByteArray expected =
        "## ASO Audit \xe2\x80\x94 Sample App\n\n**Score: 72/100 \xe2\x80\x94 Fixable**\n\nSolid basics, weak keywords.\n\n"
        "### Quick wins\n- Add budget to the subtitle.\n\n### Keyword gaps\n\n### You're doing well\n- Clear screenshots.\n\n"
        "### Risks\n- Crowded category.\n\n### Strategy for next 30 days\nShip the subtitle change, then re-audit.\n\n"
        "---\n_Generated on-device by Tolvaren_";
    // Compared as bytes, so a changed line break, blank or encoding fails here even where the
    // rendered report would look the same.
    EXPECT_EQ(AuditReportText::markdown(workedExample(), draftNamed(QStringLiteral("Sample App"))).toUtf8(), expected);
}

TEST(AuditMarkdown, TitlesScoresAndRunsOfLineFeeds) {
    AsoAuditReport empty;
    empty.score = -3;
    // Without a draft the title has neither a name nor a dash. The score is printed as it is, -3,
    // although the ring would show 0.
    const QString bare = AuditReportText::markdown(empty, std::nullopt);
    EXPECT_TRUE(bare.startsWith(QStringLiteral("## ASO Audit\n\n**Score: -3/100 \u2014 Needs work**"))) << bare.toStdString();
    // Every list empty: one blank line between the headings.
    EXPECT_TRUE(bare.contains(QStringLiteral("### Quick wins\n\n### Keyword gaps\n\n### You're doing well\n\n### Risks\n\n")));
    // The text ends with its footer and no line feed after it.
    EXPECT_FALSE(bare.endsWith(QLatin1Char('\n')));

    // An empty app name falls back to the draft's name in the title only.
    const auto unnamed = draftNamed(QString());
    EXPECT_EQ(AuditReportText::markdownTitle(unnamed), QStringLiteral("## ASO Audit \u2014 Untitled draft"));
    // The proposed files go by the same name, and never by a blank one.
    EXPECT_EQ(AuditReportText::proposedFileName(unnamed, QStringLiteral("pdf")), QStringLiteral("ASO Audit Untitled draft.pdf"));
    // An app name of blanks counts as no name, and the draft's own name is empty too, so the file
    // name stops after the fixed words, without a blank at the end.
    EXPECT_EQ(AuditReportText::proposedFileName(draftNamed(QStringLiteral("  "), QString()), QStringLiteral("md")), QStringLiteral("ASO Audit.md"));
    // No draft at all is a different case from a draft without names: here a fixed word fills the
    // place.
    EXPECT_EQ(AuditReportText::proposedFileName(std::nullopt, QStringLiteral("png")), QStringLiteral("ASO Audit Tolvaren.png"));
    // A separator in the app name can't lead the proposed file into another folder.
    EXPECT_FALSE(AuditReportText::proposedFileName(draftNamed(QStringLiteral("../../etc/x")), QStringLiteral("pdf")).contains(u'/'));

    // Three line feeds become two, four become three: one pass.
    AsoAuditReport feeds;
    feeds.score = 90;
    // Each group of three is replaced once, from left to right. Of four line feeds the first three
    // become two and the fourth stays, which makes three; repeating the replacement until nothing
    // changed would give two instead.
    feeds.verdict = QStringLiteral("a\n\n\nb\n\n\n\nc");
    const QString text = AuditReportText::markdown(feeds, std::nullopt);
    EXPECT_TRUE(text.contains(QStringLiteral("**Score: 90/100 \u2014 Excellent**\n\na\n\nb\n\n\nc\n\n### Quick wins")));
}

// Reads the export back as Markdown instead of comparing escapes, so the way special characters
// are escaped may change as long as a reader still sees plain text.
TEST(AuditMarkdown, TheAppNameAndTheAnswersStayText) {
    AsoAuditReport report;
    report.score = 80;
    report.verdict = QStringLiteral("# Big claim\n*friends* love it\n> quoted");
    // The first item looks like a numbered list with a bullet inside. It must come back as one
    // item, with its line break read as a blank.
    report.quickWins = {QStringLiteral("1. first\n- second"), QStringLiteral("[click](https://x.example)")};
    report.risks = {QStringLiteral("<b>risky</b>")};
    report.strategy = QStringLiteral("---\n`code`");
    // The name holds both emphasis marks and a number sign, and lands inside a heading.
    const auto seen = readMarkdown(AuditReportText::markdown(report, draftNamed(QStringLiteral("*My* #1 App"))));
    // Only the export's own headings, lists, rule and emphasis.
    EXPECT_EQ(seen.headings, (QStringList{QStringLiteral("2 ASO Audit \u2014 *My* #1 App"), QStringLiteral("3 Quick wins"),
                                          QStringLiteral("3 Keyword gaps"), QStringLiteral("3 You're doing well"),
                                          QStringLiteral("3 Risks"), QStringLiteral("3 Strategy for next 30 days")}));
    EXPECT_EQ(seen.listItems, (QStringList{QStringLiteral("1. first - second"), QStringLiteral("[click](https://x.example)"),
                                           QStringLiteral("<b>risky</b>")}));
    // Just the score line and the footer are emphasised, so *friends* from the verdict must not
    // turn up here.
    EXPECT_EQ(seen.formatted, (QStringList{QStringLiteral("Score: 80/100 \u2014 Good"), QStringLiteral("Generated on-device by Tolvaren")}));
    EXPECT_EQ(seen.quotes + seen.codeBlocks, 0);
    // The one rule is the line above the footer; the dashes that open the strategy stay text.
    EXPECT_EQ(seen.rules, 1);
    EXPECT_TRUE(seen.plainText.contains(QStringLiteral("*friends* love it")));
}

TEST(AuditExportName, EveryProposedNameIsAFileTheSystemCanCreate) {
    TempFolder folder;
    // The long names go over the limit with one, three and four bytes to a character, so a limit
    // counted in characters would let some through. The rest bring separators, dots, control
    // characters and no name at all.
    const QString cases[] = {
        QString(300, u'a'),                                      // 300 bytes
        QString(300, QChar(0x6F22)),                             // 900 bytes of UTF-8
        QString::fromUtf8("\U0001F600").repeated(120),           // 480 bytes, four to a character
        QStringLiteral("../../etc/x"), QStringLiteral(". .."), QStringLiteral("a\nb\x01"), QString(),
    };
    for (const auto &name : cases) {
        for (const auto *extension : {"pdf", "png", "md"}) {
            const auto proposed = AuditReportText::proposedFileName(draftNamed(name), QString::fromLatin1(extension));
            SCOPED_TRACE(proposed.toStdString());
            // 255 bytes is the usual limit for one file name on Linux file systems, and the
            // extension counts towards it.
            EXPECT_LE(proposed.toUtf8().size(), 255);
            EXPECT_TRUE(proposed.startsWith(QStringLiteral("ASO Audit")));
            EXPECT_FALSE(proposed.endsWith(QStringLiteral(" .") + QString::fromLatin1(extension)));   // no blank before the extension
            EXPECT_TRUE(proposed.endsWith(u'.' + QString::fromLatin1(extension)));
            EXPECT_FALSE(proposed.contains(u'/') || proposed.contains(u'\n'));
            // Creating the file puts the name to the real file system, beyond what the checks on
            // the text can show.
            QFile file(folder.path(proposed));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            file.remove();
        }
    }
}
