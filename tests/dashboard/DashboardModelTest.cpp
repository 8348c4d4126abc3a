// The dashboard model: the focus app and its details from App Store Connect,
// the figures derived from them, the personal best and the two records kept
// in the defaults.
#include "DashboardFixture.h"

#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/StatusTiles.h"
#include "ui/AccountRecord.h"

#include <QTest>
#include <QUrlQuery>

namespace {

QList<FakeServer::Request> requestsTo(const AscFakeServer &asc, const QByteArray &path) {
    QList<FakeServer::Request> found;
    for (const auto &request : asc.requests()) {
        if (request.path == path) found.append(request);
    }
    return found;
}

QStringList reviewIDs(const QList<CustomerReview> &reviews) {
    QStringList ids;
    for (const auto &r : reviews) ids.append(r.id);
    return ids;
}

}

struct DashboardModelTest : DashboardFixture {
    AscFakeServer asc;
    FixedClock clock{QDateTime(QDate(2026, 3, 30), QTime(10, 0), berlin()), berlin()};
    DashboardModel model{DashboardModel::Options{asc.url(), &defaults, &clock}};

    void serveApps(const QList<QJsonObject> &apps) { asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps))); }
};

TEST_F(DashboardModelTest, AppsTheFocusAppAndItsDetails) {
    // Incomplete credentials: nothing is asked.
    awaitSync(model.loadApps(ASCCredentials{}));
    EXPECT_EQ(asc.count(), 0);

    // No apps: no focus and no details request.
    serveApps({});
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_TRUE(model.apps().isEmpty());
    EXPECT_FALSE(model.selectedAppID());
    EXPECT_EQ(asc.count(), 1);

    // The first app becomes the focus; a failed versions list is empty while
    // the reviews still arrive.
    serveApps({appItem("a1", "One"), appItem("a2", "Two")});
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({reviewItem("r1", 5, clock.now().addDays(-1))})));
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.apps().size(), 2);
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("a1"));
    EXPECT_TRUE(model.versions().isEmpty());
    EXPECT_EQ(reviewIDs(model.reviews()), QStringList{"r1"});
    ASSERT_EQ(requestsTo(asc, "/v1/apps/a1/appStoreVersions").size(), 1);
    EXPECT_TRUE(requestsTo(asc, "/v1/apps/a1/appStoreVersions").first().query.contains("limit=10"));
    EXPECT_TRUE(requestsTo(asc, "/v1/apps/a1/customerReviews").first().query.contains("limit=200"));

    // A kept focus survives a reload; a focus no longer listed falls back to the first app.
    model.setSelectedAppID(QStringLiteral("a2"));
    asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "2.0", "IN_REVIEW")})));
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({})));
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("a2"));
    EXPECT_EQ(model.inReviewCount(), 1);
    serveApps({appItem("a3", "Three")});
    asc.on("GET", "/v1/apps/a3/appStoreVersions", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a3/customerReviews", FakeServer::json(dataList({})));
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("a3"));

    // A failed app list keeps everything.
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 503));
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.apps().size(), 1);
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("a3"));
}

TEST_F(DashboardModelTest, AnswersForAnAppNoLongerInFocusAreDropped) {
    FakeServer::Response slow = FakeServer::json(dataList({reviewItem("old", 1, clock.now())}));
    slow.delay = std::chrono::milliseconds(400);
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a1/customerReviews", slow);
    asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({reviewItem("new", 4, clock.now())})));

    model.setSelectedAppID(QStringLiteral("a1"));
    auto first = model.loadDetails(testCredentials());
    model.setSelectedAppID(QStringLiteral("a2"));
    awaitSync(model.loadDetails(testCredentials()));
    awaitSync(std::move(first));
    EXPECT_EQ(reviewIDs(model.reviews()), QStringList{"new"});
}

