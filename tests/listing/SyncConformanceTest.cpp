// Every request the import and push tests send to their fake App Store
// Connect must be one that App Store Connect's published OpenAPI document
// accepts, checked the way the client's own tests are.
#include "support/Temp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

TEST(SyncConformance, EveryRequestOfTheSyncTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    TempFolder folder;
    const QString log = folder.path(QStringLiteral("requests.jsonl"));

    QProcess tests;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVAREN_ASC_REQUEST_LOG"), log);
    tests.setProcessEnvironment(environment);
    tests.setProcessChannelMode(QProcess::MergedChannels);
    tests.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PushSheet.*:PullSheet.*:Import.*:PushView.*:PullView.*")});
    ASSERT_TRUE(tests.waitForFinished(100'000)) << "the recording run didn't finish";
    EXPECT_EQ(tests.exitStatus(), QProcess::NormalExit) << tests.readAll().toStdString();

    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "no request was recorded";
    const QByteArray lines = recorded.readAll();
    // The writes of the push and of the submission are among them.
    for (const char *path : {"/v1/appInfoLocalizations\"", "/v1/appStoreVersionLocalizations\"", "/v1/reviewSubmissionItems\""})
        EXPECT_TRUE(lines.contains(path)) << path;

    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOLVAREN_ASC_CONFORMANCE_TOOL), log, QStringLiteral("--openapi"),
                                                      QStringLiteral(TOLVAREN_ASC_OPENAPI)});
    ASSERT_TRUE(checker.waitForFinished(60'000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();
}
