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
    // When the reviews the checks list were written, unless a test says otherwise: long
    // before any check, so only what a rule tells of a review whatever its age is news.
    const QDateTime written = now.addDays(-30);

    void SetUp() override {
        DashboardFixture::SetUp();
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two")})));
    }
    void reviews(const QByteArray &app, const QStringList &ids, std::optional<QDateTime> made = std::nullopt) {
        QList<QJsonObject> items;
        for (const auto &id : ids) items.append(reviewItem(id, 4, made.value_or(written)));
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
    reviews("a2", {"r9"});   // the app that failed before is read for the first time: recorded, not told
    const auto fresh = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].appName, QStringLiteral("One"));
    EXPECT_EQ(fresh[0].review.id, QStringLiteral("r3"));
    EXPECT_EQ(live.newReviewCount(), 1);
    EXPECT_TRUE(defaults.read(UIKeys::menuBarHasUnread));
    EXPECT_TRUE(asc.requests().last().query.contains("limit=30"));

    // Switched off: no request, nothing counted.
    defaults.setValue(UIKeys::notifyReviews.name, false);
    const int sent = asc.count();
    reviews("a1", {"r4"});
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(asc.count(), sent);
    EXPECT_EQ(live.newReviewCount(), 1);
}

// What a check tells is per app: an app read for the first time records what
// it has, whether its first read failed or it newly appeared in a checked
// account; an app read before tells what is new, once.
TEST_F(LiveStatsChecksTest, OnlyAnAppReadBeforeTellsWhatIsNew) {
    struct Kind {
        const char *name;
        // Serves the app's items; `newer`: with one that is new since (a review, a change of state).
        std::function<void(const QByteArray &app, bool newer)> serve;
        std::function<void(const QByteArray &app)> fail;
        // What a check tells, as "<app name> <item>".
        std::function<QStringList()> check;
    };
    const Kind kinds[] = {
        {"reviews",
         [this](const QByteArray &app, bool newer) {
             const QString id = QString::fromLatin1(app);
             reviews(app, newer ? QStringList{id + "-new", id + "-old"} : QStringList{id + "-old"});
         },
         [this](const QByteArray &app) { asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(R"({"errors":[]})", 500)); },
         [this] {
             QStringList told;
             for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)))
                 told.append(fresh.appName + u' ' + fresh.review.id);
             return told;
         }},
        {"version states",
         [this](const QByteArray &app, bool newer) { versions(app, {{QString::fromLatin1(app), newer ? "IN_REVIEW" : "WAITING_FOR_REVIEW"}}); },
         [this](const QByteArray &app) { asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500)); },
         [this] {
             QStringList told;
             for (const auto &change : awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)))
                 told.append(change.appName + u' ' + change.newState);
             return told;
         }},
    };
    const auto list = [this](int count) {
        QList<QJsonObject> apps;
        for (int i = 1; i <= count; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
        asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        list(5);
        for (const QByteArray app : {"a1", "a2", "a3", "a4", "a5", "a6"}) kind.serve(app, false);
        // The account's first check: 2 of its 5 apps' lists fail.
        kind.fail("a2");
        kind.fail("a4");
        EXPECT_EQ(kind.check(), QStringList{});
        // A whole check: the two apps are read for the first time.
        kind.serve("a2", false);
        kind.serve("a4", false);
        EXPECT_EQ(kind.check(), QStringList{});
        // An app that newly appears in the checked account (a transfer) with what it had.
        list(6);
        EXPECT_EQ(kind.check(), QStringList{});
        // News of apps read before, the one whose first read failed and the new one among them: told once.
        for (const QByteArray app : {"a1", "a2", "a6"}) kind.serve(app, true);
        const QStringList told = kind.check();
        if (kind.name == std::string("reviews"))
            EXPECT_EQ(told, (QStringList{"App 1 a1-new", "App 2 a2-new", "App 6 a6-new"}));
        else
            EXPECT_EQ(told, (QStringList{"App 1 IN_REVIEW", "App 2 IN_REVIEW", "App 6 IN_REVIEW"}));
        EXPECT_EQ(kind.check(), QStringList{});
    }
    EXPECT_EQ(live.newReviewCount(), 3);
    EXPECT_EQ(live.stateChangeCount(), 3);
}