TEST_F(DashboardModelTest, StateCountsAndTheActiveVersion) {
    struct Case {
        QList<QJsonObject> versions;
        int inReview, waiting, rejected;
        QString active;   // version id, empty for none
    };
    const QList<Case> cases{
        {{}, 0, 0, 0, ""},
        {{versionItem("v1", "1", "READY_FOR_SALE"), versionItem("v2", "2", "WAITING_FOR_REVIEW")}, 0, 1, 0, "v2"},
        {{versionItem("v1", "1", "in_review"), versionItem("v2", "2", "PENDING_DEVELOPER_RELEASE")}, 1, 0, 0, "v1"},
        {{versionItem("v1", "1", "READY_FOR_SALE"), versionItem("v2", "2", "PENDING_DEVELOPER_RELEASE")}, 0, 0, 0, "v2"},
        {{versionItem("v1", "1", "REJECTED"), versionItem("v2", "2", "METADATA_REJECTED"), versionItem("v3", "3", "INVALID_BINARY")},
         0, 0, 3, "v1"},
    };
    model.setSelectedAppID(QStringLiteral("a1"));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({})));
    for (const auto &c : cases) {
        asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList(c.versions)));
        awaitSync(model.loadDetails(testCredentials()));
        EXPECT_EQ(model.inReviewCount(), c.inReview);
        EXPECT_EQ(model.waitingForReviewCount(), c.waiting);
        EXPECT_EQ(model.rejectedCount(), c.rejected);
        EXPECT_EQ(model.activeVersion() ? model.activeVersion()->id : QString(), c.active);
    }
}

TEST_F(DashboardModelTest, RecentReviewsRunSevenCalendarDaysBack) {
    // Now is the day after the spring change of clocks: seven calendar days
    // back is 10:00 local time, 167 hours ago.
    const QDateTime weekAgo(QDate(2026, 3, 23), QTime(10, 0), berlin());
    auto answered = reviewItem("answered", 2, clock.now().addSecs(-60));
    answered.insert("relationships", QJsonObject{{"response", QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"}, {"id", "x"}}}}}});
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({})));
    QJsonObject page = QJsonDocument::fromJson(dataList({answered, reviewItem("zero", 0, clock.now().addDays(-2)), reviewItem("edge", 5, weekAgo),
                                                         reviewItem("older", 1, weekAgo.addSecs(-1))}))
                           .object();
    page.insert("included", QJsonArray{QJsonObject{{"type", "customerReviewResponses"}, {"id", "x"},
                                                   {"attributes", QJsonObject{{"responseBody", "Thanks"}, {"state", "PUBLISHED"}}}}});
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(QJsonDocument(page).toJson(QJsonDocument::Compact)));
    model.setSelectedAppID(QStringLiteral("a1"));
    EXPECT_DOUBLE_EQ(model.averageRecentRating(), 0.0);
    awaitSync(model.loadDetails(testCredentials()));
    EXPECT_EQ(reviewIDs(model.recentReviews()), (QStringList{"answered", "zero", "edge"}));
    EXPECT_EQ(reviewIDs(model.reviewsNeedingReply()), (QStringList{"zero", "edge"}));
    EXPECT_DOUBLE_EQ(model.averageRecentRating(), 3.5);   // 2 and 5; the 0 is left out
}

TEST_F(DashboardModelTest, PersonalBestRisesOnlyOnANewHeightOfItsOwnAccount) {
    const QString first = testCredentials().accountID();
    const QString second = QStringLiteral("other-issuer/OTHERKEY1");
    const AccountRecord::Owner firstOwner(first, AccountLease::issue()), secondOwner(second, AccountLease::issue());
    // The one best kept before bests were per account: the first account
    // checked takes it over, even on a day that beats nothing.
    defaults.setValue(DashboardKeys::personalBestDownloads, 12);
    EXPECT_EQ(model.personalBest(first), 12);
    model.checkPersonalBest(firstOwner, 3);
    EXPECT_FALSE(model.isNewPersonalBest());
    EXPECT_FALSE(defaults.contains(DashboardKeys::personalBestDownloads));
    EXPECT_EQ(model.personalBest(first), 12);
    EXPECT_EQ(model.personalBest(second), 0);

    const QList<std::pair<qint64, bool>> checks{{13, true}, {13, false}, {0, false}, {14, true}, {-5, false}};
    for (const auto &[today, flag] : checks) {
        model.checkPersonalBest(firstOwner, today);
        EXPECT_EQ(model.isNewPersonalBest(), flag) << today;
    }
    EXPECT_EQ(model.personalBest(first), 14);

    // Another account starts from nothing: 0 downloads is no record, 1 is;
    // the first account's best stays its own.
    model.checkPersonalBest(secondOwner, 0);
    EXPECT_FALSE(model.isNewPersonalBest());
    EXPECT_EQ(model.personalBest(second), 0);
    model.checkPersonalBest(secondOwner, 1);
    EXPECT_TRUE(model.isNewPersonalBest());
    EXPECT_EQ(model.personalBest(second), 1);
    EXPECT_EQ(model.personalBest(first), 14);

    // Without an account nothing is kept.
    model.checkPersonalBest(AccountRecord::Owner::nobody(), 50);
    EXPECT_FALSE(model.isNewPersonalBest());
    EXPECT_EQ(model.personalBest(QString()), 0);
    EXPECT_EQ(defaults.objectValue(DashboardKeys::personalBestDownloadsByAccount).size(), 2);
}

