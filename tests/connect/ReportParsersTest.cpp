// Report text into numbers, and the Unicode text rules they and the listing checks share.
#include "connect/ASCService.h"
#include "connect/UnicodeText.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ReportParsers, ImpressionsAndPageViewsFollowTheirHeaders) {
    struct Case { const char *name; const char *segment; qint64 impressions; qint64 pageViews; };
    // Rows are chosen to separate neighbouring rules. A plain Impressions column beats a unique
    // one wherever it stands, while for product page views the leftmost match wins, unique or not.
    // Header case is ignored. A cell that isn't a whole number adds nothing and doesn't spoil the
    // rest: 1,234 + 7 - 3 = 1238, while 12.5, a leading space or a lone plus sign count as 0.
    // 9223372036854775808 is one past the largest qint64, so only the 2 below it counts; sums that
    // would pass the limit stop at it.
    const Case cases[] = {
        {"header only", "Date\tImpressions\tProduct Page Views\n", 0, 0},
        {"no line feed", "Date\tImpressions\t5", 0, 0},
        {"blank lines and a final line feed", "\nDate\tImpressions\n\n2024-01-01\t5\n\n2024-01-02\t6\n", 11, 0},
        // CR LF line ends: the CR goes with its line, the rows count.
        {"CR LF line ends", "Date\tImpressions\tPage Views\r\n2024-01-01\t5\t7\r\n2024-01-02\t1\t1\r\n", 6, 8},
        {"unique impressions skipped when plain ones exist",
         "Date\tImpressions Unique Device\tImpressions\tProduct Page Views\nd\t1\t2\t3\n", 2, 3},
        {"only unique impressions", "Date\tUnique Impressions\nd\t4\n", 4, 0},
        {"the first product page views column, unique or not",
         "Date\tProduct Page Views Unique\tProduct Page Views\nd\t9\t1\n", 0, 9},
        {"page views as fallback", "Date\tPage Views\nd\t3\n", 0, 3},
        {"thousands separators and signs", "Date\tImpressions\nd\t1,234\nd\t+7\nd\t-3\n", 1238, 0},
        {"no numbers", "Date\tImpressions\nd\t12.5\nd\tn/a\nd\t 5\nd\t$5\nd\t+\nd\t٣\n", 0, 0},
        // Empty cells keep their column: 5 is a page view, not an impression.
        {"an empty cell keeps its place", "date\timpressions\tpage views\nd\t\t5\n", 0, 5},
        {"a short row", "date\timpressions\tpage views\nd\t4\n", 4, 0},
        {"beyond 64 bits is no number", "date\timpressions\nd\t9223372036854775808\nd\t2\n", 2, 0},
        {"the most negative value", "date\timpressions\nd\t-9223372036854775808\n", std::numeric_limits<qint64>::min(), 0},
        {"totals saturate", "date\timpressions\nd\t9223372036854775807\nd\t5\n", std::numeric_limits<qint64>::max(), 0},
    };
    for (const auto &c : cases) {
        // Decoded as UTF-8 because one cell holds a non-ASCII digit, which must reach the parser
        // intact to be refused.
        const auto [impressions, pageViews] = ASCService::parseImpressionsAndPageViews(QString::fromUtf8(c.segment));
        EXPECT_EQ(impressions, c.impressions) << c.name;
        EXPECT_EQ(pageViews, c.pageViews) << c.name;
    }
}

