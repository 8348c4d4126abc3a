// How the crashes screen walks a dozen apps' "App Crashes" reports: every
// app's newest day first, the rows shown as they come and kept in their
// place, what was read kept when App Store Connect refuses or the walk
// pauses, and each report instance read once for the account, also across
// a restart (a new model, service and archive over the same file).
#include "CrashFixture.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/views/CrashRowList.h"
#include "analytics/views/CrashesView.h"
#include "platform/CountText.h"
#include "connect/ASCService.h"
#include "connect/RateLimitWaits.h"
#include "connect/RequestAllowance.h"
#include "store/AccountArchive.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Temp.h"

#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace crasheswalk {

constexpr int walkApps = 12;
constexpr int walkDays = 8;    // daily instances each app's report has made so far

QString appID(int n) { return QStringLiteral("app%1").arg(n); }
QString instanceID(int n, int k) { return QStringLiteral("a%1d%2").arg(n).arg(k); }
// App n crashed n·100 + k times on day k (version 1.0).
qint64 crashesOn(int n, int k) { return qint64(n) * 100 + k; }
// App n's crashes over its newest `days` days of `made`.
qint64 newest(int n, int days, int made = walkDays) {
    qint64 sum = 0;
    for (int k = made; k > made - days && k >= 1; --k) sum += crashesOn(n, k);
    return sum;
}

