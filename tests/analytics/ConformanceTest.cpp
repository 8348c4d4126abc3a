// Every request the analytics tests send to their fake App Store Connect must
// be one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"
#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(AnalyticsConformance, EveryRequestOfTheAnalyticsTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    TempFolder folder;
    const QString log = folder.path(QStringLiteral("requests.jsonl"));
    // Left out: the exchange-rate tests, which send App Store Connect nothing, and the test of
    // segments of hundreds of megabytes, whose requests are the funnel tests' own.
    const QString others = QStringLiteral("-AnalyticsConformance.*:ExchangeRates.*:ReportLoading.HugeSegments*");
    ASSERT_TRUE(recordRequests(log, others)) << "the recording run didn't finish";

    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "no request was recorded";
    const QByteArray lines = recorded.readAll();
    for (const char *path : {"/v1/salesReports?", "/v1/analyticsReportRequests\"", "/diagnosticSignatures?", "/segments?"})
        EXPECT_TRUE(lines.contains(path)) << path;

    const auto [code, report] = checkRecordedRequests(log);
    EXPECT_EQ(code, 0) << report.toStdString();
}
