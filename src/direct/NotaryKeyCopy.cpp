#include "direct/NotaryKeyCopy.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool writeAll(int file, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

}

std::variant<std::unique_ptr<NotaryKeyCopy>, QString> NotaryKeyCopy::create(const QString &folder, const QByteArray &pem) {
    const QString path = QDir(folder).filePath(
        QStringLiteral("kelvanter-key-%1.p8").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    const QByteArray encoded = QFile::encodeName(path);
    const int file = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return systemError(errno);
    // Locked before the key goes in: a sweep never takes a copy that has content and no lock.
    int error = 0;
    while (::flock(file, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    // Created 0600 already; set again in case the umask took some of it.
    if (!error && ::fchmod(file, 0600) != 0) error = errno;
    if (!error && !writeAll(file, pem)) error = errno ? errno : EIO;
    if (error) {
        ::unlink(encoded.constData());
        ::close(file);
        return systemError(error);
    }
    return std::unique_ptr<NotaryKeyCopy>(new NotaryKeyCopy(path, file));
}

NotaryKeyCopy::~NotaryKeyCopy() { remove(); }

void NotaryKeyCopy::remove() {
    if (m_lockedFile < 0) return;
    // Removed while still locked, so no sweep ever sees it unlocked with content.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_lockedFile);
    m_lockedFile = -1;
}

bool NotaryKeyCopy::isKeyCopyName(const QString &fileName) {
    static const QRegularExpression form(
        QStringLiteral("^kelvanter-key-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.p8$"));
    return form.match(fileName).hasMatch();
}

int NotaryKeyCopy::sweep(const QString &folder) {
    const QByteArray folderName = QFile::encodeName(folder);
    const int directory = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return 0;
    int removed = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral("kelvanter-key-*.p8")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isKeyCopyName(name)) continue;
        const QByteArray encoded = QFile::encodeName(name);
        // O_NOFOLLOW: a link with our name is never followed, let alone removed.
        const int file = ::openat(directory, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat info {};
        const bool ours = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size > 0;
        // A copy whose app still runs is locked; a failed try leaves it be. The
        // name must still lead to the file that was checked when it goes.
        struct stat named {};
        if (ours && ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(directory, encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino && ::unlinkat(directory, encoded.constData(), 0) == 0) {
            ++removed;
        }
        ::close(file);
    }
    ::close(directory);
    return removed;
}
