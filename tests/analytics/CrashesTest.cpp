// Crash figures from the App Crashes report, the crashes screen model, and the spike check.
#include "CrashFixture.h"
#include "support/DefaultLocale.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsReports.h"
#include "analytics/CrashSpikeCheck.h"
#include "analytics/CrashesModel.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "support/FixedClock.h"
#include "platform/Notifier.h"
#include "support/HeldNotifications.h"
#include "support/PrivateBus.h"

#include <QTest>

#include <gtest/gtest.h>


TEST(CrashSpike, TheRuleOfAFiftyPercentAndFiveCrashRise) {
    struct Case {
        qint64 previous, total;
        bool spike;
    };
    for (const auto &c : {Case{10, 15, true}, Case{10, 14, false}, Case{2, 6, false}, Case{0, 5, true}, Case{0, 4, false},
                          Case{-1, 500, false}, Case{20, 10, false}, Case{100, 149, false}, Case{100, 150, true}}) {
        EXPECT_EQ(CrashSpikeCheck::isSpike(c.previous, c.total), c.spike) << c.previous << " → " << c.total;
    }
}

TEST(CrashSpike, NotificationTextsAndStoredTotals) {
    const auto one = CrashSpikeCheck::notificationFor({QStringLiteral("Focus 2.1 (12): 10 → 15")});
    EXPECT_EQ(one.title, QStringLiteral("Crash spike detected"));
    EXPECT_EQ(one.body, QStringLiteral("Focus 2.1 (12): 10 → 15"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash-spike-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(one.identifier).hasMatch()) << one.identifier.toStdString();
    const auto four = CrashSpikeCheck::notificationFor({"a", "b", "c", "d"});
    EXPECT_EQ(four.title, QStringLiteral("4 crash spikes detected"));
    EXPECT_EQ(four.body, QStringLiteral("a · b · c"));
    EXPECT_EQ(CrashSpikeCheck::spikeLine({"b", "Focus", "2.1 (12)", 15}, 10), QStringLiteral("Focus 2.1 (12): 10 → 15"));

    TestDefaults store;
    Notifier silent(QDBusConnection::sessionBus(), QStringLiteral("org.example.NoNotifications"));
    store.defaults.setValue(AnalyticsKeys::crashesLastSeen, QJsonObject{{"b1", 3}, {"b2", "many"}});
    EXPECT_TRUE(CrashSpikeCheck::storedTotals(store.defaults).isEmpty());   // one bad value: nothing stored counts
    // First sightings store totals without a spike; builds not in the list keep theirs.
    store.defaults.setValue(AnalyticsKeys::crashesLastSeen, QJsonObject{{"old", 9}});
    EXPECT_TRUE(awaitSync(CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 40}}, testCredentials(), &store.defaults, &silent)).isEmpty());
    EXPECT_EQ(CrashSpikeCheck::storedTotals(store.defaults), (QHash<QString, qint64>{{"old", 9}, {"b1", 40}}));
    const auto lines = awaitSync(CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 60}, {"old", "Focus", "0.9 (0)", 8}}, testCredentials(),
                                                     &store.defaults, &silent));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Focus 1.0 (1): 40 → 60")});
    EXPECT_EQ(CrashSpikeCheck::storedTotals(store.defaults), (QHash<QString, qint64>{{"old", 8}, {"b1", 60}}));
}

