// Every request the App Store Connect fakes of this program record must be
// one that App Store Connect's published OpenAPI document accepts: the path
// and method exist, the query parameters and their enum values are allowed,
// and the body's attributes and relationships are in the request schema.
#include "support/Temp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

TEST(OpenApiConformance, EveryRecordedRequestIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    TempFolder folder;
    const QString log = folder.path(QStringLiteral("requests.jsonl"));

    // Run every other test of this program once more, recording.
    QProcess tests;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVAREN_ASC_REQUEST_LOG"), log);
    tests.setProcessEnvironment(environment);
    tests.setProcessChannelMode(QProcess::MergedChannels);
    tests.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=-OpenApiConformance.*")});
    ASSERT_TRUE(tests.waitForFinished(100'000)) << "the recording run didn't finish";
    EXPECT_EQ(tests.exitStatus(), QProcess::NormalExit) << tests.readAll().toStdString();

    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "no request was recorded";
    const auto lines = recorded.readAll().count('\n');
    EXPECT_GE(lines, 40) << "the recording run sent fewer requests than the client tests do";

    const auto check = [](const QString &requests) {
        QProcess checker;
        checker.setProcessChannelMode(QProcess::MergedChannels);
        checker.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOLVAREN_ASC_CONFORMANCE_TOOL), requests,
                                                          QStringLiteral("--openapi"), QStringLiteral(TOLVAREN_ASC_OPENAPI)});
        EXPECT_TRUE(checker.waitForFinished(60'000));
        return std::pair(checker.exitCode(), QString::fromUtf8(checker.readAll()));
    };
    const auto [code, report] = check(log);
    EXPECT_EQ(code, 0) << report.toStdString();

    // The checker does tell a request App Store Connect refuses.
    QFile refused(folder.path(QStringLiteral("refused.jsonl")));
    ASSERT_TRUE(refused.open(QIODevice::WriteOnly));
    refused.write(R"({"method":"POST","url":"/v1/appStoreVersionSubmissions","body":{"data":{"type":"appStoreVersionSubmissions"}}})" "\n");
    refused.close();
    EXPECT_EQ(check(refused.fileName()).first, 1);
}
