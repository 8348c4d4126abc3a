// The PDF and PNG of the share card, read back with poppler's tools and Qt.
#include "marketing/AuditShareCard.h"

#include "support/Patience.h"
#include "support/Temp.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Overfills the card in two ways: 60 items that each need more than one line, and a single item of
// 200,000 characters without a space to break at.
AsoAuditReport longReport() {
    AsoAuditReport report;
    report.score = 93;
    report.verdict = QStringLiteral("A sharp listing with one weak spot in its keywords field.");
    for (int i = 0; i < 60; ++i) report.quickWins.append(QStringLiteral("Quick win number %1, with enough words to wrap onto a second line of the card.").arg(i));
    report.risks = {QString(200000, QLatin1Char('x'))};   // one enormous item
    report.strategy = QStringLiteral("Keep shipping.");
    return report;
}

// Runs a tool to its end, waiting at most patientMs, and returns its standard output. A tool that
// can't start gives an empty string, so the caller's check on the text is what fails; error output
// is not returned.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(patientMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

}

TEST(AuditExport, PDFIsOnePageOf900By1300PointsHoweverLongTheReport) {
    // Looks for pdfinfo only; pdftoppm, used further down, comes in the same package.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "poppler-utils isn't installed";
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("audit.pdf"));
    // The writers return a reason on failure and nothing on success.
    ASSERT_FALSE(AuditShareCard::writePDF(path, longReport(), QStringLiteral("Focus Timer")).has_value());
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    // The line feed in the pattern keeps 1 from also matching 10 or 12 pages.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+900 x 1300 pts\n")))) << info.toStdString();

    // The page as poppler draws it: the card's light background with the texts on it.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), path,
                                     folder.path(QStringLiteral("page"))});
    // At 72 dots per inch one point becomes one pixel, so 900 x 1300 points must give an image of
    // that size. With -singlefile the tool adds .png to the given path and no page number.
    const QImage page(folder.path(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(900, 1300));
    // 0.98 x 255 is 249.9, which rounds to 250; the pixel lies in the corner, away from the texts.
    EXPECT_EQ(qRed(page.pixel(5, 5)), 250);   // white 0.98
    // Samples every second pixel both ways, 450 x 650 = 292,500 in all. The background is far too
    // light to count, so more than 500 dark ones mean that texts were drawn.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
    // Set the variable to keep the picture for a look by eye; it must be saved before the
    // temporary folder goes.
    if (const auto keep = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        page.save(QDir(keep).filePath(QStringLiteral("marketing-audit-pdf-page.png")));
    }
}

TEST(AuditExport, PNGIs1800By2600AndFailuresAreReported) {
    TempFolder folder;
    AsoAuditReport report;
    // A score below zero still belongs to the lowest band, whose red is looked for below.
    report.score = -3;
    report.verdict = QStringLiteral("Needs a rewrite: the subtitle repeats the name, the keywords field wastes characters on plurals, and the description opens with a paragraph about the company instead of the app.");
    report.quickWins = {QStringLiteral("Add budget to the subtitle.")};
    report.differentiators = {QStringLiteral("Clear screenshots.")};
    report.risks = {QStringLiteral("Crowded category.")};
    report.strategy = QStringLiteral("Ship the subtitle change, then re-audit.");
    const QString path = folder.path(QStringLiteral("audit.png"));
    ASSERT_FALSE(AuditShareCard::writePNG(path, report, QString()).has_value());
    const QImage image(path);
    // Twice the card's 900 x 1300 points in each direction.
    EXPECT_EQ(image.size(), QSize(1800, 2600));
    // The score is drawn in the red of its band near the top-trailing corner.
    bool red = false;
    // Scans a box near the right edge of the 1800-pixel width and stops at the first match; both
    // loops test the flag, so a hit in the inner one ends the outer one too. The match is exact,
    // so one pixel of unblended colour is needed.
    for (int y = 60; y < 200 && !red; ++y)
        for (int x = 1500; x < 1740 && !red; ++x) red = image.pixelColor(x, y) == QColor(255, 59, 48);
    EXPECT_TRUE(red);
    if (const auto keep = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        image.save(QDir(keep).filePath(QStringLiteral("marketing-audit-card.png")));
    }

    // A folder that doesn't exist: a reason, no file.
    const QString nowhere = folder.path(QStringLiteral("missing/audit.png"));
    // The writers are expected to report the missing folder, not to create it.
    EXPECT_TRUE(AuditShareCard::writePNG(nowhere, report, QString()).has_value());
    EXPECT_TRUE(AuditShareCard::writePDF(folder.path(QStringLiteral("missing/audit.pdf")), report, QString()).has_value());
    EXPECT_FALSE(QFile::exists(nowhere));
}
