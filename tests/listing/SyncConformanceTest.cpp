// Every request the import and push tests send to their fake App Store
// Connect must be one that App Store Connect's published OpenAPI document
// accepts, checked the way the client's own tests are.
#include "ConnectTestSupport.h"
#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(SyncConformance, EveryRequestOfTheSyncTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    TempFolder folder;
    const QString log = folder.path(QStringLiteral("requests.jsonl"));

    ASSERT_TRUE(recordRequests(log, QStringLiteral("PushSheet.*:PullSheet.*:Import.*:PushView.*:PullView.*")))
        << "the recording run didn't finish";

    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "no request was recorded";
    const QByteArray lines = recorded.readAll();
    // The writes of the push and of the submission are among them.
    for (const char *path : {"/v1/appInfoLocalizations\"", "/v1/appStoreVersionLocalizations\"", "/v1/reviewSubmissionItems\""})
        EXPECT_TRUE(lines.contains(path)) << path;

    const auto [code, report] = checkRecordedRequests(log);
    EXPECT_EQ(code, 0) << report.toStdString();
}