// An account of twelve apps, "app1" … "app12" ("App 1" …), each with one build
// of version 1.0 (later apps' builds uploaded later, so a sort by upload date
// would slot each new app above the others), no signatures, and an "App
// Crashes" report whose instance of day k holds crashesOn(n, k). With an
// hourly `limit`, App Store Connect refuses past it as the real one does.
struct WalkAccount {
    FixedClock clock{QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc())};
    FakeServer files;
    std::mutex mutex;   // the server's thread reads `made`
    QList<int> made = QList<int>(walkApps + 1, 0);   // days made per app
    std::unique_ptr<AscFakeServer> server;
    AscFakeServer &asc;
    TestDefaults store;
    TempFolder folder;
    std::unique_ptr<AccountArchive> archive = std::make_unique<AccountArchive>(folder.path(QStringLiteral("answers.sqlite")));
    Notifier notifier{QDBusConnection::sessionBus(), QStringLiteral("org.example.NoNotifications")};
    ASCCredentials credentials = testCredentials();
    CrashesModel::WalkGate gate;

    explicit WalkAccount(std::optional<int> limit = std::nullopt)
        : server(limit ? std::make_unique<HourlyLimitedAsc>(clock, *limit, [this](const FakeServer::Request &request) { return answer(request); })
                       : std::make_unique<AscFakeServer>()),
          asc(*server) {
        credentials.lease = AccountLease::issue();
        if (!limit) asc.setFallback([this](const FakeServer::Request &request) { return answer(request); });
        for (int n = 1; n <= walkApps; ++n)
            for (int k = 1; k <= walkDays; ++k) newDay(n);
    }

    static QDate dayOf(int k) { return QDate(2024, 4, 1).addDays(k); }

    // App Store Connect's answers (on the server's thread).
    FakeServer::Response answer(const FakeServer::Request &request) {
        const QStringList path = QString::fromUtf8(request.path).split(QLatin1Char('/'));
        const auto numberIn = [](const QString &id, int from) { return id.mid(from).toInt(); };
        if (request.path == "/v1/apps") {
            QJsonArray apps;
            for (int n = 1; n <= walkApps; ++n) apps.append(appItem(appID(n), QStringLiteral("App %1").arg(n)));
            return FakeServer::json(jsonList(apps));
        }
        if (request.path == "/v1/builds") {
            const int n = numberIn(QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("filter[app]")), 3);
            return FakeServer::json(crashfixture::buildList(
                {{"b" + QString::number(n), "1.0", QDateTime(dayOf(n), QTime(10, 0), QTimeZone::utc()).toString(Qt::ISODate)}}));
        }
        if (path.value(4) == "analyticsReportRequests")   // /v1/apps/appN/analyticsReportRequests
            return FakeServer::json(jsonList({QJsonObject{{"type", "analyticsReportRequests"}, {"id", "req" + QString::number(numberIn(path[3], 3))},
                                                          {"attributes", QJsonObject{{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}}}}}));
        if (path.value(2) == "analyticsReportRequests")   // /v1/analyticsReportRequests/reqN/reports
            return FakeServer::json(jsonList({QJsonObject{{"type", "analyticsReports"}, {"id", "c" + QString::number(numberIn(path[3], 3))},
                                                          {"attributes", QJsonObject{{"name", "App Crashes"}, {"category", "APP_USAGE"}}}}}));
        if (path.value(2) == "analyticsReports") {   // /v1/analyticsReports/cN/instances
            const int n = numberIn(path[3], 1);
            QJsonArray items;
            const std::lock_guard lock(mutex);
            for (int day = made.value(n); day >= 1; --day)
                items.append(QJsonObject{{"type", "analyticsReportInstances"}, {"id", instanceID(n, day)},
                                         {"attributes", QJsonObject{{"granularity", "DAILY"}, {"processingDate", dayOf(day).toString(Qt::ISODate)}}}});
            return FakeServer::json(jsonList(items));
        }
        if (path.value(2) == "analyticsReportInstances") {   // /v1/analyticsReportInstances/aNdK/segments
            QUrl url = files.url();
            url.setPath(QStringLiteral("/files/") + path[3] + QStringLiteral(".gz"));
            return FakeServer::json(jsonList({QJsonObject{{"type", "analyticsReportSegments"}, {"id", path[3] + "s"},
                                                          {"attributes", QJsonObject{{"url", url.toString()}, {"checksum", "x"}}}}}));
        }
        return FakeServer::json("{}", 404);   // no signatures
    }

    // App Store Connect makes app n's next daily instance.
    void newDay(int n) {
        int k = 0;
        {
            const std::lock_guard lock(mutex);
            k = ++made[n];
        }
        files.on("GET", "/files/" + instanceID(n, k).toUtf8() + ".gz",
                 segmentFile({crashfixture::crashHeader, crashfixture::crashRow(dayOf(k).toString(Qt::ISODate), "1.0", QString::number(crashesOn(n, k)))}));
    }

    std::unique_ptr<CrashesModel> model() {
        return std::make_unique<CrashesModel>(
            CrashesModel::Options{asc.url(), true, &store.defaults, &notifier, &clock, archive.get(), gate});
    }

    // A restart: nothing kept in memory, the archive opened anew over its file.
    void restart() {
        ASCService::forgetAppLists();
        const QString path = archive->path();
        archive = std::make_unique<AccountArchive>(path);
    }

    // While `model`'s walk is paused, the clock goes to the pause's end and it
    // loads again, `most` times at the most.
    void waitOutPauses(CrashesModel &model, int most) {
        for (int pause = 0; pause < most && model.status() == CrashesModel::Status::paused; ++pause) {
            clock.set(*model.pausedUntil());
            awaitSync(model.load(credentials, false));
        }
    }

    // The instances whose segments were listed, in order.
    QStringList instancesRead() const {
        QStringList read;
        for (const auto &request : asc.requests())
            if (request.path.startsWith("/v1/analyticsReportInstances/")) read.append(QString::fromUtf8(request.path.split('/').value(3)));
        return read;
    }
    int asked(const QByteArray &prefix) const {
        int count = 0;
        for (const auto &request : asc.requests()) count += request.path.startsWith(prefix);
        return count;
    }
    // Requests App Store Connect and the file host saw.
    int requests() const { return asc.count() + files.count(); }
    void clearLogs() {
        asc.clear();
        files.clear();
    }

    // Each app's figure shown, by app id.
    static QMap<QString, std::optional<qint64>> figures(const CrashesModel &model) {
        QMap<QString, std::optional<qint64>> shown;
        for (const auto &row : model.rows()) shown.insert(row.build.appID, row.crashes);
        return shown;
    }
    // Every app's figure of a whole read of its `made` days.
    QMap<QString, std::optional<qint64>> whole() const {
        QMap<QString, std::optional<qint64>> figures;
        for (int n = 1; n <= walkApps; ++n) figures.insert(appID(n), newest(n, CrashesModel::reportDays, made[n]));
        return figures;
    }
};

// The sum the tiles should show of the rows shown (one build, one version per app).
qint64 sumOf(const QList<CrashesModel::Row> &rows) {
    qint64 sum = 0;
    for (const auto &row : rows) sum += row.crashes.value_or(0);
    return sum;
}

}

using crasheswalk::WalkAccount;

