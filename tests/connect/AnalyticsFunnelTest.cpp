// Analytics report requests, reports, instances and segment files, and the conversion funnel built from them.
#include "ConnectTestSupport.h"
#include "ReportFixtures.h"

#include "connect/ASCService.h"

#include <QJsonArray>
#include <QJsonDocument>

using ReportFixtures::gzip;
using ReportFixtures::tsv;
using Status = ASCService::FunnelStatus;

namespace {

// Wraps the items in the "data" array that App Store Connect puts around its lists.
QByteArray list(const QJsonArray &items) { return QJsonDocument(QJsonObject{{"data", items}}).toJson(QJsonDocument::Compact); }

// An attribute given as nullopt is left out of the JSON rather than sent as null or false. With
// both left out, the item has no "attributes" object at all.
QJsonObject request(const char *id, std::optional<QString> accessType, std::optional<bool> stopped) {
    QJsonObject attributes;
    if (accessType) attributes.insert("accessType", *accessType);
    if (stopped) attributes.insert("stoppedDueToInactivity", *stopped);
    QJsonObject item{{"type", "analyticsReportRequests"}, {"id", id}};
    if (!attributes.isEmpty()) item.insert("attributes", attributes);
    return item;
}

QJsonObject report(const char *id, const char *name, const char *category) {
    return {{"type", "analyticsReports"}, {"id", id}, {"attributes", QJsonObject{{"name", name}, {"category", category}}}};
}

// An empty date drops the whole "attributes" object, granularity included, which gives an undated
// instance.
QJsonObject instance(const QString &id, const QString &date) {
    QJsonObject item{{"type", "analyticsReportInstances"}, {"id", id}};
    if (!date.isEmpty()) item.insert("attributes", QJsonObject{{"granularity", "DAILY"}, {"processingDate", date}});
    return item;
}

// The path serves as the id, so it differs between files, while checksum and size are the same
// whatever the file holds.
QJsonObject segmentAt(const QUrl &url) {
    return {{"type", "analyticsReportSegments"}, {"id", url.path()},
            {"attributes", QJsonObject{{"checksum", "abc"}, {"sizeInBytes", 100}, {"url", url.toString()}}}};
}

// Today's layout of the engagement report: one row per event.
QByteArray engagementFile(int impressions, int pageViews) {
    // The 9999 unique counts and the 7 taps are there to be ignored: a reader that took the wrong
    // column or added up all events would miss the expected sums. The last argument ends the lines
    // with CRLF, unlike downloadsFile.
    return gzip(tsv({{"Date", "App Name", "App Apple Identifier", "Event", "Page Type", "Source Type", "Counts", "Unique Counts"},
                     {"2024-05-01", "Focus", "111", "Impression", "Product page", "App Store search", QString::number(impressions), "9999"},
                     {"2024-05-01", "Focus", "111", "Page view", "Product page", "App Store search", QString::number(pageViews), "9999"},
                     {"2024-05-01", "Focus", "111", "Tap", "Product page", "App Store search", "7", "7"}},
                    "\r\n"));
}

// First-time downloads and redownloads count, the 500 auto-updates don't: downloadsFile(8, 2) has
// to be read as 10.
QByteArray downloadsFile(int firstTime, int redownloads) {
    return gzip(tsv({{"Date", "App Apple Identifier", "Download Type", "App Version", "Device", "Territory", "Counts"},
                     {"2024-05-01", "111", "First-time download", "1.0", "iPhone", "US", QString::number(firstTime)},
                     {"2024-05-01", "111", "Redownload", "1.0", "iPhone", "US", QString::number(redownloads)},
                     {"2024-05-01", "111", "Auto-update", "1.0", "iPhone", "US", "500"}}));
}

// An App Store Connect with one ongoing request "req1", its reports, their
// instances and segment lists, and a file host for the segments.
struct Analytics {
    // Declared before the service, whose initializer asks this server for its address.
    AscFakeServer asc;
    FakeServer files;
    ASCService service{asc.url()};

