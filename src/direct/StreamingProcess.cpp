#include "direct/StreamingProcess.h"

#include "platform/ProcessRunner.h"
#include "platform/TextUnits.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcoroprocess.h>

#include <coroutine>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace StreamingProcess {

struct Stop::State {
    bool stopped = false;
    std::function<void()> onStop;   // set by the run while its tool runs
};

Stop::Stop() : m_state(std::make_shared<State>()) {}

void Stop::stop() const {
    if (m_state->stopped) return;
    m_state->stopped = true;
    if (const auto onStop = m_state->onStop) onStop();
}

bool Stop::isStopped() const { return m_state->stopped; }

// What a run does when its Stop is stopped, for as long as the run lasts.
class StopWatch {
public:
    StopWatch(const Stop &stop, std::function<void()> onStop) : m_state(stop.m_state) {
        m_state->onStop = std::move(onStop);
    }
    ~StopWatch() { m_state->onStop = nullptr; }
    StopWatch(const StopWatch &) = delete;
    StopWatch &operator=(const StopWatch &) = delete;

private:
    std::shared_ptr<Stop::State> m_state;
};

namespace {

// How long a stopped tool has between SIGTERM and SIGKILL (the watcher's "sleep 3").
constexpr int graceMs = 3000;

// A watcher that leads the process group the tool runs in. It reads its
// input, a pipe whose other end only the app holds, and when that ends (the
// app has gone, however it went, or the run was stopped) it sends SIGTERM to
// the whole group, then SIGKILL, itself included. So whatever the tool started
// ends with the app, also a child it started without exec (which
// PR_SET_PDEATHSIG doesn't reach) and one that ignores SIGTERM.
class ToolGroup {
public:
    static constexpr const char *watcherScript =
        "trap '' TERM INT HUP\n"
        "read -r _\n"
        "kill -TERM 0\n"
        "sleep 3\n"
        "kill -KILL 0\n";

    ToolGroup() {
        m_watcher->setProgram(QStringLiteral("/bin/sh"));
        m_watcher->setArguments({QStringLiteral("-c"), QString::fromLatin1(watcherScript)});
        m_watcher->setStandardOutputFile(QProcess::nullDevice());
        m_watcher->setStandardErrorFile(QProcess::nullDevice());
        m_watcher->setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    ToolGroup(const ToolGroup &) = delete;
    ToolGroup &operator=(const ToolGroup &) = delete;

    // After the tool has ended: what it left behind gets SIGTERM, and the
    // watcher goes without its grace period. A group that was ended keeps its
    // watcher until it has sent the SIGKILL, however soon the run is over.
    ~ToolGroup() {
        if (m_watcher->state() == QProcess::Running && m_ended) {
            QObject::connect(m_watcher, &QProcess::finished, m_watcher, &QObject::deleteLater);
            return;
        }
        if (m_watcher->state() == QProcess::Running) {
            const auto group = pid_t(m_watcher->processId());
            ::kill(-group, SIGTERM);
            ::kill(group, SIGKILL);
            m_watcher->waitForFinished(-1);
        }
        delete m_watcher;
    }

    QCoro::Task<> start() {
        m_watcher->start();
        co_await ProcessRunner::waitStarted(*m_watcher);
    }

    // The group the tool joins; 0 when the watcher couldn't start (the tool then
    // leads a group of its own, and only it ends with the app).
    pid_t group() const { return m_watcher->state() == QProcess::Running ? pid_t(m_watcher->processId()) : 0; }

    // Ends the group now, as when the app ends: its input closes.
    void end() {
        if (m_ended || m_watcher->state() != QProcess::Running) return;
        m_ended = true;
        m_watcher->closeWriteChannel();
    }

private:
    QProcess *m_watcher = new QProcess;   // outlives the run when the group was ended
    bool m_ended = false;
};

}

QCoro::Task<Outcome> run(QString program, QStringList arguments, std::function<void(const QString &)> onChunk,
                         Stop stop) {
    // Declared before the process: its destructor may still signal output.
    QByteArray buffer;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Before the process: the tool is stopped first, then what it left.
    ToolGroup group;
    auto starting = group.start();   // named: g++ 12 destroys temporaries of a co_await expression twice
    co_await std::move(starting);
    if (stop.isStopped()) co_return Outcome{{}, -1, true, {}};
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
    bool ending = false;
    const auto endEarly = [&] {
        if (ending || process.state() == QProcess::NotRunning) return;
        ending = true;
        group.end();
        // The tool itself too, in case it isn't in the watcher's group: then it
        // leads one of its own, which its pid names while it hasn't been reaped.
        const auto tool = pid_t(process.processId());
        const pid_t target = ::getpgid(tool) == tool ? -tool : tool;
        ::kill(target, SIGTERM);
        QTimer::singleShot(graceMs, &process, [&process, target] {
            if (process.state() != QProcess::NotRunning) ::kill(target, SIGKILL);
        });
    };
    const StopWatch watch(stop, endEarly);
    if (stop.isStopped()) endEarly();
    if (process.state() != QProcess::NotRunning) {
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    }
    drain();
    QObject::disconnect(connection);
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    co_return Outcome{TextUnits::decodeUtf8Strict(buffer).value_or(QString()), crashed ? -1 : process.exitCode(), true, {}};
}

}