// The days already loaded count as seen: the best is raised to the highest of
// them before today is compared, so only a day that beats them is a new best.
TEST_F(DashboardModelTest, PersonalBestCountsTheDaysAlreadyLoaded) {
    const QString account = testCredentials().accountID();
    const AccountRecord::Owner owner(account, AccountLease::issue());
    struct Check {
        qint64 today, earlier;
        bool isNew;
        qint64 stored, seen;
    };
    const QList<Check> checks{
        {531, 556, false, 556, 556},   // a fresh profile below the loaded days
        {556, 556, false, 556, 556},   // equal to them: the tile's rule, but no new best
        {557, 556, true, 557, 557},    // beats them
        {0, 600, false, 600, 600},     // no downloads today; the history still raises the best
        {580, 0, false, 600, 600},     // no history: the stored best alone
        {601, 590, true, 601, 601},
    };
    for (const auto &check : checks) {
        model.checkPersonalBest(owner, check.today, check.earlier);
        EXPECT_EQ(model.isNewPersonalBest(), check.isNew) << check.today << " after " << check.earlier;
        EXPECT_EQ(model.personalBest(account), check.stored) << check.today << " after " << check.earlier;
        EXPECT_EQ(model.bestSeen(account, check.earlier), check.seen);
    }
    // Shown before the check stores it, and for nobody nothing.
    EXPECT_EQ(model.bestSeen(account, 700), 700);
    EXPECT_EQ(model.bestSeen(QString(), 700), 0);
    // A revoked lease writes nothing.
    AccountRecord::Owner gone(account, AccountLease::issue());
    gone.lease.revoke();
    model.checkPersonalBest(gone, 10, 900);
    EXPECT_EQ(model.personalBest(account), 601);
}

TEST_F(DashboardModelTest, LastVisitAndPinnedSuggestionRecords) {
    EXPECT_FALSE(model.lastSeenAt());
    defaults.setValue(DashboardKeys::lastSeenAt, QStringLiteral("yesterday"));
    EXPECT_FALSE(model.lastSeenAt());   // not a date: no previous visit
    model.setLastSeenAt(clock.now());
    EXPECT_EQ(model.lastSeenAt(), clock.now());
    model.setLastSeenAt(std::nullopt);
    EXPECT_FALSE(defaults.contains(DashboardKeys::lastSeenAt));

    const CachedSuggestion pinned{"2026-03-29", "trophy.fill", "yellow", "Title", "analytics"};
    const AccountRecord::Owner ownerA(QStringLiteral("issuer/A"), AccountLease::issue());
    model.saveSuggestion(pinned, ownerA);
    EXPECT_EQ(model.cachedSuggestion("2026-03-29", "issuer/A"), pinned);
    EXPECT_FALSE(model.cachedSuggestion("2026-03-30", "issuer/A"));   // another day's
    EXPECT_FALSE(model.cachedSuggestion("2026-03-29", "issuer/B"));   // another account's
    EXPECT_FALSE(model.cachedSuggestion("2026-03-29", QString()));
    // One kept before pins had owners is no one's.
    defaults.remove(AccountRecord::ownerKey(DashboardKeys::todaySuggestion));
    EXPECT_FALSE(model.cachedSuggestion("2026-03-29", "issuer/A"));

    model.saveSuggestion(pinned, ownerA);
    defaults.setValue(DashboardKeys::todaySuggestion, QJsonObject{{"dayKey", "2026-03-29"}, {"icon", 3}});
    EXPECT_FALSE(model.cachedSuggestion("2026-03-29", "issuer/A"));
    EXPECT_TRUE(defaults.contains(DashboardKeys::todaySuggestion));   // left as it was

    EXPECT_EQ(CachedSuggestion::tintColor("red"), SuggestionTint::red);
    EXPECT_EQ(CachedSuggestion::tintName(SuggestionTint::indigo), QStringLiteral("indigo"));
    EXPECT_FALSE(CachedSuggestion::tintColor("magenta"));   // shown in the accent colour
    for (auto tint : {SuggestionTint::yellow, SuggestionTint::orange, SuggestionTint::blue, SuggestionTint::purple, SuggestionTint::green,
                      SuggestionTint::indigo, SuggestionTint::red})
        EXPECT_EQ(CachedSuggestion::tintColor(CachedSuggestion::tintName(tint)), tint);
}

