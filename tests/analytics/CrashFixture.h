#pragma once

// A fake App Store Connect with three apps for the crashes screen: Focus has
// three builds (two of version 2.1, hang signatures on both) and an "App
// Crashes" report, Tally's report lacks the version column, and Quiet never
// enabled the analytics reports.
#include "AnalyticsTestSupport.h"

#include "analytics/CrashesModel.h"
#include "platform/Notifier.h"

#include <QDBusConnection>

#include <memory>
#include <tuple>

namespace crashfixture {

const QStringList crashHeader{"Date", "App Name", "App Apple Identifier", "App Version", "Device", "Platform Version", "Crashes", "Unique Devices"};

inline QStringList crashRow(const QString &date, const QString &version, const QString &crashes) {
    return {date, "Focus", "app1", version, "iPhone", "iOS 17", crashes, "1"};
}

// Builds of an app: id, version and upload date.
inline QByteArray buildList(const QList<std::tuple<QString, QString, QString>> &builds) {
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

inline QByteArray hangSignatures(int count) {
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
        crashes(7, 1);
        // Tally's report lacks the version column; Quiet never enabled the reports.
        app2.request("req2");
        app2.reports({{"c2", "App Crashes"}}, "req2");
        app2.instances("c2", {{"j1", "2024-05-04"}});
        app2.segments("j1", {segmentFile({{"Date", "App Name", "Crashes"}, {"2024-05-04", "Tally", "4"}})});
        app3.noRequest();
        model = std::make_unique<CrashesModel>(CrashesModel::Options{asc.url(), true, &store.defaults, &notifier, nullptr});
    }

    // Version 2.1 crashed `newer` times in all, 2.0 `older` times. At first
    // over two days and three files; later, as App Store Connect does, in the
    // instance of a new day (an instance, once made, never changes), or in
    // the day that couldn't be read before.
    void crashes(int newer, int older) {
        if (made.isEmpty()) {
            app1.segments("i2", {segmentFile({crashHeader, crashRow("2024-05-04", "2.1", QString::number(newer - 2))}),
                                 segmentFile({crashHeader, crashRow("2024-05-04", "2.0", QString::number(older))})});
            app1.segments("i1", {segmentFile({crashHeader, crashRow("2024-05-03", "2.1", "2"), crashRow("2024-05-03", "1.9", "50")})});
            made = {{"i2", "2024-05-04"}, {"i1", "2024-05-03"}};
        } else {
            if (!unreadable) newDay();
            const auto &[id, day] = made.first();
            app1.segments(id, {segmentFile({crashHeader, crashRow(day, "2.1", QString::number(newer - newerSoFar)),
                                            crashRow(day, "2.0", QString::number(older - olderSoFar))})});
        }
        unreadable = false;
        newerSoFar = newer;
        olderSoFar = older;
        app1.instances("c1", made);
    }
    // A new day's instance whose file can't be downloaded.
    void unreadableDay() {
        newDay();
        app1.segments(made.first().first, {FakeServer::text("", 500)});
        unreadable = true;
        app1.instances("c1", made);
    }

    QList<std::pair<QString, QString>> made;   // Focus's crash report instances, newest first
    int newerSoFar = 0, olderSoFar = 0;
    bool unreadable = false;

    void newDay() {
        const QDate day = QDate::fromString(made.first().second, Qt::ISODate).addDays(1);
        made.prepend({"i" + QString::number(made.size() + 1), day.toString(Qt::ISODate)});
    }

    const CrashesModel::Row *row(const QString &buildID) const {
        for (const auto &row : model->rows()) {
            if (row.build.buildID == buildID) return &row;
        }
        return nullptr;
    }
};

}

using crashfixture::CrashServers;
