// Search Ads answers of up to the 8 MB an answer may have: decoded away from
// the UI thread with the same records and errors as small ones, and a client
// or screen model destroyed meanwhile touches nothing more.
#include "AdsTestSupport.h"

#include "ads/SearchAdsModel.h"
#include "support/Patience.h"
#include "platform/OffThread.h"
#include "support/WorkerHold.h"

#include <QScopeGuard>
#include <QTest>

#include <functional>

namespace {

constexpr qint64 nearTheLimit = SearchAdsService::answerLimit - (256 << 10);

// About `bytes` of items built by `item` (given its index) between `head` and
// `tail`; `count` receives the number of items.
QByteArray listOf(const QByteArray &head, qint64 bytes, const std::function<QByteArray(int)> &item, const QByteArray &tail,
                  int *count = nullptr) {
    QByteArray body = head;
    int i = 0;
    for (; body.size() < bytes; ++i) {
        if (i > 0) body += ',';
        body += item(i);
    }
    if (count) *count = i;
    return body + tail;
}

QByteArray campaignItem(int i) {
    const QByteArray n = QByteArray::number(i + 1);
    return R"({"id":)" + n + R"(,"name":"Campaign )" + n +
           R"(","status":"ENABLED","dailyBudgetAmount":{"amount":"50.00","currency":"USD"},"countriesOrRegions":["US","GB"]})";
}

QByteArray reportRow(int i) {
    const QByteArray n = QByteArray::number(i + 1);
    return R"({"metadata":{"campaignId":)" + n + R"(,"campaignName":"Campaign )" + n +
           R"("},"total":{"impressions":1000,"taps":50,"localSpend":{"amount":"12.5","currency":"EUR"}}})";
}

QByteArray campaignsOf(qint64 bytes, int *count = nullptr) { return listOf(R"({"data":[)", bytes, campaignItem, "]}", count); }

// Sent as it is: compressing megabytes of JSON would only slow the fake server.
FakeServer::Response uncompressed(const QByteArray &body) { return FakeServer::text(body, 200, "application/octet-stream"); }

// Holds the next decoding on a worker as it begins, for the test to act while it is surely under way.
struct HeldDecoding {
    OffThreadHold hold{WorkerHold::Release::byTest, OffThread::decodingJob};
    bool begun() const { return hold.reached() && hold.ranOnWorker(); }
};

}

TEST(SearchAdsLargeAnswers, AreDecodedOnAWorkerWhileTheWindowKeepsTurning) {
    FakeSearchAds fake;
    int campaigns = 0, rows = 0;
    fake.server.on("GET", "/api/v5/campaigns", uncompressed(campaignsOf(nearTheLimit, &campaigns)));
    fake.server.on("POST", "/api/v5/reports/campaigns",
                   uncompressed(listOf(R"({"data":{"reportingDataResponse":{"row":[)", nearTheLimit, reportRow, "]}}}", &rows)));
    fake.server.on("GET", "/api/v5/acls",
                   uncompressed(listOf(R"({"data":[)", nearTheLimit,
                                       [](int i) { return R"({"orgId":)" + QByteArray::number(i + 1) + R"(,"orgName":"Org"})"; },
                                       "]}")));
    SearchAdsService service(fake.endpoints());

    struct Case {
        const char *name;
        std::function<qsizetype()> run;
        qsizetype expected;
    };
    const Case cases[] = {
        {"campaigns", [&] { return awaitSync(service.campaigns(adsCredentials())).size(); }, campaigns},
        {"campaign reports",
         [&] { return awaitSync(service.campaignReports(adsCredentials(), QDate(2025, 6, 1), QDate(2025, 6, 30))).size(); }, rows},
        {"a connection test", [&] { return qsizetype(awaitSync(service.testConnection(adsCredentials())) == "Connected to \u201COrg\u201D."); }, 1},
    };
    for (const auto &c : cases) {
        // The decoding waits as it begins until the window has had a turn of its event loop.
        OffThreadHold hold(WorkerHold::Release::whenUiTurns, OffThread::decodingJob);
        EXPECT_EQ(c.run(), c.expected) << c.name;
        EXPECT_TRUE(hold.ranOnWorker()) << c.name;
        EXPECT_TRUE(hold.uiTurnedWhileHeld()) << c.name;
    }

    // A large answer that isn't the document asked for fails as a small one does.
    fake.server.on("GET", "/api/v5/campaigns",
                   uncompressed(listOf(R"({"data":[)", nearTheLimit, [](int) { return QByteArray(R"({"name":"no id"})"); }, "]}")));
    EXPECT_EQ(adsErrorOf(service.campaigns(adsCredentials())).kind(), SearchAdsError::Kind::parseFailed);
}

TEST(SearchAdsLargeAnswers, DestroyingTheClientOrItsModelWhileAnAnswerDecodesEndsTheCallThere) {
    FakeSearchAds fake;
    fake.server.on("GET", "/api/v5/campaigns", uncompressed(campaignsOf(nearTheLimit)));
    fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(R"({"data":{"reportingDataResponse":{"row":[]}}})"));

    auto *service = new SearchAdsService(fake.endpoints());
    auto decoding = std::make_unique<HeldDecoding>();
    auto call = service->campaigns(adsCredentials());
    ASSERT_TRUE(decoding->begun());   // the answer has arrived and is being read on a worker
    delete service;
    decoding.reset();
    const auto error = adsErrorOf(std::move(call));
    EXPECT_EQ(error.kind(), SearchAdsError::Kind::cancelled);
    EXPECT_EQ(error.description(), QStringLiteral("The request was cancelled."));

    // A screen model that goes while its campaigns decode ends its load without
    // touching itself (AddressSanitizer would see it) and asks for no reports.
    auto *model = new SearchAdsModel(fake.endpoints());
    decoding = std::make_unique<HeldDecoding>();
    auto load = model->loadCampaigns(adsCredentials());
    ASSERT_TRUE(decoding->begun());
    delete model;
    decoding.reset();
    awaitSync(std::move(load));
    EXPECT_TRUE(fake.calls("/api/v5/reports/campaigns").isEmpty());
}
