// The conversion funnel: reading the analytics reports, the screen model's
// states, the CSV export and the share card.
#include "AnalyticsTestSupport.h"

#include "analytics/AnalyticsReports.h"
#include "analytics/ConversionFunnelModel.h"
#include "analytics/FunnelShareCard.h"
#include "connect/ASCService.h"
#include "support/AppPickerChecks.h"
#include "support/Patience.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QStringList engagementHeader{"Date", "App Name", "App Apple Identifier", "Event", "Page Type", "Source Type", "Engagement Type",
                                   "Device", "Platform Version", "Territory", "Counts", "Unique Counts"};

QStringList engagementRow(const QString &date, const QString &event, const QString &pageType, const QString &counts) {
    return {date, "Focus", "111", event, pageType, "App Store search", "", "iPhone", "iOS 17", "US", counts, "1"};
}

const QStringList downloadsHeader{"Date", "App Name", "App Apple Identifier", "Download Type", "Source Type", "Device", "Territory", "Counts"};

QStringList downloadsRow(const QString &date, const QString &type, const QString &counts) {
    return {date, "Focus", "111", type, "App Store search", "iPhone", "US", counts};
}

int requestsTo(const FakeServer &server, const QByteArray &method, const QByteArray &path) {
    const auto all = server.requests();
    return int(std::count_if(all.cbegin(), all.cend(), [&](const FakeServer::Request &r) { return r.method == method && r.path == path; }));
}

struct FunnelServers {
    AscFakeServer asc;
    AnalyticsReportsFake reports{asc};
    ConversionFunnelModel model{ConversionFunnelModel::Options{asc.url(), true, nullptr}};

    FunnelServers() {
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus"), appItem("app2", "Other")})));
    }
};

}

TEST(FunnelReports, RowsAreKeyedByTheirDateAndOnlyProductPagesCount) {
    QMap<QDate, AnalyticsReports::FunnelDay> days;
    const QByteArray segment = ReportFixtures::tsv({engagementHeader,
        engagementRow("2024-05-01", "Impression", "Product page", "100"),
        engagementRow("2024-05-01", "Page view", "Product page", "10"),
        engagementRow("2024-05-01", "Page view", "Store sheet", "7"),   // not a product page
        engagementRow("2024-05-02", "IMPRESSION", "Today tab", "50"),
        engagementRow("2024-05-02", "page view", "product PAGE", "4"),
        engagementRow("", "Impression", "Product page", "3"),             // no date: the instance's day
        engagementRow("2024-05-02", "Impression", "Product page", "many"),
        engagementRow("2024-05-02", "Download", "Product page", "9")});
    EXPECT_FALSE(AnalyticsReports::addEngagementSegment(segment, QDate(2024, 5, 3), days));
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[QDate(2024, 5, 1)].impressions, 100);
    EXPECT_EQ(days[QDate(2024, 5, 1)].productPageViews, 10);
    EXPECT_EQ(days[QDate(2024, 5, 2)].impressions, 50);
    EXPECT_EQ(days[QDate(2024, 5, 2)].productPageViews, 4);
    EXPECT_EQ(days[QDate(2024, 5, 3)].impressions, 3);

    AnalyticsReports::addDownloadsSegment(ReportFixtures::tsv({downloadsHeader,
        downloadsRow("2024-05-01", "First-time download", "6"), downloadsRow("2024-05-01", "Redownload", "2"),
        downloadsRow("2024-05-02", "First-time download", "9223372036854775807"), downloadsRow("2024-05-02", "Redownload", "5")}),
        QDate(2024, 5, 3), days);
    EXPECT_EQ(days[QDate(2024, 5, 1)].downloads, 8);
    EXPECT_EQ(days[QDate(2024, 5, 2)].downloads, std::numeric_limits<qint64>::max());   // saturates, never wraps
}

TEST(FunnelReports, ASegmentNamingYearsOfDaysKeepsOnlyTheNewestWithTheirWholeCounts) {
    const QDate newest(2024, 5, 31);
    const auto row = [](const QDate &day, const char *counts) { return engagementRow(day.toString(Qt::ISODate), "Impression", "Product page", counts); };
    QList<QStringList> lines{engagementHeader};
    for (int i = 30 * 365; i >= 0; --i) lines.append(row(newest.addDays(-i), "1"));   // thirty years, oldest first
    for (int i = 0; i < 30; ++i) lines.append(row(newest.addDays(-i), "2"));          // the newest days again
    lines.append(row(QDate(1990, 1, 1), "5"));                                          // an old day once more
    QMap<QDate, AnalyticsReports::FunnelDay> days;
    EXPECT_FALSE(AnalyticsReports::addEngagementSegment(ReportFixtures::tsv(lines), newest, days, 30));
    ASSERT_EQ(days.size(), 30);
    EXPECT_EQ(days.firstKey(), newest.addDays(-29));
    EXPECT_EQ(days.lastKey(), newest);
    for (auto it = days.cbegin(); it != days.cend(); ++it) EXPECT_EQ(it->impressions, 3) << it.key().toString(Qt::ISODate).toStdString();
}

