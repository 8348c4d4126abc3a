/*
 * Runs child programs without blocking the event loop and collects what they write. Both entry
 * points start the child in its own process group, await waitStarted(), then await the end while
 * signal handlers drain the two pipes. run() wants complete output: passing the limit, timing out
 * or writing invalid UTF-8 throws a ProcessError. runBounded() instead keeps the beginning of the
 * output as undecoded bytes and marks it as cut. Neither treats a non-zero exit code or a crash as
 * an error; the result reports them.
 */
#include "platform/ProcessRunner.h"

#include "platform/TextUnits.h"

#include <QProcess>
#include <QScopeGuard>

#include <qcoro/qcoroprocess.h>

#include <coroutine>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Resumes once the process has left the Starting state.
struct LeftStarting {
    QProcess &process;
    QMetaObject::Connection connection{};

    // Without this check a process that has already left Starting could be waited on for a state
    // change that never comes.
    bool await_ready() const noexcept { return process.state() != QProcess::Starting; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // The queued connection resumes the coroutine from the event loop, not from inside the
        // process's own signal emission, where the resumed code might destroy the process.
        connection = QObject::connect(
            &process, &QProcess::stateChanged, &process,
            [this, waiting](QProcess::ProcessState) {
                // Must come before the resume: this awaiter, and `connection` with it, is gone
                // once the coroutine moves on.
                QObject::disconnect(connection);
                waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// "16 MB", "64 KB", "100 bytes": a limit as the messages name it.
QString sizeText(qint64 bytes) {
    // Only exact multiples get the larger unit, so nothing is rounded: 16777216 gives "16 MB",
    // 1572864 gives "1536 KB" and 1500 gives "1500 bytes".
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

}

namespace ProcessRunner {

// Waits until the process has either started or failed to. (QCoro's start()
// waits out its whole timeout when the program can't be started.)
QCoro::Task<bool> waitStarted(QProcess &process) {
    while (process.state() == QProcess::Starting) co_await LeftStarting{process};
    // A child that started and already ended is not a failure to start.
    co_return process.error() != QProcess::FailedToStart;
}

// A negative timeout waits without end, and an outputLimit of 0 or less means no limit. The limit
// applies to each pipe separately, not to their sum.
QCoro::Task<ProcessResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout,
                               std::optional<QByteArray> input, qint64 outputLimit) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With no input the child reads end-of-file at once instead of waiting on a pipe that nobody
    // writes to or closes.
    if (!input) process.setStandardInputFile(QProcess::nullDevice());
    // The child leads its own process group, so a timeout can stop whatever it started too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    // The negative pid addresses the whole group, whose id is the child's pid thanks to setpgid
    // above. The pid > 0 test matters: processId() is 0 when nothing runs, and kill() with 0 would
    // hit the app's own group.
    const auto stopGroup = [&process] {
        if (const auto pid = process.processId(); pid > 0 && process.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
    };
    // Both pipes are read as they fill, so nothing past the limit is ever held:
    // a child that writes more is stopped.
    QByteArray out;
    QByteArray err;
    std::optional<QString> overflowed;   // the pipe that went past the limit
    // Reads before testing `overflowed`, so the pipe keeps being drained after the limit was
    // passed. With a limit of 100 and 90 bytes kept, a chunk of 10 still fits; one of 11 drops
    // both buffers and kills the group.
    const auto take = [&](QProcess::ProcessChannel channel) {
        process.setReadChannel(channel);
        const QByteArray chunk = process.readAll();
        if (overflowed) return;
        QByteArray &kept = channel == QProcess::StandardOutput ? out : err;
        if (outputLimit > 0 && kept.size() + chunk.size() > outputLimit) {
            overflowed = channel == QProcess::StandardOutput ? QStringLiteral("standard output") : QStringLiteral("standard error");
            out.clear();
            err.clear();
            stopGroup();
            return;
        }
        kept.append(chunk);
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] { take(QProcess::StandardOutput); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] { take(QProcess::StandardError); });
    // The process goes last and may still signal output as it goes: by then nobody listens.
    const auto quiet = qScopeGuard([&process] { QObject::disconnect(&process, nullptr, nullptr, nullptr); });

    process.start();
    if (!co_await waitStarted(process)) {
        throw ProcessError(ProcessError::Kind::couldNotStart, program, process.errorString());
    }
    // An empty but present input also comes here: the child gets a pipe that is closed right away.
    if (input) {
        process.write(*input);
        process.closeWriteChannel();   // after the buffered input has been written
    }

    const bool finished =
        co_await qCoro(process).waitForFinished(timeout.count() < 0 ? std::chrono::milliseconds(-1) : timeout);
    // After the kill, up to 10 s more are given for the end to be noticed and the last output to
    // arrive; a child that still lingers can't hold the call longer.
    if (!finished) {
        stopGroup();
        co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
    }
    take(QProcess::StandardOutput);   // whatever arrived with the end of the child
    take(QProcess::StandardError);
    // Tested before the timeout and the exit status, because the kill after an overflow would
    // otherwise show up as a mere crash.
    if (overflowed) {
        throw ProcessError(ProcessError::Kind::outputTooLarge, program,
                           QStringLiteral("more than %1 to its %2").arg(sizeText(outputLimit), *overflowed));
    }
    if (!finished) {
        throw ProcessError(ProcessError::Kind::timedOut, program,
                           QStringLiteral("%1 s").arg(static_cast<double>(timeout.count()) / 1000.0));
    }

    ProcessResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    // Decoded only once complete: a chunk may end in the middle of a multi-byte character.
    const auto decodedOut = TextUnits::decodeUtf8Strict(out);
    if (!decodedOut) throw ProcessError(ProcessError::Kind::invalidOutput, program, QStringLiteral("standard output"));
    const auto decodedErr = TextUnits::decodeUtf8Strict(err);
    if (!decodedErr) throw ProcessError(ProcessError::Kind::invalidOutput, program, QStringLiteral("standard error"));
    result.standardOutput = *decodedOut;
    result.standardError = *decodedErr;
    co_return result;
}

// Differs from run() in its limit: 0 allows no output at all here, and passing it is no error but
// sets outputCut.
QCoro::Task<BoundedProcessResult> runBounded(QString program, QStringList arguments, std::chrono::milliseconds timeout,
                                             qint64 outputLimit, QStringList environment) {
    constexpr qint64 errorLimit = 64 * 1024;
    QProcess process;
    if (!environment.isEmpty()) {
        auto variables = QProcessEnvironment::systemEnvironment();
        // Entries are added to the inherited environment or override it. The split is at the first
        // "=", so "A=b=c" sets A to "b=c".
        for (const QString &entry : environment) variables.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(variables);
    }
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    BoundedProcessResult result;
    const auto stopGroup = [&process] {
        if (const auto pid = process.processId(); pid > 0 && process.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
    };
    // With a limit of 100 and 90 bytes kept, a chunk of 15 adds its first 10, sets outputCut and
    // stops the group; a chunk of exactly 10 fits uncut.
    const auto takeOutput = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        if (result.outputCut) return;
        const qint64 room = outputLimit - result.standardOutput.size();
        if (chunk.size() > room) {
            result.standardOutput.append(chunk.left(room));
            result.outputCut = true;
            stopGroup();
            return;
        }
        result.standardOutput.append(chunk);
    };
    // Error text past 64 KB is read and dropped without stopping the child, so a talkative program
    // isn't blocked on a full pipe.
    const auto takeErrors = [&] {
        const QByteArray chunk = process.readAllStandardError();
        const qint64 room = errorLimit - result.standardError.size();
        if (room > 0) result.standardError.append(chunk.left(room));
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, takeOutput);
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, takeErrors);

    process.start();
    if (!co_await waitStarted(process)) {
        throw ProcessError(ProcessError::Kind::couldNotStart, program, process.errorString());
    }
    if (!co_await qCoro(process).waitForFinished(timeout.count() < 0 ? std::chrono::milliseconds(-1) : timeout)) {
        stopGroup();
        co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
        // Once the output was cut, the kept beginning is returned even if the child was slow to
        // end.
        if (!result.outputCut) {
            throw ProcessError(ProcessError::Kind::timedOut, program,
                               QStringLiteral("%1 s").arg(static_cast<double>(timeout.count()) / 1000.0));
        }
    }
    takeOutput();   // whatever arrived with the end of the child
    takeErrors();
    // A child killed for too much output can count as crashed, so outputCut has to be looked at
    // first.
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    co_return result;
}

}

// m_what is built by description(), which reads the other three members, so it must be declared,
// and thereby initialised, after them.
ProcessError::ProcessError(Kind kind, QString program, QString detail)
    : m_kind(kind), m_program(std::move(program)), m_detail(std::move(detail)), m_what(description().toUtf8()) {}

// What m_detail holds depends on the kind: the system's error text, a duration such as "1.5 s", a
// pipe's name, or a phrase such as "more than 16 MB to its standard output".
QString ProcessError::description() const {
    switch (m_kind) {
    case Kind::couldNotStart:
        return QStringLiteral("Couldn't start %1: %2").arg(m_program, m_detail);
    case Kind::timedOut:
        return QStringLiteral("%1 didn't finish within %2 and was stopped.").arg(m_program, m_detail);
    case Kind::invalidOutput:
        return QStringLiteral("%1 wrote text that isn't valid UTF-8 to its %2.").arg(m_program, m_detail);
    case Kind::outputTooLarge:
        return QStringLiteral("%1 wrote %2 and was stopped.").arg(m_program, m_detail);
    }
    return {};
}
