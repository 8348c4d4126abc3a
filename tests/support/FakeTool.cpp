#include "support/FakeTool.h"

#include "support/SharedLog.h"

#include <QFile>

namespace {
QByteArray shellQuote(const QByteArray &bytes) {
    QByteArray quoted = bytes;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}
}

FakeTool::FakeTool(const QString &name) : FakeTool(name, Behaviour{}) {}

FakeTool::FakeTool(const QString &name, const Behaviour &behaviour) {
    m_path = m_dir.filePath(name);
    m_logPath = m_dir.filePath(name + QStringLiteral(".log"));
    setBehaviour(behaviour);
}

void FakeTool::setBehaviour(const Behaviour &b) {
    QFile outFile(m_path + QStringLiteral(".out"));
    outFile.open(QIODevice::WriteOnly);
    outFile.write(b.stdoutText);
    outFile.close();
    QFile errFile(m_path + QStringLiteral(".err"));
    errFile.open(QIODevice::WriteOnly);
    errFile.write(b.stderrText);
    errFile.close();

    QByteArray script = "#!/bin/sh\n";
    // One run: the argument count on a line, then each argument ended by a NUL,
    // so empty arguments and arguments with line breaks are logged exactly. Each
    // printf is a write of its own, so the run holds the log's lock (SharedLog)
    // until its record is whole: runs side by side would mix their pieces.
    script += "{ flock 9 || exit 125; printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; } 9>> " +
              shellQuote(m_logPath.toUtf8()) + " >&9\n";
    if (b.sleepSeconds > 0) script += "sleep " + QByteArray::number(b.sleepSeconds) + "\n";
    script += b.extraScript + "\n";
    script += "cat " + shellQuote((m_path + QStringLiteral(".out")).toUtf8()) + "\n";
    script += "cat " + shellQuote((m_path + QStringLiteral(".err")).toUtf8()) + " >&2\n";
    script += "exit " + QByteArray::number(b.exitCode) + "\n";

    QFile file(m_path);
    file.open(QIODevice::WriteOnly);
    file.write(script);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QList<QStringList> FakeTool::invocations() const {
    QList<QStringList> runs;
    const QByteArray log = SharedLog::read(m_logPath);
    qsizetype position = 0;
    while (position < log.size()) {
        const auto lineEnd = log.indexOf('\n', position);
        if (lineEnd < 0) break;
        const int count = log.mid(position, lineEnd - position).toInt();
        position = lineEnd + 1;
        QStringList arguments;
        for (int i = 0; i < count; ++i) {
            const auto end = log.indexOf('\0', position);
            if (end < 0) return runs;
            arguments.append(QString::fromUtf8(log.mid(position, end - position)));
            position = end + 1;
        }
        runs.append(arguments);
    }
    return runs;
}

bool isProcessGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const auto text = stat.readAll();
    const auto close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}
