// Home and Submissions show the same versions of each app: Home's visit (the
// focus app's details and the live refresh's check of every app) reads them
// once for both, so a Submissions visit right after it asks App Store Connect
// for no version list, nor for the apps.
#include "ConnectTestSupport.h"
#include "ModelWork.h"

#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "launch/SubmissionsModel.h"
#include "platform/Defaults.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/Temp.h"
#include "ui/LiveStatsModel.h"

#include <QJsonArray>
#include <QJsonDocument>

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
