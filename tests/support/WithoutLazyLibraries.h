#pragma once

#include "support/Patience.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Module libraries stay loaded once a test of the program has opened them, so a
// test of what a screen does without them runs again, alone, in a child process
// of the same test program whose library folder is empty. In the parent this
// starts the child and checks that its test passed, and returns false; in the
// child it returns true and the test goes on.
inline bool runWithoutLazyLibraries() {
    if (qEnvironmentVariableIsSet("TOLVAREN_TEST_WITHOUT_LIBRARIES")) return true;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir empty;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVAREN_TEST_WITHOUT_LIBRARIES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TOLVAREN_LIBRARY_DIR"), empty.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    EXPECT_TRUE(child.waitForFinished(patientMs));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return false;
}