// Records of the version before the apps read were kept: an account marked
// checked counts the apps whose listed items its record holds, and tells every
// review of them it doesn't hold; an app it holds nothing of (its first read
// had failed, or it had no review yet) tells only what was written after the
// newest review the record holds, not its history.
TEST_F(LiveStatsChecksTest, AnUpgradeTellsOnlyTheNewsOfAppsItsRecordsHeld) {
    const QString account = testCredentials().accountID();
    defaults.setValue(DashboardKeys::seenReviewIDsByAccount, QJsonObject{{account, QJsonArray{"r1"}}});
    defaults.setValue(DashboardKeys::reviewsCheckedAccounts, QJsonArray{account});
    defaults.setValue(DashboardKeys::lastVersionStatesByAccount, QJsonObject{{account, QJsonObject{{"a1:v1", "WAITING_FOR_REVIEW"}}}});
    defaults.setValue(DashboardKeys::versionStatesCheckedAccounts, QJsonArray{account});
    reviews("a1", {"r2", "r1"});
    // The app whose reviews the checked account never read: its history, and one written since.
    asc.on("GET", "/v1/apps/a2/customerReviews",
           FakeServer::json(dataList({reviewItem("r7", 4, written.addSecs(3600)), reviewItem("r8", 4, written.addDays(-30)),
                                      reviewItem("r9", 4, written.addDays(-30))})));
    versions("a1", {{"v1", "IN_REVIEW"}});
    versions("a2", {{"v5", "READY_FOR_SALE"}});
    QStringList told;
    for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults))) told.append(fresh.review.id);
    EXPECT_EQ(told, (QStringList{"r2", "r7"}));
    EXPECT_EQ(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)),
              (QList<VersionStateChange>{{"One", "vv1", "WAITING_FOR_REVIEW", "IN_REVIEW"}}));
    EXPECT_EQ(LiveStatsSeen::appsWithReviewsRead(defaults, account), (QSet<QString>{"a1", "a2"}));
    EXPECT_EQ(LiveStatsSeen::appsWithStatesRead(defaults, account), (QSet<QString>{"a1", "a2"}));

    // From then on a2 is an app read before.
    asc.on("GET", "/v1/apps/a2/customerReviews",
           FakeServer::json(dataList({reviewItem("r10", 4, written), reviewItem("r7", 4, written.addSecs(3600)),
                                      reviewItem("r8", 4, written.addDays(-30)), reviewItem("r9", 4, written.addDays(-30))})));
    versions("a2", {{"v5", "REMOVED_FROM_SALE"}});
    const auto next = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].review.id, QStringLiteral("r10"));
    EXPECT_EQ(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)),
              (QList<VersionStateChange>{{"Two", "vv5", "READY_FOR_SALE", "REMOVED_FROM_SALE"}}));
}

// The seen-review record is bounded, but never below room for every app's
// newest reviews: what an app listed when it was last read stays in it.
TEST_F(LiveStatsChecksTest, TheSeenRecordIsCappedWithoutForgettingWhatIsStillListed) {
    QJsonArray old;
    const qsizetype room = seenReviewsKept(2);   // the account's two apps
    for (qsizetype i = 0; i < room; ++i) old.append(QStringLiteral("old%1").arg(i));
    old.append(QStringLiteral("r1"));   // the newest id of the record is still listed
    QStringList oldIDs;
    for (const auto &id : old) oldIDs.append(id.toString());
    LiveStatsSeen::writeReviewIDs(defaults, testCredentials(), oldIDs, true);
    reviews("a1", {"r2", "r1"});
    reviews("a2", {});
    EXPECT_EQ(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).size(), 1);
    const QStringList record = LiveStatsSeen::reviewIDs(defaults, testCredentials().accountID());
    EXPECT_EQ(record.size(), room);
    EXPECT_EQ(record.last(), QStringLiteral("r1"));
    EXPECT_FALSE(record.contains(QStringLiteral("old0")));
    // The next check finds nothing new.
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
}