// A cold load reads every instance once, the newest day of every app before
// any app's older days, the week before the rest. A restart (nothing in
// memory, the archive opened anew) within the hour asks only for the app
// list; one after the hour asks per app for the builds, the one build's
// signatures and the instance list, and reads no instance again. Refresh
// lists the builds and instances anew, keeps the signatures of the hour, and
// reads only a new day's instance. The figures equal a whole read.
TEST(CrashesWalk, ColdThenWarmReadsEachInstanceOnceNewestDaysFirst) {
    WalkAccount account;
    auto cold = account.model();
    awaitSync(cold->load(account.credentials, false));
    ASSERT_EQ(cold->status(), CrashesModel::Status::ok) << cold->errorMessage().toStdString();
    EXPECT_EQ(WalkAccount::figures(*cold), account.whole());
    EXPECT_FALSE(cold->tiles().partial);

    const QStringList read = account.instancesRead();
    ASSERT_EQ(read.size(), crasheswalk::walkApps * crasheswalk::walkDays);
    EXPECT_EQ(QSet<QString>(read.begin(), read.end()).size(), read.size()) << "no instance is read twice";
    // How far from its app's newest day each instance read lies, in order of reading.
    QList<int> age;
    for (const auto &id : read) age.append(crasheswalk::walkDays - id.section('d', 1).toInt());
    const auto firstOfAge = [&](int at) { return int(std::find_if(age.begin(), age.end(), [&](int a) { return a >= at; }) - age.begin()); };
    EXPECT_EQ(firstOfAge(1), crasheswalk::walkApps) << "every app's newest day comes first";
    EXPECT_EQ(firstOfAge(7), crasheswalk::walkApps * 7) << "then every app's week";
    const int coldRequests = account.requests();
    // Per app: builds, signatures, report request, report, instances, and a segment list and a file per day.
    EXPECT_EQ(coldRequests, 1 + crasheswalk::walkApps * (5 + 2 * crasheswalk::walkDays));

    const auto restartAfter = [&](qint64 seconds, bool force) {
        account.clock.advance(seconds);
        account.restart();
        account.clearLogs();
        auto model = account.model();
        awaitSync(model->load(account.credentials, force));
        EXPECT_EQ(model->status(), CrashesModel::Status::ok);
        EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    };
    {
        SCOPED_TRACE("within the hour");
        restartAfter(600, false);
        EXPECT_EQ(account.requests(), 1);
    }
    {
        SCOPED_TRACE("after the hour");
        restartAfter(CrashesModel::holdSeconds, false);
        EXPECT_TRUE(account.instancesRead().isEmpty());
        EXPECT_EQ(account.asked("/v1/apps/"), 0) << "the report request is kept";
        EXPECT_EQ(account.asked("/v1/analyticsReportRequests/"), 0) << "so is the report";
        EXPECT_EQ(account.requests(), 1 + crasheswalk::walkApps * 3);
    }
    {
        SCOPED_TRACE("Refresh");
        account.newDay(3);
        restartAfter(60, true);
        EXPECT_EQ(account.instancesRead(), QStringList{crasheswalk::instanceID(3, crasheswalk::walkDays + 1)});
        EXPECT_EQ(account.asked("/v1/builds/"), 0) << "the signatures of the hour are kept";
        EXPECT_EQ(account.requests(), 1 + crasheswalk::walkApps * 2 + 2);
    }
}

// After the hour, a load whose builds list of an app fails names the app as
// a problem and keeps showing its held rows and figures; a signature list
// that fails (500) lists its build with the signatures held of it, and the
// app is no problem.
TEST(CrashesWalk, AFailedBuildsOrSignatureListKeepsWhatIsHeld) {
    WalkAccount account;
    account.asc.on("GET", "/v1/builds/b4/diagnosticSignatures",
                   FakeServer::json(R"({"data":[{"type":"diagnosticSignatures","id":"s4","attributes":{"diagnosticType":"HANGS","signature":"main","weight":3}}]})"));
    // b5's signatures can't be read at all: unknown, never none.
    account.asc.on("GET", "/v1/builds/b5/diagnosticSignatures", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    const auto signaturesOfB5Unread = [](const CrashesModel &model) {
        for (const auto &row : model.rows())
            if (row.build.buildID == QStringLiteral("b5")) return row.signaturesUnread && row.build.signatures.isEmpty() && model.tiles().partial;
        return false;
    };
    auto first = account.model();
    awaitSync(first->load(account.credentials, false));
    ASSERT_EQ(first->status(), CrashesModel::Status::ok) << first->errorMessage().toStdString();
    ASSERT_EQ(WalkAccount::figures(*first), account.whole());
    EXPECT_TRUE(signaturesOfB5Unread(*first));

    account.clock.advance(CrashesModel::holdSeconds + 60);
    account.asc.onHandler("GET", "/v1/builds", [&account](const FakeServer::Request &request) {
        if (request.query.contains("filter[app]=app3&")) return FakeServer::json(R"({"errors":[{"status":"500"}]})", 500);
        return account.answer(request);
    });
    account.asc.on("GET", "/v1/builds/b4/diagnosticSignatures", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "in the same run");
        if (restart) account.restart();
        auto model = account.model();
        awaitSync(model->load(account.credentials, true));
        EXPECT_EQ(WalkAccount::figures(*model), account.whole()) << "app3's held row stays";
        ASSERT_EQ(model->problems().size(), 1);
        EXPECT_EQ(model->problems().first().appName, QStringLiteral("App 3"));
        EXPECT_EQ(model->progressText(), QStringLiteral("12 of 12 apps read"));
        for (const auto &row : model->rows()) {
            if (row.build.appID == QStringLiteral("app4")) {
                EXPECT_EQ(row.build.signatures.size(), 1) << "held signatures kept";
            }
            if (row.build.appID == QStringLiteral("app3")) {
                EXPECT_FALSE(model->ageText(row).isEmpty());
            }
        }
        EXPECT_TRUE(signaturesOfB5Unread(*model)) << "kept as unknown";
    }
}

