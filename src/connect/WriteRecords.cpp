#include "connect/WriteRecords.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WriteRecords {

namespace {
constexpr int format = 2;   // 1: the same, without "sending"

QString dateText(const QDateTime &time) { return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString(); }

QJsonObject recordJson(const Record &record) {
    QJsonObject json{{QStringLiteral("key"), record.key},
                     {QStringLiteral("item"), record.item},
                     {QStringLiteral("attempt"), record.attempt},
                     {QStringLiteral("since"), dateText(record.since)},
                     {QStringLiteral("until"), dateText(record.until)},
                     {QStringLiteral("lastRead"), dateText(record.lastRead)},
                     {QStringLiteral("detail"), record.detail}};
    if (record.sending) json.insert(QStringLiteral("sending"), true);
    return json;
}

// A date of the file: a valid time, or empty where `optional`.
bool readDate(const QJsonObject &object, const QString &name, bool optional, QDateTime &into) {
    const QJsonValue value = object.value(name);
    if (!value.isString()) return false;
    if (value.toString().isEmpty()) return optional;
    into = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return into.isValid();
}

std::optional<Record> readRecord(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    Record record;
    for (const auto &[name, into] : {std::pair{QStringLiteral("key"), &record.key}, std::pair{QStringLiteral("item"), &record.item},
                                     std::pair{QStringLiteral("attempt"), &record.attempt}}) {
        if (!object.value(name).isString()) return std::nullopt;
        *into = object.value(name).toString();
    }
    if (record.key.isEmpty()) return std::nullopt;
    if (!readDate(object, QStringLiteral("since"), false, record.since) || !readDate(object, QStringLiteral("until"), false, record.until) ||
        !readDate(object, QStringLiteral("lastRead"), true, record.lastRead))
        return std::nullopt;
    if (!object.value(QStringLiteral("detail")).isObject()) return std::nullopt;
    record.detail = object.value(QStringLiteral("detail")).toObject();
    const QJsonValue sending = object.value(QStringLiteral("sending"));
    if (!sending.isUndefined() && !sending.isBool()) return std::nullopt;
    record.sending = sending.toBool();
    return record;
}

std::optional<Account> readFile(const QByteArray &bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    const int version = root.value(QStringLiteral("format")).toInt(-1);
    if ((version != 1 && version != format) || !root.value(QStringLiteral("account")).isString() ||
        !root.value(QStringLiteral("writes")).isArray())
        return std::nullopt;
    Account account{root.value(QStringLiteral("account")).toString(), {}, {}};
    if (account.account.isEmpty()) return std::nullopt;
    for (const QJsonValue &value : root.value(QStringLiteral("writes")).toArray()) {
        auto record = readRecord(value);
        if (!record) return std::nullopt;
        account.records.append(std::move(*record));
    }
    return account;
}

// Moved aside next to it, under a name no later start reads: the entry itself, a link as a link.
QString setAside(const QString &path, const QString &why, const QDateTime &now) {
    // A file name: the real time would do too; the clock keeps tests' names their own.
    const QString aside = path + u'.' + why + u'-' + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0 ? aside : QString();
}

// "the record of the team with issuer ID …", or of one the file doesn't tell (`account` empty).
QString whoseRecord(const QString &account) {
    return account.isEmpty() ? QStringLiteral("the record of a team it can't tell") : QStringLiteral("the record of ") + teamText(account);
}

// A record a start couldn't take up. `why`: what it was instead ("a link, not a file"); empty: it wasn't a
// whole record. `aside`: where it went (empty: it couldn't be moved).
QString setAsideLine(const QString &aside, const QString &account, const QString &why = {}) {
    const QString whose = whoseRecord(account);
    const QString where = QDir::toNativeSeparators(folder());
    const QString said = QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed") +
                         (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')');
    return aside.isEmpty() ? said + QStringLiteral(", nor move it aside (%1, in %2). Check App Store Connect before sending a change again.")
                                        .arg(whose, where)
                           : said + QStringLiteral(" and moved it to the side: %1 is in %2 now. Check App Store Connect before sending a "
                                                   "change again: a write it held may have been made.")
                                        .arg(whose, where);
}

// The folder a start found to be something else (`why`: "a link, not a folder"): what stood there
// held every team's records, and went to `aside` whole (empty: it couldn't be moved).
QString folderSetAsideLine(const QString &aside, const QString &why) {
    const QString said = QStringLiteral("Tolvaren couldn't read its records of writes App Store Connect never confirmed (") + why + u')';
    return aside.isEmpty() ? said + QStringLiteral(", nor move them aside (every team's records, in %1). Check App Store Connect before "
                                                   "sending a change again.")
                                        .arg(QDir::toNativeSeparators(folder()))
                           : said + QStringLiteral(" and moved them to the side: every team's records are in %1 now. Check App Store "
                                                   "Connect before sending a change again: a write they held may have been made.")
                                        .arg(QDir::toNativeSeparators(aside));
}

// What a save found where it keeps `place` (a record, or the folder): nothing of it was read, and
// `kept` is written anew. `aside` empty: it couldn't be moved.
QString foundAtSaveLine(const QString &aside, const QString &place, const QString &why, const QString &kept) {
    const QString found = QStringLiteral("Where Tolvaren keeps %1, it found %2").arg(place, why);
    return aside.isEmpty() ? found + QStringLiteral(", and couldn't move it aside, so %1 isn't kept. Check App Store Connect before sending a "
                                                    "change again.")
                                         .arg(kept)
                           : found + QStringLiteral(". It moved that aside, untouched, into %1 and keeps %2 anew.")
                                         .arg(QDir::toNativeSeparators(QFileInfo(aside).path()), kept);
}

// The account a file names, read from what may be left of it (a file cut short still names it near its start).
QString accountNamedIn(const QByteArray &bytes) {
    static const QRegularExpression named(QStringLiteral("\"account\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")"));
    const auto match = named.match(QString::fromUtf8(bytes.left(4096)));
    if (!match.hasMatch()) return {};
    const QJsonDocument text = QJsonDocument::fromJson("[" + match.captured(1).toUtf8() + "]");
    return text.isArray() ? text.array().at(0).toString() : QString();
}

// What stands at `path` unless it is a plain file of our own (or nothing): a link, a folder, a pipe…
QString notAFile(const QString &path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return {};
    if (S_ISREG(status.st_mode)) return {};
    if (S_ISLNK(status.st_mode)) return QStringLiteral("a link, not a file");
    if (S_ISDIR(status.st_mode)) return QStringLiteral("a folder, not a file");
    if (S_ISFIFO(status.st_mode)) return QStringLiteral("a pipe, not a file");
    return QStringLiteral("not a plain file");
}

// The folder's place, as the lines name it.
QString folderPlace() {
    return QStringLiteral("its records of writes App Store Connect never confirmed (%1)").arg(QDir::toNativeSeparators(folder()));
}

// The folder, made when missing; anything but a folder in its place (a link too) is moved aside first.
bool ensureFolder(QStringList &setAsideLines, const QDateTime &now, bool atSave, bool *setAsideNow = nullptr) {
    const QString path = folder();
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        const QString what = S_ISLNK(status.st_mode) ? QStringLiteral("a link, not a folder") : QStringLiteral("not a folder");
        const QString aside = setAside(path, QStringLiteral("not-a-folder"), now);
        setAsideLines.append(atSave ? foundAtSaveLine(aside, folderPlace(), what, QStringLiteral("every team's record"))
                                    : folderSetAsideLine(aside, what));
        if (aside.isEmpty()) return false;
        if (setAsideNow) *setAsideNow = true;
    }
    return QDir().mkpath(path);
}

// A plain file read whole (never a link, never blocking on a pipe, never past `limit` bytes, +1 to tell),
// or why it couldn't be.
struct Read {
    std::optional<QByteArray> bytes;
    QString failure;
};
Read readPlainFile(const QString &path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, QString::fromLocal8Bit(::strerror(errno))};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(fd);
        return {std::nullopt, S_ISREG(status.st_mode) ? QString::fromLocal8Bit(::strerror(error)) : QStringLiteral("not a plain file")};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {std::nullopt, file.errorString()};
    }
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
    return {std::move(bytes), {}};
}

