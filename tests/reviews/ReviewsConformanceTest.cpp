// Every request the reviews tests send to their fake App Store Connect must be
// one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"
#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ReviewsConformance, EveryRequestOfTheReviewsTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    TempFolder folder;
    const QString log = folder.path(QStringLiteral("requests.jsonl"));
    ASSERT_TRUE(recordRequests(log, QStringLiteral("ReviewsModelTest.*:ReviewDetail.*:ReviewsScreen.*:ReviewsScreenshots.*")))
        << "the recording run didn't finish";

    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "no request was recorded";
    const QByteArray lines = recorded.readAll();
    // The list, the create (also the replacement) and the delete are among them.
    for (const char *part : {"/customerReviews?limit=200", "\"POST\"", "\"DELETE\""}) EXPECT_TRUE(lines.contains(part)) << part;
    EXPECT_FALSE(lines.contains("\"PATCH\""));

    const auto [code, report] = checkRecordedRequests(log);
    EXPECT_EQ(code, 0) << report.toStdString();
}