// The spike's account is dropped while the notification service is asked for
// the first time: the totals are kept, nothing is shown.
TEST(CrashSpike, ASpikeOfADroppedAccountIsNotShown) {
    PrivateBus bus;
    HeldNotifications service(bus);
    Notifier notifier(bus.bus(), testbus::notifications);
    TestDefaults store;
    store.defaults.setValue(AnalyticsKeys::crashesLastSeen, QJsonObject{{"b1", 10}});
    ASCCredentials dropped = testCredentials();
    dropped.lease = AccountLease::issue();
    auto check = CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 20}}, dropped, &store.defaults, &notifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.held() == 1; }, patientMs));
    dropped.lease.revoke();
    service.release();
    EXPECT_EQ(awaitSync(std::move(check)), QStringList{QStringLiteral("Focus 1.0 (1): 10 → 20")});
    EXPECT_EQ(service.notified(), 0);
    // The service did answer (its answer is kept): nothing was shown for the dropped account alone.
    EXPECT_TRUE(awaitSync(notifier.requestAuthorization()));
    EXPECT_EQ(service.held(), 0);
    EXPECT_EQ(CrashSpikeCheck::storedTotals(store.defaults), (QHash<QString, qint64>{{"b1", 20}}));

    // Totals read on a revoked lease are not kept, and nothing is posted for them.
    EXPECT_TRUE(awaitSync(CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 90}}, dropped, &store.defaults, &notifier)).isEmpty());
    EXPECT_EQ(CrashSpikeCheck::storedTotals(store.defaults), (QHash<QString, qint64>{{"b1", 20}}));
    EXPECT_EQ(service.notified(), 0);

    // A spike of the account still in use is shown.
    ASCCredentials current = testCredentials();
    current.lease = AccountLease::issue();
    awaitSync(CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 40}}, current, &store.defaults, &notifier));
    EXPECT_EQ(service.notified(), 1);
}

TEST(CrashesScreen, BuildTotalsComeFromTheirVersionsRowsOfTheCrashReport) {
    CrashServers s;
    awaitSync(s.model->load(testCredentials(), false));
    ASSERT_EQ(s.model->status(), CrashesModel::Status::ok);
    ASSERT_EQ(s.model->rows().size(), 5);

    const auto *b12 = s.row("b12");
    const auto *b11 = s.row("b11");
    const auto *b10 = s.row("b10");
    ASSERT_TRUE(b12 && b11 && b10);
    EXPECT_EQ(b12->crashes, 7);                                  // 5 + 2 over two days
    EXPECT_EQ(b11->crashes, 7);                                  // the same version's total
    EXPECT_EQ(b12->sharedWith, QStringList{QStringLiteral("11")});
    EXPECT_EQ(b10->crashes, 1);
    EXPECT_EQ(CrashesModel::summary(*b12), QStringLiteral("7 crashes reported for version 2.1."));
    EXPECT_EQ(CrashesModel::summary(*b10), QStringLiteral("1 crash reported for version 2.0."));
    {
        const DefaultLocale german("de_DE");
        auto many = *b12;
        many.crashes = 1234;
        EXPECT_EQ(CrashesModel::summary(many), QStringLiteral("1.234 crashes reported for version 2.1."));
    }
    EXPECT_EQ(b12->build.signatures.size(), 13);                 // hang signatures, listed apart from crashes
    EXPECT_EQ(CrashesModel::signatureCount(b11->build.signatures.size()), QStringLiteral("1 signature"));

    // A report without the needed columns is an error for that app, never "no crashes".
    const auto *b20 = s.row("b20");
    ASSERT_TRUE(b20);
    EXPECT_FALSE(b20->crashes);
    EXPECT_EQ(CrashesModel::severity(*b20), CrashesModel::Severity::unknown);
    EXPECT_TRUE(CrashesModel::summary(*b20).startsWith(QStringLiteral("Couldn't read the App Crashes report: ")));
    ASSERT_EQ(s.model->problems().size(), 1);
    EXPECT_EQ(s.model->problems().first().appName, QStringLiteral("Tally"));
    const auto *b30 = s.row("b30");
    ASSERT_TRUE(b30);
    EXPECT_FALSE(b30->crashes);
    EXPECT_NE(CrashesModel::summary(*b30), QStringLiteral("No crashes reported."));

    const auto tiles = s.model->tiles();
    EXPECT_EQ(tiles.totalCrashes, 8);     // version 2.1 once, 2.0 once
    EXPECT_EQ(tiles.affectedBuilds, 3);
    EXPECT_DOUBLE_EQ(tiles.topSignature.value_or(-1), 12.5);
    EXPECT_EQ(tiles.appsTracked, 3);

    // The apps in list order, each app's builds newest first.
    QStringList order;
    for (const auto &row : s.model->rows()) order.append(row.build.buildID);
    EXPECT_EQ(order, (QStringList{"b12", "b11", "b10", "b20", "b30"}));

    for (const auto &request : s.asc.requests()) {
        if (request.path.endsWith("/diagnosticSignatures")) {
            EXPECT_TRUE(request.query.contains("filter[diagnosticType]=HANGS"));
        }
    }
}

