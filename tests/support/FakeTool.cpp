#include "support/FakeTool.h"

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
    script += "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " + shellQuote(m_logPath.toUtf8()) + "; done\n";
    script += "printf -- '--\\n' >> " + shellQuote(m_logPath.toUtf8()) + "\n";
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
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly)) return runs;
    QStringList current;
    const auto lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const auto &line : lines) {
        if (line == QStringLiteral("--")) {
            runs.append(current);
            current.clear();
        } else if (!line.isEmpty() || !current.isEmpty()) {
            current.append(line);
        }
    }
    return runs;
}