TEST(FunnelReports, EverySegmentIsReadAndPartlyFailedFunnelsSaySo) {
    FunnelServers s;
    s.reports.request();
    s.reports.reports({{"r0", "App Store Discovery and Engagement Detailed"}, {"r1", "App Store Discovery and Engagement Standard"},
                       {"r2", "App Downloads Standard"}});
    s.reports.instances("r1", {{"e1", "2024-05-03"}, {"e2", "2024-05-02"}});
    // Five files for one instance, one of them broken, and an instance that holds two days.
    QList<FakeServer::Response> files;
    for (int i = 0; i < 4; ++i) files.append(segmentFile({engagementHeader, engagementRow("2024-05-03", "Impression", "Product page", "10")}));
    files.append(FakeServer::text("not gzip \x1f\x8b", 200, "application/octet-stream"));
    files[4].body = QByteArray("\x1f\x8b\x08\x00broken", 10);
    s.reports.segments("e1", files);
    s.reports.segments("e2", {segmentFile({engagementHeader, engagementRow("2024-05-01", "Impression", "Product page", "5"),
                                           engagementRow("2024-05-02", "Impression", "Product page", "7")})});
    s.reports.instances("r2", {{"d1", "2024-05-03"}});
    s.reports.segments("d1", {segmentFile({downloadsHeader, downloadsRow("2024-05-03", "Redownload", "2")})});

    s.model.select(QStringLiteral("app1"));
    awaitSync(s.model.loadFunnel(testCredentials()));
    EXPECT_EQ(s.model.providerStatus(), QStringLiteral("ok"));
    const auto points = s.model.points();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].date, QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(points[0].impressions, 5);
    EXPECT_EQ(points[1].impressions, 7);
    EXPECT_EQ(points[2].impressions, 40);
    EXPECT_EQ(points[2].downloads, 2);
    EXPECT_EQ(s.model.segmentsFailed(), 1);
    EXPECT_EQ(s.model.segmentsRead(), 6);
    EXPECT_EQ(s.model.incompleteNote(), QStringLiteral("1 of 7 report files couldn't be read: these figures are incomplete."));
    EXPECT_EQ(s.model.lastRefreshed().has_value(), true);
}

TEST(FunnelReports, StatusesUntilTheReportsExistAndTheEnableRequest) {
    FunnelServers s;
    s.reports.noRequest();
    s.model.select(QStringLiteral("app1"));
    awaitSync(s.model.loadFunnel(testCredentials()));
    EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noRequest"));

    s.asc.on("POST", "/v1/analyticsReportRequests",
             FakeServer::json(R"({"data":{"type":"analyticsReportRequests","id":"req9","attributes":{"accessType":"ONGOING"}}})", 201));
    awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
    EXPECT_EQ(s.model.status(), ConversionFunnelModel::requestedMessage);
    EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noReportsYet"));
    EXPECT_EQ(jsonBody(s.asc.last()), json(R"({"data":{"type":"analyticsReportRequests","attributes":{"accessType":"ONGOING"},
        "relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"));

    s.reports.request();
    s.reports.reports({{"r1", "App Store Discovery and Engagement Standard"}});
    s.reports.instances("r1", {});
    awaitSync(s.model.loadFunnel(testCredentials()));
    EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noInstances"));
    EXPECT_FALSE(s.model.status());

    // Every file failing is an error, not a chart of zeros.
    s.reports.instances("r1", {{"e1", "2024-05-03"}});
    s.reports.segments("e1", {FakeServer::text("", 500)});
    awaitSync(s.model.loadFunnel(testCredentials()));
    ASSERT_TRUE(s.model.status());
    EXPECT_TRUE(s.model.status()->startsWith(QStringLiteral("Couldn't load analytics: "))) << s.model.status()->toStdString();
    EXPECT_TRUE(s.model.points().isEmpty());
    EXPECT_TRUE(s.model.providerStatus().isEmpty());
}

