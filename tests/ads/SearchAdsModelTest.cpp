#include "AdsTestSupport.h"
#include <QTimeZone>

#include "ads/SearchAdsModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

const QByteArray twoCampaigns = R"({"data":[{"id":1,"name":"A","status":"ENABLED"},{"id":2,"name":"B","status":"PAUSED"}]})";
const QByteArray oneReport =
    R"({"data":{"reportingDataResponse":{"row":[{"metadata":{"campaignId":1,"campaignName":"A"},"total":{"taps":5}}]}}})";

struct ModelFixture {
    FakeSearchAds fake;
    FixedClock clock{QDateTime(QDate(2025, 7, 1), QTime(9, 30), QTimeZone::utc())};
    SearchAdsModel model{fake.endpoints(), clock};

    int apiCalls(const QByteArray &path) const { return static_cast<int>(fake.calls(path).size()); }
};

}

TEST(SearchAdsModel, StartsEmptyWithTheLastThirtyDaysThroughYesterday) {
    ModelFixture f;
    EXPECT_TRUE(f.model.campaigns().isEmpty());
    EXPECT_TRUE(f.model.reports().isEmpty());
    EXPECT_FALSE(f.model.isLoading());
    EXPECT_FALSE(f.model.isLoadingReports());
    EXPECT_TRUE(f.model.status().isEmpty());
    EXPECT_EQ(f.model.rangeStart(), QDate(2025, 6, 1));
    EXPECT_EQ(f.model.rangeEnd(), QDate(2025, 6, 30));
}

// The report reads its range as UTC days, so the default range is counted in
// UTC whatever the local zone: near midnight the local day is another one.
TEST(SearchAdsModel, TheDefaultRangeIsCountedInUtcDaysNearMidnightInAnyZone) {
    const struct {
        const char *zone;
        QDateTime now;
        QDate start, end;
    } cases[] = {
        // 00:30 on 1 July in Auckland is still 30 June in UTC.
        {"Pacific/Auckland", QDateTime(QDate(2025, 7, 1), QTime(0, 30), QTimeZone("Pacific/Auckland")), QDate(2025, 5, 31), QDate(2025, 6, 29)},
        // 23:30 on 30 June in Los Angeles is already 1 July in UTC.
        {"America/Los_Angeles", QDateTime(QDate(2025, 6, 30), QTime(23, 30), QTimeZone("America/Los_Angeles")), QDate(2025, 6, 1), QDate(2025, 6, 30)},
        // Kiribati runs 14 hours ahead: 13:59 local is the day before in UTC.
        {"Pacific/Kiritimati", QDateTime(QDate(2025, 7, 1), QTime(13, 59), QTimeZone("Pacific/Kiritimati")), QDate(2025, 5, 31), QDate(2025, 6, 29)},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.now.isValid()) << c.zone;
        FakeSearchAds fake;
        fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(twoCampaigns));
        fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(oneReport));
        const FixedClock clock(c.now, QTimeZone(c.zone));
        SearchAdsModel model(fake.endpoints(), clock);
        EXPECT_EQ(model.rangeStart(), c.start) << c.zone;
        EXPECT_EQ(model.rangeEnd(), c.end) << c.zone;
        awaitSync(model.loadCampaigns(adsCredentials()));
        const auto body = QJsonDocument::fromJson(fake.calls("/api/v5/reports/campaigns").value(0).body).object();
        EXPECT_EQ(body.value(QStringLiteral("startTime")).toString(), c.start.toString(Qt::ISODate)) << c.zone;
        EXPECT_EQ(body.value(QStringLiteral("endTime")).toString(), c.end.toString(Qt::ISODate)) << c.zone;
        EXPECT_EQ(body.value(QStringLiteral("timeZone")).toString(), QStringLiteral("UTC")) << c.zone;
    }
}

TEST(SearchAdsModel, IncompleteCredentialsSendNothing) {
    ModelFixture f;
    auto credentials = adsCredentials();
    credentials.keyID = QStringLiteral("   ");
    QSignalSpy loading(&f.model, &SearchAdsModel::loadingChanged);
    awaitSync(f.model.loadReports(credentials));
    EXPECT_TRUE(f.model.status().isEmpty());
    awaitSync(f.model.loadCampaigns(credentials));
    EXPECT_EQ(f.model.status(), "Add Apple Search Ads credentials below to load campaigns.");
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(f.fake.server.count(), 0);
}