    Analytics() {
        // The file host speaks plain http on the loopback address, which the service refuses by
        // default; without this no segment would be fetched.
        service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        asc.on("GET", "/v1/apps/app1/analyticsReportRequests", FakeServer::json(list({request("req1", "ONGOING", false)})));
        // Whatever a test doesn't set up answers with an empty list instead of an error, so a test
        // only describes the steps it is about.
        asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(R"({"data":[]})"); });
    }
    void reports(const QJsonArray &items) { asc.on("GET", "/v1/analyticsReportRequests/req1/reports", FakeServer::json(list(items))); }
    void instances(const char *reportID, const QJsonArray &items) {
        asc.on("GET", "/v1/analyticsReports/" + QByteArray(reportID) + "/instances", FakeServer::json(list(items)));
    }
    // Segments of an instance, each a file answered with `body`.
    void segments(const QString &instanceID, const QList<FakeServer::Response> &bodies) {
        // The second body of "e2" is served at /files/e2-1.gz. The host is set up by path alone,
        // while the listed address also carries a signature query, as a pre-signed download link
        // does. Calling this again for the same instance replaces its list and the files at the
        // same positions.
        QJsonArray items;
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            const QByteArray path = "/files/" + instanceID.toUtf8() + "-" + QByteArray::number(i) + ".gz";
            files.on("GET", path, bodies[i]);
            items.append(segmentAt(QUrl(files.url().toString() + QString::fromUtf8(path) + "?X-Amz-Signature=s")));
        }
        asc.on("GET", "/v1/analyticsReportInstances/" + instanceID.toUtf8() + "/segments", FakeServer::json(list(items)));
    }
    // For runs that should give a funnel; tests that expect an error call the service themselves
    // through expectASCError.
    ASCService::ConversionFunnel funnel(int days = 30) {
        return awaitSync(service.fetchConversionFunnel(QStringLiteral("app1"), days, testCredentials()));
    }
};

FakeServer::Response file(const QByteArray &bytes) { return FakeServer::text(bytes, 200, "application/octet-stream"); }

// Midnight UTC, the form in which a processing date such as 2024-05-01 comes back in a funnel
// point.
QDateTime day(int d) { return QDateTime(QDate(2024, 5, d), QTime(0, 0), Qt::UTC); }

}