// A request to enable the reports that App Store Connect took but never
// answered is read back, not sent again: the app's report requests decide.
// While the quick reads run Enable stays off; one still not listed after them
// is watched, and a press meanwhile reads first and asks: "No" sends nothing.
// Made late, the watch takes it up.
TEST(FunnelReports, AnUnansweredEnableIsReadBackAndNeverSentTwice) {
    const UnansweredWaits waits(3, std::chrono::milliseconds(10), std::chrono::minutes(10), std::chrono::milliseconds(20));
    ResendAnswers no(false);
    const struct {
        const char *name;
        int appliedAt;   // the read back from which the request is listed; 0: once the test says so
    } cases[] = {
        {"applied during the quick reads", 2},
        {"applied while it is watched", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWrite::Writes::instance().forgetAll();
        no.asked.clear();
        FunnelServers s;
        s.reports.noRequest();
        s.model.select(QStringLiteral("app1"));
        awaitSync(s.model.loadFunnel(testCredentials()));
        ASSERT_EQ(s.model.providerStatus(), QStringLiteral("noRequest"));
        s.asc.on("POST", "/v1/analyticsReportRequests", FakeServer::hungUp());
        const auto reads = std::make_shared<std::atomic_int>(0);
        const auto applied = std::make_shared<std::atomic_bool>(false);
        const auto gate = std::make_shared<FakeServer::Gate>();
        s.asc.onHandler("GET", "/v1/apps/app1/analyticsReportRequests", [=, appliedAt = c.appliedAt](const FakeServer::Request &) {
            const int read = ++*reads;
            QJsonArray listed;
            if (*applied || (appliedAt > 0 && read >= appliedAt))
                listed.append(QJsonObject{{"type", "analyticsReportRequests"}, {"id", "req9"},
                                          {"attributes", QJsonObject{{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}}}});
            auto answer = FakeServer::json(jsonList(listed));
            if (read == 1) answer.gate = gate;   // the first read back waits for the test
            return answer;
        });
        s.asc.clear();
        auto enabling = s.model.enableReports(QStringLiteral("app1"), testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
        EXPECT_TRUE(s.model.isCreatingRequest());
        EXPECT_EQ(s.model.status(), ConversionFunnelModel::mayHaveRequestedMessage(QStringLiteral("App Store Connect didn't answer")));
        // A press meanwhile sends nothing.
        awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
        gate->open();
        awaitSync(std::move(enabling));
        EXPECT_FALSE(s.model.isCreatingRequest());
        if (c.appliedAt > 0) {
            EXPECT_EQ(s.model.status(), ConversionFunnelModel::requestedMessage);
            EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noReportsYet"));
        } else {
            ASSERT_TRUE(s.model.status());
            EXPECT_TRUE(s.model.status()->startsWith(QStringLiteral("App Store Connect doesn't show your report request yet; it may "
                                                                    "still appear. Tolvaren keeps looking until ")))
                << s.model.status()->toStdString();
            EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noRequest"));
            // Pressed while it is watched: read first, still not listed, asked; No sends nothing.
            awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
            ASSERT_EQ(no.asked.size(), 1);
            EXPECT_EQ(no.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("enable analytics reports"),
                                                                             UnansweredWrite::Repeat::changesNothing)
                                                 .text);
            EXPECT_EQ(s.model.status(), QStringLiteral("Nothing was sent: your first attempt to enable analytics reports may still arrive."));
            // App Store Connect makes it now: the watch finds it.
            *applied = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return s.model.providerStatus() == QStringLiteral("noReportsYet"); }, patientMs));
            EXPECT_EQ(s.model.status(), QStringLiteral("App Store Connect shows your report request now."));
        }
        EXPECT_EQ(requestsTo(s.asc, "POST", "/v1/analyticsReportRequests"), 1);
    }
}