// An account of 340 apps with 30 reviews each: 10,200 ids, more than the
// record's floor of 10,000. Its apps are read in two halves (the other half's
// lists fail each time), then all at once: the ids of the half read first are
// still in the record, and nothing old is told.
TEST_F(LiveStatsChecksTest, ARecordOfMoreThanTenThousandIdsTellsNothingOld) {
    constexpr int appCount = 340;
    static_assert(appCount * reviewsPerApp > DashboardKeys::seenReviewCap);
    QList<QJsonObject> apps;
    for (int i = 0; i < appCount; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    // Each app's 30 reviews, made once; which half answers is switched between checks.
    QHash<QByteArray, QByteArray> lists;
    for (int i = 0; i < appCount; ++i) {
        QList<QJsonObject> items;
        for (int r = 0; r < reviewsPerApp; ++r) items.append(reviewItem(QStringLiteral("a%1-r%2").arg(i).arg(r), 4, written));
        lists.insert(QByteArray("/v1/apps/a") + QByteArray::number(i) + "/customerReviews", dataList(items));
    }
    auto answering = std::make_shared<std::function<bool(int)>>();
    asc.setFallback([lists, answering](const FakeServer::Request &request) {
        const int app = QString::fromLatin1(request.path.split('/').value(3).mid(1)).toInt();
        if (!lists.contains(request.path) || !(*answering)(app)) return FakeServer::json(R"({"errors":[]})", 500);
        return FakeServer::json(lists.value(request.path));
    });
    const auto check = [&] {
        QStringList told;
        for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults))) told.append(fresh.review.id);
        return told;
    };
    *answering = [](int app) { return app < appCount / 2; };
    EXPECT_EQ(check(), QStringList{});
    *answering = [](int app) { return app >= appCount / 2; };
    EXPECT_EQ(check(), QStringList{});
    EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, testCredentials().accountID()).size(), appCount * reviewsPerApp);
    *answering = [](int) { return true; };
    EXPECT_EQ(check(), QStringList{});
    EXPECT_EQ(live.newReviewCount(), 0);
}

// A damaged record reads as no record: whatever part of it is damaged, the
// check tells nothing that was there, records it, and tells what comes after.
TEST_F(LiveStatsChecksTest, ADamagedRecordTellsNothing) {
    const QString account = testCredentials().accountID();
    struct Case {
        const char *name;
        QString key;
        QJsonValue value;
    };
    const Case cases[] = {
        {"a string for the account's list of ids", DashboardKeys::seenReviewIDsByAccount, QJsonObject{{account, "r1"}}},
        {"a list holding a number", DashboardKeys::seenReviewIDsByAccount, QJsonObject{{account, QJsonArray{"r1", 5}}}},
        {"a string for the records of every account", DashboardKeys::seenReviewIDsByAccount, "r1"},
        {"a list for the records of every account", DashboardKeys::seenReviewIDsByAccount, QJsonArray{"r1"}},
        {"a string for the account's apps read", DashboardKeys::reviewsReadApps, QJsonObject{{account, "a1"}}},
        {"a string for the apps read of every account", DashboardKeys::reviewsReadApps, "a1"},
        {"no entry of the account while its apps read are listed", DashboardKeys::seenReviewIDsByAccount, QJsonObject{}},
        {"a string for the marks of checked accounts", DashboardKeys::reviewsCheckedAccounts, account},
        {"marks holding a number", DashboardKeys::reviewsCheckedAccounts, QJsonArray{account, 5}},
        {"an object for the marks", DashboardKeys::reviewsCheckedAccounts, QJsonObject{{account, true}}},
    };
    reviews("a2", {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &key : {DashboardKeys::seenReviewIDsByAccount, DashboardKeys::reviewsCheckedAccounts, DashboardKeys::reviewsReadApps})
            defaults.remove(key);
        // A checked account whose record holds r1 of a1, both apps read.
        reviews("a1", {"r1"});
        EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
        EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
        ASSERT_TRUE(LiveStatsSeen::hasCheckedReviews(defaults, account));
        ASSERT_EQ(LiveStatsSeen::appsWithReviewsRead(defaults, account), (QSet<QString>{"a1", "a2"}));

        defaults.setValue(c.key, c.value);
        reviews("a1", {"r2", "r1"});   // r2 came while the record was damaged: it isn't known to be new
        EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
        reviews("a1", {"r3", "r2", "r1"});
        QStringList told;
        for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults))) told.append(fresh.review.id);
        EXPECT_EQ(told, QStringList{"r3"});
    }
    // The same for the record of version states.
    for (const QJsonValue &damaged : {QJsonValue(QJsonObject{{account, "READY_FOR_SALE"}}), QJsonValue(QStringLiteral("READY_FOR_SALE"))}) {
        for (const QString &key : {DashboardKeys::lastVersionStatesByAccount, DashboardKeys::versionStatesCheckedAccounts,
                                   DashboardKeys::versionStatesReadApps})
            defaults.remove(key);
        versions("a1", {{"v1", "WAITING_FOR_REVIEW"}});
        versions("a2", {});
        EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
        defaults.setValue(DashboardKeys::lastVersionStatesByAccount, damaged);
        versions("a1", {{"v1", "IN_REVIEW"}});
        EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
        versions("a1", {{"v1", "READY_FOR_SALE"}});
        EXPECT_EQ(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).size(), 1);
    }
}