// The rows follow the account's app list, each app's builds newest first:
// while the list fills (later apps' builds are newer, so a sort by upload
// date would slot each above the others), once whole, and on a revisit. The
// tiles sum the rows shown at every moment, count every app of the account
// as tracked, and have no top signature where no build has one.
TEST(CrashesWalk, RowsKeepTheAppListsOrderAndTheTilesSumThem) {
    WalkAccount account;
    auto model = account.model();
    QList<QStringList> seen;
    int mismatched = 0;
    QObject::connect(model.get(), &CrashesModel::changed, model.get(), [&] {
        QStringList order;
        for (const auto &row : model->rows()) order.append(row.build.buildID);
        seen.append(order);
        const auto tiles = model->tiles();
        if (!model->rows().isEmpty() && tiles.totalCrashes != crasheswalk::sumOf(model->rows())) ++mismatched;
        if (model->appsRead() < model->appsListed() && !model->rows().isEmpty() && !tiles.partial) ++mismatched;
        if (!model->rows().isEmpty() && (tiles.appsTracked != crasheswalk::walkApps || tiles.topSignature)) ++mismatched;
    });
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    EXPECT_EQ(mismatched, 0);

    QStringList appOrder;
    for (int n = 1; n <= crasheswalk::walkApps; ++n) appOrder.append("b" + QString::number(n));
    ASSERT_GT(seen.size(), 2);
    for (qsizetype i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], appOrder.mid(0, seen[i].size())) << "each list begins with the one before it";
    }
    EXPECT_EQ(seen.last(), appOrder);

    account.clock.advance(30);
    auto revisit = account.model();
    auto loading = revisit->load(account.credentials, false);
    // The held rows come a few apps a turn, each list beginning with the one before it.
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QStringList now;
        for (const auto &row : revisit->rows()) now.append(row.build.buildID);
        if (now != appOrder.mid(0, now.size())) return true;   // out of order: said below
        shown = now;
        return now.size() == appOrder.size();
    }, patientMs));
    EXPECT_EQ(shown, appOrder);
    awaitSync(std::move(loading));

    // A figure of part of the window says so.
    CrashesModel::Row partial = model->rows().first();
    partial.daysRead = 1;
    partial.daysListed = crasheswalk::walkDays;
    partial.crashes = 101;
    EXPECT_EQ(CrashesModel::summary(partial), QStringLiteral("101 crashes reported for version 1.0 in the newest 1 of 8 days."));
}

