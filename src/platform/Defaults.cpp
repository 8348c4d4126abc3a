/*
 * Holds the settings as one JSON object in memory, read from disk once at construction and
 * answered from there afterwards. A write changes the object first, then saves the whole of it
 * through a temporary copy and a rename, and signals last. Opening also sweeps away copies that
 * interrupted saves left behind. The file lock protects a copy in progress from that sweep; it
 * doesn't merge changes made by two processes.
 */
#include "platform/Defaults.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
Defaults *g_shared = nullptr;
}

Defaults::Defaults(QString filePath, QObject *parent) : QObject(parent), m_path(std::move(filePath)) {
    load();
    removeStaleCopies();
}

// The file-backed instance is built at most once, and only if nothing was installed before. After
// setShared(nullptr) the next call returns to it.
Defaults &Defaults::shared() {
    if (!g_shared) {
        static Defaults instance(defaultFilePath());
        g_shared = &instance;
    }
    return *g_shared;
}

// Takes no ownership: the object must outlive its use through shared(), or be replaced first.
void Defaults::setShared(Defaults *defaults) { g_shared = defaults; }

QString Defaults::defaultFilePath() { return Paths::configDir() + QStringLiteral("/defaults.json"); }

// A missing file, broken JSON or a top level that isn't an object leaves the values empty, so
// reads give their fallbacks.
void Defaults::load() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return;
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) m_values = document.object();
}

bool Defaults::save() {
    // QSaveFile doesn't create missing folders, which matters on the first save.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    // Set before the content goes in, so the settings are readable by the owner alone from the
    // start.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Held until the copy is renamed over the file or dropped: the sweep at another start leaves it alone.
    ::flock(int(file.handle()), LOCK_EX | LOCK_NB);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    // An earlier write error also makes commit fail, so the write above needs no check of its own.
    if (!file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    m_lastError.clear();
    return true;
}

void Defaults::removeStaleCopies() const {
    const QFileInfo file(m_path);
    // QSaveFile's name for the copy it writes: the file's name, a dot and six letters or digits.
    const QRegularExpression copyName(QStringLiteral("^") + QRegularExpression::escape(file.fileName()) +
                                      QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    // The minute's grace also covers a copy just created whose writer hasn't locked it yet.
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);   // against file times: the real time
    // The wildcard takes any six characters; the expression above then narrows them to letters and
    // digits.
    const auto copies = file.absoluteDir().entryInfoList({file.fileName() + QStringLiteral(".??????")},
                                                         QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &copy : copies) {
        if (!copyName.match(copy.fileName()).hasMatch() || copy.lastModified().toUTC() > settled) continue;
        const QByteArray name = QFile::encodeName(copy.absoluteFilePath());
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer that holds it is at it right now.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(name.constData());
        ::close(fd);
    }
}

bool Defaults::contains(const QString &key) const { return m_values.contains(key); }

QJsonValue Defaults::value(const QString &key) const {
    const auto it = m_values.constFind(key);
    // Undefined tells an absent key from one stored as JSON null.
    return it == m_values.constEnd() ? QJsonValue(QJsonValue::Undefined) : *it;
}

bool Defaults::boolValue(const QString &key, bool fallback) const {
    const auto v = value(key);
    return v.isBool() ? v.toBool() : fallback;
}

QString Defaults::stringValue(const QString &key, const QString &fallback) const {
    const auto v = value(key);
    return v.isString() ? v.toString() : fallback;
}

double Defaults::doubleValue(const QString &key, double fallback) const {
    const auto v = value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

qint64 Defaults::intValue(const QString &key, qint64 fallback) const {
    const auto v = value(key);
    // A number with a fraction, such as 2.5, gives the fallback rather than being rounded.
    return v.isDouble() ? v.toInteger(fallback) : fallback;
}

QJsonObject Defaults::objectValue(const QString &key) const { return value(key).toObject(); }

std::optional<QDateTime> Defaults::dateValue(const QString &key) const {
    const auto v = value(key);
    if (!v.isString()) return std::nullopt;
    return dateFromText(v.toString());
}

std::optional<QDateTime> Defaults::dateFromText(const QString &text) {
    // Qt's ISO reader also takes a bare day ("2026-03-01", as local midnight)
    // or a time without a zone; a stored date is always written in full.
    static const QRegularExpression fullDateTime(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!fullDateTime.match(text).hasMatch()) return std::nullopt;
    auto date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern checks only the shape: "2026-13-01T00:00:00Z" matches it and is turned down
    // here.
    if (!date.isValid()) return std::nullopt;
    return date;
}

// 14:30 at +02:00 is written as 12:30:00.000Z, a form dateFromText accepts.
QString Defaults::dateText(const QDateTime &date) { return date.toUTC().toString(Qt::ISODateWithMs); }

bool Defaults::setValue(const QString &key, const QJsonValue &value) {
    // JSON can't store Undefined, so setting it removes the key.
    if (value.isUndefined()) return remove(key);
    const auto it = m_values.constFind(key);
    // An equal value causes neither a write nor a signal.
    if (it != m_values.constEnd() && *it == value) return true;
    m_values.insert(key, value);
    const bool ok = save();
    // Sent even when the save failed, because the value in memory has changed; listeners already
    // read the new one.
    Q_EMIT changed(key);
    return ok;
}

bool Defaults::setDate(const QString &key, const QDateTime &date) {
    return setValue(key, dateText(date));
}

bool Defaults::remove(const QString &key) {
    if (!m_values.contains(key)) return true;
    m_values.remove(key);
    const bool ok = save();
    Q_EMIT changed(key);
    return ok;
}