TEST(AnalyticsFunnel, ImpressionsPageViewsAndDownloadsPerProcessingDay) {
    Analytics a;
    // r0, r1 and r2 share one category and r0 differs from r2 by a single word, so only the full
    // name leads to the right report.
    a.reports({report("r0", "App Store Discovery and Engagement Detailed", "APP_STORE_ENGAGEMENT"),
               report("r1", "App Store Installation and Deletion Standard", "APP_STORE_ENGAGEMENT"),
               report("r2", "App Store Discovery and Engagement Standard", "APP_STORE_ENGAGEMENT"),
               report("r3", "App Downloads Standard", "COMMERCE")});
    // e2 and e3 have the same date and must be added into one point. e4 has no date, so its nines
    // must not turn up anywhere.
    a.instances("r2", {instance("e1", "2024-05-01"), instance("e2", "2024-05-03"), instance("e3", "2024-05-03"), instance("e4", "")});
    a.segments("e1", {file(engagementFile(100, 10))});
    // The second file has a column per measure instead of a row per event, and a thousands
    // separator: "1,000" has to be read as 1000.
    a.segments("e2", {file(engagementFile(50, 5)), file(gzip("Date\tImpressions\tProduct Page Views\n2024-05-03\t1,000\t20\n"))});
    a.segments("e3", {file(engagementFile(1, 1))});
    a.segments("e4", {file(engagementFile(9, 9))});
    // Listed in the opposite order to the engagement instances, so the two reports have to be
    // joined by date and not by position.
    a.instances("r3", {instance("d1", "2024-05-04"), instance("d2", "2024-05-01")});
    a.segments("d1", {file(downloadsFile(4, 1))});
    a.segments("d2", {file(downloadsFile(8, 2))});

    const auto funnel = a.funnel();
    EXPECT_EQ(funnel.status, Status::ok);
    EXPECT_EQ(ASC::rawValue(funnel.status), QStringLiteral("ok"));
    // Day 1 joins e1 with d2: 100 impressions, 10 page views and 8 + 2 downloads. Day 3 has no
    // downloads file and day 4 no engagement file, so the missing measures are 0. The points run
    // from the oldest day to the newest.
    EXPECT_EQ(funnel.points, (QList<ASCService::AnalyticsFunnelPoint>{{day(1), 100, 10, 10},
                                                                      {day(3), 50 + 1000 + 1, 5 + 20 + 1, 0},
                                                                      {day(4), 0, 0, 5}}));
    // One file each for e1, e3, d1 and d2, and two for e2.
    EXPECT_EQ(funnel.segmentsRead, 6);
    EXPECT_EQ(funnel.segmentsFailed, 0);

    // The Standard engagement report was read, by name; files went out without the token.
    QByteArrayList paths;
    for (const auto &r : a.asc.requests()) paths.append(r.target);
    EXPECT_TRUE(paths.contains("/v1/analyticsReports/r2/instances?filter[granularity]=DAILY&limit=200"));
    EXPECT_FALSE(paths.contains("/v1/analyticsReports/r0/instances?filter[granularity]=DAILY&limit=200"));
    EXPECT_FALSE(paths.contains("/v1/analyticsReportInstances/e4/segments?limit=200"));   // undated: skipped
    for (const auto &r : a.files.requests()) EXPECT_FALSE(r.hasHeader("Authorization")) << r.target.constData();
}

// The blocks go down the chain of request, report, instances and data, and each stops one step
// later than the one before; the last covers a failing call. Each block has its own servers, so no
// answer or request count carries over.
TEST(AnalyticsFunnel, StatusesTellWhatIsMissing) {
    {
        Analytics a;   // no request that is ongoing and active
        // One request is stopped, one has another access type, and one is written in lower case:
        // the access type is compared with case, unlike the report names further down.
        a.asc.on("GET", "/v1/apps/app1/analyticsReportRequests",
                 FakeServer::json(list({request("a", "ONGOING", true), request("b", "ONE_TIME_SNAPSHOT", false), request("c", "ongoing", false)})));
        EXPECT_EQ(a.funnel().status, Status::noRequest);
        // Without a usable request the funnel stops after this one call and asks for no reports.
        EXPECT_EQ(a.asc.count(), 1);
    }
    {
        Analytics a;   // the third request is the active one; a request without attributes would count too
        a.asc.on("GET", "/v1/apps/app1/analyticsReportRequests",
                 FakeServer::json(list({request("a", "ONGOING", true), request("b", "ONE_TIME_SNAPSHOT", false), request("req1", std::nullopt, std::nullopt)})));
        // The downloads report is there under its right name, yet the status is still
        // noReportsYet: without the engagement report there is no funnel.
        a.reports({report("r3", "App Downloads Standard", "COMMERCE"), report("r9", "Store engagement totals", "APP_STORE_ENGAGEMENT")});
        EXPECT_EQ(a.funnel().status, Status::noReportsYet);   // reports are picked by name, not by category
        EXPECT_EQ(a.asc.last().target, "/v1/analyticsReportRequests/req1/reports?limit=200");
    }
    {
        Analytics a;
        // The lower-case name still matches, so the run gets as far as the instances, where the
        // fallback answers with an empty list.
        a.reports({report("r2", "app store discovery and engagement standard", "APP_STORE_ENGAGEMENT")});
        EXPECT_EQ(a.funnel().status, Status::noInstances);
    }
    {
        Analytics a;   // instances without segments, no downloads report
        a.reports({report("r2", "App Store Discovery and Engagement Standard", "APP_STORE_ENGAGEMENT")});
        // The segment lists come from the fallback and are empty. Days without any file give no
        // point, unlike days whose files were listed but failed.
        a.instances("r2", {instance("e1", "2024-05-01"), instance("e2", "2024-05-02")});
        const auto funnel = a.funnel();
        EXPECT_EQ(funnel.status, Status::emptyData);
        EXPECT_TRUE(funnel.points.isEmpty());
    }
    {
        Analytics a;   // the report request list itself fails: the funnel fails
        // A failure at this first step comes out as an error with its HTTP status, not as one of
        // the funnel statuses.
        a.asc.on("GET", "/v1/apps/app1/analyticsReportRequests", FakeServer::json(R"({"errors":[]})", 403));
        EXPECT_EQ(expectASCError(a.service.fetchConversionFunnel(QStringLiteral("app1"), 30, testCredentials())).status(), 403);
    }
}