TEST_F(DashboardModelTest, TheWeeksReviewsAreReadPageByPageOrNamedAsTheNewest) {
    // Pages of 200 newest first, one review every `spacing` seconds; the fake
    // links the next page until `total` reviews were given.
    struct Case {
        const char *name;
        int total;
        int spacing;              // seconds between two reviews
        int pagesRead;
        int recent;               // reviews of the week counted
        bool cut;
        const char *value;
        const char *subtitlePrefix;
        // Where the first page's next link leads instead of the next page.
        enum class Link { nextPage, otherHost, firstPageAgain, none } link = Link::nextPage;
        int weekCount = 0;        // when set: this many reviews in the week, the rest from before it
    };
    using Link = Case::Link;
    // Seven calendar days back: an hour short of 7 × 24 across this week's change to summer time.
    const int week = int(model.weekStart().secsTo(clock.now()));
    const Case cases[] = {
        // 518 reviews in the week, then older ones: three pages, every one of the week counted.
        {"a busy week read whole", 2000, week / 518 + 1, 3, 518, false, "518 new", "avg "},
        // More than the bound holds within the week: the newest are named as such.
        // The page after the bound is read to tell: it holds more of the week.
        {"a week past the bound", 3000, 60, DashboardModel::weekReviewLimit / 200 + 1, DashboardModel::weekReviewLimit, true, "1,000+ new", "Newest 1,000: avg "},
        // Exactly the bound in the week: the next page begins before it.
        {"a week of exactly the bound", 3000, 60, DashboardModel::weekReviewLimit / 200 + 1, DashboardModel::weekReviewLimit, false, "1,000 new", "avg ",
         Link::nextPage, DashboardModel::weekReviewLimit},
        // A further page that isn't read (another host, a page already read) or
        // a total beyond the page: the week may go on.
        {"a next link to another host", 3000, 60, 1, 200, true, "200+ new", "Newest 200: avg ", Link::otherHost},
        {"a next link back to the first page", 3000, 60, 1, 200, true, "200+ new", "Newest 200: avg ", Link::firstPageAgain},
        {"a total past the page with no link", 3000, 60, 1, 200, true, "200+ new", "Newest 200: avg ", Link::none},
        // The first page reaches back before the week: one page.
        {"the first page reaches back", 400, 8 * 24 * 3600, 1, 1, false, "1 new", "avg "},
        // The list ends inside the week.
        {"a short list", 150, 3600, 1, 150, false, "150 new", "avg "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer pages;
        const QDateTime newest = clock.now().addSecs(-30);
        const QUrl base = pages.url();
        pages.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One")})));
        pages.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({})));
        pages.onHandler("GET", "/v1/apps/a1/customerReviews", [&](const FakeServer::Request &request) {
            const int from = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("cursor")).toInt();
            QJsonArray data;
            for (int i = from; i < std::min(from + 200, c.total); ++i) {
                const QDateTime created = c.weekCount > 0 && i >= c.weekCount ? model.weekStart().addSecs(-3600 - qint64(i) * c.spacing)
                                                                               : newest.addSecs(-qint64(i) * c.spacing);
                QJsonObject item = reviewItem(QStringLiteral("r%1").arg(i), 1 + i % 5, created);
                // Every other review has a response.
                if (i % 2 == 0) item.insert("relationships", QJsonObject{{"response", QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"}, {"id", QStringLiteral("p%1").arg(i)}}}}}});
                data.append(item);
            }
            QJsonArray included;
            for (int i = from; i < std::min(from + 200, c.total); i += 2)
                included.append(QJsonObject{{"type", "customerReviewResponses"}, {"id", QStringLiteral("p%1").arg(i)},
                                            {"attributes", QJsonObject{{"responseBody", "Thanks"}, {"state", "PUBLISHED"}}}});
            QJsonObject document{{"data", data}, {"included", included}, {"meta", QJsonObject{{"paging", QJsonObject{{"total", c.total}}}}}};
            QString next = base.toString() + QStringLiteral("/v1/apps/a1/customerReviews?cursor=%1&limit=200").arg(from + 200);
            if (c.link == Link::otherHost) next = QStringLiteral("http://elsewhere.invalid/v1/apps/a1/customerReviews?cursor=200");
            if (c.link == Link::firstPageAgain) next = QString::fromLatin1(request.target);
            if (from + 200 < c.total && c.link != Link::none) {
                document.insert("links", QJsonObject{{"next", next}});
            }
            return FakeServer::json(QJsonDocument(document).toJson(QJsonDocument::Compact));
        });
        DashboardModel weekModel(DashboardModel::Options{pages.url(), &defaults, &clock});
        awaitSync(weekModel.loadApps(testCredentials()));
        EXPECT_EQ(requestsTo(pages, "/v1/apps/a1/customerReviews").size(), c.pagesRead);
        EXPECT_EQ(weekModel.recentReviews().size(), c.recent);
        EXPECT_EQ(weekModel.weekCut(), c.cut);
        // Half of the week's reviews were answered; the rest wait for a reply.
        EXPECT_EQ(weekModel.reviewsNeedingReply().size(), c.recent / 2);
        const auto tiles = StatusTiles::build(weekModel, 0, {}, 0, 0, clock.now());
        EXPECT_EQ(tiles[1].value, QString::fromUtf8(c.value));
        EXPECT_TRUE(tiles[1].subtitle.startsWith(QString::fromUtf8(c.subtitlePrefix))) << tiles[1].subtitle.toStdString();
    }
}

TEST_F(DashboardModelTest, AReplyWrittenOrDeletedLeavesTheKeptDetailsOutOfDate) {
    serveApps({appItem("a1", "One")});
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({reviewItem("r1", 2, clock.now().addDays(-1))})));
    // The second reply is refused: a 4xx says it wasn't applied (a 5xx might have been).
    asc.on("POST", "/v1/customerReviewResponses", {FakeServer::json("{}", 201), FakeServer::json(R"({"errors":[]})", 409)});
    asc.on("DELETE", "/v1/customerReviewResponses/p1", FakeServer::json("", 204));
    const auto reviewReads = [&] { return requestsTo(asc, "/v1/apps/a1/customerReviews").size(); };
    ASCService reviews(asc.url(), clock);
    ASCCredentials other = testCredentials();
    other.issuerID = QStringLiteral("11111111-2222-3333-4444-555555555555");
    struct Step {
        const char *name;
        std::function<void()> write;
        qsizetype reads;   // after the next page load
    };
    const Step steps[] = {
        {"nothing written: the kept details serve", [] {}, 1},
        {"a reply sent", [&] { awaitSync(reviews.saveReviewResponse(WriteClaim{}, "r1", "Thanks", testCredentials())); }, 2},
        {"a reply refused", [&] { expectASCError(reviews.saveReviewResponse(WriteClaim{}, "r1", "Thanks", testCredentials())); }, 2},
        {"another account's reply", [&] { awaitSync(reviews.deleteReviewResponse(WriteClaim{}, "p1", other)); }, 2},
        {"a reply deleted", [&] { awaitSync(reviews.deleteReviewResponse(WriteClaim{}, "p1", testCredentials())); }, 3},
    };
    awaitSync(model.loadApps(testCredentials(), true));
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        DashboardModel visit(DashboardModel::Options{asc.url(), &defaults, &clock});
        awaitSync(visit.loadApps(testCredentials(), true));
        EXPECT_EQ(reviewReads(), step.reads);
        EXPECT_EQ(reviewIDs(visit.reviews()), QStringList{"r1"});
    }
}