// Shapes of the record the checks write themselves: an account entry with no
// ids (its apps had no review) and ids of only some of the apps read (the
// others had none). The apps are listed as read, so every review the record
// doesn't hold is news, however long ago it was written (App Store Connect
// may list one days late), also where the record was kept by a version
// without read times: an app that had no review tells its first.
TEST_F(LiveStatsChecksTest, RecordShapesTheChecksWriteTellWhatTheRecordDoesntHold) {
    const QString account = testCredentials().accountID();
    const QStringList appIDs{"a1", "a2", "a3", "a4", "a5"};
    QList<QJsonObject> appItems;
    for (const QString &id : appIDs) appItems.append(appItem(id, "App " + id));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(appItems)));
    QHash<QString, QList<QJsonObject>> listed;   // each app's reviews, newest first
    const auto add = [&](const QString &app, const QString &id, const QDateTime &made) {
        listed[app].prepend(reviewItem(id, 4, made));
        asc.on("GET", "/v1/apps/" + app.toLatin1() + "/customerReviews", FakeServer::json(dataList(listed[app])));
    };
    const auto check = [&] {
        QStringList told;
        for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults))) told.append(fresh.review.id);
        return told;
    };
    const auto setIDs = [&](const QStringList &ids) {
        defaults.setValue(DashboardKeys::seenReviewIDsByAccount, QJsonObject{{account, QJsonArray::fromStringList(ids)}});
    };
    const auto idsOfThreeApps = [&] {
        QStringList ids = LiveStatsSeen::reviewIDs(defaults, account);
        ids.removeIf([](const QString &id) { return id.startsWith(u"a4") || id.startsWith(u"a5"); });
        ASSERT_EQ(ids.size(), 3);
        setIDs(ids);
    };
    struct Shape {
        const char *name;
        std::function<void()> make;
        bool withReadTimes;
        QStringList told;   // of the reviews written before the shape was made
    };
    const Shape shapes[] = {
        {"an entry with no ids", [&] { setIDs({}); }, true, {"a1-old", "a2-old", "a3-old", "a4-old", "a5-old"}},
        {"ids of 3 apps while the apps read are 5", idsOfThreeApps, true, {"a4-old", "a5-old"}},
        // Kept before the read times: the apps were read all the same, so what the ids don't hold is news.
        {"an entry with no ids, without read times", [&] { setIDs({}); }, false, {"a1-old", "a2-old", "a3-old", "a4-old", "a5-old"}},
        {"ids of 3 apps of 5, without read times", idsOfThreeApps, false, {"a4-old", "a5-old"}},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (const QString &key : {DashboardKeys::seenReviewIDsByAccount, DashboardKeys::reviewsCheckedAccounts, DashboardKeys::reviewsReadApps,
                                   DashboardKeys::reviewsReadAt})
            defaults.remove(key);
        listed.clear();
        for (const QString &app : appIDs) add(app, app + "-old", written);
        const QDateTime beforeChecks = QDateTime::currentDateTimeUtc();
        EXPECT_EQ(check(), QStringList{});   // the account's first check records
        EXPECT_EQ(check(), QStringList{});
        ASSERT_EQ(LiveStatsSeen::appsWithReviewsRead(defaults, account), QSet<QString>(appIDs.begin(), appIDs.end()));
        const auto readAt = LiveStatsSeen::reviewsReadAt(defaults, account);
        ASSERT_EQ(readAt.size(), appIDs.size());
        for (const QDateTime &time : readAt) EXPECT_GE(time, beforeChecks);

        shape.make();
        if (!shape.withReadTimes) defaults.remove(DashboardKeys::reviewsReadAt);
        EXPECT_EQ(check(), shape.told);
        EXPECT_EQ(LiveStatsSeen::reviewsReadAt(defaults, account).size(), appIDs.size());
        add("a1", "a1-new", QDateTime::currentDateTimeUtc());
        add("a5", "a5-new", QDateTime::currentDateTimeUtc());
        EXPECT_EQ(check(), (QStringList{"a1-new", "a5-new"}));
        EXPECT_EQ(check(), QStringList{});
    }
}