// Behind an App Store Connect that allows 60 requests an hour, a cold walk of
// 12 apps pauses at the reserve. A revisit and a restart (nothing in memory,
// the archive opened anew, the process's request count gone) during the pause
// show every app read, with its figures and age, before any request, and say
// as many apps read as they show; the walk then goes on where it stopped. No
// builds list, signature list, instance list or instance is asked twice over
// the whole walk, and App Store Connect refuses nothing.
TEST(CrashesWalk, AResumeARevisitAndARestartAskForNothingHeld) {
    constexpr int limit = 60;
    WalkAccount account(limit);
    auto &limited = static_cast<HourlyLimitedAsc &>(account.asc);
    auto first = account.model();
    awaitSync(first->load(account.credentials, false));
    ASSERT_EQ(first->status(), CrashesModel::Status::paused) << first->errorMessage().toStdString();
    const int read = first->appsRead();
    ASSERT_GT(read, 0);
    ASSERT_LT(read, crasheswalk::walkApps);
    const auto shown = WalkAccount::figures(*first);
    ASSERT_EQ(shown.size(), read);
    const QString progress = first->progressText();

    struct Visit {
        const char *name;
        std::function<void()> before;
    };
    const Visit visits[] = {
        {"a revisit", [] {}},
        {"a restart", [&] {
             first.reset();
             account.restart();
             RequestAllowance::shared().forget(account.credentials.accountID());
         }},
    };
    std::unique_ptr<CrashesModel> model;
    for (const auto &visit : visits) {
        SCOPED_TRACE(visit.name);
        account.clock.advance(90);
        visit.before();
        const int sent = account.requests();
        model = account.model();
        bool onScreen = false;   // the screen's rows, which come after the model's
        int checks = 0;
        model->setShownCheck([&] {
            ++checks;
            return onScreen;
        });
        auto loading = model->load(account.credentials, false);
        // What is held shows a few apps a turn, without waiting for any answer, and is on
        // screen before any request.
        EXPECT_TRUE(QTest::qWaitFor([&] { return WalkAccount::figures(*model) == shown; }, patientMs)) << "every app read shows";
        // (A moment for a request to arrive: with the screen not done, none may.)
        EXPECT_FALSE(QTest::qWaitFor([&] { return account.requests() != sent; }, 300)) << "asked before the held rows were on screen";
        // The wait looks now and then (a frame apart) as the app's event loop runs; it doesn't spin it.
        const int checked = checks;
        QEventLoop running;
        QTimer::singleShot(200, &running, &QEventLoop::quit);
        running.exec();
        EXPECT_LT(checks - checked, 100);
        onScreen = true;
        EXPECT_EQ(model->progressText(), progress);
        ASSERT_FALSE(model->rows().isEmpty());
        EXPECT_FALSE(model->ageText(model->rows().first()).isEmpty()) << "a held row says how old it is";
        awaitSync(std::move(loading));
        EXPECT_EQ(model->status(), CrashesModel::Status::paused);
        EXPECT_EQ(WalkAccount::figures(*model), shown);
        EXPECT_EQ(model->progressText(), progress);
        EXPECT_LE(account.requests() - sent, 1) << "at most the app list";
    }

    account.waitOutPauses(*model, 8);
    ASSERT_EQ(model->status(), CrashesModel::Status::ok) << model->errorMessage().toStdString();
    EXPECT_EQ(limited.refused(), 0);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    QMap<QByteArray, int> asked;
    for (const auto &request : account.asc.requests())
        if (request.path != "/v1/apps") ++asked[request.target];
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    int buildLists = 0;
    for (const auto &request : account.asc.requests()) buildLists += request.path == "/v1/builds";
    EXPECT_EQ(buildLists, crasheswalk::walkApps);
    EXPECT_EQ(account.asked("/v1/analyticsReports/"), crasheswalk::walkApps) << "one instance list an app";
    EXPECT_EQ(account.instancesRead().size(), crasheswalk::walkApps * crasheswalk::walkDays);
    EXPECT_EQ(account.files.count(), crasheswalk::walkApps * crasheswalk::walkDays);
}

