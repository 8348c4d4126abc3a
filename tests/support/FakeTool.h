#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An executable script standing in for a command-line tool. Each run appends
// its arguments exactly (empty ones and line breaks included) to a log file, whole
// even while other runs do the same, prints the canned standard output and error,
// and exits with the canned code.
class FakeTool {
public:
    struct Behaviour {
        QByteArray stdoutText{};
        QByteArray stderrText{};
        int exitCode = 0;
        double sleepSeconds = 0;       // a slow tool
        QByteArray extraScript{};      // more shell lines, run before the output
    };

    explicit FakeTool(const QString &name = QStringLiteral("tool"));
    FakeTool(const QString &name, const Behaviour &behaviour);
    QString path() const { return m_path; }
    void setBehaviour(const Behaviour &behaviour);

    // Every run's arguments, in the order the runs logged them; a run under way
    // shows once its record is whole.
    QList<QStringList> invocations() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_logPath;
};

// True once the process is gone or only a zombie is left of it (a tool's child
// that should have ended with it, say).
bool isProcessGone(qint64 pid);