// App Store Connect may list a review days after it was written (moderation
// holds some): of an app read before, a review the record doesn't hold is
// news however old, told once. An app read for the first time (a transfer)
// tells what was written since the account's last read, less a day, and
// records its history.
TEST_F(LiveStatsChecksTest, AReviewListedLateIsNewsHoweverOldAndAFirstReadTellsNoHistory) {
    const QString account = testCredentials().accountID();
    reviews("a1", {"r1"});
    reviews("a2", {});
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    const QDateTime lastRead = LiveStatsSeen::reviewsReadAt(defaults, account).value(QStringLiteral("a1"));
    ASSERT_TRUE(lastRead.isValid());
    const qint64 late = std::chrono::seconds(reviewsListedLate).count();
    asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two"), appItem("a3", "Three")})));
    asc.on("GET", "/v1/apps/a1/customerReviews",
           FakeServer::json(dataList({reviewItem("late", 4, lastRead.addSecs(-3600)), reviewItem("r1", 4, written),
                                      reviewItem("held", 4, lastRead.addDays(-3))})));
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({reviewItem("first", 4, lastRead.addDays(-3))})));
    asc.on("GET", "/v1/apps/a3/customerReviews",
           FakeServer::json(dataList({reviewItem("transferred-new", 4, lastRead.addSecs(-late + 3600)),
                                      reviewItem("transferred-old", 4, lastRead.addSecs(-late - 3600))})));
    const auto check = [&] {
        QStringList told;
        for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults))) told.append(fresh.review.id);
        return told;
    };
    EXPECT_EQ(check(), (QStringList{"late", "held", "first", "transferred-new"}));
    EXPECT_EQ(live.newReviewCount(), 4);
    EXPECT_TRUE(LiveStatsSeen::reviewIDs(defaults, account).contains(QStringLiteral("transferred-old")));
    EXPECT_EQ(check(), QStringList{});
    EXPECT_EQ(live.newReviewCount(), 4);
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
    reviews("a1", {"r2", "r1"});
    reviews("a2", {});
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
                                   DashboardKeys::reviewsCheckedAccounts, DashboardKeys::versionStatesCheckedAccounts,
                                   DashboardKeys::reviewsReadApps, DashboardKeys::versionStatesReadApps,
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
        EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, account), (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));
        EXPECT_EQ(LiveStatsSeen::versionStates(defaults, account), (QJsonObject{{"a1:v1", "IN_REVIEW"}}));
        if (c.otherAccountsRecord) EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, other), QStringList{QStringLiteral("x1")});
        if (c.legacyOwner == other) EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, other), QStringList{QStringLiteral("r1")});
        EXPECT_FALSE(defaults.contains(DashboardKeys::seenReviewIDs));
        EXPECT_FALSE(defaults.contains(DashboardKeys::lastVersionStates));
    }
}

// An account whose apps have no review (and no version) yet has been checked
// all the same: its first review is news, told once; its first version is
// recorded, and that version's first change of state is news.
TEST_F(LiveStatsChecksTest, AnAccountsFirstReviewAndFirstStateChangeAreToldAfterChecksThatFoundNothing) {
    for (const QByteArray app : {"a1", "a2"}) {
        reviews(app, {});
        versions(app, {});
    }
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());

    reviews("a2", {"r1"});
    versions("a1", {{"v1", "PREPARE_FOR_SUBMISSION"}});
    const auto fresh = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].appName, QStringLiteral("Two"));
    EXPECT_EQ(fresh[0].review.id, QStringLiteral("r1"));
    EXPECT_EQ(live.newReviewCount(), 1);
    EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(live.stateChangeCount(), 0);

    versions("a1", {{"v1", "WAITING_FOR_REVIEW"}});
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_EQ(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)),
              (QList<VersionStateChange>{{"One", "vv1", "PREPARE_FOR_SUBMISSION", "WAITING_FOR_REVIEW"}}));
    EXPECT_EQ(live.newReviewCount(), 1);
    EXPECT_EQ(live.stateChangeCount(), 1);
}