// A request to enable the reports that App Store Connect didn't confirm is
// said by the screen opened later: watched until HH:MM, or kept from before a
// start; nothing of it under another app, and again once the app is picked
// back. While that screen is open, the watch finding it updates its line. One
// request sent each.
TEST(FunnelReports, AHeldEnableIsSaidByTheScreenOpenedLaterAndFollowsTheWatch) {
    const QString watching = QStringLiteral("App Store Connect doesn't show your report request yet; it may still appear. Tolvaren keeps looking until HH:MM.");
    const struct {
        const char *name;
        bool relaunched;   // the app quits and starts again before the screen opens
        bool applied;      // App Store Connect makes it while the later screen is open
        QString last;      // the later screen's line at last
    } cases[] = {
        {"found", false, true, QStringLiteral("App Store Connect shows your report request now.")},
        {"relaunched", true, false,
         QStringLiteral("App Store Connect didn't show your report request before Tolvaren last closed; the next press reads first and asks "
                        "before sending it again.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
        FunnelServers s;
        s.asc.on("GET", "/v1/apps/app2/analyticsReportRequests", FakeServer::json(jsonList({})));
        s.asc.on("POST", "/v1/analyticsReportRequests", FakeServer::hungUp());
        const auto applied = std::make_shared<std::atomic_bool>(false);
        s.asc.onHandler("GET", "/v1/apps/app1/analyticsReportRequests", [applied](const FakeServer::Request &) {
            QJsonArray listed;
            if (*applied)
                listed.append(QJsonObject{{"type", "analyticsReportRequests"}, {"id", "req9"},
                                          {"attributes", QJsonObject{{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}}}});
            return FakeServer::json(jsonList(listed));
        });
        s.model.select(QStringLiteral("app1"));
        awaitSync(s.model.loadFunnel(testCredentials()));
        awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
        ASSERT_EQ(untimed(s.model.status()), watching);
        if (c.relaunched) EXPECT_TRUE(relaunchWrites().isEmpty());

        ConversionFunnelModel later{ConversionFunnelModel::Options{s.asc.url(), true, nullptr}};
        QStringList lines;   // every line the later screen shows, in turn
        QObject::connect(&later, &ConversionFunnelModel::changed, [&] {
            const QString line = untimed(later.status()).value_or(QString());
            if (!line.isEmpty() && (lines.isEmpty() || lines.last() != line)) lines.append(line);
        });
        later.select(QStringLiteral("app1"));
        awaitSync(later.loadFunnel(testCredentials()));
        ASSERT_TRUE(later.status());
        const QString first = untimed(*later.status());
        later.select(QStringLiteral("app2"));
        awaitSync(later.loadFunnel(testCredentials()));
        EXPECT_FALSE(later.status()) << later.status()->toStdString();
        later.select(QStringLiteral("app1"));
        awaitSync(later.loadFunnel(testCredentials()));
        EXPECT_EQ(untimed(later.status()), first);

        if (c.applied) *applied = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return untimed(later.status()) == c.last; }, patientMs)) << lines.join(u'\n').toStdString();
        // The line went from "doesn't show … yet" to the watch's find (a start leaves nothing watching).
        EXPECT_EQ(lines.first(), c.relaunched ? c.last : watching);
        if (c.applied) EXPECT_EQ(later.providerStatus(), QStringLiteral("noReportsYet"));
        EXPECT_EQ(requestsTo(s.asc, "POST", "/v1/analyticsReportRequests"), 1);
    }
}

// The credentials are cleared or replaced while the request to enable the
// reports is on its way: its answer shows nothing on the screen of the next account.
TEST(FunnelReports, AnEnableAnswerAfterTheAccountWasDroppedShowsNothing) {
    FunnelServers s;
    s.reports.noRequest();
    s.model.select(QStringLiteral("app1"));
    awaitSync(s.model.loadFunnel(testCredentials()));
    auto created = FakeServer::json(R"({"data":{"type":"analyticsReportRequests","id":"req9","attributes":{"accessType":"ONGOING"}}})", 201);
    created.gate = std::make_shared<FakeServer::Gate>();
    s.asc.on("POST", "/v1/analyticsReportRequests", created);
    auto enabling = s.model.enableReports(QStringLiteral("app1"), testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.gate->waiting() > 0; }, patientMs));
    EXPECT_TRUE(s.model.isCreatingRequest());

    s.model.clear();
    created.gate->open();
    awaitSync(std::move(enabling));
    EXPECT_FALSE(s.model.status());
    EXPECT_TRUE(s.model.providerStatus().isEmpty());
    EXPECT_FALSE(s.model.isCreatingRequest());
    EXPECT_FALSE(s.model.canRetry());
}

// Another app is chosen while the request to enable the first one's reports is
// on its way: the answer, success or failure, says nothing under the app shown.
TEST(FunnelReports, AnEnableAnswerForAnAppNoLongerShownSaysNothingUnderTheNextOne) {
    const struct {
        const char *name;
        FakeServer::Response answer;
    } cases[] = {
        {"requested", FakeServer::json(R"({"data":{"type":"analyticsReportRequests","id":"req9","attributes":{"accessType":"ONGOING"}}})", 201)},
        {"refused", FakeServer::json(R"({"errors":[{"status":"409","detail":"REQUEST-CONFLICT"}]})", 409)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FunnelServers s;
        s.reports.noRequest();
        s.asc.on("GET", "/v1/apps/app2/analyticsReportRequests", FakeServer::json(jsonList({})));
        s.model.select(QStringLiteral("app1"));
        awaitSync(s.model.loadFunnel(testCredentials()));
        auto answer = c.answer;
        answer.gate = std::make_shared<FakeServer::Gate>();
        s.asc.on("POST", "/v1/analyticsReportRequests", answer);
        auto enabling = s.model.enableReports(QStringLiteral("app1"), testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.gate->waiting() > 0; }, patientMs));

        s.model.select(QStringLiteral("app2"));
        awaitSync(s.model.loadFunnel(testCredentials()));
        answer.gate->open();
        awaitSync(std::move(enabling));
        EXPECT_FALSE(s.model.status()) << s.model.status()->toStdString();
        EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noRequest"));   // app2's own, with its Enable
        EXPECT_FALSE(s.model.isCreatingRequest());
    }
}

