#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray raiseAnswer = "ok\n";
constexpr qint64 longestRequest = 64;

// Whether a running process holds the file lock that every running copy keeps
// on its lock file from the moment it takes it until it ends (QLockFile takes
// one, flock(2)). A lock file no one holds that way is no one's, whatever
// process number it names: a crashed copy's, a profile copied while a copy ran
// on the original, a number given to another process since. A file that
// can't be opened counts as held: nothing is taken on a guess.
bool fileLockHeld(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);   // lets go of the lock if it was ours for this look
    return held;
}

// Removes a lock file that no one holds and takes the lock.
bool takeOver(QLockFile &lock, const QString &path) {
    if (fileLockHeld(path)) return false;
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

}

SingleInstance::Take SingleInstance::takeLock(QLockFile &lock, const QString &path) {
    if (lock.tryLock(0)) return Take::taken;
    // A folder we can't write in can't be locked by anyone: nothing to protect, nothing to block.
    if (lock.error() != QLockFile::LockFailedError) return Take::taken;
    qint64 pid = 0;
    QString host, application;
    bool readable = lock.getLockInfo(&pid, &host, &application);
    if (!readable) {
        // A copy may be writing it this very moment: look again in a moment.
        QThread::msleep(200);
        if (lock.tryLock(0)) return Take::taken;
        readable = lock.getLockInfo(&pid, &host, &application);
    }
    // Another computer's copy (a profile on a shared drive): its file lock may
    // not reach this computer, so whether it runs can't be told from here.
    if (readable && !host.isEmpty() && host != QSysInfo::machineHostName()) {
        m_blockingLock = path;
        m_blockingHost = host;
        return Take::otherHost;
    }
    return takeOver(lock, path) ? Take::taken : Take::held;
}

SingleInstance::SingleInstance(QStringList folders, QObject *parent) : QObject(parent), m_folders(std::move(folders)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath(const QString &folder) { return QDir(folder).filePath(QStringLiteral("tolvaren-running.lock")); }

QString SingleInstance::serverName(const QString &folder) {
    const QString canonical = QDir(folder).canonicalPath().isEmpty() ? QDir(folder).absolutePath() : QDir(folder).canonicalPath();
    const QString name = QStringLiteral("tolvaren-") +
                         QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    // In the user's own runtime folder where there is one, else where the system puts local sockets.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

QString SingleInstance::alreadyRunningText(Claim claim) {
    if (claim == Claim::handedOver) return QStringLiteral("Tolvaren is already running with this profile; its window was brought to the front.");
    return QStringLiteral("Tolvaren is already running with this profile, but it didn't answer. This copy ends so that neither "
                          "overwrites the other's settings.");
}

QString SingleInstance::endText(Claim claim) const {
    if (claim != Claim::otherHost) return alreadyRunningText(claim);
    return QStringLiteral("Tolvaren may be running with this profile on the computer named \"%1\": the lock file %2 names "
                          "it. This copy ends so that neither overwrites the other's settings. If Tolvaren isn't running "
                          "there (the computer was renamed, or it stopped without cleaning up), delete that file and start "
                          "Tolvaren again.")
        .arg(m_blockingHost, QDir::toNativeSeparators(m_blockingLock));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience) {
    // One folder named twice (the data and config folders set alike, or one a
    // link to the other) is locked and listened on once.
    QStringList folders, seen;
    for (const auto &folder : std::as_const(m_folders)) {
        QDir().mkpath(folder);
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString same = canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical;
        if (seen.contains(same)) continue;
        seen.append(same);
        folders.append(folder);
    }
    for (const auto &folder : std::as_const(folders)) {
        auto lock = std::make_unique<QLockFile>(lockPath(folder));
        lock->setStaleLockTime(0);   // never stale by age: only once no one holds it
        const Take take = takeLock(*lock, lockPath(folder));
        if (take == Take::taken) {
            m_locks.push_back(std::move(lock));
            continue;
        }
        m_locks.clear();   // this copy ends: it holds nothing
        if (take == Take::otherHost) return Claim::otherHost;
        return askHolder(folder, patience) ? Claim::handedOver : Claim::unreachable;
    }
    for (const auto &folder : std::as_const(folders)) listen(folder);
    return Claim::first;
}

bool SingleInstance::listen(const QString &folder) {
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(folder);
    // A socket file left by a copy that crashed: the lock is ours, so it is no one's.
    if (!server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > longestRequest) socket->abort();
                    return;
                }
                const bool raise = socket->readLine(longestRequest + 1) == raiseRequest;
                if (raise) socket->write(raiseAnswer);
                socket->disconnectFromServer();
                if (raise) Q_EMIT raiseRequested();
            });
        }
    });
    m_servers.push_back(server);
    return true;
}

bool SingleInstance::askHolder(const QString &folder, std::chrono::milliseconds patience) const {
    // The holder may have taken its lock a moment ago and not be listening yet.
    const QDeadlineTimer deadline(patience);
    do {
        QLocalSocket socket;
        socket.connectToServer(serverName(folder));
        if (socket.waitForConnected(500)) {
            socket.write(raiseRequest);
            if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 500)))) return false;
            QByteArray answer;
            while (!answer.contains('\n') && answer.size() <= longestRequest &&
                   socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 500))))
                answer += socket.readAll();
            return answer == raiseAnswer;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}
