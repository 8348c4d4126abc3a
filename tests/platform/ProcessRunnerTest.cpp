#include "platform/ProcessRunner.h"
#include "support/AwaitSync.h"
#include "support/FakeTool.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

ProcessError runError(const QString &program, QStringList arguments = {}, std::chrono::milliseconds timeout = 10s) {
    try {
        awaitSync(ProcessRunner::run(program, arguments, timeout));
    } catch (const ProcessError &error) {
        return error;
    }
    ADD_FAILURE() << program.toStdString() << " ran without an error";
    return ProcessError(ProcessError::Kind::couldNotStart, program, {});
}

}

TEST(ProcessRunner, ReportsExitCodesAndOutputAndPassesArgumentsLiterally) {
    struct Case { FakeTool::Behaviour behaviour; int exitCode; QString out; QString err; };
    const Case cases[] = {
        {{"Grüße ✓\n", "", 0}, 0, QStringLiteral("Grüße ✓\n"), {}},
        {{"partial\n", "error: no such device\n", 3}, 3, QStringLiteral("partial\n"), QStringLiteral("error: no such device\n")},
        {{"", "", 255}, 255, {}, {}},
    };
    // Text that a shell would act on reaches the tool unchanged.
    const QStringList arguments{QString(), QStringLiteral("simctl"), QStringLiteral("two words"),
                                QStringLiteral("$(touch pwned); echo `id` | cat"), QStringLiteral("'\"*?"),
                                QStringLiteral("line\nbreak"), QString()};
    for (const auto &c : cases) {
        FakeTool tool(QStringLiteral("xcrun"), c.behaviour);
        const auto result = awaitSync(ProcessRunner::run(tool.path(), arguments, 10s));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(result.succeeded(), c.exitCode == 0);
        EXPECT_EQ(result.standardOutput, c.out);
        EXPECT_EQ(result.standardError, c.err);
        ASSERT_EQ(tool.invocations().size(), 1);
        EXPECT_EQ(tool.invocations().first(), arguments);
    }
}

TEST(ProcessRunner, DrainsAMegabyteOnEachPipeAndFeedsInput) {
    const QByteArray megabyteOut(1024 * 1024, 'o');
    FakeTool::Behaviour behaviour;
    behaviour.stdoutText = megabyteOut;
    // A megabyte on standard error first: a runner that only read standard output would hang here.
    behaviour.extraScript = "head -c 1048576 /dev/zero | tr '\\000' e >&2";
    FakeTool tool(QStringLiteral("noisy"), behaviour);
    const auto result = awaitSync(ProcessRunner::run(tool.path(), {}, 60s));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput.size(), megabyteOut.size());
    EXPECT_EQ(result.standardOutput, QString::fromLatin1(megabyteOut));
    EXPECT_EQ(result.standardError, QString(1024 * 1024, QLatin1Char('e')));

    // A megabyte of input comes back through cat while its output is read.
    FakeTool echo(QStringLiteral("echo"), {.extraScript = "cat"});
    const QByteArray input = QByteArray("ünïcode line\n").repeated(80 * 1024);
    const auto echoed = awaitSync(ProcessRunner::run(echo.path(), {}, 60s, input));
    EXPECT_EQ(echoed.standardOutput.toUtf8(), input);
    // Without input the tool reads an empty standard input instead of waiting.
    EXPECT_EQ(awaitSync(ProcessRunner::run(echo.path(), {}, 60s)).standardOutput, QString());
}

TEST(ProcessRunner, ReportsACrashInTheResult) {
    FakeTool tool(QStringLiteral("crasher"), {.extraScript = "kill -SEGV $$"});
    const auto result = awaitSync(ProcessRunner::run(tool.path(), {}, 10s));
    EXPECT_TRUE(result.crashed);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunner, KillsAToolThatOutlivesItsTimeoutWithWhatItStarted) {
    TempFolder folder;
    const auto pidFile = folder.path(QStringLiteral("sleeper.pid"));
    FakeTool tool(QStringLiteral("slow"),
                  {.extraScript = "sleep 60 & echo $! > '" + pidFile.toUtf8() + "'; wait"});
    // The limit leaves the script ample time to note its child before it is stopped.
    const auto error = runError(tool.path(), {}, 5s);
    EXPECT_EQ(error.kind(), ProcessError::Kind::timedOut);
    EXPECT_TRUE(error.description().contains(QStringLiteral("slow"))) << error.what();

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto sleeper = file.readAll().trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    // The sleep the tool started went down with it.
    const QDeadlineTimer deadline(patientMs);
    while (!isProcessGone(sleeper) && !deadline.hasExpired()) QThread::msleep(20);
    EXPECT_TRUE(isProcessGone(sleeper));
}

