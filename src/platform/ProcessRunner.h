#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

// What a finished child process left behind.
struct ProcessResult {
    int exitCode = 0;           // meaningful only when the child didn't crash
    bool crashed = false;       // ended by a signal
    QString standardOutput;     // decoded as strict UTF-8
    QString standardError;

    bool succeeded() const { return !crashed && exitCode == 0; }
};

class ProcessError : public std::exception {
public:
    enum class Kind {
        couldNotStart,   // missing program, not executable, or the system refused to start it
        timedOut,        // still running when the time was up; it has been killed
        invalidOutput,   // standard output or error is not valid UTF-8
        outputTooLarge,  // it wrote more than the run reads; it has been stopped
    };

    ProcessError(Kind kind, QString program, QString detail);

    Kind kind() const { return m_kind; }
    QString program() const { return m_program; }
    QString detail() const { return m_detail; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_program;
    QString m_detail;
    QByteArray m_what;
};

// What a finished child left behind when its output was read as bytes and
// bounded (ProcessRunner::runBounded).
struct BoundedProcessResult {
    int exitCode = 0;
    bool crashed = false;
    QByteArray standardOutput;   // at most the limit asked for
    QByteArray standardError;    // at most its first 64 KiB
    bool outputCut = false;      // the child wrote more and was stopped

    bool succeeded() const { return !crashed && exitCode == 0 && !outputCut; }
};

// Runs command-line tools. The program is started directly with an argument
// list (never through a shell), so no argument is ever interpreted. Both
// output pipes are read while the child runs, so a tool that writes a lot to
// either never blocks. Output is decoded as strict UTF-8: malformed bytes on
// either pipe make the run fail with invalidOutput rather than being replaced.
namespace ProcessRunner {

// Waits until the process has either started or failed to start; true when it
// started (a child that started and already ended counts as started).
QCoro::Task<bool> waitStarted(QProcess &process);

// The most a run reads from each of the two pipes unless it is given a limit.
inline constexpr qint64 defaultOutputLimit = 64ll << 20;

// Starts `program` (a path, or a name looked up in PATH) with `arguments`,
// writes `input` to its standard input (none: the input is empty), and waits
// for it to end. A child still running after `timeout` is killed together with
// everything it started, and the run fails with timedOut; a negative timeout
// never expires. A child that writes more than `outputLimit` bytes to either
// pipe is killed the same way as soon as it does, and the run fails with
// outputTooLarge; no more than the limit is ever held. A non-zero exit code or
// a crash is not an error here: it is in the result. Throws ProcessError.
QCoro::Task<ProcessResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout,
                               std::optional<QByteArray> input = std::nullopt, qint64 outputLimit = defaultOutputLimit);

// The same for a tool whose output may be huge or not text: its standard
// output is kept as bytes, at most `outputLimit` of them. A child that writes
// more is stopped together with everything it started, and the result says
// the output was cut. The input is empty. `environment` ("LC_ALL=C") is set
// for the child over this process's own. Throws ProcessError (couldNotStart,
// timedOut).
QCoro::Task<BoundedProcessResult> runBounded(QString program, QStringList arguments, std::chrono::milliseconds timeout,
                                             qint64 outputLimit, QStringList environment = {});

}
