// The live statistics' review and version-state checks: the first run only
// records, later runs count and return what is new.
#include "DashboardFixture.h"

#include "connect/ASCService.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsChecks.h"
#include "dashboard/LiveStatsSeen.h"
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
    EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, testCredentials().accountID()).size(), 2);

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
    QStringList oldIDs;
    for (const auto &id : old) oldIDs.append(id.toString());
    LiveStatsSeen::writeReviewIDs(defaults, testCredentials(), oldIDs);
    reviews("a1", {"r2", "r1"});
    reviews("a2", {});
    EXPECT_EQ(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).size(), 1);
    const QStringList record = LiveStatsSeen::reviewIDs(defaults, testCredentials().accountID());
    EXPECT_EQ(record.size(), DashboardKeys::seenReviewCap);
    EXPECT_EQ(record.last(), QStringLiteral("r1"));
    EXPECT_FALSE(record.contains(QStringLiteral("old0")));
    // The next check finds nothing new.
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
}

TEST_F(LiveStatsChecksTest, VersionStatesAreRecordedFirstAndChangesCountedAfter) {
    versions("a1", {{"v1", "WAITING_FOR_REVIEW"}});
    versions("a2", {});
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(LiveStatsSeen::versionStates(defaults, testCredentials().accountID()).value("a1:v1").toString(), QStringLiteral("WAITING_FOR_REVIEW"));

    versions("a1", {{"v1", "IN_REVIEW"}, {"v2", "PREPARE_FOR_SUBMISSION"}});   // v2 is new: recorded, not counted
    const auto changes = awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults));
    EXPECT_EQ(changes, (QList<VersionStateChange>{{"One", "vv1", "WAITING_FOR_REVIEW", "IN_REVIEW"}}));
    EXPECT_EQ(live.stateChangeCount(), 1);
    // As many as Submissions shows, so that one read serves both.
    EXPECT_TRUE(asc.requests().last().query.contains("limit=10"));

    // A record holding something other than strings reads as empty: a first run again.
    defaults.setValue(DashboardKeys::lastVersionStatesByAccount, QJsonObject{{testCredentials().accountID(), QJsonObject{{"a1:v1", 3}}}});
    versions("a1", {{"v1", "READY_FOR_SALE"}});
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(live.stateChangeCount(), 1);
    EXPECT_EQ(LiveStatsSeen::versionStates(defaults, testCredentials().accountID()).value("a1:v1").toString(), QStringLiteral("READY_FOR_SALE"));

    defaults.setValue(UIKeys::notifySubmissions.name, false);
    const int sent = asc.count();
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(asc.count(), sent);
}

// What an account's checks have seen is its own: another account's records,
// and a single record of an older version that names no account, are a first
// run; one that names this account is its record (taken over at the write,
// the older record gone).
TEST_F(LiveStatsChecksTest, EachAccountHasItsOwnRecordsAndTakesOverItsOlderOne) {
    reviews("a1", {"r1"});
    reviews("a2", {"r2"});
    versions("a1", {{"v1", "IN_REVIEW"}});
    versions("a2", {});
    const QString account = testCredentials().accountID();
    const QString other = QStringLiteral("other-issuer/OTHERKEY1");
    struct Case {
        const char *name;
        QString legacyOwner;   // the older single record's account; none: no older record
        bool otherAccountsRecord;
        bool firstRun;
    };
    const Case cases[] = {{"another account's records", {}, true, true},
                          {"an older record of no account", QStringLiteral(""), false, true},
                          {"an older record of another account", other, false, true},
                          {"an older record of this account", account, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &key : {DashboardKeys::seenReviewIDsByAccount, DashboardKeys::lastVersionStatesByAccount,
                                   DashboardKeys::seenReviewIDs, DashboardKeys::lastVersionStates,
                                   AccountRecord::ownerKey(DashboardKeys::seenReviewIDs),
                                   AccountRecord::ownerKey(DashboardKeys::lastVersionStates)})
            defaults.remove(key);
        live.setNewReviewCount(0);
        live.setStateChangeCount(0);
        if (c.otherAccountsRecord) {
            defaults.setValue(DashboardKeys::seenReviewIDsByAccount, QJsonObject{{other, QJsonArray{QStringLiteral("x1")}}});
            defaults.setValue(DashboardKeys::lastVersionStatesByAccount, QJsonObject{{other, QJsonObject{{"a1:v1", "WAITING_FOR_REVIEW"}}}});
        } else {
            defaults.setValue(DashboardKeys::seenReviewIDs, QJsonArray{QStringLiteral("r1")});
            defaults.setValue(DashboardKeys::lastVersionStates, QJsonObject{{"a1:v1", "WAITING_FOR_REVIEW"}});
            if (!c.legacyOwner.isEmpty()) {
                for (const QString &key : {DashboardKeys::seenReviewIDs, DashboardKeys::lastVersionStates})
                    defaults.setValue(AccountRecord::ownerKey(key), c.legacyOwner);
            }
        }
        const auto fresh = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
        const auto changes = awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults));
        if (c.firstRun) {
            EXPECT_TRUE(fresh.isEmpty());
            EXPECT_TRUE(changes.isEmpty());
        } else {
            ASSERT_EQ(fresh.size(), 1);
            EXPECT_EQ(fresh[0].review.id, QStringLiteral("r2"));
            EXPECT_EQ(changes, (QList<VersionStateChange>{{"One", "vv1", "WAITING_FOR_REVIEW", "IN_REVIEW"}}));
        }
        EXPECT_EQ(live.newReviewCount(), c.firstRun ? 0 : 1);
        EXPECT_EQ(live.stateChangeCount(), c.firstRun ? 0 : 1);
        // This account's records hold what it sees; another account's stay as they were.
        EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, account), (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
        EXPECT_EQ(LiveStatsSeen::versionStates(defaults, account), (QJsonObject{{"a1:v1", "IN_REVIEW"}}));
        if (c.otherAccountsRecord) EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, other), QStringList{QStringLiteral("x1")});
        if (c.legacyOwner == other) EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, other), QStringList{QStringLiteral("r1")});
        EXPECT_FALSE(defaults.contains(DashboardKeys::seenReviewIDs));
        EXPECT_FALSE(defaults.contains(DashboardKeys::lastVersionStates));
    }
}