TEST(ReportParsers, DownloadsPreferADownloadColumnThenAnInstallColumn) {
    struct Case { const char *segment; qint64 downloads; };
    // One column is chosen, not several added up: the first case gives 10 + 5 = 15 and leaves out
    // the first-time downloads. Installs serve when no download column exists, and with neither
    // the total is 0.
    const Case cases[] = {
        {"Date\tTotal Downloads\tFirst-time Downloads\nd\t10\t4\nd\t5\t1\n", 15},
        {"Date\tInstalls\tDeletions\nd\t8\t1\n", 8},
        {"Date\tSessions\nd\t8\n", 0},
        {"Date\tDownloads\n", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(ASCService::parseDownloads(QString::fromUtf8(c.segment)), c.downloads) << c.segment;
}

TEST(ReportParsers, FunnelPointsOnePerDateWithZerosWhereNothingWasFiled) {
    const QDateTime first(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
    const QDateTime second = first.addDays(1);
    // The date list decides which points exist. The value filed five days after the first date has
    // no listed date and is dropped, and the 40 lands only on its own day.
    const auto points = ASCService::buildFunnelPoints({first, second}, {{second, 40}}, {}, {{first.addDays(5), 3}});
    const QList<ASCService::AnalyticsFunnelPoint> expected{{first, 0, 0, 0}, {second, 40, 0, 0}};
    EXPECT_EQ(points, expected);
    // Values without any listed date yield no points at all.
    EXPECT_TRUE(ASCService::buildFunnelPoints({}, {{first, 1}}, {}, {}).isEmpty());
}

TEST(ReportParsers, SubscriptionHelpers) {
    const QStringList headers{QStringLiteral("App Name"), QStringLiteral("Developer Proceeds"), QStringLiteral("ÄRGER")};
    EXPECT_EQ(ASCService::columnIndex(QStringLiteral("developer proceeds"), headers), 1);
    // The whole header must match, not a part of it, so "Proceeds" doesn't find "Developer
    // Proceeds". Case is ignored, also beyond ASCII.
    EXPECT_EQ(ASCService::columnIndex(QStringLiteral("Proceeds"), headers), std::nullopt);
    EXPECT_EQ(ASCService::columnIndex(QStringLiteral("ärger"), headers), 2);
    EXPECT_EQ(ASCService::columnIndex(QStringLiteral("x"), {}), std::nullopt);

    EXPECT_EQ(ASCService::median({}), 0.0);
    EXPECT_EQ(ASCService::median({3, 1, 2}), 2.0);
    // An even count averages the two middle values after sorting: (2 + 3) / 2 = 2.5. An empty list
    // gives 0 instead of failing.
    EXPECT_EQ(ASCService::median({4, 1, 3, 2}), 2.5);

    struct Factor { const char *duration; double factor; };
    // The count of a billing period divides the factor of its unit.
    const Factor factors[] = {{"1 Year", 1.0 / 12}, {"2 Years", 1.0 / 24}, {"6 Months", 1.0 / 6}, {"3 Months", 1.0 / 3},
                              {"2 Months", 0.5},    {"1 Month", 1.0},      {"12 months", 1.0 / 12}, {"Monthly", 1.0},
                              {"1 Week", 4.345},    {"2 Weeks", 4.345 / 2}, {"7 Days", 30.0 / 7}, {"3 Days", 10.0},
                              {"", 1.0},            {"Lifetime", 1.0},      {"0 Days", 1.0},
                              {"99999999999999999999 Days", 1.0}};
    for (const auto &f : factors) EXPECT_DOUBLE_EQ(ASCService::monthlyFactor(QString::fromLatin1(f.duration)), f.factor) << f.duration;

    ASCService::Agg monthly;
    monthly.appName = QStringLiteral("Focus");
    monthly.appID = QStringLiteral("123");
    monthly.subName = QStringLiteral("Pro");
    monthly.subID = QStringLiteral("456");
    monthly.group = QStringLiteral("789");
    monthly.duration = QStringLiteral("1 Month");
    monthly.activeStd = 10;
    monthly.activeFree = 2;
    monthly.activeIntro = 3;
    monthly.billingRetry = 1;
    monthly.grace = 4;
    // Unsorted on purpose of the median: sorted they are 1, 2, 3, so the price per period is 2.0.
    // Revenue is 2.0 * 10 standard subscribers * factor 1.0 = 20.0; free, intro, retry and grace
    // counts are carried into the row but earn nothing.
    monthly.proceedsSamples = {1.0, 3.0, 2.0};
    ASCService::Agg yearly;
    yearly.subID = QStringLiteral("999");
    yearly.duration = QStringLiteral("1 Year");
    // Without proceeds samples the median is 0, so twelve active subscribers still give no
    // revenue.
    yearly.activeStd = 12;
    const auto rows = ASCService::aggregateSubscriptionRows({{QStringLiteral("456"), monthly}, {QStringLiteral("999"), yearly}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (ASCService::SubscriptionRow{QStringLiteral("123"), QStringLiteral("Focus"), QStringLiteral("Pro"), QStringLiteral("456"),
                                                    QStringLiteral("789"), QStringLiteral("1 Month"), 10, 2, 3, 1, 4, 2.0, 20.0, {}}));
    EXPECT_EQ(rows[1].proceedsPerPeriod, 0.0);
    EXPECT_EQ(rows[1].monthlyRevenue, 0.0);
    EXPECT_TRUE(ASCService::aggregateSubscriptionRows({}).isEmpty());
}

TEST(UnicodeText, CountsCutsFoldsAndComparesAsPeopleRead) {
    // Two regional indicators form one flag, which is four UTF-16 units but a single character.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString accented = QStringLiteral("e\u0301");
    // The four characters are the flag, the e with its combining accent, CR LF as one, and the a.
    EXPECT_EQ(UnicodeText::characterCount(flag + accented + QStringLiteral("\r\n") + QStringLiteral("a")), 4);
    EXPECT_EQ(UnicodeText::prefix(flag + accented + QStringLiteral("xyz"), 2), flag + accented);

    // A comma followed by a combining accent is a different character from a bare comma, so no cut
    // happens there. Empty pieces at the end are kept.
    EXPECT_EQ(UnicodeText::splitAtCharacter(QStringLiteral("a,b,\u0301c,,"), QStringLiteral(",")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b,\u0301c"), QString(), QString()}));
    EXPECT_EQ(UnicodeText::splitAtCharacter(QString(), QStringLiteral(",")), QStringList{QString()});

    EXPECT_EQ(UnicodeText::lowercased(QStringLiteral("ÉCOLE Istanbul ΣΟΦΙΑ")), QStringLiteral("école istanbul σοφια"));
    // The composed letter and the e plus combining accent are equal though their code units
    // differ; the accent itself still counts, as the next line shows.
    EXPECT_TRUE(UnicodeText::canonicallyEqual(QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301")));
    EXPECT_FALSE(UnicodeText::canonicallyEqual(QStringLiteral("cafe"), QStringLiteral("caf\u00e9")));

    // U+FFFD sorts before U+1F600 by code point, though not by UTF-16 unit.
    const QString replacement = QStringLiteral("\uFFFD");
    // Stored as the surrogates D83D DE00. D83D is below FFFD, so comparing units would reverse the
    // order expected here.
    const QString emoji = QString::fromUtf8("\U0001F600");
    EXPECT_TRUE(UnicodeText::codePointLess(replacement, emoji));
    EXPECT_FALSE(UnicodeText::codePointLess(emoji, replacement));
    EXPECT_TRUE(UnicodeText::codePointLess(QStringLiteral("en-GB"), QStringLiteral("en-US")));
    // Case isn't folded: capital U (0x55) comes before small g (0x67).
    EXPECT_TRUE(UnicodeText::codePointLess(QStringLiteral("en-US"), QStringLiteral("en-gb")));
    EXPECT_TRUE(UnicodeText::codePointLess(QStringLiteral("en"), QStringLiteral("en-US")));
}