// A check that couldn't read the account's app list hasn't looked: the first
// check that reads it only records what is there, whatever the record held.
TEST_F(LiveStatsChecksTest, ACheckWithoutTheAppListIsNoFirstCheck) {
    const QString account = testCredentials().accountID();
    enum class Listing { refused, notListedByCaller, read };
    struct Case {
        const char *name;
        Listing first;
        bool wrongShapeMarked;   // a review record of the wrong shape, its account marked checked
    };
    const Case cases[] = {
        {"the check's own listing is refused", Listing::refused, false},
        {"the caller's listing failed", Listing::notListedByCaller, false},
        {"a record of the wrong shape, then a refused listing", Listing::refused, true},
        {"a record of the wrong shape, then a listing", Listing::read, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &key : {DashboardKeys::seenReviewIDsByAccount, DashboardKeys::reviewsCheckedAccounts,
                                   DashboardKeys::lastVersionStatesByAccount, DashboardKeys::versionStatesCheckedAccounts,
                                   DashboardKeys::reviewsReadApps, DashboardKeys::versionStatesReadApps})
            defaults.remove(key);
        live.setNewReviewCount(0);
        if (c.wrongShapeMarked) {
            defaults.setValue(DashboardKeys::seenReviewIDsByAccount, QJsonObject{{account, QJsonArray{1, 2}}});
            defaults.setValue(DashboardKeys::reviewsCheckedAccounts, QJsonArray{account});
        }
        reviews("a1", {"r1"});
        reviews("a2", {});
        versions("a1", {{"v1", "IN_REVIEW"}});
        versions("a2", {});
        asc.on("GET", "/v1/apps",
               c.first == Listing::refused ? FakeServer::json(R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED"}]})", 401)
                                           : FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two")})));
        std::optional<Account> given;
        if (c.first == Listing::notListedByCaller) given = Account{};
        EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults, given)).isEmpty());
        EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults, given)).isEmpty());
        const bool read = c.first == Listing::read;
        EXPECT_EQ(LiveStatsSeen::hasCheckedReviews(defaults, account), read);
        EXPECT_EQ(LiveStatsSeen::hasCheckedVersionStates(defaults, account), read);

        // The list is read: r1 was there before, so it is recorded, not told.
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two")})));
        EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
        EXPECT_TRUE(awaitSync(checkSubmissionStates(live, service, testCredentials(), &defaults)).isEmpty());
        EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, account), QStringList{QStringLiteral("r1")});
        EXPECT_TRUE(LiveStatsSeen::hasCheckedReviews(defaults, account));
        EXPECT_TRUE(LiveStatsSeen::hasCheckedVersionStates(defaults, account));

        reviews("a1", {"r2", "r1"});
        const auto fresh = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
        ASSERT_EQ(fresh.size(), 1);
        EXPECT_EQ(fresh[0].review.id, QStringLiteral("r2"));
        EXPECT_EQ(live.newReviewCount(), 1);
    }
}