TEST(FunnelReports, AppsLoadSelectTheFirstAndAnAnswerForAnotherAppIsDropped) {
    FunnelServers s;
    s.reports.request();
    s.reports.reports({{"r1", "App Store Discovery and Engagement Standard"}});
    s.reports.instances("r1", {{"e1", "2024-05-03"}});
    s.reports.segments("e1", {segmentFile({engagementHeader, engagementRow("2024-05-03", "Impression", "Product page", "10")})});
    // app2's answer waits until the test lets it go.
    const auto holdApp2 = [&s] {
        auto slow = FakeServer::json(jsonList({QJsonObject{{"type", "analyticsReportRequests"}, {"id", "req1"},
                                                           {"attributes", QJsonObject{{"accessType", "ONGOING"}}}}}));
        slow.gate = std::make_shared<FakeServer::Gate>();
        s.asc.on("GET", "/v1/apps/app2/analyticsReportRequests", slow);
        return slow.gate;
    };
    auto app2 = holdApp2();

    awaitSync(s.model.loadApps(testCredentials()));
    EXPECT_EQ(s.model.selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(s.model.points().size(), 1);

    EXPECT_TRUE(s.model.lastRefreshed());

    // A slow load for app2, then the user goes back to app1: app2's answer publishes nothing.
    s.model.select(QStringLiteral("app2"));
    auto stale = s.model.loadFunnel(testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app2->waiting() > 0; }, patientMs));
    // While app2 loads, no "Updated …" of app1's figures stands above it.
    EXPECT_FALSE(s.model.lastRefreshed());
    s.model.select(QStringLiteral("app1"));
    awaitSync(s.model.loadFunnel(testCredentials()));
    const auto pointsAfter = s.model.points();
    app2->open();
    awaitSync(std::move(stale));
    EXPECT_EQ(s.model.points(), pointsAfter);
    EXPECT_EQ(s.model.selectedAppID(), QStringLiteral("app1"));
    EXPECT_FALSE(s.model.isLoading());

    // Leaving app2 while its load runs, with no credentials left to load app1: the
    // dropped answer still ends the loading state.
    app2 = holdApp2();
    s.model.select(QStringLiteral("app2"));
    auto abandoned = s.model.loadFunnel(testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app2->waiting() > 0; }, patientMs));
    s.model.select(QStringLiteral("app1"));
    awaitSync(s.model.loadFunnel(ASCCredentials{}));
    EXPECT_TRUE(s.model.isLoading());
    app2->open();
    awaitSync(std::move(abandoned));
    EXPECT_FALSE(s.model.isLoading());
    EXPECT_TRUE(s.model.points().isEmpty());
}

TEST(FunnelExport, CsvBytes) {
    const QList<ASC::AnalyticsFunnelPoint> points{
        {QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC), 1000, 50, 5},
        {QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::UTC), 0, 0, 3},
    };
    EXPECT_EQ(ConversionFunnelModel::csvText(points).toUtf8(),
              QByteArray("date,impressions,product_page_views,downloads,page_rate,conversion_rate,overall_rate\n"
                         "2024-05-01,1000,50,5,0.0500,0.1000,0.0050\n"
                         "2024-05-02,0,0,3,0.0000,0.0000,0.0000"));
    EXPECT_EQ(ConversionFunnelModel::csvText({}), QStringLiteral("date,impressions,product_page_views,downloads,page_rate,conversion_rate,overall_rate"));

    // The day doesn't move with the device's time zone.
    qputenv("TZ", "Pacific/Honolulu");
    EXPECT_TRUE(ConversionFunnelModel::csvText(points).contains(QStringLiteral("\n2024-05-01,")));
    qunsetenv("TZ");
}

