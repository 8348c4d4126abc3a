#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray raiseAnswer = "ok\n";
constexpr qint64 longestRequest = 64;

// Takes the lock, over a stale one (its process is gone, or the process it
// names is this one: a crashed copy whose number this copy was given again, as
// in a sandbox with its own process numbers) or one that stays unreadable (a
// file cut short); false while a running copy holds it.
bool takeLock(QLockFile &lock) {
    if (lock.tryLock(0)) return true;
    // A folder we can't write in can't be locked by anyone: nothing to protect, nothing to block.
    if (lock.error() != QLockFile::LockFailedError) return true;
    qint64 pid = 0;
    QString host, application;
    if (lock.getLockInfo(&pid, &host, &application)) {
        if (pid != QCoreApplication::applicationPid() || (!host.isEmpty() && host != QSysInfo::machineHostName())) return false;
        lock.removeStaleLockFile();
        return lock.tryLock(0);
    }
    // Unreadable: a copy may be writing it this very moment. Once it stays unreadable it is no one's.
    QThread::msleep(200);
    if (lock.tryLock(0)) return true;
    if (lock.getLockInfo(&pid, &host, &application)) return false;
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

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
        lock->setStaleLockTime(0);   // stale only once its process is gone, however old
        if (takeLock(*lock)) {
            m_locks.push_back(std::move(lock));
            continue;
        }
        m_locks.clear();   // this copy ends: it holds nothing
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