TEST(SearchAdsModel, CampaignsThenReportsOfTheRangeWithOneTokenExchange) {
    ModelFixture f;
    f.fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(twoCampaigns));
    f.fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(oneReport));
    f.model.setRangeStart(QDate(2025, 5, 1));
    awaitSync(f.model.loadCampaigns(adsCredentials()));
    EXPECT_EQ(f.model.campaigns().size(), 2);
    ASSERT_EQ(f.model.reports().size(), 1);
    EXPECT_EQ(f.model.reports().first().taps, 5);
    EXPECT_FALSE(f.model.isLoading());
    EXPECT_FALSE(f.model.isLoadingReports());
    EXPECT_EQ(f.fake.tokenExchanges(), 1);
    EXPECT_TRUE(f.fake.calls("/api/v5/reports/campaigns").first().body.contains(R"("startTime":"2025-05-01")"));

    // No campaigns: the list empties and the reports still load.
    f.fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"data":[]})"));
    awaitSync(f.model.loadCampaigns(adsCredentials()));
    EXPECT_TRUE(f.model.campaigns().isEmpty());
    EXPECT_EQ(f.apiCalls("/api/v5/reports/campaigns"), 2);
}

TEST(SearchAdsModel, FailuresKeepWhatWasShownAndTheStatusStaysUntilTheNextCampaignLoad) {
    ModelFixture f;
    f.fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(twoCampaigns));
    f.fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(oneReport));
    awaitSync(f.model.loadCampaigns(adsCredentials()));

    // The campaign request fails: nothing else is asked, nothing is replaced.
    f.fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"error":"x"})", 500));
    awaitSync(f.model.loadCampaigns(adsCredentials()));
    EXPECT_EQ(f.model.status(), "Search Ads HTTP 500.\n{\"error\":\"x\"}");
    EXPECT_EQ(f.model.campaigns().size(), 2);
    EXPECT_EQ(f.model.reports().size(), 1);
    EXPECT_EQ(f.apiCalls("/api/v5/reports/campaigns"), 1);
    EXPECT_FALSE(f.model.isLoading());

    // The campaigns load, the reports fail.
    f.fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"data":[{"id":9}]})"));
    f.fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json("{}", 503));
    awaitSync(f.model.loadCampaigns(adsCredentials()));
    EXPECT_EQ(f.model.campaigns().size(), 1);
    EXPECT_EQ(f.model.reports().size(), 1);
    EXPECT_EQ(f.model.status(), "Search Ads HTTP 503.\n{}");
    EXPECT_FALSE(f.model.isLoading());
    EXPECT_FALSE(f.model.isLoadingReports());

    // A successful report load leaves the failure text; a campaign load clears it.
    f.fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(oneReport));
    awaitSync(f.model.loadReports(adsCredentials()));
    EXPECT_FALSE(f.model.status().isEmpty());
    awaitSync(f.model.loadCampaigns(adsCredentials()));
    EXPECT_TRUE(f.model.status().isEmpty());
}

TEST(SearchAdsModel, ASupersededLoadPublishesNothing) {
    ModelFixture f;
    // The first load (org 1) answers late; the second (org 2) at once.
    f.fake.server.onHandler("GET", "/api/v5/campaigns", [](const FakeServer::Request &request) {
        if (request.header("X-AP-Context") == "orgId=1") {
            auto slow = FakeServer::json(twoCampaigns);
            slow.delay = std::chrono::milliseconds(400);
            return slow;
        }
        return FakeServer::json(R"({"data":[{"id":7}]})");
    });
    f.fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(oneReport));
    auto first = adsCredentials();
    first.orgID = QStringLiteral("1");
    auto second = adsCredentials();
    second.orgID = QStringLiteral("2");
    auto older = f.model.loadCampaigns(first);
    auto newer = f.model.loadCampaigns(second);
    awaitSync(std::move(newer));
    awaitSync(std::move(older));
    ASSERT_EQ(f.model.campaigns().size(), 1);
    EXPECT_EQ(f.model.campaigns().first().id, 7);
    EXPECT_FALSE(f.model.isLoading());
    EXPECT_FALSE(f.model.isBusy());
}