TEST(FunnelExport, ShareCardFiguresAndPicture) {
    QList<ASC::AnalyticsFunnelPoint> points;
    for (int i = 0; i < 30; ++i) points.append({QDateTime(QDate(2024, 5, 1).addDays(i), QTime(0, 0), Qt::UTC), 400, 100, 8});
    const auto card = FunnelShareCard::make(QStringLiteral("Focus"), points);
    EXPECT_EQ(card.days, 30);
    EXPECT_EQ(card.impressions, 12000);
    EXPECT_EQ(card.overallText(), QStringLiteral("2.00%"));
    EXPECT_DOUBLE_EQ(FunnelShareCard::barWidth(card.impressions, card.impressions), 800);
    EXPECT_DOUBLE_EQ(FunnelShareCard::barWidth(card.pageViews, card.impressions), 200);
    EXPECT_DOUBLE_EQ(FunnelShareCard::barWidth(card.downloads, card.impressions), 40);   // 16, raised to the minimum
    EXPECT_DOUBLE_EQ(FunnelShareCard::barWidth(5, 0), 800);                                // no impressions: capped, full
    EXPECT_DOUBLE_EQ(FunnelShareCard::barWidth(900, 100), 800);

    const QImage image = card.render(2);
    EXPECT_EQ(image.size(), QSize(1800, 1400));
    // The impressions bar is drawn in its colour well to the right; the downloads bar stops short.
    const auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
    const auto isGreen = [](QColor c) { return c.green() > 150 && c.red() < 100 && c.blue() < 130; };
    bool blueFar = false, greenFar = false, greenNear = false;
    for (int y = 0; y < 1400; y += 2) {
        blueFar |= isBlue(image.pixelColor(1500, y));
        greenFar |= isGreen(image.pixelColor(600, y));
        greenNear |= isGreen(image.pixelColor(120, y));
    }
    EXPECT_TRUE(blueFar);
    EXPECT_TRUE(greenNear);
    EXPECT_FALSE(greenFar);

    const auto empty = FunnelShareCard::make(QStringLiteral("App"), {});
    EXPECT_EQ(empty.overallText(), QStringLiteral("0.00%"));
    EXPECT_EQ(empty.days, 0);
}

TEST(FunnelExport, FileNameOfTheImage) {
    FunnelServers s;
    EXPECT_EQ(s.model.imageFileName(), QStringLiteral("Conversion Funnel Tolvaren.png"));
    s.asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "../Focus/Pro")})));
    s.reports.noRequest();
    awaitSync(s.model.loadApps(testCredentials()));
    EXPECT_EQ(s.model.imageFileName(), QStringLiteral("Conversion Funnel -Focus-Pro.png"));
    s.model.select(QStringLiteral("gone"));
    EXPECT_EQ(s.model.imageFileName(), QStringLiteral("Conversion Funnel Tolvaren.png"));
}

TEST(FunnelExport, SuggestedNamesAreFilesThatCanBeCreatedWhateverTheAppName) {
    const QString longAscii(300, QLatin1Char('a'));
    const QString longAccented(150, QChar(0xE9));          // 300 bytes of UTF-8
    const QString longWithDots = QString(120, QLatin1Char('b')) + QStringLiteral(".png.csv ") + QString(200, QLatin1Char('c'));
    for (const QString &name : {longAscii, longAccented, longWithDots, QStringLiteral(". ..")}) {
        FunnelServers s;
        s.asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", name)})));
        s.reports.noRequest();
        awaitSync(s.model.loadApps(testCredentials()));
        TempFolder folder;
        for (const auto &[file, extension] : {std::pair{s.model.imageFileName(), ".png"}, std::pair{s.model.csvFileName(), ".csv"}}) {
            EXPECT_LE(file.toUtf8().size(), 255) << file.toStdString();
            EXPECT_TRUE(file.startsWith(QStringLiteral("Conversion Funnel "))) << file.toStdString();
            EXPECT_TRUE(file.endsWith(QLatin1String(extension))) << file.toStdString();
            EXPECT_FALSE(file.contains(QLatin1Char('/')));
            QFile created(folder.path(file));
            EXPECT_TRUE(created.open(QIODevice::WriteOnly)) << file.toStdString() << ": " << created.errorString().toStdString();
        }
        EXPECT_EQ(s.model.csvFileName().chopped(4), s.model.imageFileName().chopped(4));
    }
}

namespace {
// The app's report requests as App Store Connect lists them: one ongoing once `made`.
FakeServer::Response reportRequests(bool made) {
    QJsonArray listed;
    if (made)
        listed.append(QJsonObject{{"type", "analyticsReportRequests"}, {"id", "req9"},
                                  {"attributes", QJsonObject{{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}}}});
    return FakeServer::json(jsonList(listed));
}
}