// A visit left while an instance's file downloads keeps what it read so far:
// the next visit reads on from that instance, asking for none read before.
TEST(CrashesWalk, AVisitLeftMidWayIsGoneOnFromWhereItStopped) {
    WalkAccount account;
    const int cut = crasheswalk::walkDays - 3;   // app 1's fifth day, in its week's pass
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = segmentFile({crashfixture::crashHeader, crashfixture::crashRow(WalkAccount::dayOf(cut).toString(Qt::ISODate), "1.0",
                                                                                               QString::number(crasheswalk::crashesOn(1, cut)))});
    held.gate = gate;
    account.files.on("GET", "/files/" + crasheswalk::instanceID(1, cut).toUtf8() + ".gz", held);
    {
        auto left = account.model();
        auto loading = left->load(account.credentials, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        left.reset();
        gate->open();
        awaitSync(std::move(loading));
    }
    const QStringList before = account.instancesRead();
    ASSERT_TRUE(before.contains(crasheswalk::instanceID(1, cut + 1)));
    account.clearLogs();
    account.clock.advance(30);
    auto back = account.model();
    awaitSync(back->load(account.credentials, false));
    ASSERT_EQ(back->status(), CrashesModel::Status::ok);
    EXPECT_EQ(WalkAccount::figures(*back), account.whole());
    const QStringList after = account.instancesRead();
    EXPECT_EQ(after.first(), crasheswalk::instanceID(1, cut)) << "on from the instance cut short";
    for (const auto &instance : after)
        EXPECT_TRUE(instance == crasheswalk::instanceID(1, cut) || !before.contains(instance)) << instance.toStdString();
    EXPECT_EQ(account.asked("/v1/builds"), 0) << "nor any builds list or signature list";
}

// App Store Connect refuses app 5's builds in the first pass: the four apps
// read stay listed with their newest day's figures, summed in the tiles, and
// "4 of 12 apps read". A visit a minute later (a new model) shows them again
// under the wait and sends nothing.
TEST(CrashesWalk, ARefusalKeepsWhatWasReadForTheNextVisit) {
    WalkAccount account;
    account.asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
        const QString app = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("filter[app]"));
        if (app == crasheswalk::appID(5)) return tooManyRequests("3600");
        return FakeServer::json(crashfixture::buildList({{"b" + app.mid(3), "1.0", "2024-05-01T10:00:00Z"}}));
    });
    auto model = account.model();
    awaitSync(model->load(account.credentials, false));
    EXPECT_EQ(model->status(), CrashesModel::Status::error);
    EXPECT_TRUE(isRateLimitedText(model->errorMessage())) << model->errorMessage().toStdString();
    const QMap<QString, std::optional<qint64>> firstDays{{"app1", crasheswalk::newest(1, 1)},
                                                         {"app2", crasheswalk::newest(2, 1)},
                                                         {"app3", crasheswalk::newest(3, 1)},
                                                         {"app4", crasheswalk::newest(4, 1)}};
    EXPECT_EQ(WalkAccount::figures(*model), firstDays);
    EXPECT_EQ(model->progressText(), QStringLiteral("4 of 12 apps read"));
    const auto tiles = model->tiles();
    EXPECT_EQ(tiles.totalCrashes, crasheswalk::sumOf(model->rows()));
    EXPECT_TRUE(tiles.partial);
    EXPECT_TRUE(model->rows().first().isPartial());

    account.clock.advance(68);
    account.clearLogs();
    CrashesView view(CrashesView::Options{
        CrashesModel::Options{account.asc.url(), true, &account.store.defaults, &account.notifier, &account.clock, account.archive.get()},
        [&] { return account.credentials; }});
    view.resize(1100, 1400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view.model().status() == CrashesModel::Status::error && view.findChild<QWidget *>(QStringLiteral("errorCard")) && view.isListWhole();
    }, patientMs));
    EXPECT_EQ(account.requests(), 0);
    EXPECT_EQ(WalkAccount::figures(view.model()), firstDays);
    // The screen lists them under the wait, with their sum in the tiles.
    ASSERT_NE(view.findChild<QWidget *>(QStringLiteral("errorCard")), nullptr);
    auto *rows = view.findChild<QWidget *>(QStringLiteral("buildRows"));
    ASSERT_NE(rows, nullptr);
    int listed = 0;
    for (auto *frame : rows->findChildren<QFrame *>()) listed += frame->property("buildID").isValid();
    EXPECT_EQ(listed, 4);
    auto *total = view.findChild<QWidget *>(QStringLiteral("tile.Total crashes"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->findChild<QLabel *>(QStringLiteral("value"))->text(), CountText::of(crasheswalk::sumOf(view.model().rows())));
    auto *progress = view.findChild<QLabel *>(QStringLiteral("progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(), QStringLiteral("4 of 12 apps read"));
    Screenshot::capture(view, QStringLiteral("crashes-after-a-refusal"));
    RateLimitWaits::shared().forgetAskedWaits(account.credentials.accountID());
}

// The walk asks its gate before each app: told to wait after four apps, it
// keeps and shows them, says when it goes on, and goes on from the fifth app
// once the gate allows (no app's builds asked twice); the figures then equal
// a whole read, and only then does the spike check see them.
TEST(CrashesWalk, AWalkPausesAtTheGateAndGoesOnWhereItStopped) {
    WalkAccount account;
    std::atomic<int> allowed{4};
    const QDateTime until = account.clock.now().addSecs(1800);
    account.gate = [&allowed, until](const ASCCredentials &) -> std::optional<QDateTime> {
        if (allowed-- > 0) return std::nullopt;
        return until;
    };
    auto model = account.model();
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::paused);
    EXPECT_EQ(model->pausedUntil(), until);
    EXPECT_EQ(model->rows().size(), 4);
    EXPECT_EQ(model->progressText(), QStringLiteral("4 of 12 apps read"));
    const QString at = RateLimitWaits::untilText(until, account.clock.now(), account.clock.timeZone());
    EXPECT_EQ(model->pauseText(), QStringLiteral("Read 4 of 12 apps. The other 8 are read from ") + at +
                                      QStringLiteral(", so that App Store Connect stays open for your other screens."));
    EXPECT_EQ(model->tiles().totalCrashes, crasheswalk::sumOf(model->rows()));
    EXPECT_FALSE(account.store.defaults.contains(AnalyticsKeys::crashesLastSeen)) << "no check of part of the window";

    // Visited anew and refreshed while the gate stays shut, the screen says what it shows.
    auto revisit = account.model();
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "Refresh" : "a revisit");
        awaitSync(revisit->load(account.credentials, force));
        EXPECT_EQ(revisit->status(), CrashesModel::Status::paused);
        EXPECT_EQ(revisit->rows().size(), 4);
        EXPECT_EQ(revisit->progressText(), QStringLiteral("4 of 12 apps read"));
    }
    revisit.reset();

    account.clock.advance(1800);
    allowed = 1000;
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    int buildLists = 0;
    for (const auto &request : account.asc.requests()) buildLists += request.path == "/v1/builds";
    EXPECT_EQ(buildLists, crasheswalk::walkApps) << "no app's builds are asked twice";
    EXPECT_EQ(account.instancesRead().size(), crasheswalk::walkApps * crasheswalk::walkDays);
}

