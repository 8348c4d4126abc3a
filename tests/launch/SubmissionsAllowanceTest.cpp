// Submissions' walk over every app within the hour's allowance: against a fake
// App Store Connect that enforces its limit per rolling hour and key, it stops
// at the reserve kept for the user's own requests, keeps what it read, says
// when it goes on, and then reads the rest; never refused.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/RequestAllowance.h"
#include "launch/SubmissionsModel.h"
#include "support/FixedClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

constexpr int submissionAppCount = 12;

// Twelve apps, each with one version waiting for review.
FakeServer::Response twelveAppsWithVersions(const FakeServer::Request &request) {
    static const QRegularExpression versions(QStringLiteral("^/v1/apps/(a\\d+)/appStoreVersions$"));
    const QString path = QString::fromLatin1(request.path);
    if (path == QStringLiteral("/v1/apps")) {
        QJsonArray data;
        for (int i = 1; i <= submissionAppCount; ++i)
            data.append(QJsonObject{{"type", "apps"},
                                    {"id", QStringLiteral("a%1").arg(i)},
                                    {"attributes", QJsonObject{{"name", QStringLiteral("App %1").arg(i)},
                                                               {"bundleId", QStringLiteral("com.me.app%1").arg(i)}}}});
        return FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
    }
    if (const auto match = versions.match(path); match.hasMatch()) {
        const QJsonObject version{{"type", "appStoreVersions"},
                                  {"id", match.captured(1) + QStringLiteral("-v1")},
                                  {"attributes", QJsonObject{{"versionString", "1.0"}, {"platform", "IOS"},
                                                             {"appStoreState", "WAITING_FOR_REVIEW"}}}};
        return FakeServer::json(QJsonDocument(QJsonObject{{"data", QJsonArray{version}}}).toJson(QJsonDocument::Compact));
    }
    return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
}

}

TEST(SubmissionsAllowance, TheWalkStopsAtTheReserveSaysWhenAndGoesOnWithTheRest) {
    struct Case {
        const char *name;
        HourlyLimitedAsc::Telling telling;
        int limit;
        int spentBefore;   // by other tools (told) or earlier screens (silent: counted here too)
    };
    // Either way the app list leaves 9 requests above the reserve (15 of 60, 900 of 3,600): 9 apps' versions.
    const Case cases[] = {
        {"the answers say where the key stands", HourlyLimitedAsc::Telling::told, 60, 35},
        {"the answers say nothing", HourlyLimitedAsc::Telling::silent, RequestAllowance::assumedHourLimit, 2690},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RequestAllowance::shared().forgetAll();
        FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()));
        HourlyLimitedAsc asc(clock, c.limit, twelveAppsWithVersions, c.telling);
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        asc.spendElsewhere(credentials.accountID(), c.spentBefore);
        if (c.telling == HourlyLimitedAsc::Telling::silent) {
            // Spent by this process's other screens: counted here.
            for (int i = 0; i < c.spentBefore; ++i)
                RequestAllowance::shared().noteSent(asc.url(), credentials.accountID(), credentials.lease, clock.now());
        }

        SubmissionsModel model(asc.url(), clock);
        awaitSync(model.refresh(credentials));
        using State = SubmissionsModel::VersionsState;
        int read = 0;
        for (const auto &app : model.apps()) {
            const State state = model.versionsState(app.id);
            EXPECT_TRUE(state == State::read || state == State::later) << app.id.toStdString();
            if (state == State::read) {
                ++read;
                EXPECT_EQ(model.versions(app.id).first().state, QStringLiteral("WAITING_FOR_REVIEW"));
            }
        }
        // Down to the reserve, in whatever order the answers of the apps asked at once came back.
        EXPECT_EQ(read, 9);
        EXPECT_LE(asc.sentInHour(credentials.accountID()), c.spentBefore + 1 + 9);   // never past the reserve
        EXPECT_EQ(asc.refused(), 0);
        ASSERT_TRUE(model.pausedUntil());
        EXPECT_EQ(*model.pausedUntil(), QDateTime(QDate(2026, 12, 13), QTime(11, 0), QTimeZone::utc()));
        EXPECT_EQ(model.status(), QStringLiteral("Read %1 of 12 apps. The other %2 are read from 11:00, so that App Store "
                                                 "Connect stays open for your other screens.")
                                      .arg(read)
                                      .arg(submissionAppCount - read));
        EXPECT_FALSE(model.loadFailed());
        EXPECT_FALSE(model.isLoading());

        // The user's own request goes out during the pause (a screen's first list).
        ASCService other(asc.url(), clock);
        EXPECT_EQ(awaitSync(other.listApps(credentials)).size(), submissionAppCount);
        EXPECT_EQ(asc.refused(), 0);
        // A walk started meanwhile pauses too: past its app list it reads no more than the reserve leaves.
        const int sent = asc.sentInHour(credentials.accountID());
        SubmissionsModel another(asc.url(), clock);
        awaitSync(another.refresh(credentials, true));
        EXPECT_LE(asc.sentInHour(credentials.accountID()), std::max(sent + 1, c.limit - RequestAllowance::reserveOf(c.limit)));
        EXPECT_TRUE(another.pausedUntil());
        EXPECT_EQ(asc.refused(), 0);

        // Once the hour has gone by, the rest are read.
        clock.set(*model.pausedUntil());
        awaitSync(model.goOn());
        for (const auto &app : model.apps()) EXPECT_EQ(model.versionsState(app.id), State::read) << app.id.toStdString();
        EXPECT_FALSE(model.pausedUntil());
        EXPECT_FALSE(model.status());
        EXPECT_EQ(asc.refused(), 0);
    }
}