// Enable ended at each moment (out, watched: a quit and a kill leave the same
// file) and started again, or its screen left while it was out: the screen
// opened again says where it stands, the next press reads first and asks
// about the request of its app, and No sends nothing. One request sent.
TEST(FunnelReports, AnEnableEndedAtAnyMomentIsReadFirstAndAskedAboutOnTheNextScreen) {
    enum class Moment { out, watched, screenGoneOut };
    const QString next = QStringLiteral("; the next press reads first and asks before sending it again.");
    for (const Moment moment : {Moment::out, Moment::watched, Moment::screenGoneOut}) {
        SCOPED_TRACE(int(moment));
        const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(10));
        ResendAnswers no(false);
        AscFakeServer asc;
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus"), appItem("app2", "Other")})));
        asc.on("GET", "/v1/apps/app1/analyticsReportRequests", reportRequests(false));
        auto gate = std::make_shared<FakeServer::Gate>();
        FakeServer::Response created = FakeServer::json(R"({"data":{"type":"analyticsReportRequests","id":"req9"}})", 201);
        created.gate = gate;
        asc.on("POST", "/v1/analyticsReportRequests", moment == Moment::watched ? FakeServer::hungUp() : created);
        auto screen = std::make_unique<ConversionFunnelModel>(ConversionFunnelModel::Options{asc.url(), true, nullptr});
        awaitSync(screen->loadApps(testCredentials()));
        ASSERT_EQ(screen->providerStatus(), QStringLiteral("noRequest"));
        std::optional<QCoro::Task<>> enabling;
        enabling.emplace(screen->enableReports(QStringLiteral("app1"), testCredentials()));
        QString line;
        if (moment == Moment::watched) {
            awaitSync(std::move(*enabling));
            enabling.reset();
            EXPECT_TRUE(relaunchWrites().isEmpty());
            line = QStringLiteral("App Store Connect didn't show your report request for Focus before Tolvaren last closed") + next;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
            if (moment == Moment::out) {
                EXPECT_TRUE(relaunchWrites().isEmpty());
                line = QStringLiteral("Tolvaren hadn't heard from App Store Connect about your report request for Focus when it last closed") + next;
            } else {
                line = QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about your report request for Focus") + next;
            }
        }
        screen.reset();

        ConversionFunnelModel later{ConversionFunnelModel::Options{asc.url(), true, nullptr}};
        awaitSync(later.loadApps(testCredentials()));
        EXPECT_EQ(later.status(), line);
        // While it only reads and asks, its button says so.
        bool readingWhileAsked = false;
        no.whileAsked = [&] { readingWhileAsked = later.readsFirst(); };
        awaitSync(later.enableReports(QStringLiteral("app1"), testCredentials()));
        EXPECT_TRUE(readingWhileAsked);
        ASSERT_EQ(no.asked.size(), 1);
        EXPECT_EQ(no.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("enable analytics reports for Focus"), UnansweredWrite::Repeat::changesNothing).text);
        EXPECT_EQ(later.status(), QStringLiteral("Nothing was sent: your first attempt to enable analytics reports for Focus may still arrive."));
        EXPECT_FALSE(later.readsFirst());
        gate->open();
        if (enabling) awaitSync(std::move(*enabling));
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/analyticsReportRequests"), 1);
    }
}

// A request never confirmed before the last quit that the funnel's own read
// shows made (the app has a request, its reports not yet ready) is said
// found, not "didn't show … before Tolvaren last closed" beside it; a later
// visit says nothing more of it.
TEST(FunnelReports, ARememberedEnableTheFunnelsOwnReadShowsIsSaidFound) {
    const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(10));
    FunnelServers s;
    s.asc.on("GET", "/v1/apps/app1/analyticsReportRequests", reportRequests(false));
    s.asc.on("POST", "/v1/analyticsReportRequests", FakeServer::hungUp());
    awaitSync(s.model.loadApps(testCredentials()));
    awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
    EXPECT_TRUE(relaunchWrites().isEmpty());
    // Made late: listed now, its reports not ready.
    s.asc.on("GET", "/v1/apps/app1/analyticsReportRequests", reportRequests(true));
    s.asc.on("GET", "/v1/analyticsReportRequests/req9/reports", FakeServer::json(jsonList({})));

    ConversionFunnelModel later{ConversionFunnelModel::Options{s.asc.url(), true, nullptr}};
    awaitSync(later.loadApps(testCredentials()));
    EXPECT_EQ(later.providerStatus(), QStringLiteral("noReportsYet"));
    EXPECT_EQ(later.status(), QStringLiteral("App Store Connect shows your report request for Focus now."));
    const QString account = UnansweredWrite::accountOf(s.asc.url(), testCredentials().accountID());
    EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("reports:app1")).state, UnansweredWrite::Watch::State::found);
    ConversionFunnelModel visit{ConversionFunnelModel::Options{s.asc.url(), true, nullptr}};
    awaitSync(visit.loadApps(testCredentials()));
    EXPECT_EQ(visit.status(), std::nullopt);
    EXPECT_EQ(requestsTo(s.asc, "POST", "/v1/analyticsReportRequests"), 1);
}

// A gateway answers 500, 502, 503 or 504 after App Store Connect made the
// request: it is read back, found, and said requested; it went once.
TEST(FunnelReports, AnEnableAnswered5xxAfterItWasMadeIsReadBackAndSaidMade) {
    for (const int status : {500, 502, 503, 504}) {
        SCOPED_TRACE(status);
        const UnansweredWaits waits(1, std::chrono::milliseconds(0));
        FunnelServers s;
        s.asc.on("GET", "/v1/apps/app1/analyticsReportRequests", reportRequests(false));
        awaitSync(s.model.loadApps(testCredentials()));
        s.asc.on("POST", "/v1/analyticsReportRequests", FakeServer::json(R"({"errors":[{"status":"5xx"}]})", status));
        s.asc.on("GET", "/v1/apps/app1/analyticsReportRequests", reportRequests(true));
        awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
        EXPECT_EQ(s.model.status(), ConversionFunnelModel::requestedMessage);
        EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noReportsYet"));
        EXPECT_EQ(requestsTo(s.asc, "POST", "/v1/analyticsReportRequests"), 1);
    }
}

