// Crash figures from the App Crashes report, the crashes screen model, and the spike check.
#include "AnalyticsTestSupport.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsReports.h"
#include "analytics/CrashSpikeCheck.h"
#include "analytics/CrashesModel.h"
#include "connect/ASCService.h"
#include "platform/Notifier.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

namespace {

const QStringList crashHeader{"Date", "App Name", "App Apple Identifier", "App Version", "Device", "Platform Version", "Crashes", "Unique Devices"};

QStringList crashRow(const QString &date, const QString &version, const QString &crashes) {
    return {date, "Focus", "app1", version, "iPhone", "iOS 17", crashes, "1"};
}

// Builds of an app: id, version and upload date.
QByteArray buildList(const QList<std::tuple<QString, QString, QString>> &builds) {
    QJsonArray data, included;
    for (const auto &[id, version, uploaded] : builds) {
        QJsonObject attributes{{"version", id.mid(1)}};
        if (!uploaded.isEmpty()) attributes.insert("uploadedDate", uploaded);
        data.append(QJsonObject{{"type", "builds"}, {"id", id}, {"attributes", attributes},
                                {"relationships", QJsonObject{{"preReleaseVersion", QJsonObject{{"data", QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre" + id}}}}}}}});
        included.append(QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre" + id}, {"attributes", QJsonObject{{"version", version}}}});
    }
    return QJsonDocument(QJsonObject{{"data", data}, {"included", included}}).toJson(QJsonDocument::Compact);
}

QByteArray hangSignatures(int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{{"type", "diagnosticSignatures"}, {"id", QString::number(i)},
                                 {"attributes", QJsonObject{{"diagnosticType", "HANGS"}, {"signature", QStringLiteral("frame %1").arg(i)}, {"weight", 0.5 + i}}}});
    }
    return jsonList(items);
}

struct CrashServers {
    AscFakeServer asc;
    AnalyticsReportsFake app1{asc, "app1"};
    AnalyticsReportsFake app2{asc, "app2"};
    AnalyticsReportsFake app3{asc, "app3"};
    TestDefaults store;
    Notifier notifier;
    std::unique_ptr<CrashesModel> model;

    explicit CrashServers(QDBusConnection bus = QDBusConnection::sessionBus(), QString service = QStringLiteral("org.example.NoNotifications"))
        : notifier(std::move(bus), std::move(service)) {
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus"), appItem("app2", "Tally"), appItem("app3", "Quiet")})));
        asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
            if (request.query.contains("filter[app]=app1")) {
                return FakeServer::json(buildList({{"b12", "2.1", "2024-05-03T10:00:00Z"}, {"b11", "2.1", "2024-05-02T10:00:00Z"},
                                                   {"b10", "2.0", ""}}));
            }
            if (request.query.contains("filter[app]=app2")) return FakeServer::json(buildList({{"b20", "1.0", "2024-05-04T10:00:00Z"}}));
            return FakeServer::json(buildList({{"b30", "3.0", "2024-05-01T10:00:00Z"}}));
        });
        asc.on("GET", "/v1/builds/b12/diagnosticSignatures", FakeServer::json(hangSignatures(13)));
        asc.on("GET", "/v1/builds/b11/diagnosticSignatures", FakeServer::json(hangSignatures(1)));

        app1.request();
        app1.reports({{"c1", "App Crashes"}});
        app1.instances("c1", {{"i2", "2024-05-04"}, {"i1", "2024-05-03"}});
        crashes(7, 1);
        // Tally's report lacks the version column; Quiet never enabled the reports.
        app2.request("req2");
        app2.reports({{"c2", "App Crashes"}}, "req2");
        app2.instances("c2", {{"j1", "2024-05-04"}});
        app2.segments("j1", {segmentFile({{"Date", "App Name", "Crashes"}, {"2024-05-04", "Tally", "4"}})});
        app3.noRequest();
        model = std::make_unique<CrashesModel>(CrashesModel::Options{asc.url(), true, &store.defaults, &notifier, nullptr});
    }

    // Version 2.1 crashed `newer` times (over two days and two files), 2.0 `older` times.
    void crashes(int newer, int older) {
        app1.segments("i2", {segmentFile({crashHeader, crashRow("2024-05-04", "2.1", QString::number(newer - 2))}),
                             segmentFile({crashHeader, crashRow("2024-05-04", "2.0", QString::number(older))})});
        app1.segments("i1", {segmentFile({crashHeader, crashRow("2024-05-03", "2.1", "2"), crashRow("2024-05-03", "1.9", "50")})});
    }

    const CrashesModel::Row *row(const QString &buildID) const {
        for (const auto &row : model->rows()) {
            if (row.build.buildID == buildID) return &row;
        }
        return nullptr;
    }
};

}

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
    EXPECT_TRUE(awaitSync(CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 40}}, &store.defaults, &silent)).isEmpty());
    EXPECT_EQ(CrashSpikeCheck::storedTotals(store.defaults), (QHash<QString, qint64>{{"old", 9}, {"b1", 40}}));
    const auto lines = awaitSync(CrashSpikeCheck::run({{"b1", "Focus", "1.0 (1)", 60}, {"old", "Focus", "0.9 (0)", 8}}, &store.defaults, &silent));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Focus 1.0 (1): 40 → 60")});
    EXPECT_EQ(CrashSpikeCheck::storedTotals(store.defaults), (QHash<QString, qint64>{{"old", 8}, {"b1", 60}}));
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
    EXPECT_DOUBLE_EQ(tiles.topSignature, 12.5);
    EXPECT_EQ(tiles.appsTracked, 3);

    // Newest upload first, the undated build last.
    const auto sorted = s.model->sortedRows();
    QStringList order;
    for (const auto &row : sorted) order.append(row.build.buildID);
    EXPECT_EQ(order, (QStringList{"b20", "b12", "b11", "b30", "b10"}));

    for (const auto &request : s.asc.requests()) {
        if (request.path.endsWith("/diagnosticSignatures")) EXPECT_TRUE(request.query.contains("filter[diagnosticType]=HANGS"));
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
        if (c.crashes == 0) EXPECT_EQ(CrashesModel::summary(row), QStringLiteral("No crashes reported."));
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
    s.app1.segments("i2", {FakeServer::text("", 500)});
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
