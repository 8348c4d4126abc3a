#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

// Runs the program of tests/swapchild (its path is TOLVAREN_SWAP_CHILD in the
// tests that use it): to its end, or, given a step, until it says it stopped
// there, when it is killed with SIGKILL. The child's umask is 027, so a
// folder it makes as any new folder gets 0750. Its temporary folder lies in one
// of ours, so what a killed child leaves there goes with it.
struct SwapChildRun {
    bool killed = false;   // it reached the step and was killed there
    int exitCode = -1;     // when it ran to its end
    QString output;
};

inline SwapChildRun runSwapChild(const QString &program, const QString &mode, const QString &target, const QString &label,
                                 const QString &stopAt = {}, bool withoutExchange = false) {
    QStringList arguments{mode, target, label};
    if (!stopAt.isEmpty()) arguments << stopAt << (withoutExchange ? QStringLiteral("no-exchange") : QStringLiteral("exchange"));
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([] { ::umask(027); });
    child.start(program, arguments);
    SwapChildRun run;
    QByteArray said;
    if (!stopAt.isEmpty()) {
        while (!said.contains('\n') && child.waitForReadyRead(300000)) said += child.readAllStandardOutput();
        if (said.startsWith("stopped at " + stopAt.toUtf8())) {
            child.kill();   // SIGKILL
            child.waitForFinished(300000);
            run.killed = true;
            run.output = QString::fromUtf8(said);
            return run;
        }
    }
    child.waitForFinished(300000);
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromUtf8(said + child.readAllStandardOutput() + child.readAllStandardError());
    return run;
}

// The hidden entries in a folder: what a build leaves beside its target.
inline QStringList hiddenEntries(const QString &folder) {
    QStringList hidden;
    for (const auto &entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.startsWith(u'.')) hidden << entry;
    return hidden;
}

// The permission bits of a folder.
inline mode_t permissionsOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return status.st_mode & 07777;
}