TEST(CrashesScreen, SeverityAndSummaryOfReadTotals) {
    struct Case {
        qint64 crashes;
        CrashesModel::Severity severity;
    };
    for (const auto &c : {Case{0, CrashesModel::Severity::none}, Case{9, CrashesModel::Severity::low}, Case{10, CrashesModel::Severity::high}}) {
        CrashesModel::Row row;
        row.build.versionString = QStringLiteral("1.0");
        row.crashes = c.crashes;
        EXPECT_EQ(CrashesModel::severity(row), c.severity);
        if (c.crashes == 0) {
            EXPECT_EQ(CrashesModel::summary(row), QStringLiteral("No crashes reported."));
        }
    }
}

TEST(CrashesScreen, FailuresOfTheAppListAndTheExpansion) {
    CrashServers s;
    s.asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"detail":"Forbidden"}]})", 403));
    awaitSync(s.model->load(testCredentials(), false));
    EXPECT_EQ(s.model->status(), CrashesModel::Status::error);
    EXPECT_TRUE(s.model->errorMessage().contains(QStringLiteral("403")));

    awaitSync(s.model->load(ASCCredentials{}, true));   // incomplete credentials change nothing
    EXPECT_EQ(s.model->status(), CrashesModel::Status::error);

    s.model->toggleExpanded(QStringLiteral("b12"));
    s.model->toggleExpanded(QStringLiteral("b11"));
    EXPECT_EQ(s.model->expandedBuildID(), QStringLiteral("b11"));
    s.model->toggleExpanded(QStringLiteral("b11"));
    EXPECT_FALSE(s.model->expandedBuildID());
}

// A visit within the hour of a load shows its figures and asks only for
// Tally's instance that couldn't be read; Refresh (and Retry) list every
// app's builds and report anew but ask no signatures of the hour and no
// instance read whole; a visit after the hour asks for the signatures too.
TEST(CrashesScreen, AVisitTakesWhatWasReadWithinTheHourAndRefreshListsItAnew) {
    CrashServers s;
    FixedClock clock(QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc()));
    const auto visit = [&](bool force) {
        s.asc.clear();
        CrashesModel model(CrashesModel::Options{s.asc.url(), true, &s.store.defaults, &s.notifier, &clock});
        awaitSync(model.load(testCredentials(), force));
        EXPECT_EQ(model.status(), CrashesModel::Status::ok);
        EXPECT_EQ(model.rows().size(), 5);
        EXPECT_EQ(model.problems().size(), 1);
        QList<QByteArray> sent;
        for (const auto &request : s.asc.requests()) sent.append(request.path);
        return sent;
    };
    const auto count = [](const QList<QByteArray> &sent, const char *mark) {
        return std::count_if(sent.begin(), sent.end(), [&](const QByteArray &path) { return path.contains(mark); });
    };
    const auto first = visit(false);
    EXPECT_EQ(count(first, "/diagnosticSignatures"), 5);
    EXPECT_EQ(count(first, "/v1/analyticsReportInstances/"), 3);   // Focus's two instances, Tally's one

    clock.advance(60);
    EXPECT_EQ(visit(false), QList<QByteArray>{"/v1/analyticsReportInstances/j1/segments"});

    const auto refreshed = visit(true);
    EXPECT_EQ(count(refreshed, "/v1/apps"), 2);   // the app list and Quiet's report requests, none found before
    EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), QByteArray("/v1/builds")), 3);
    EXPECT_EQ(count(refreshed, "/diagnosticSignatures"), 0);
    EXPECT_EQ(count(refreshed, "/instances"), 2);
    EXPECT_EQ(count(refreshed, "/v1/analyticsReportInstances/"), 1) << "only Tally's unreadable instance";
    EXPECT_EQ(refreshed.size(), 8);

    clock.advance(CrashesModel::holdSeconds);
    const auto later = visit(false);
    EXPECT_EQ(count(later, "/diagnosticSignatures"), 5);
    EXPECT_EQ(count(later, "/instances"), 2);
    EXPECT_EQ(count(later, "/v1/analyticsReportInstances/"), 1);
    EXPECT_EQ(later.size(), 12);   // the app list is kept by its own timer

    // Another diagnostic type is another builds list, over the same report.
    CrashesModel launches(CrashesModel::Options{s.asc.url(), true, &s.store.defaults, &s.notifier, &clock});
    launches.setDiagnosticType(ASC::DiagnosticType::launches);
    s.asc.clear();
    awaitSync(launches.load(testCredentials(), false));
    EXPECT_EQ(s.asc.count(), 3 + 5 + 1);   // builds, signatures and Tally's instance
}