// Behind an App Store Connect that allows 200 requests an hour (and says so),
// a cold walk of 12 apps (253 requests) never takes the allowance below a
// backfill's margin (the reserve, and room for the screen in front): it
// pauses before it would, says when it goes on, and goes on then; App Store
// Connect refuses nothing, and the figures equal a whole read.
TEST(CrashesWalk, TheWalkLeavesTheAllowancesReserveAndGoesOnAfterIt) {
    constexpr int limit = 200;
    WalkAccount account(limit);
    auto &limited = static_cast<HourlyLimitedAsc &>(account.asc);
    auto model = account.model();
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::paused) << model->errorMessage().toStdString();
    EXPECT_LE(limited.sentInHour(account.credentials.accountID()),
              limit - RequestAllowance::marginOf(limit, RequestAllowance::Priority::backfill));
    // Every app's newest day fits the first hour (7 requests an app): the older days wait.
    EXPECT_EQ(model->appsRead(), crasheswalk::walkApps);
    EXPECT_EQ(model->pauseText(),
              QStringLiteral("Read the newest days of all 12 apps. Their older days are read from ") +
                  RateLimitWaits::untilText(*model->pausedUntil(), account.clock.now(), account.clock.timeZone()) +
                  QStringLiteral(", so that App Store Connect stays open for your other screens."));
    account.waitOutPauses(*model, 6);
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    EXPECT_EQ(limited.refused(), 0);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    const QStringList read = account.instancesRead();
    EXPECT_EQ(QSet<QString>(read.begin(), read.end()).size(), crasheswalk::walkApps * crasheswalk::walkDays);
    EXPECT_EQ(read.size(), crasheswalk::walkApps * crasheswalk::walkDays);
}

// Switching the signature type is a plain load: one switched while a walk
// runs supersedes it and reads the new type's builds and signature lists,
// taking every app's report listing and instances as held; switching back
// within the hour sends nothing but, at most, the app list.
TEST(CrashesWalk, ASwitchOfTypeReadsOnlyWhatIsntHeld) {
    WalkAccount account;
    auto model = account.model();
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    account.clearLogs();
    account.clock.advance(60);

    // The requests App Store Connect saw besides the app list, by kind.
    const auto sent = [&] {
        QMap<QString, int> kinds;
        for (const auto &request : account.asc.requests()) {
            if (request.path == "/v1/apps") continue;
            ++kinds[request.path.endsWith("/diagnosticSignatures") ? QStringLiteral("signatures")
                    : request.path == "/v1/builds"                  ? QStringLiteral("builds")
                                                                    : QStringLiteral("other")];
        }
        return kinds;
    };

    // Switched before the first walk of the type is over (a revisit's walk still running).
    auto running = model->load(account.credentials, true);
    ASSERT_EQ(model->status(), CrashesModel::Status::loading);
    model->setDiagnosticType(ASC::DiagnosticType::launches);
    awaitSync(model->load(account.credentials, false));
    awaitSync(std::move(running));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok) << "the walk of the other type is superseded";
    EXPECT_EQ(model->diagnosticType(), ASC::DiagnosticType::launches);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    const auto switched = sent();
    EXPECT_EQ(switched.value(QStringLiteral("builds")), crasheswalk::walkApps);
    EXPECT_EQ(switched.value(QStringLiteral("signatures")), crasheswalk::walkApps);
    EXPECT_EQ(switched.value(QStringLiteral("other")), 0) << "no report is listed or read again";
    EXPECT_EQ(account.files.count(), 0);

    account.clearLogs();
    account.clock.advance(60);
    model->setDiagnosticType(ASC::DiagnosticType::hangs);
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    EXPECT_EQ(sent(), (QMap<QString, int>())) << "switched back within the hour, nothing held is asked for";
    EXPECT_EQ(account.files.count(), 0);
}