// Records written before checks were marked: one holding ids has been checked
// (nothing old is told again), an empty one is a first check once.
TEST_F(LiveStatsChecksTest, RecordsOfEarlierVersionsTellNothingOldAndAnEmptyOneIsAFirstCheckOnce) {
    const QString account = testCredentials().accountID();
    struct Step {
        QStringList listed;   // a1's reviews
        QStringList told;
    };
    struct Case {
        const char *name;
        QJsonArray stored;
        bool olderSingleRecord;   // kept in the single record this account owns, not in its entry
        QList<Step> steps;
    };
    const Case cases[] = {
        {"ids in the account's entry", {"r1"}, false, {{{"r2", "r1"}, {"r2"}}}},
        {"ids in the older single record", {"r1"}, true, {{{"r2", "r1"}, {"r2"}}}},
        {"an empty entry", {}, false, {{{"r1"}, {}}, {{"r2", "r1"}, {"r2"}}}},
        {"an empty entry, its first check finding nothing", {}, false, {{{}, {}}, {{"r1"}, {"r1"}}}},
        {"an empty older single record", {}, true, {{{}, {}}, {{"r1"}, {"r1"}}}},
    };
    reviews("a2", {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &key : {DashboardKeys::seenReviewIDsByAccount, DashboardKeys::reviewsCheckedAccounts, DashboardKeys::seenReviewIDs,
                                   DashboardKeys::reviewsReadApps, AccountRecord::ownerKey(DashboardKeys::seenReviewIDs)})
            defaults.remove(key);
        if (c.olderSingleRecord) {
            defaults.setValue(DashboardKeys::seenReviewIDs, c.stored);
            defaults.setValue(AccountRecord::ownerKey(DashboardKeys::seenReviewIDs), account);
        } else {
            defaults.setValue(DashboardKeys::seenReviewIDsByAccount, QJsonObject{{account, c.stored}});
        }
        for (const Step &step : c.steps) {
            reviews("a1", step.listed);
            QStringList told;
            for (const auto &fresh : awaitSync(checkNewReviews(live, service, testCredentials(), &defaults))) told.append(fresh.review.id);
            EXPECT_EQ(told, step.told) << "listed " << step.listed.join(u' ').toStdString();
        }
    }
}

// The first write once checks are marked marks every account whose record
// of an earlier version holds something; an empty one stays a first check.
TEST_F(LiveStatsChecksTest, TheFirstMarkedCheckMarksEveryAccountAnEarlierVersionChecked) {
    const QString account = testCredentials().accountID();
    const QString other = QStringLiteral("other-issuer/OTHERKEY1");
    const QString empty = QStringLiteral("empty-issuer/EMPTYKEY1");
    defaults.setValue(DashboardKeys::seenReviewIDsByAccount,
                      QJsonObject{{account, QJsonArray{"r1"}}, {other, QJsonArray{"x1"}}, {empty, QJsonArray{}}});
    reviews("a1", {"r1"});
    reviews("a2", {});
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults)).isEmpty());
    EXPECT_TRUE(LiveStatsSeen::hasCheckedReviews(defaults, account));
    EXPECT_TRUE(LiveStatsSeen::hasCheckedReviews(defaults, other));
    EXPECT_FALSE(LiveStatsSeen::hasCheckedReviews(defaults, empty));
    // From now on a record's ids alone don't count: only the mark does.
    defaults.setValue(DashboardKeys::seenReviewIDsByAccount,
                      QJsonObject{{account, QJsonArray{"r1"}}, {other, QJsonArray{"x1"}}, {empty, QJsonArray{"e1"}}});
    EXPECT_FALSE(LiveStatsSeen::hasCheckedReviews(defaults, empty));
    EXPECT_TRUE(LiveStatsSeen::hasCheckedReviews(defaults, other));
}

// A check whose write waits until its news was told marks the account with
// that write: a write never made (the account was dropped first) leaves the
// next check a first one, which tells nothing that was there before.
TEST_F(LiveStatsChecksTest, AWriteLeftForLaterMarksTheAccountOnlyWhenMade) {
    reviews("a1", {"r1"});
    reviews("a2", {});
    Walk dropped;
    dropped.keepsSeenLater = true;
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults, std::nullopt, &dropped)).isEmpty());
    ASSERT_TRUE(dropped.keepSeen);
    EXPECT_FALSE(LiveStatsSeen::hasCheckedReviews(defaults, testCredentials().accountID()));

    Walk kept;
    kept.keepsSeenLater = true;
    EXPECT_TRUE(awaitSync(checkNewReviews(live, service, testCredentials(), &defaults, std::nullopt, &kept)).isEmpty());
    ASSERT_TRUE(kept.keepSeen);
    EXPECT_TRUE(kept.keepSeen());

    reviews("a1", {"r2", "r1"});
    const auto fresh = awaitSync(checkNewReviews(live, service, testCredentials(), &defaults));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].review.id, QStringLiteral("r2"));
    EXPECT_EQ(live.newReviewCount(), 1);
}
