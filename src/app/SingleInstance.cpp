#include "app/SingleInstance.h"

#include "platform/TextUnits.h"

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

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray raiseAnswer = "ok\n";
constexpr qint64 longestRequest = 64;

// Who holds the file lock that every running copy keeps on its lock file from
// the moment it takes it until it ends (QLockFile takes one, flock(2)). A lock
// file no one holds that way is no one's, whatever process number it names: a
// crashed copy's, a profile copied while a copy ran on the original, a number
// given to another process since. A file that can't be opened can't be looked
// at that way: nothing is taken on a guess.
enum class Holder { none, held, unopenable };

Holder fileLockHolder(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Holder::none : Holder::unopenable;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);   // lets go of the lock if it was ours for this look
    return held ? Holder::held : Holder::none;
}

// The process on this computer that holds a lock on the file, as the kernel
// lists it (this needs no right to read the file); 0 when none is listed.
qint64 lockingProcess(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(info.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) != "->" && fields.at(5) == file) return fields.at(4).toLongLong();
    }
    return 0;
}

// Removes a lock file that no one holds and takes the lock.
bool takeOver(QLockFile &lock, const QString &path) {
    if (fileLockHolder(path) != Holder::none) return false;
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList &items) {
    if (items.size() < 2) return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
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
        m_blocking.push_back({path, host});
        return Take::otherHost;
    }
    if (takeOver(lock, path)) return Take::taken;
    if (fileLockHolder(path) == Holder::unopenable) {
        m_blocking.push_back({path, {}, lockingProcess(path)});
        return Take::unreadable;
    }
    const qint64 holder = lockingProcess(path);
    m_holder = holder > 0 ? holder : pid;
    return Take::held;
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
    if (claim == Claim::otherHost || claim == Claim::unreadable) return blockedText();
    const QString said = alreadyRunningText(claim);
    if (claim != Claim::unreachable || m_holder <= 0) return said;
    return said + QStringLiteral(" If that copy (process %1) doesn't respond, end it: close its window, or run kill %1 (then "
                                 "kill -9 %1 if it still runs after a few seconds), and start Tolvaren again.")
                      .arg(m_holder);
}

QString SingleInstance::blockedText() const {
    QStringList hosts, hostFiles, unreadable, holders;
    for (const auto &blocking : m_blocking) {
        const QString file = QDir::toNativeSeparators(blocking.path);
        if (blocking.host.isEmpty()) {
            unreadable.append(file);
            if (blocking.holder > 0) holders.append(QString::number(blocking.holder));
            continue;
        }
        hostFiles.append(file);
        // The name comes from the file: shown as plain text, one short line.
        const QString quoted = QLatin1Char('"') + TextUnits::plainLine(blocking.host, maxHostCharacters) + QLatin1Char('"');
        if (!hosts.contains(quoted)) hosts.append(quoted);
    }
    holders.removeDuplicates();
    QStringList said;
    if (!hostFiles.isEmpty()) {
        said.append(QStringLiteral("Tolvaren may be running with this profile on the computer%1 named %2: %3 %4 %5.")
                        .arg(hosts.size() > 1 ? QStringLiteral("s") : QString(), listed(hosts),
                             hostFiles.size() > 1 ? QStringLiteral("the lock files") : QStringLiteral("the lock file"),
                             listed(hostFiles), hostFiles.size() > 1 ? QStringLiteral("name it") : QStringLiteral("names it")));
    }
    if (!unreadable.isEmpty()) {
        said.append(QStringLiteral("Tolvaren can't read %1 %2, so it can't tell whether another copy runs with this profile "
                                   "(%3 to another user, or %4 permissions were changed: a run with sudo leaves one that only "
                                   "root can read).")
                        .arg(unreadable.size() > 1 ? QStringLiteral("the lock files") : QStringLiteral("the lock file"),
                             listed(unreadable), unreadable.size() > 1 ? QStringLiteral("they belong") : QStringLiteral("it belongs"),
                             unreadable.size() > 1 ? QStringLiteral("their") : QStringLiteral("its")));
    }
    said.append(QStringLiteral("This copy ends so that neither overwrites the other's settings."));
    if (!hostFiles.isEmpty()) {
        said.append(QStringLiteral("If Tolvaren isn't running there (the computer was renamed, or it stopped without cleaning "
                                   "up), delete %1 and start Tolvaren again.")
                        .arg(hostFiles.size() > 1 ? QStringLiteral("those files") : QStringLiteral("that file")));
    }
    if (!holders.isEmpty()) {
        said.append(QStringLiteral("Process %1 on this computer holds %2: if it is a copy of Tolvaren you don't need, end it "
                                   "(sudo kill %1) first.")
                        .arg(listed(holders), unreadable.size() > 1 ? QStringLiteral("one of them") : QStringLiteral("it")));
    }
    if (!unreadable.isEmpty()) {
        QStringList quoted;
        for (const auto &file : std::as_const(unreadable)) quoted.append(QLatin1Char('"') + file + QLatin1Char('"'));
        said.append(QStringLiteral("When no copy of Tolvaren runs as another user, delete %1 (sudo rm %2 if root owns %3) "
                                   "and start Tolvaren again.")
                        .arg(unreadable.size() > 1 ? QStringLiteral("those files") : QStringLiteral("that file"),
                             quoted.join(QLatin1Char(' ')), unreadable.size() > 1 ? QStringLiteral("them") : QStringLiteral("it")));
    }
    return said.join(QLatin1Char(' '));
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
    m_blocking.clear();
    m_holder = 0;
    // Every folder is looked at, so that an ending copy names every lock file in its way.
    QStringList unreadableFolders;
    for (const auto &folder : std::as_const(folders)) {
        auto lock = std::make_unique<QLockFile>(lockPath(folder));
        lock->setStaleLockTime(0);   // never stale by age: only once no one holds it
        const Take take = takeLock(*lock, lockPath(folder));
        if (take == Take::taken) {
            m_locks.push_back(std::move(lock));
        } else if (take == Take::held) {
            m_locks.clear();   // this copy ends: it holds nothing
            return askHolder(folder, patience) ? Claim::handedOver : Claim::unreachable;
        } else if (take == Take::unreadable) {
            unreadableFolders.append(folder);
        }
    }
    if (!m_blocking.empty()) {
        m_locks.clear();
        // A copy of this user's that runs behind a lock file whose rights were taken answers at once.
        for (const auto &folder : std::as_const(unreadableFolders))
            if (askHolder(folder, std::chrono::milliseconds(0))) return Claim::handedOver;
        const bool elsewhere = std::any_of(m_blocking.begin(), m_blocking.end(), [](const Blocking &b) { return !b.host.isEmpty(); });
        return elsewhere ? Claim::otherHost : Claim::unreadable;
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