TEST_F(DashboardModelTest, FreshDetailsServeTheNextLoadAndAFailureIsNeverKept) {
    serveApps({appItem("a1", "One")});
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "2.0", "IN_REVIEW")})));
    asc.on("GET", "/v1/apps/a1/customerReviews",
           {FakeServer::json(R"({"errors":[]})", 500), FakeServer::json(dataList({reviewItem("r1", 5, clock.now().addDays(-1))}))});
    const auto reviewReads = [&] { return requestsTo(asc, "/v1/apps/a1/customerReviews").size(); };

    // A failed read is never kept: the next page load asks again.
    awaitSync(model.loadApps(testCredentials(), true));
    EXPECT_TRUE(model.reviewsFailed());
    EXPECT_TRUE(model.lastFailureAt());
    awaitSync(model.loadApps(testCredentials(), true));
    EXPECT_EQ(reviewReads(), 2);
    EXPECT_EQ(reviewIDs(model.reviews()), QStringList{"r1"});
    EXPECT_FALSE(model.lastFailureAt());

    // Read a moment ago: another model (a later visit) reuses them, as long as they are fresh.
    DashboardModel later(DashboardModel::Options{asc.url(), &defaults, &clock});
    clock.advance(DashboardModel::detailsFreshSeconds - 1);
    awaitSync(later.loadApps(testCredentials(), true));
    EXPECT_EQ(reviewReads(), 2);
    EXPECT_EQ(reviewIDs(later.reviews()), QStringList{"r1"});
    EXPECT_EQ(later.inReviewCount(), 1);
    // Chosen in the picker (or retried): read again whatever is kept.
    awaitSync(later.loadDetails(testCredentials()));
    EXPECT_EQ(reviewReads(), 3);
    clock.advance(DashboardModel::detailsFreshSeconds);
    awaitSync(later.loadApps(testCredentials(), true));
    EXPECT_EQ(reviewReads(), 4);
    // Another account's credentials are dropped with what was kept.
    later.clear();
    awaitSync(later.loadApps(testCredentials(), true));
    EXPECT_EQ(reviewReads(), 5);
}

