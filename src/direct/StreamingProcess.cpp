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

QCoro::Task<Outcome> run(QString program, QStringList arguments, std::function<void(const QString &)> onChunk) {
    // Declared before the process: its destructor may still signal output.
    QByteArray buffer;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // The tool ends with the app, also when the app is killed: it holds a key
    // copy and would otherwise run on orphaned. Checked once more after the
    // request, in case the app went before it was made.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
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