// A refresh, other credentials or a cleared model drop the pause: nothing more goes on of it.
TEST(SubmissionsAllowance, APauseOfCredentialsReplacedGoesNoFurther) {
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()));
    HourlyLimitedAsc asc(clock, 60, twelveAppsWithVersions);
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    asc.spendElsewhere(credentials.accountID(), 35);
    SubmissionsModel model(asc.url(), clock);
    awaitSync(model.refresh(credentials));
    ASSERT_TRUE(model.pausedUntil());
    credentials.lease.revoke();
    clock.set(*model.pausedUntil());
    const int sent = asc.count();
    awaitSync(model.goOn());
    EXPECT_EQ(asc.count(), sent);
    EXPECT_FALSE(model.pausedUntil());
}

// Counts and cards true. A visit that takes what Home read a moment ago says
// on each card when that was. A Refresh the allowance pauses counts what this
// read settled, and the cards it didn't reach keep the states they showed,
// marked with when those were read; a revisit while still paused shows the
// states kept (not "Read later" with nothing), and going on replaces them all.
TEST(SubmissionsAllowance, TheCountIsThisReadsAndNoCardLosesWhatItShowed) {
    const QDateTime start(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc());
    FixedClock clock(start);
    HourlyLimitedAsc asc(clock, 60, twelveAppsWithVersions);
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    using State = SubmissionsModel::VersionsState;

    // Home's check read every app's versions at 10:00, kept for the account.
    ASCService home(asc.url(), clock);
    const auto listed = awaitSync(home.listApps(credentials));
    for (const auto &app : listed) awaitSync(home.fetchVersionsReusing(app.id, credentials, true));
    clock.advance(60);
    const int sent = asc.count();
    SubmissionsModel model(asc.url(), clock);
    awaitSync(model.refresh(credentials));
    EXPECT_EQ(asc.count(), sent);
    ASSERT_EQ(model.apps().size(), submissionAppCount);
    for (const auto &app : model.apps()) {
        EXPECT_EQ(model.versionsState(app.id), State::read) << app.id.toStdString();
        EXPECT_EQ(model.earlierRead(app.id), start) << app.id.toStdString();
    }
    EXPECT_FALSE(model.status());
    EXPECT_EQ(SubmissionsModel::asReadText(start, clock.now(), clock.timeZone()), QStringLiteral("As read at 10:00"));
    EXPECT_EQ(SubmissionsModel::asReadText(start, start.addDays(1), clock.timeZone()), QStringLiteral("As read at 10:00 yesterday"));
    EXPECT_EQ(SubmissionsModel::asReadText(start, start.addDays(3), clock.timeZone()), QStringLiteral("As read at 10:00 on 13 Dec"));

    // Other tools spend the key down to room for the app list and 5 apps above the reserve; Refresh reads anew.
    asc.spendElsewhere(credentials.accountID(), 60 - 13 - 1 - 5 - RequestAllowance::reserveOf(60));
    const QDateTime refreshedAt = clock.now();
    awaitSync(model.refresh(credentials, true));
    EXPECT_EQ(asc.refused(), 0);
    ASSERT_TRUE(model.pausedUntil());
    const auto expectCountEqualsCards = [&](const SubmissionsModel &m) {
        int settled = 0;
        for (const auto &app : m.apps()) {
            SCOPED_TRACE(app.id.toStdString());
            // Every card shows a state: read now, or one kept and marked with when it was read.
            EXPECT_EQ(m.versions(app.id).size(), 1);
            EXPECT_EQ(m.versions(app.id).value(0).state, QStringLiteral("WAITING_FOR_REVIEW"));
            if (m.versionsState(app.id) == State::later) {
                const QDateTime readAt = m.earlierRead(app.id).value_or(QDateTime());
                EXPECT_TRUE(readAt == start || readAt == refreshedAt) << readAt.toString(Qt::ISODate).toStdString();
            } else {
                EXPECT_EQ(m.versionsState(app.id), State::read);
                ++settled;
            }
        }
        EXPECT_EQ(m.status(), QStringLiteral("Read %1 of 12 apps. The other %2 are read from 11:00, so that App Store Connect "
                                             "stays open for your other screens.")
                                  .arg(settled)
                                  .arg(submissionAppCount - settled));
        return settled;
    };
    const int readByRefresh = expectCountEqualsCards(model);
    EXPECT_EQ(readByRefresh, 5);
    for (const auto &app : model.apps())
        if (model.versionsState(app.id) == State::read) EXPECT_FALSE(model.earlierRead(app.id)) << app.id.toStdString();

    // A revisit once what was read is no longer fresh, the allowance at the reserve (other tools spent
    // what the pause left above it, as the answer to a request of the user's own says): no app's
    // versions go out, and every card keeps its state, marked.
    clock.advance(150);
    asc.spendElsewhere(credentials.accountID(),
                       std::max(60 - RequestAllowance::reserveOf(60) - asc.sentInHour(credentials.accountID()) - 1, 0));
    ASCService screen(asc.url(), clock);
    EXPECT_EQ(awaitSync(screen.listApps(credentials)).size(), submissionAppCount);
    SubmissionsModel revisit(asc.url(), clock);
    awaitSync(revisit.refresh(credentials));
    EXPECT_EQ(asc.refused(), 0);
    EXPECT_EQ(expectCountEqualsCards(revisit), 0);

    // Once the hour has gone by the rest are read, and the marks go.
    clock.set(revisit.pausedUntil()->addSecs(300));
    awaitSync(revisit.goOn());
    for (const auto &app : revisit.apps()) {
        EXPECT_EQ(revisit.versionsState(app.id), State::read) << app.id.toStdString();
        EXPECT_FALSE(revisit.earlierRead(app.id)) << app.id.toStdString();
    }
    EXPECT_FALSE(revisit.status());
    EXPECT_EQ(asc.refused(), 0);
}