TEST(AnalyticsFunnel, ReadsTheNewestDaysAndThreeSegmentsOfEach) {
    Analytics a;
    a.reports({report("r2", "App Store Discovery and Engagement Standard", "APP_STORE_ENGAGEMENT")});
    QJsonArray items;
    // Listed oldest first, from 1 March to 9 April (e39), so taking the first 30 as they come
    // would miss the newest day.
    for (int i = 0; i < 40; ++i) items.append(instance(QStringLiteral("e%1").arg(i), QDate(2024, 3, 1).addDays(i).toString(Qt::ISODate)));
    a.instances("r2", items);
    // The counts are powers of two, so the sum shows which files were read: 7 is 1 + 2 + 4, the
    // first three, while all five would give 31.
    a.segments(QStringLiteral("e39"), {file(engagementFile(1, 0)), file(engagementFile(2, 0)), file(engagementFile(4, 0)),
                                       file(engagementFile(8, 0)), file(engagementFile(16, 0))});

    const auto funnel = a.funnel(30);
    int segmentLists = 0;
    for (const auto &r : a.asc.requests()) segmentLists += r.path.endsWith("/segments");
    EXPECT_EQ(segmentLists, 30);   // the 30 newest instances
    EXPECT_EQ(a.files.count(), 3);
    // The other 29 instances that were read have empty segment lists and add no points.
    ASSERT_EQ(funnel.points.size(), 1);
    EXPECT_EQ(funnel.points[0].date, QDateTime(QDate(2024, 4, 9), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(funnel.points[0].impressions, 7);
}

TEST(AnalyticsFunnel, SegmentsThatCantBeReadAreCountedAndAllFailingIsAnError) {
    Analytics a;
    a.reports({report("r2", "App Store Discovery and Engagement Standard", "APP_STORE_ENGAGEMENT")});
    a.instances("r2", {instance("e1", "2024-05-01"), instance("e2", "2024-05-02")});
    QByteArray badCrc = engagementFile(5, 5);
    // A gzip file ends with a four-byte CRC and a four-byte length, so the sixth byte from the end
    // belongs to the CRC. Flipping one bit there leaves the compressed data whole and makes only
    // the check fail.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x10);
    // Three ways to fail: the host refuses, the body isn't gzip, and the gzip checksum is wrong.
    a.segments("e1", {FakeServer::text("denied", 403), file(QByteArray("bvx2") + QByteArray(40, '\x01')), file(badCrc)});
    a.segments("e2", {file(engagementFile(3, 2))});

    auto funnel = a.funnel();
    // One readable segment is enough for ok; the failures show only in the count.
    EXPECT_EQ(funnel.status, Status::ok);
    EXPECT_EQ(funnel.segmentsRead, 1);
    EXPECT_EQ(funnel.segmentsFailed, 3);
    // A day whose files all failed still has its point, with zeros.
    EXPECT_EQ(funnel.points, (QList<ASCService::AnalyticsFunnelPoint>{{day(1), 0, 0, 0}, {day(2), 3, 2, 0}}));

    // Replaces the good file of e2, so now none of the four segments can be read and the call
    // fails instead of returning zeros.
    a.segments("e2", {FakeServer::text("gone", 404)});
    const auto error = expectASCError(a.service.fetchConversionFunnel(QStringLiteral("app1"), 30, testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::http);
    EXPECT_EQ(error.status(), 404);            // the first failure: the newest day is read first
    // The body said "gone", but the error of a segment download doesn't carry the host's text.
    EXPECT_TRUE(error.excerpt().isEmpty());
}

TEST(AnalyticsFunnel, SegmentDownloadsAreHttpsOnlyWithoutTheTokenAndDecodedAsGzip) {
    FakeServer files;
    // Not compressed at all: such a file is taken as text as it is.
    files.on("GET", "/plain.txt", FakeServer::text("Date\tImpressions\n", 200));
    files.on("GET", "/seg.gz", FakeServer::text(gzip("Event\tCounts\nImpression\t3\n", "seg.txt"), 200, "application/octet-stream"));
    // Starts with the mark of an LZFSE block instead of gzip's, and has to be reported as
    // unreadable rather than passed on as text.
    files.on("GET", "/lzfse", FakeServer::text(QByteArray("bvx-") + QByteArray(20, 'a'), 200, "application/octet-stream"));
    // The byte E9 is an accented e in Latin-1 but isn't valid UTF-8 before an "s". The download
    // must fail rather than return a damaged event name, which would no longer match when rows are
    // counted.
    files.on("GET", "/latin1", FakeServer::text("Event\tCounts\nImpr\xe9ssion\t3\n", 200));
    files.on("GET", "/denied", FakeServer::text("<Error>AccessDenied</Error>", 403, "application/xml"));
    ASCService service;
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    const auto at = [&](const char *path) { return QUrl(files.url().toString() + QLatin1String(path)); };

    EXPECT_EQ(awaitSync(service.downloadSegment(at("/seg.gz"), testCredentials().lease)), QStringLiteral("Event\tCounts\nImpression\t3\n"));
    EXPECT_EQ(awaitSync(service.downloadSegment(at("/plain.txt"), testCredentials().lease)), QStringLiteral("Date\tImpressions\n"));
    EXPECT_EQ(expectASCError(service.downloadSegment(at("/lzfse"), testCredentials().lease)).kind(), ASCError::Kind::parseFailed);
    EXPECT_EQ(expectASCError(service.downloadSegment(at("/latin1"), testCredentials().lease)).kind(), ASCError::Kind::parseFailed);
    const auto denied = expectASCError(service.downloadSegment(at("/denied"), testCredentials().lease));
    EXPECT_EQ(denied.status(), 403);
    // The message is made from the status alone and leaves out the XML that the host sent.
    EXPECT_EQ(denied.description(), QStringLiteral("App Store Connect answered HTTP 403 (Forbidden)."));
    // A pulled asset is fetched the same way and comes back as it is.
    EXPECT_EQ(awaitSync(service.downloadAsset(at("/seg.gz"), testCredentials().lease)), gzip("Event\tCounts\nImpression\t3\n", "seg.txt"));
    // Unlike a segment's error, an asset's error keeps the host's answer as its excerpt.
    EXPECT_EQ(expectASCError(service.downloadAsset(at("/denied"), testCredentials().lease)).excerpt(), QStringLiteral("<Error>AccessDenied</Error>"));
    for (const auto &r : files.requests()) EXPECT_FALSE(r.hasHeader("Authorization"));

    // Strict by default: a plain http address isn't fetched at all.
    ASCService strict;
    // Forgets the requests made so far, so the count of 0 below shows that the strict service
    // refused both addresses before sending anything.
    files.clear();
    EXPECT_EQ(expectASCError(strict.downloadSegment(at("/seg.gz"), testCredentials().lease)).kind(), ASCError::Kind::invalidRequest);
    EXPECT_EQ(expectASCError(strict.downloadAsset(at("/seg.gz"), testCredentials().lease)).kind(), ASCError::Kind::invalidRequest);
    EXPECT_EQ(files.count(), 0);
}

// Both readers get every text, so each case also checks that a reader finds nothing in a file
// meant for the other.
TEST(AnalyticsFunnel, SegmentLayoutsOfBothAges) {
    struct Case {
        const char *name;
        QByteArray text;
        // Impressions first, then page views.
        std::pair<qint64, qint64> engagement;
        qint64 downloads;
    };
    // In the first case 1,200 + 300 gives 1500 impressions, the empty page view cell counts as 0,
    // and 7 + 3 gives 10 downloads. Manual updates are left out, so the third gives 9 + 2 = 11. A
    // bare Counts column is read as downloads (4 + 5 = 9), but not when there is an Event column,
    // as the second case shows.
    const Case cases[] = {
        {"named columns", "Date\tImpressions\tImpressions Unique\tProduct Page Views\tTotal Downloads\n1\t1,200\t5\t30\t7\n2\t300\t5\t\t3\n",
         {1500, 30}, 10},
        {"event rows with counts", "Event\tCounts\tUnique Counts\r\nImpression\t40\t4\r\nPage view\t6\t1\r\nTap\t2\t2\r\n", {40, 6}, 0},
        {"download types with counts", "Download Type\tCounts\nFirst-time download\t9\nRedownload\t2\nManual update\t30\n", {0, 0}, 11},
        {"counts alone", "Territory\tCounts\nUS\t4\nDE\t5\n", {0, 0}, 9},
        {"header only", "Event\tCounts\n", {0, 0}, 0},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ASCService::readEngagementSegment(text), c.engagement) << c.name;
        EXPECT_EQ(ASCService::readDownloadsSegment(text), c.downloads) << c.name;
    }
}

TEST(AnalyticsFunnel, InstancesAreNewestFirstAndSegmentsNeedAnAddress) {
    AscFakeServer asc;
    // b has no date and d has one that isn't in ISO form; both have to end up undated and behind
    // the dated ones.
    asc.on("GET", "/v1/analyticsReports/r1/instances",
           FakeServer::json(list({instance("a", "2024-05-01"), instance("b", ""), instance("c", "2024-05-03"), instance("d", "05/02/2024")})));
    // Only s1 can be downloaded. The others have no address, an unusable one or no attributes, and
    // are dropped without failing the whole list.
    asc.on("GET", "/v1/analyticsReportInstances/i1/segments",
           FakeServer::json(R"({"data":[{"type":"analyticsReportSegments","id":"s1","attributes":{"url":"https://files.example.com/a.gz","checksum":"c1"}},
                                        {"type":"analyticsReportSegments","id":"s2","attributes":{"checksum":"c2"}},
                                        {"type":"analyticsReportSegments","id":"s3","attributes":{"url":"not an address"}},
                                        {"type":"analyticsReportSegments","id":"s4"}]})"));
    ASCService service(asc.url());
    const auto instances = awaitSync(service.fetchReportInstances(QStringLiteral("r1"), QStringLiteral("DAILY"), testCredentials()));
    QStringList order;
    for (const auto &i : instances) order.append(i.id);
    // Only the dated part is compared, which leaves the order of b and d between themselves open.
    EXPECT_EQ(order.mid(0, 2), (QStringList{"c", "a"}));
    // Undated instances are still returned here; it is the funnel that skips them.
    EXPECT_FALSE(instances[2].processingDate);
    EXPECT_FALSE(instances[3].processingDate);

    const auto segments = awaitSync(service.fetchReportSegments(QStringLiteral("i1"), testCredentials()));
    // An ASSERT, because the lines below read the first element.
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].url, QUrl("https://files.example.com/a.gz"));
    EXPECT_EQ(segments[0].checksum, QStringLiteral("c1"));
}