TEST(ProcessRunner, TellsAProgramThatCannotStartApart) {
    TempFolder folder;
    FakeTool notExecutable(QStringLiteral("plain"));
    QFile::setPermissions(notExecutable.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const auto &program : {folder.path(QStringLiteral("missing-tool")), notExecutable.path(), folder.path()}) {
        const auto error = runError(program);
        EXPECT_EQ(error.kind(), ProcessError::Kind::couldNotStart) << program.toStdString();
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Couldn't start ") + program)) << error.what();
    }
}

TEST(ProcessRunner, RefusesOutputThatIsNotUtf8) {
    struct Case { FakeTool::Behaviour behaviour; const char *stream; };
    const Case cases[] = {
        {{.stdoutText = QByteArray("caf\xe9\n")}, "standard output"},              // Latin-1
        {{.stdoutText = QByteArray("ok \xe2\x82")}, "standard output"},           // cut off mid-character
        {{.stderrText = QByteArray("\xff\xfe" "e\0r\0", 6)}, "standard error"},   // UTF-16
    };
    for (const auto &c : cases) {
        FakeTool tool(QStringLiteral("garbled"), c.behaviour);
        const auto error = runError(tool.path());
        EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        EXPECT_TRUE(error.description().contains(QLatin1String(c.stream))) << error.what();
    }
}

// A tool that writes more than the run reads, on either pipe, is stopped as
// soon as it does, with everything it started, and the run fails saying so.
// Before that the whole flood was held in memory.
TEST(ProcessRunner, StopsAToolThatWritesPastTheLimit) {
    constexpr qint64 limit = 64 * 1024;
    TempFolder folder;
    const QByteArray pidFile = folder.path(QStringLiteral("sleeper.pid")).toUtf8();
    // Each floods one pipe far past the limit, then would go on for a long time.
    const struct {
        const char *name;
        QByteArray script;
        const char *pipe;
    } cases[] = {
        {"standard output", "sleep 600 & echo $! > '" + pidFile + "'; head -c 8388608 /dev/zero; wait", "standard output"},
        {"standard error", "sleep 600 & echo $! > '" + pidFile + "'; head -c 8388608 /dev/zero >&2; wait", "standard error"},
    };
    for (const auto &c : cases) {
        QFile::remove(QString::fromUtf8(pidFile));
        FakeTool tool(QStringLiteral("flood"), {.extraScript = c.script});
        ProcessError error(ProcessError::Kind::couldNotStart, {}, {});
        try {
            awaitSync(ProcessRunner::run(tool.path(), {}, 120s, std::nullopt, limit));
            ADD_FAILURE() << c.name << ": ran without an error";
        } catch (const ProcessError &thrown) {
            error = thrown;
        }
        EXPECT_EQ(error.kind(), ProcessError::Kind::outputTooLarge) << c.name;
        EXPECT_EQ(error.description(), QStringLiteral("%1 wrote more than 64 KB to its %2 and was stopped.").arg(tool.path(), QLatin1String(c.pipe)));
        QFile file(QString::fromUtf8(pidFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const auto sleeper = file.readAll().trimmed().toLongLong();
        ASSERT_GT(sleeper, 0);
        // What the tool started went down with it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return isProcessGone(sleeper); }, patientMs)) << c.name;
    }

    // Up to the limit is no flood.
    FakeTool exact(QStringLiteral("exact"), {.extraScript = "head -c 65536 /dev/zero | tr '\\000' x; head -c 65536 /dev/zero | tr '\\000' y >&2"});
    const auto result = awaitSync(ProcessRunner::run(exact.path(), {}, 60s, std::nullopt, limit));
    EXPECT_EQ(result.standardOutput, QString(limit, u'x'));
    EXPECT_EQ(result.standardError, QString(limit, u'y'));
}
