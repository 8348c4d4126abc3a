#pragma once

#include "support/Patience.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// Runs the current test again, alone, in a child process of the same test
// program, with `environment` added to the child's (for what a process sets
// once: its module-library folder, its screens). `marker` is the variable that
// tells the child it is one. In the parent this starts the child, checks that
// its test passed and returns false; in the child it returns true and the
// test goes on.
inline bool runInChildProcess(const QString &marker, const QHash<QString, QString> &environment) {
    if (qEnvironmentVariableIsSet(marker.toUtf8().constData())) return true;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(marker, QStringLiteral("1"));
    for (auto it = environment.begin(); it != environment.end(); ++it) childEnvironment.insert(it.key(), it.value());
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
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
