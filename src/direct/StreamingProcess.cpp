#include "direct/StreamingProcess.h"

#include "platform/ProcessRunner.h"
#include "platform/TextUnits.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <qcoro/qcoroprocess.h>

#include <coroutine>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace StreamingProcess {

namespace {

// A watcher that leads the process group the tool runs in. It reads its
// input, a pipe whose other end only the app holds, and when that ends (the
// app has gone, however it went) it sends SIGTERM to the whole group, then
// SIGKILL, itself included. So whatever the tool started ends with the app,
// also a child it started without exec (which PR_SET_PDEATHSIG doesn't reach)
// and one that ignores SIGTERM.
class ToolGroup {
public:
    static constexpr const char *watcherScript =
        "trap '' TERM INT HUP\n"
        "read -r _\n"
        "kill -TERM 0\n"
        "sleep 3\n"
        "kill -KILL 0\n";

    ToolGroup() {
        m_watcher.setProgram(QStringLiteral("/bin/sh"));
        m_watcher.setArguments({QStringLiteral("-c"), QString::fromLatin1(watcherScript)});
        m_watcher.setStandardOutputFile(QProcess::nullDevice());
        m_watcher.setStandardErrorFile(QProcess::nullDevice());
        m_watcher.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    ToolGroup(const ToolGroup &) = delete;
    ToolGroup &operator=(const ToolGroup &) = delete;

    // After the tool has ended (or was stopped): what it left behind gets SIGTERM,
    // and the watcher goes without its grace period.
    ~ToolGroup() {
        if (m_watcher.state() != QProcess::Running) return;
        const auto group = pid_t(m_watcher.processId());
        ::kill(-group, SIGTERM);
        ::kill(group, SIGKILL);
        m_watcher.waitForFinished(-1);
    }

    QCoro::Task<> start() {
        m_watcher.start();
        co_await ProcessRunner::waitStarted(m_watcher);
    }

    // The group the tool joins; 0 when the watcher couldn't start (the tool then
    // leads a group of its own, and only it ends with the app).
    pid_t group() const { return m_watcher.state() == QProcess::Running ? pid_t(m_watcher.processId()) : 0; }

private:
    QProcess m_watcher;
};

}

QCoro::Task<Outcome> run(QString program, QStringList arguments, std::function<void(const QString &)> onChunk) {
    // Declared before the process: its destructor may still signal output.
    QByteArray buffer;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Before the process: the tool is stopped first, then what it left.
    ToolGroup group;
    auto starting = group.start();   // named: g++ 12 destroys temporaries of a co_await expression twice
    co_await std::move(starting);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // The tool ends with the app, also when the app is killed: it holds a key
    // copy and would otherwise run on orphaned. It joins the watcher's group,
    // so all it starts ends too. Checked once more after the request, in case
    // the app went before it was made.
    const pid_t parent = ::getpid();
    const pid_t toolGroup = group.group();
    process.setChildProcessModifier([parent, toolGroup] {
        if (toolGroup == 0 || ::setpgid(0, toolGroup) != 0) ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
    });

    const auto drain = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        if (chunk.isEmpty()) return;
        buffer += chunk;
        if (buffer.size() > maxKeptBytes) {
            qsizetype cut = buffer.size() - maxKeptBytes;
            // Start at a character: skip the continuation bytes of the one cut in two.
            while (cut < buffer.size() && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80) ++cut;
            buffer.remove(0, cut);
        }
        const QString text = decoder.decode(chunk);
        if (!text.isEmpty() && onChunk) onChunk(text);
    };
    const auto connection = QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, drain);

    process.start();
    if (!co_await ProcessRunner::waitStarted(process)) {
        QObject::disconnect(connection);
        co_return Outcome{process.errorString(), -1, false, process.errorString()};
    }
    if (process.state() != QProcess::NotRunning) {
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    }
    drain();
    QObject::disconnect(connection);
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    co_return Outcome{TextUnits::decodeUtf8Strict(buffer).value_or(QString()), crashed ? -1 : process.exitCode(), true, {}};
}

}