// A 429 that waiting didn't help ends the load: no further app is asked for
// its builds or its report, and the load fails with that refusal, once.
TEST(CrashesScreen, ARefusalForTooManyRequestsEndsTheLoad) {
    struct Case {
        const char *name;
        QByteArray refusedPath;
        QByteArray refusedQuery;   // the refused request's query holds this
    };
    const Case cases[] = {
        {"Tally's builds", "/v1/builds", "filter[app]=app2"},
        {"Focus's report", "/v1/apps/app1/analyticsReportRequests", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CrashServers s;
        if (c.refusedPath == "/v1/builds") {
            s.asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
                if (request.query.contains("filter[app]=app2")) return tooManyRequests("3600");
                return FakeServer::json(crashfixture::buildList({{"b10", "2.0", ""}}));
            });
        } else {
            s.asc.on("GET", c.refusedPath, tooManyRequests("3600"));
        }
        awaitSync(s.model->load(testCredentials(), true));
        EXPECT_EQ(s.model->status(), CrashesModel::Status::error);
        EXPECT_TRUE(isRateLimitedText(s.model->errorMessage())) << s.model->errorMessage().toStdString();
        EXPECT_TRUE(s.model->problems().isEmpty());

        const auto requests = s.asc.requests();
        const auto refused = std::find_if(requests.begin(), requests.end(), [&](const FakeServer::Request &request) {
            return request.path == c.refusedPath && request.query.contains(c.refusedQuery);
        });
        ASSERT_NE(refused, requests.end());
        EXPECT_EQ(std::distance(refused, requests.end()), 1) << "nothing is asked after the refusal";
    }
}

TEST(CrashesScreen, ASpikeBetweenLoadsIsNotifiedAndAFailedReadRaisesNone) {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    CrashServers s(bus.bus(), testbus::notifications);
    awaitSync(s.model->load(testCredentials(), false));   // first sighting
    EXPECT_TRUE(bus.notifyCalls().isEmpty());
    EXPECT_EQ(CrashSpikeCheck::storedTotals(s.store.defaults).value(QStringLiteral("b12")), 7);

    // 2.1 grows from 7 to 12: both of its builds spike in one notification.
    s.crashes(12, 1);
    awaitSync(s.model->load(testCredentials(), true));
    const auto calls = bus.notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments.value(3).toString(), QStringLiteral("2 crash spikes detected"));
    EXPECT_EQ(calls[0].arguments.value(4).toString(), QStringLiteral("Focus 2.1 (12): 7 → 12 · Focus 2.1 (11): 7 → 12"));

    // The report can't be read this time: the stored totals stay and nothing is posted.
    s.unreadableDay();
    awaitSync(s.model->load(testCredentials(), true));
    EXPECT_EQ(CrashSpikeCheck::storedTotals(s.store.defaults).value(QStringLiteral("b12")), 12);
    EXPECT_EQ(bus.notifyCalls().size(), 1);
    EXPECT_FALSE(s.row("b12")->crashes);

    // Alerts switched off: nothing is compared or stored.
    s.model->setSpikeAlertsEnabled(false);
    s.crashes(100, 1);
    awaitSync(s.model->load(testCredentials(), true));
    EXPECT_EQ(CrashSpikeCheck::storedTotals(s.store.defaults).value(QStringLiteral("b12")), 12);
    EXPECT_EQ(bus.notifyCalls().size(), 1);
}
