// The live statistics' review and version-state checks: the first run only
// records, later runs count and return what is new.
#include "DashboardFixture.h"

#include "connect/ASCService.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsChecks.h"
#include "ui/AccountRecord.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

using namespace LiveStatsChecks;

struct LiveStatsChecksTest : DashboardFixture {
    AscFakeServer asc;
    ASCService service{asc.url()};
    LiveStatsModel live{&defaults};
    const QDateTime now = QDateTime::currentDateTimeUtc();

    void SetUp() override {
        DashboardFixture::SetUp();
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two")})));
    }
    void reviews(const QByteArray &app, const QStringList &ids) {
        QList<QJsonObject> items;
        for (const auto &id : ids) items.append(reviewItem(id, 4, now));
        asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(dataList(items)));
    }
    void versions(const QByteArray &app, const QList<std::pair<QString, QString>> &idAndState) {
        QList<QJsonObject> items;
        for (const auto &[id, state] : idAndState) items.append(versionItem(id, "v" + id, state));
        asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(dataList(items)));
    }
};

TEST_F(LiveStatsChecksTest, ReviewsAreRecordedFirstAndCountedAfter) {
    reviews("a1", {"r1", "r2"});
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(live.newReviewCount(), 0);
    EXPECT_EQ(defaults.value(DashboardKeys::seenReviewIDs).toArray().size(), 2);

    reviews("a1", {"r3", "r1", "r2"});
    reviews("a2", {"r9"});   // the app that failed before: its reviews are new now
    const auto fresh = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_EQ(fresh[0].appName, QStringLiteral("One"));
    EXPECT_EQ(fresh[0].review.id, QStringLiteral("r3"));
    EXPECT_EQ(fresh[1].review.id, QStringLiteral("r9"));
    EXPECT_EQ(live.newReviewCount(), 2);
    EXPECT_TRUE(defaults.read(UIKeys::menuBarHasUnread));
    EXPECT_TRUE(asc.requests().last().query.contains("limit=30"));

    // Switched off: no request, nothing counted.
    defaults.setValue(UIKeys::notifyReviews.name, false);
    const int sent = asc.count();
    reviews("a1", {"r4"});
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(asc.count(), sent);
    EXPECT_EQ(live.newReviewCount(), 2);
}

TEST_F(LiveStatsChecksTest, TheSeenRecordIsCappedWithoutForgettingWhatIsStillListed) {
    QJsonArray old;
    for (int i = 0; i < DashboardKeys::seenReviewCap; ++i) old.append(QStringLiteral("old%1").arg(i));
    old.append(QStringLiteral("r1"));   // the newest id of the record is still listed
    AccountRecord::write(defaults, DashboardKeys::seenReviewIDs, testCredentials(),
                         [&] { defaults.setValue(DashboardKeys::seenReviewIDs, old); });
    reviews("a1", {"r2", "r1"});
    reviews("a2", {});
    EXPECT_EQ(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).size(), 1);
    const QJsonArray record = defaults.value(DashboardKeys::seenReviewIDs).toArray();
    EXPECT_EQ(record.size(), DashboardKeys::seenReviewCap);
    EXPECT_EQ(record.last().toString(), QStringLiteral("r1"));
    EXPECT_FALSE(record.contains(QStringLiteral("old0")));
    // The next check finds nothing new.
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
}

TEST_F(LiveStatsChecksTest, VersionStatesAreRecordedFirstAndChangesCountedAfter) {
    versions("a1", {{"v1", "WAITING_FOR_REVIEW"}});
    versions("a2", {});
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(defaults.value(DashboardKeys::lastVersionStates).toObject().value("a1:v1").toString(), QStringLiteral("WAITING_FOR_REVIEW"));

    versions("a1", {{"v1", "IN_REVIEW"}, {"v2", "PREPARE_FOR_SUBMISSION"}});   // v2 is new: recorded, not counted
    const auto changes = awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults));
    EXPECT_EQ(changes, (QList<VersionStateChange>{{"One", "vv1", "WAITING_FOR_REVIEW", "IN_REVIEW"}}));
    EXPECT_EQ(live.stateChangeCount(), 1);
    // As many as Submissions shows, so that one read serves both.
    EXPECT_TRUE(asc.requests().last().query.contains("limit=10"));

    // A record holding something other than strings reads as empty: a first run again.
    defaults.setValue(DashboardKeys::lastVersionStates, QJsonObject{{"a1:v1", 3}});
    versions("a1", {{"v1", "READY_FOR_SALE"}});
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(live.stateChangeCount(), 1);
    EXPECT_EQ(defaults.value(DashboardKeys::lastVersionStates).toObject().value("a1:v1").toString(), QStringLiteral("READY_FOR_SALE"));

    defaults.setValue(UIKeys::notifySubmissions.name, false);
    const int sent = asc.count();
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(asc.count(), sent);
}

TEST_F(LiveStatsChecksTest, ARecordOfAnotherAccountOrOfNoneIsAFirstRun) {
    reviews("a1", {"r1"});
    reviews("a2", {"r2"});
    versions("a1", {{"v1", "IN_REVIEW"}});
    versions("a2", {});
    const QString other = QStringLiteral("other-issuer/OTHERKEY1");
    // Records of another account (holding none of these ids), and records
    // written before they had owners.
    for (const QString &owner : {other, QString()}) {
        SCOPED_TRACE(owner.toStdString());
        defaults.setValue(DashboardKeys::seenReviewIDs, QJsonArray{QStringLiteral("x1")});
        defaults.setValue(DashboardKeys::lastVersionStates, QJsonObject{{"a1:v1", "WAITING_FOR_REVIEW"}});
        for (const QString &key : {DashboardKeys::seenReviewIDs, DashboardKeys::lastVersionStates}) {
            if (owner.isEmpty()) defaults.remove(AccountRecord::ownerKey(key));
            else defaults.setValue(AccountRecord::ownerKey(key), owner);
        }
        EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
        EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
        EXPECT_EQ(live.newReviewCount(), 0);
        EXPECT_EQ(live.stateChangeCount(), 0);
        // The records are this account's now, and hold only what it sees.
        EXPECT_EQ(defaults.value(DashboardKeys::seenReviewIDs), QJsonValue(QJsonArray{QStringLiteral("r1"), QStringLiteral("r2")}));
        EXPECT_EQ(defaults.value(DashboardKeys::lastVersionStates), QJsonValue(QJsonObject{{"a1:v1", "IN_REVIEW"}}));
        EXPECT_TRUE(AccountRecord::belongsTo(defaults, DashboardKeys::seenReviewIDs, testCredentials().accountID()));
        EXPECT_TRUE(AccountRecord::belongsTo(defaults, DashboardKeys::lastVersionStates, testCredentials().accountID()));
    }
}
