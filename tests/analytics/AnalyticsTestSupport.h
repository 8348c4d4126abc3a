#pragma once

#include "ConnectTestSupport.h"
#include "ReportFixtures.h"

#include "connect/ASCRecords.h"
#include "platform/Defaults.h"
#include "support/Temp.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <memory>

// A defaults file of the test's own.
struct TestDefaults {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
};

inline QTimeZone pacific() { return QTimeZone(QByteArrayLiteral("America/Los_Angeles")); }

// A sales day as the client makes it: the Pacific day at noon there.
inline SalesPoint salesDay(QDate day, qint64 units, QMap<QString, double> proceeds = {}, QMap<QString, qint64> byApp = {},
                           QMap<QString, QString> titles = {}) {
    SalesPoint point;
    point.date = QDateTime(day, QTime(12, 0), pacific()).toUTC();
    point.units = units;
    point.proceedsByCurrency = std::move(proceeds);
    point.unitsByApp = std::move(byApp);
    point.titlesByApp = std::move(titles);
    return point;
}

inline QByteArray jsonList(const QJsonArray &items) { return QJsonDocument(QJsonObject{{"data", items}}).toJson(QJsonDocument::Compact); }

inline QJsonObject appItem(const QString &id, const QString &name) {
    return QJsonObject{{"type", "apps"}, {"id", id},
                       {"attributes", QJsonObject{{"name", name}, {"bundleId", "com.example." + id}, {"sku", "SKU" + id}, {"primaryLocale", "en-US"}}}};
}

// A gzip segment file of tab-separated lines.
inline FakeServer::Response segmentFile(const QList<QStringList> &lines) {
    return FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(lines)), 200, "application/octet-stream");
}

// Thirty days of sales up to yesterday (Pacific time) of two apps, "111" (named
// `focusTitle`) and "222" ("Tally Counter"), in three currencies.
inline QList<SalesPoint> monthOfSales(const QString &focusTitle = QStringLiteral("Focus Timer")) {
    QList<SalesPoint> points;
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(pacific()).date();
    for (int i = 30; i >= 1; --i) {
        const qint64 focus = 40 + (i * 7) % 23, tally = 10 + (i * 5) % 9;
        points.append(salesDay(today.addDays(-i), focus + tally, {{"USD", focus * 0.7}, {"EUR", tally * 0.65}, {"XYZ", 3.0}},
                               {{"111", focus}, {"222", tally}}, {{"111", focusTitle}, {"222", "Tally Counter"}}));
    }
    return points;
}

// App Store Connect's analytics reports of one app: its ongoing request,
// reports by name, instances and segments, with the segment files on a
// second host (plain http on 127.0.0.1, which the tests' clients allow).
struct AnalyticsReportsFake {
    AscFakeServer &asc;
    FakeServer files;
    QString appID;

    AnalyticsReportsFake(AscFakeServer &server, QString app = QStringLiteral("app1")) : asc(server), appID(std::move(app)) {}

    void request(const QString &requestID = QStringLiteral("req1")) {
        asc.on("GET", "/v1/apps/" + appID.toUtf8() + "/analyticsReportRequests",
               FakeServer::json(jsonList({QJsonObject{{"type", "analyticsReportRequests"}, {"id", requestID},
                                                      {"attributes", QJsonObject{{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}}}}})));
    }
    void noRequest() { asc.on("GET", "/v1/apps/" + appID.toUtf8() + "/analyticsReportRequests", FakeServer::json(jsonList({}))); }
    void reports(const QList<std::pair<QString, QString>> &idAndName, const QString &requestID = QStringLiteral("req1")) {
        QJsonArray items;
        for (const auto &[id, name] : idAndName) {
            items.append(QJsonObject{{"type", "analyticsReports"}, {"id", id}, {"attributes", QJsonObject{{"name", name}, {"category", "APP_USAGE"}}}});
        }
        asc.on("GET", "/v1/analyticsReportRequests/" + requestID.toUtf8() + "/reports", FakeServer::json(jsonList(items)));
    }
    void instances(const QString &reportID, const QList<std::pair<QString, QString>> &idAndDay) {
        QJsonArray items;
        for (const auto &[id, day] : idAndDay) {
            items.append(QJsonObject{{"type", "analyticsReportInstances"}, {"id", id},
                                     {"attributes", QJsonObject{{"granularity", "DAILY"}, {"processingDate", day}}}});
        }
        asc.on("GET", "/v1/analyticsReports/" + reportID.toUtf8() + "/instances", FakeServer::json(jsonList(items)));
    }
    // Each body is served from the file host under its own path.
    void segments(const QString &instanceID, const QList<FakeServer::Response> &bodies) {
        QJsonArray items;
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            const QByteArray path = "/files/" + instanceID.toUtf8() + "/" + QByteArray::number(i) + ".gz";
            files.on("GET", path, bodies[i]);
            QUrl url = files.url();
            url.setPath(QString::fromUtf8(path));
            items.append(QJsonObject{{"type", "analyticsReportSegments"}, {"id", instanceID + QString::number(i)},
                                     {"attributes", QJsonObject{{"url", url.toString()}, {"checksum", "x"}}}});
        }
        asc.on("GET", "/v1/analyticsReportInstances/" + instanceID.toUtf8() + "/segments", FakeServer::json(jsonList(items)));
    }
    // The funnel's two reports over 14 days from 1 May 2024 (request and report list
    // included): day i has impressions + 40·i impressions, views + 9·(i mod 5) page views
    // and downloads + (i mod 4) first-time downloads of the product page.
    void funnelFortnight(int impressions, int views, int downloads) {
        request();
        reports({{"r1", "App Store Discovery and Engagement Standard"}, {"r2", "App Downloads Standard"}});
        QList<std::pair<QString, QString>> engagementDays, downloadDays;
        for (int i = 0; i < 14; ++i) {
            const QString day = QDate(2024, 5, 1).addDays(i).toString(Qt::ISODate);
            engagementDays.append({"e" + QString::number(i), day});
            downloadDays.append({"d" + QString::number(i), day});
            segments("e" + QString::number(i),
                     {segmentFile({{"Date", "Event", "Page Type", "Counts"}, {day, "Impression", "Product page", QString::number(impressions + i * 40)},
                                   {day, "Page view", "Product page", QString::number(views + (i % 5) * 9)}})});
            segments("d" + QString::number(i),
                     {segmentFile({{"Date", "Download Type", "Counts"}, {day, "First-time download", QString::number(downloads + i % 4)}})});
        }
        instances("r1", engagementDays);
        instances("r2", downloadDays);
    }
};