// A gateway's 502 or a 408, and requests that don't list it: the line the
// watch starts on names that answer, as the line before it did; it went once.
TEST(FunnelReports, AnEnableAnswered5xxAndNotListedNamesTheAnswerWhileWatched) {
    const struct {
        int status;
        const char *answer;
    } cases[] = {{502, "App Store Connect answered HTTP 502 (Bad Gateway)"}, {408, "App Store Connect answered HTTP 408 (Request Timeout)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const UnansweredWaits waits(1, std::chrono::milliseconds(0));
        FunnelServers s;
        s.asc.on("GET", "/v1/apps/app1/analyticsReportRequests", reportRequests(false));
        awaitSync(s.model.loadApps(testCredentials()));
        s.asc.on("POST", "/v1/analyticsReportRequests", FakeServer::text("<html>gateway</html>", c.status, "text/html"));
        awaitSync(s.model.enableReports(QStringLiteral("app1"), testCredentials()));
        ASSERT_TRUE(s.model.status());
        EXPECT_TRUE(s.model.status()->startsWith(QString::fromUtf8(c.answer) +
                                                 QStringLiteral(", and doesn't show your report request yet; it may still appear. "
                                                                "Tolvaren keeps looking until ")))
            << s.model.status()->toStdString();
        EXPECT_EQ(s.model.providerStatus(), QStringLiteral("noRequest"));
        EXPECT_EQ(requestsTo(s.asc, "POST", "/v1/analyticsReportRequests"), 1);
    }
}

// Another screen reads the account's app list anew while the funnel shows: the model follows each
// newer read at once and sends no list of its own; a renamed app keeps its figures, and once the
// shown app is gone the first listed app's funnel is read.
TEST(FunnelReports, TheAppsFollowANewerReadOfTheAppList) {
    FunnelServers s;
    s.reports.request();
    s.reports.reports({{"r1", "App Store Discovery and Engagement Standard"}});
    s.reports.instances("r1", {{"e1", "2024-05-03"}});
    s.reports.segments("e1", {segmentFile({engagementHeader, engagementRow("2024-05-03", "Impression", "Product page", "10")})});
    AnalyticsReportsFake other{s.asc, QStringLiteral("app2")};
    other.noRequest();
    awaitSync(s.model.loadApps(testCredentials()));
    ASSERT_EQ(s.model.points().size(), 1);
    const int app1Reads = requestsTo(s.asc, "GET", "/v1/apps/app1/analyticsReportRequests");
    const auto names = [&] { return AppPickerChecks::appNames(s.model.apps()); };
    struct Case {
        const char *what;
        QJsonArray apps;
        QStringList listed;
        QString shownID;
        QString shownName;
        qsizetype points;
    };
    const QList<Case> cases{
        {"renamed", {appItem("app1", "Focus Pro"), appItem("app2", "Other")}, {"Focus Pro", "Other"}, "app1", "Focus Pro", 1},
        {"added", {appItem("app1", "Focus Pro"), appItem("app2", "Other"), appItem("app3", "Stars")}, {"Focus Pro", "Other", "Stars"}, "app1", "Focus Pro", 1},
        {"the shown app removed", {appItem("app2", "Other"), appItem("app3", "Stars")}, {"Other", "Stars"}, "app2", "Other", 0},
    };
    ASCService elsewhere(s.asc.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        s.asc.on("GET", "/v1/apps", FakeServer::json(jsonList(c.apps)));
        awaitSync(elsewhere.listApps(testCredentials()));
        const int listsBefore = requestsTo(s.asc, "GET", "/v1/apps");
        EXPECT_TRUE(QTest::qWaitFor([&] { return names() == c.listed; }, patientMs)) << names().join(u',').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.model.isLoading(); }, patientMs));
        EXPECT_EQ(s.model.selectedAppID(), std::optional<QString>(c.shownID));
        EXPECT_EQ(s.model.selectedAppName(QString()), c.shownName);
        EXPECT_EQ(s.model.points().size(), c.points);
        EXPECT_EQ(requestsTo(s.asc, "GET", "/v1/apps"), listsBefore);
    }
    EXPECT_EQ(requestsTo(s.asc, "GET", "/v1/apps/app1/analyticsReportRequests"), app1Reads);   // nothing read again for a rename
    EXPECT_EQ(requestsTo(s.asc, "GET", "/v1/apps/app2/analyticsReportRequests"), 1);
}