// Whether a save holds the copy now (its lock; an older version of the app takes only this one).
bool heldBySave(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

QString lockPath() { return folder() + QStringLiteral("/.lock"); }

// The folder's lock: each save holds it shared from before its copy is made until the copy is renamed
// into place (or dropped); a start removes leftover copies only while it holds it alone. Never waited
// for long: a process stopped while it holds the lock would freeze the app. Tried `tries` times,
// 20 ms apart; not held: another process holds it, or something not a plain file of ours is in its place.
class FolderLock {
public:
    explicit FolderLock(int operation, int tries = 1) {
        m_fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat status {};
        if (m_fd < 0) return;
        bool locked = false;
        if (::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode))
            for (int attempt = 0; attempt < tries && !locked; ++attempt) {
                if (attempt > 0) ::usleep(20'000);
                locked = ::flock(m_fd, operation | LOCK_NB) == 0;
                if (!locked && errno != EWOULDBLOCK && errno != EINTR) break;
            }
        if (!locked) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Anything but a plain file where the folder's lock is kept (a link, a folder…) is moved aside, untouched,
// so that the lock can be taken again.
void lockInPlace(QStringList &setAsideLines, const QDateTime &now) {
    const QString what = notAFile(lockPath());
    if (what.isEmpty()) return;
    const QString aside = setAside(lockPath(), QStringLiteral("not-a-file"), now);
    const QString found = QStringLiteral("Where Tolvaren keeps the lock of its records of writes App Store Connect never confirmed (%1), it found %2")
                              .arg(QDir::toNativeSeparators(lockPath()), what);
    setAsideLines.append(aside.isEmpty() ? found + QStringLiteral(", and couldn't move it aside, so it can't keep those records. Check App "
                                                                  "Store Connect before sending a change again.")
                                         : found + QStringLiteral(". It moved that aside, untouched, into %1 and makes its lock anew.")
                                                       .arg(QDir::toNativeSeparators(QFileInfo(aside).path())));
}

std::function<void(SaveStep)> &saveStep() {
    static std::function<void(SaveStep)> step;
    return step;
}
void reached(SaveStep step) {
    if (saveStep()) saveStep()(step);
}

// The copies a save writes beside a record before it renames them into place: "<file>.XXXXXX".
const QRegularExpression &copyName() {
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{40}\\.json\\.[A-Za-z0-9]{6}$"));
    return name;
}

// Writes `bytes` to a new copy beside `path` and renames it over `path`; the failure, or empty.
QString replaceWhole(const QString &path, const QByteArray &bytes) {
    // Held from before the copy exists until after it is renamed: another process's start leaves it alone.
    // A start holds it alone only for a moment; held longer, the save fails rather than wait.
    const FolderLock lock(LOCK_SH, 25);
    if (!lock.held())
        return QStringLiteral("couldn't take the lock %1: another Tolvaren process holds it").arg(QDir::toNativeSeparators(lockPath()));
    QString copy;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        copy = path + u'.' + QString::number(QRandomGenerator::global()->bounded(0x1000000), 36).rightJustified(6, u'0').right(6);
        fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return QStringLiteral("couldn't write in %1: %2").arg(QDir::toNativeSeparators(folder()), QString::fromLocal8Bit(::strerror(errno)));
    // The copy's own lock too, which an older version's start looks for.
    ::flock(fd, LOCK_EX | LOCK_NB);
    reached(SaveStep::copyMade);
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        written += wrote;
    }
    bool whole = written == bytes.size() && ::fsync(fd) == 0;
    int error = errno;
    if (whole) reached(SaveStep::copyWritten);
    if (whole && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0) {
        whole = false;
        error = errno;
    }
    if (!whole) ::unlink(QFile::encodeName(copy).constData());
    ::close(fd);
    return whole ? QString() : QStringLiteral("couldn't write %1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(::strerror(error)));
}
}   // namespace

QString folder() { return Paths::dataDir() + QStringLiteral("/unanswered-writes"); }

QString teamText(const QString &account) {
    // "<service>\n<issuer>", or an older record's "<service>\n<issuer>/<key ID>".
    const QString issuer = account.section(u'\n', -1).section(u'/', 0, 0).trimmed();
    return QStringLiteral("the team with issuer ID ") + issuer;
}

QString fileOf(const QString &account) {
    return folder() + u'/' + QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".json");
}

void setSaveStep(std::function<void(SaveStep)> step) { saveStep() = std::move(step); }

Saved save(const QString &account, const QList<Record> &records) {
    Saved saved;
    const QDateTime now = QDateTime::currentDateTimeUtc();   // names of what is moved aside: the real time
    const QString path = fileOf(account);
    // The folder first: what is checked and written below it is then inside the app's own folder.
    if (!ensureFolder(saved.setAside, now, true, &saved.folderSetAside)) {
        saved.failure = QStringLiteral("couldn't make the folder %1").arg(QDir::toNativeSeparators(folder()));
        return saved;
    }
    lockInPlace(saved.setAside, now);
    // Never through a link: what isn't a plain file of ours is moved aside, its target untouched.
    if (const QString what = notAFile(path); !what.isEmpty()) {
        const QString aside = setAside(path, QStringLiteral("not-a-file"), now);
        saved.setAside.append(foundAtSaveLine(
            aside, QStringLiteral("its record of writes App Store Connect never confirmed for %1").arg(teamText(account)), what,
            QStringLiteral("that record")));
        if (aside.isEmpty()) {
            saved.failure = QStringLiteral("%1 is %2").arg(QDir::toNativeSeparators(path), what);
            return saved;
        }
    }
    if (records.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) saved.failure = QStringLiteral("couldn't remove %1").arg(QDir::toNativeSeparators(path));
        return saved;
    }
    QJsonArray writes;
    for (const Record &record : records) writes.append(recordJson(record));
    const QJsonObject root{{QStringLiteral("format"), format}, {QStringLiteral("account"), account}, {QStringLiteral("writes"), writes}};
    // Written whole to a copy of its own (made new: never a link, never an existing file), synced, then
    // renamed over the entry, which replaces a link made meanwhile rather than writing through it.
    saved.failure = replaceWhole(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
    return saved;
}

Loaded load(const QDateTime &now) {
    Loaded loaded;
    const QString base = folder();
    struct stat status {};
    if (::lstat(QFile::encodeName(base).constData(), &status) != 0) return loaded;   // nothing kept yet
    if (!S_ISDIR(status.st_mode)) {
        ensureFolder(loaded.setAside, now, false);
        return loaded;
    }
    const QDir dir(base);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    lockInPlace(loaded.setAside, now);
    // Copies a kill left behind while they were being written: the whole file beside each is the record.
    // Removed only while no save of another process holds the folder (one under way may be writing one).
    {
        const FolderLock alone(LOCK_EX | LOCK_NB);
        if (alone.held())
            for (const QFileInfo &entry : entries)
                if (copyName().match(entry.fileName()).hasMatch() && notAFile(entry.filePath()).isEmpty() && !heldBySave(entry.filePath()))
                    QFile::remove(entry.filePath());
    }
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString path = entry.filePath();
        if (copyName().match(name).hasMatch()) continue;
        if (!name.endsWith(QStringLiteral(".json"))) continue;
        if (const QString what = notAFile(path); !what.isEmpty()) {
            loaded.setAside.append(setAsideLine(setAside(path, QStringLiteral("not-a-file"), now), {}, what));
            continue;
        }
        const Read read = readPlainFile(path, maxFileBytes);
        if (!read.bytes) {
            // Not damaged: nothing of it could be read (its permissions, the disk).
            loaded.setAside.append(setAsideLine(setAside(path, QStringLiteral("unreadable"), now), {},
                                                QStringLiteral("the file couldn't be read: ") + read.failure));
            continue;
        }
        const QByteArray &bytes = *read.bytes;
        if (bytes.size() > maxFileBytes) {
            loaded.setAside.append(setAsideLine(setAside(path, QStringLiteral("past-limit"), now), accountNamedIn(bytes),
                                                QStringLiteral("larger than %1 MB").arg(maxFileBytes >> 20)));
            continue;
        }
        std::optional<Account> account = readFile(bytes);
        if (!account) {
            loaded.setAside.append(setAsideLine(setAside(path, QStringLiteral("damaged"), now), accountNamedIn(bytes)));
            continue;
        }
        account->file = path;
        if (account->records.size() > maxRecords) {
            // The newest are taken; the whole file is kept aside for whoever wants the rest.
            std::sort(account->records.begin(), account->records.end(), [](const Record &a, const Record &b) { return a.since > b.since; });
            const qsizetype held = account->records.size();
            account->records.resize(maxRecords);
            QFile copy(path);
            const QString aside = path + QStringLiteral(".past-limit-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
            const bool kept = copy.copy(aside);
            loaded.setAside.append(QStringLiteral("Tolvaren's record of writes App Store Connect never confirmed held %1 writes; it keeps the "
                                                  "newest %2%3. Check App Store Connect before sending an older change again.")
                                       .arg(held)
                                       .arg(maxRecords)
                                       .arg(kept ? QStringLiteral(" and kept the whole record (%1) in %2")
                                                           .arg(QStringLiteral("of ") + teamText(account->account), QDir::toNativeSeparators(base))
                                                 : QString()));
        }
        loaded.accounts.append(std::move(*account));
    }
    return loaded;
}

void remove(const QString &file) {
    if (notAFile(file).isEmpty()) QFile::remove(file);
}

void removeAll() {
    QDir dir(folder());
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) QDir(path).removeRecursively();
        else QFile::remove(path);
    }
}

}   // namespace WriteRecords
