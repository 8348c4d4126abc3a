#include "platform/FolderSwap.h"

#include "platform/TextUnits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderSwap {

namespace {

TestHooks &hooks() {
    static TestHooks installed;
    return installed;
}

void reach(const char *step) {
    if (hooks().step) hooks().step(step);
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A long target name is cut so the hidden name beside it still fits in one
// path component (255 bytes).
constexpr qsizetype maxNameBytes = 200;

QString namePart(const QString &name) { return TextUnits::utf8Prefix(name, maxNameBytes); }

constexpr int suffixLength = 6;

bool isSuffixCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

QString randomSuffix() {
    static const char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < suffixLength; ++i)
        suffix += QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters - 1))]);
    return suffix;
}

// A new folder named `prefix` and six random letters or digits; empty with
// `error` set when none could be made.
QString makeUniqueFolder(const QString &prefix, mode_t mode, int *error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = prefix + randomSuffix();
        if (::mkdir(native(path).constData(), mode) == 0) return path;
        if (errno != EEXIST) {
            *error = errno;
            return {};
        }
    }
    *error = EEXIST;
    return {};
}

// An open descriptor holding an exclusive lock on the folder, or -1 when
// another build holds it (or the folder can't be opened). The lock ends when
// the descriptor is closed, also when its process is killed. A filesystem
// without locks gives a descriptor without one.
int lockFolder(const QString &path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool exchange(const QByteArray &from, const QByteArray &to) {
    if (hooks().withoutExchange) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0;
}

// What renameat2 answers where the filesystem (or an old kernel) can't exchange.
bool exchangeUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

QString absoluteTarget(const QString &target) { return QDir::cleanPath(QFileInfo(target).absoluteFilePath()); }

QString hiddenPrefix(const QString &target) {
    const QFileInfo info(target);
    return QDir(info.absolutePath()).filePath(QLatin1Char('.') + namePart(info.fileName()));
}

}

void setTestHooks(TestHooks installed) { hooks() = std::move(installed); }

Staging::Staging(const QString &target, Names names) : m_target(absoluteTarget(target)), m_names(std::move(names)) {
    // mkdir applies the umask (and a default ACL of the parent), as for any new folder.
    int error = 0;
    const QString path = makeUniqueFolder(hiddenPrefix(m_target) + m_names.staging, 0777, &error);
    if (path.isEmpty()) {
        fail(reasonOf(error));
        return;
    }
    m_lock = lockFolder(path);
    m_path = path;
    reach("created");
}

Staging::~Staging() {
    // Only the folder this object made: before the swap the new output, after an exchange nothing is left there.
    if (!m_swapped && !m_path.isEmpty()) QDir(m_path).removeRecursively();
    if (m_lock >= 0) ::close(m_lock);
}

bool Staging::fail(const QString &message) {
    m_error = message;
    return false;
}

bool Staging::swapIn() {
    if (!isValid() || m_swapped) return fail(QStringLiteral("Nothing to put in place."));
    reach("complete");
    const QByteArray from = native(m_path);
    const QByteArray to = native(m_target);
    struct stat existing {};
    const bool missing = ::lstat(to.constData(), &existing) != 0 && errno == ENOENT;
    const bool empty = !missing && S_ISDIR(existing.st_mode)
                    && QDir(m_target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (missing || empty) {
        // rename replaces an empty folder in the same step.
        if (::rename(from.constData(), to.constData()) != 0) return fail(reasonOf(errno));
        m_swapped = true;
        return true;
    }
    if (exchange(from, to)) {
        m_swapped = true;
        reach("exchanged");
        QDir(m_path).removeRecursively();   // the earlier output, now under the staging name
        return true;
    }
    if (!exchangeUnsupported(errno)) return fail(reasonOf(errno));

    // Two renames. Between them the earlier output waits under the aside
    // name; tidyLeftovers puts it back if the app ends there.
    int error = 0;
    const QString aside = makeUniqueFolder(hiddenPrefix(m_target) + m_names.aside, 0700, &error);
    if (aside.isEmpty()) return fail(reasonOf(error));
    const QByteArray asideName = native(aside);
    if (::rename(to.constData(), asideName.constData()) != 0) {   // replaces the empty folder just made
        error = errno;
        ::rmdir(asideName.constData());
        return fail(reasonOf(error));
    }
    reach("set-aside");
    if (::rename(from.constData(), to.constData()) != 0) {
        error = errno;
        ::rename(asideName.constData(), to.constData());
        return fail(reasonOf(error));
    }
    m_swapped = true;
    reach("swapped");
    QDir(aside).removeRecursively();
    return true;
}

void tidyLeftovers(const QString &target, const Names &names,
                   const std::function<std::optional<QString>(const QString &leftover)> &earlierOutput) {
    const QString absolute = absoluteTarget(target);
    const QFileInfo info(absolute);
    const QString name = info.fileName();
    if (name.isEmpty()) return;
    const QDir parent(info.absolutePath());
    // The name forms of this and earlier versions: the whole name, the first
    // 150 characters, the name cut to fit.
    QStringList prefixes{QLatin1Char('.') + name, QLatin1Char('.') + name.left(150), QLatin1Char('.') + namePart(name)};
    prefixes.removeDuplicates();
    const auto matches = [&](const QString &entry, const QString &tag) {
        for (const auto &prefix : prefixes) {
            const QString head = prefix + tag;
            if (entry.size() == head.size() + suffixLength && entry.startsWith(head)
                && std::all_of(entry.cend() - suffixLength, entry.cend(), isSuffixCharacter))
                return true;
        }
        return false;
    };

    struct Leftover {
        QString path;
        bool aside = false;
        int lock = -1;
        qint64 changed = 0;
    };
    QList<Leftover> leftovers;
    const auto entries = parent.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const auto &entry : entries) {
        const bool aside = matches(entry, names.aside);
        if (!aside && !matches(entry, names.staging)) continue;
        Leftover leftover{parent.filePath(entry), aside};
        leftover.lock = lockFolder(leftover.path);
        if (leftover.lock < 0) continue;   // a build still writing it
        struct stat status {};
        if (::fstat(leftover.lock, &status) == 0) leftover.changed = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        leftovers.append(leftover);
    }

    struct stat existing {};
    if (::lstat(native(absolute).constData(), &existing) != 0 && errno == ENOENT) {
        // The earlier output set aside last (a rename sets its change time).
        std::stable_sort(leftovers.begin(), leftovers.end(), [](const Leftover &a, const Leftover &b) { return a.changed > b.changed; });
        for (auto &leftover : leftovers) {
            if (!leftover.aside) continue;
            const auto output = earlierOutput(leftover.path);
            if (!output || ::rename(native(*output).constData(), native(absolute).constData()) != 0) continue;
            if (*output == leftover.path) leftover.path.clear();   // it stands at the target now
            break;
        }
    }
    for (const auto &leftover : leftovers) {
        if (!leftover.path.isEmpty()) QDir(leftover.path).removeRecursively();
        ::close(leftover.lock);
    }
}

}