// Switched to a type not read yet, the screen keeps every row it showed,
// with its figures, and says the rows' signatures of the new type aren't
// read until the walk reads them; a walk that must wait leaves them so.
TEST(CrashesWalk, ASwitchOfTypeKeepsTheRowsShownUntilTheirSignaturesAreRead) {
    WalkAccount account;
    bool shut = false;
    const QDateTime later = account.clock.now().addSecs(3600);
    account.gate = [&shut, later](const ASCCredentials &) -> std::optional<QDateTime> {
        return shut ? std::optional<QDateTime>(later) : std::nullopt;
    };
    auto model = account.model();
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    const qsizetype rows = model->rows().size();
    ASSERT_GT(rows, 0);

    shut = true;
    model->setDiagnosticType(ASC::DiagnosticType::launches);
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::paused);
    EXPECT_EQ(model->rows().size(), rows);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole()) << "the figures held stay on screen";
    for (const auto &row : model->rows()) {
        EXPECT_TRUE(row.signaturesUnread) << row.build.buildID.toStdString();
        EXPECT_TRUE(row.build.signatures.isEmpty()) << "no hang signature stands under the launch heading";
    }
    EXPECT_TRUE(model->tiles().partial);

    shut = false;
    awaitSync(model->load(account.credentials, false));
    ASSERT_EQ(model->status(), CrashesModel::Status::ok);
    EXPECT_EQ(model->rows().size(), rows);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    for (const auto &row : model->rows()) EXPECT_FALSE(row.signaturesUnread) << row.build.buildID.toStdString();
}

// Behind a small limit (70 an hour: a backfill may spend 35 of it) a whole
// window of 30 days still gets read: the step that reads an app's older 23
// days asks for no more room than fits, so the walk goes on after its waits
// rather than waiting for good; App Store Connect refuses nothing.
TEST(CrashesWalk, AStepOfTheWholeWindowFitsASmallLimit) {
    constexpr int limit = 70;
    WalkAccount account(limit);
    for (int n = 1; n <= crasheswalk::walkApps; ++n)
        while (account.made[n] < CrashesModel::reportDays) account.newDay(n);
    auto &limited = static_cast<HourlyLimitedAsc &>(account.asc);
    auto model = account.model();
    awaitSync(model->load(account.credentials, false));
    account.waitOutPauses(*model, 60);
    ASSERT_EQ(model->status(), CrashesModel::Status::ok) << model->errorMessage().toStdString();
    EXPECT_EQ(limited.refused(), 0);
    EXPECT_EQ(WalkAccount::figures(*model), account.whole());
    EXPECT_FALSE(model->tiles().partial);
}

// A screen opened over a paused walk's rows, hours later: the apps it reads
// anew show no age, the apps held from the earlier read say how old their
// figures are on the row's summary line.
TEST(CrashesWalk, HeldRowsSayHowOldTheyAreOnTheScreen) {
    WalkAccount account;
    auto allowed = std::make_shared<std::atomic<int>>(4);
    account.gate = [allowed, clock = &account.clock](const ASCCredentials &) -> std::optional<QDateTime> {
        if ((*allowed)-- > 0) return std::nullopt;
        return clock->now().addSecs(1800);
    };
    {
        auto first = account.model();
        awaitSync(first->load(account.credentials, false));
        ASSERT_EQ(first->status(), CrashesModel::Status::paused);
        ASSERT_EQ(first->rows().size(), 4);
    }
    account.clock.advance(3 * 3600);
    *allowed = 2;
    CrashesView view(CrashesView::Options{
        CrashesModel::Options{account.asc.url(), true, &account.store.defaults, &account.notifier, &account.clock, account.archive.get(), account.gate},
        [&] { return account.credentials; }});
    view.resize(1100, 1400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().status() == CrashesModel::Status::paused && view.isListWhole(); }, patientMs));
    auto *list = view.findChild<CrashRowList *>(QStringLiteral("buildRows"));
    ASSERT_NE(list, nullptr);
    QMap<QString, QString> summaries;
    for (auto *row : list->rows()) summaries.insert(row->row().build.appID, row->header()->accessibleDescription());
    ASSERT_EQ(summaries.size(), 4);
    for (const QString &app : {QStringLiteral("app1"), QStringLiteral("app2")})
        EXPECT_FALSE(summaries.value(app).contains(QStringLiteral("Read "))) << "read anew: " << summaries.value(app).toStdString();
    for (const QString &app : {QStringLiteral("app3"), QStringLiteral("app4")})
        EXPECT_TRUE(summaries.value(app).endsWith(QStringLiteral(" Read 3 hours ago."))) << "held: " << summaries.value(app).toStdString();

    // Rows the walk read itself say their age too once they are an hour old: a walk can take hours.
    account.clock.advance(2 * 3600);
    *allowed = 1;
    awaitSync(view.appear());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().status() == CrashesModel::Status::paused && view.isListWhole(); }, patientMs));
    summaries.clear();
    for (auto *row : list->rows()) summaries.insert(row->row().build.appID, row->header()->accessibleDescription());
    EXPECT_TRUE(summaries.value(QStringLiteral("app1")).endsWith(QStringLiteral(" Read 2 hours ago."))) << summaries.value("app1").toStdString();
    EXPECT_FALSE(summaries.value(QStringLiteral("app3")).contains(QStringLiteral("Read "))) << "read anew: " << summaries.value("app3").toStdString();
}