// Another screen reads the account's app list anew: a renamed app shows at once without a request
// of Home's own; a list with other apps waits for Home's next read.
TEST_F(DashboardModelTest, TheAppsFollowAnotherScreensNewerReadOfTheSameApps) {
    serveApps({appItem("a1", "One"), appItem("a2", "Two")});
    awaitSync(model.loadApps(testCredentials()));
    ASSERT_EQ(model.apps().size(), 2);
    const auto names = [&] {
        QStringList listed;
        for (const auto &app : model.apps()) listed.append(app.name);
        return listed;
    };
    ASCService elsewhere(asc.url(), clock);
    serveApps({appItem("a1", "One Pro"), appItem("a2", "Two")});
    awaitSync(elsewhere.listApps(testCredentials()));
    const auto lists = requestsTo(asc, "/v1/apps").size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QStringList{"One Pro", "Two"}; }, patientMs)) << names().join(u',').toStdString();
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("a1"));

    // A follower of the test's own, told after Home: once it has the list, Home had it too.
    QObject context;
    qsizetype told = 0;
    elsewhere.followAppLists(&context, [] { return std::optional<ASCCredentials>(testCredentials()); },
                             [&](const QList<ASCApp> &apps) { told = apps.size(); });
    serveApps({appItem("a1", "One Pro"), appItem("a2", "Two"), appItem("a3", "Three")});
    awaitSync(elsewhere.listApps(testCredentials()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 3; }, patientMs));
    EXPECT_EQ(names(), (QStringList{"One Pro", "Two"}));
    EXPECT_EQ(requestsTo(asc, "/v1/apps").size(), lists + 1);   // the other screen's read alone
}
