// Home and Submissions show the same versions of each app: Home's visit (the
// focus app's details and the live refresh's check of every app) reads them
// once for both, so a Submissions visit right after it asks App Store Connect
// for no version list, nor for the apps.
#include "ConnectTestSupport.h"
#include "ModelWork.h"

#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsChecks.h"
#include "dashboard/LiveStatsRefresher.h"
#include "launch/SubmissionsModel.h"
#include "platform/Defaults.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/LiveStatsModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace homethensubmissions {

constexpr int appCount = 12;

QByteArray listOf(QJsonArray data) { return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact); }

FakeServer::Response answer(const FakeServer::Request &request) {
    using modelwork::resource;
    const QString path = QString::fromLatin1(request.path);
    if (path == QStringLiteral("/v1/apps")) {
        QJsonArray apps;
        for (int i = 1; i <= appCount; ++i) apps.append(resource("apps", QStringLiteral("a%1").arg(i), {{"name", QStringLiteral("App %1").arg(i)}}));
        return FakeServer::json(listOf(apps));
    }
    const QString app = path.section(u'/', 3, 3);
    if (path.endsWith(QStringLiteral("/appStoreVersions")))
        return FakeServer::json(listOf({resource("appStoreVersions", app + QStringLiteral("-v"),
                                                 {{"versionString", "1.0"}, {"appStoreState", "WAITING_FOR_REVIEW"}, {"platform", "IOS"}})}));
    if (path.endsWith(QStringLiteral("/customerReviews"))) return FakeServer::json(listOf({}));
    // No sales report on any day.
    return FakeServer::json(R"({"errors":[{"status":"404","code":"NOT_FOUND"}]})", 404);
}

}

TEST(HomeThenSubmissions, SubmissionsRightAfterHomeReadsNoVersionListHomeRead) {
    AscFakeServer asc;
    asc.setFallback(homethensubmissions::answer);
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC));
    ASCCredentials credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");
    credentials.lease = AccountLease::issue();   // as the credentials store hands them out

    LiveStatsModel stats(&defaults);
    LiveStatsRefresher refresher(stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr});
    DashboardModel home(DashboardModel::Options{asc.url(), &defaults, &clock});
    DashboardLoader loader(home, stats, refresher, &defaults);
    awaitSync(loader.load(credentials));
    const auto versionReads = [&] {
        const auto requests = asc.requests();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const FakeServer::Request &r) { return r.path.endsWith("/appStoreVersions"); });
    };
    ASSERT_EQ(versionReads(), homethensubmissions::appCount);   // each app once: the focus app's details serve the check

    asc.clear();
    clock.advance(90);
    SubmissionsModel submissions(asc.url(), clock);
    awaitSync(submissions.refresh(credentials));
    EXPECT_EQ(asc.count(), 0);
    ASSERT_EQ(submissions.versionsByApp().size(), homethensubmissions::appCount);
    EXPECT_EQ(submissions.versions(QStringLiteral("a7")).first().state, QStringLiteral("WAITING_FOR_REVIEW"));

    // Refresh reads every app anew.
    awaitSync(submissions.refresh(credentials, true));
    EXPECT_EQ(versionReads(), homethensubmissions::appCount);
}

// The screen in front goes first: with another screen's backfill (the hourly
// check of every app's reviews, run again until it waits for the allowance)
// at its margin, opening Submissions still reads every app's versions, and
// App Store Connect refuses nothing.
TEST(HomeThenSubmissions, SubmissionsReadsItsVersionsWhileABackfillWaits) {
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC));
    HourlyLimitedAsc asc(clock, 60, homethensubmissions::answer);
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    LiveStatsModel stats(&defaults);
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    asc.spendElsewhere(credentials.accountID(), 20);

    ASCService backfill(asc.url(), clock);
    LiveStatsChecks::Walk walk;
    for (int run = 0; run < 4 && !walk.pausedUntil; ++run) {
        awaitSync(LiveStatsChecks::checkNewReviews(stats, backfill, credentials, &defaults, std::nullopt, &walk));
        clock.advance(10);
    }
    // (Paused at its margin as counted with its requests under way: once they are answered the
    // count can stand a request or two higher, so the walk's turn right now isn't checked.)
    ASSERT_TRUE(walk.pausedUntil);

    SubmissionsModel submissions(asc.url(), clock);
    awaitSync(submissions.refresh(credentials));
    for (const auto &app : submissions.apps())
        EXPECT_EQ(submissions.versionsState(app.id), SubmissionsModel::VersionsState::read) << app.id.toStdString();
    EXPECT_EQ(submissions.apps().size(), homethensubmissions::appCount);
    EXPECT_FALSE(submissions.status());
    EXPECT_EQ(asc.refused(), 0);
    // The backfill still waits; the reserve is left for the user's own requests.
    EXPECT_FALSE(backfill.walkTurn(credentials));
    EXPECT_GE(60 - asc.sentInHour(credentials.accountID()), RequestAllowance::reserveOf(60));
}

// Submissions opened while Home's checks read every app of 230: each app's
// version list is read once, whichever screen asked first, the other taking
// that read (joined while it was under way, kept once it was in).
TEST(HomeThenSubmissions, SubmissionsOpenedWhileHomeChecksReadsEachVersionListOnce) {
    constexpr int manyApps = 230;
    AscFakeServer asc;
    asc.setFallback([](const FakeServer::Request &request) {
        using modelwork::resource;
        if (request.path == "/v1/apps") {
            QJsonArray apps;
            for (int i = 1; i <= manyApps; ++i)
                apps.append(resource("apps", QStringLiteral("a%1").arg(i), {{"name", QStringLiteral("App %1").arg(i)}}));
            return FakeServer::json(homethensubmissions::listOf(apps));
        }
        return homethensubmissions::answer(request);
    });
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC));
    ASCService::forgetAppLists();
    ASCCredentials credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");
    credentials.lease = AccountLease::issue();
    const auto readsOf = [&](const QByteArray &list) {
        QHash<QByteArray, int> reads;
        for (const auto &request : asc.requests())
            if (request.path.startsWith("/v1/apps/") && request.path.endsWith(list)) ++reads[request.path];
        return reads;
    };

    LiveStatsModel stats(&defaults);
    LiveStatsRefresher refresher(stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr});
    DashboardModel home(DashboardModel::Options{asc.url(), &defaults, &clock});
    DashboardLoader loader(home, stats, refresher, &defaults);
    auto loading = loader.load(credentials);
    // Home's checks are under way when Submissions opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readsOf("/customerReviews").size() >= 8; }, patientMs));
    SubmissionsModel submissions(asc.url(), clock);
    awaitSync(submissions.refresh(credentials));
    awaitSync(std::move(loading));

    EXPECT_EQ(submissions.apps().size(), manyApps);
    for (const auto &app : submissions.apps())
        EXPECT_EQ(submissions.versionsState(app.id), SubmissionsModel::VersionsState::read) << app.id.toStdString();
    ASSERT_TRUE(stats.checks());
    EXPECT_TRUE(stats.checks()->whole) << stats.checks()->text.toStdString();
    const auto versions = readsOf("/appStoreVersions");
    EXPECT_EQ(versions.size(), manyApps);
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    credentials.lease.revoke();
}
