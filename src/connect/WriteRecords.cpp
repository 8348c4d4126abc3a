#include "connect/WriteRecords.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace WriteRecords {

namespace {
constexpr int format = 1;

QString dateText(const QDateTime &time) { return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString(); }

QJsonObject recordJson(const Record &record) {
    return QJsonObject{{QStringLiteral("key"), record.key},
                       {QStringLiteral("item"), record.item},
                       {QStringLiteral("attempt"), record.attempt},
                       {QStringLiteral("since"), dateText(record.since)},
                       {QStringLiteral("until"), dateText(record.until)},
                       {QStringLiteral("lastRead"), dateText(record.lastRead)},
                       {QStringLiteral("detail"), record.detail}};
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
    return record;
}

std::optional<Account> readFile(const QByteArray &bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toInt(-1) != format || !root.value(QStringLiteral("account")).isString() ||
        !root.value(QStringLiteral("writes")).isArray())
        return std::nullopt;
    Account account{root.value(QStringLiteral("account")).toString(), {}};
    if (account.account.isEmpty()) return std::nullopt;
    for (const QJsonValue &value : root.value(QStringLiteral("writes")).toArray()) {
        auto record = readRecord(value);
        if (!record) return std::nullopt;
        account.records.append(std::move(*record));
    }
    return account;
}

// Moved aside next to it, under a name no later start reads.
QString setAside(const QString &path) {
    // A file name: the real time.
    const QString aside = path + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return QFile::rename(path, aside) ? aside : QString();
}
}   // namespace

QString folder() { return Paths::dataDir() + QStringLiteral("/unanswered-writes"); }

QString fileOf(const QString &account) {
    return folder() + u'/' + QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".json");
}

bool save(const QString &account, const QList<Record> &records) {
    const QString path = fileOf(account);
    if (records.isEmpty()) return !QFile::exists(path) || QFile::remove(path);
    QDir().mkpath(folder());
    QJsonArray writes;
    for (const Record &record : records) writes.append(recordJson(record));
    const QJsonObject root{{QStringLiteral("format"), format}, {QStringLiteral("account"), account}, {QStringLiteral("writes"), writes}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}

Loaded load() {
    Loaded loaded;
    const QDir dir(folder());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        std::optional<Account> account;
        if (file.open(QIODevice::ReadOnly)) account = readFile(file.readAll());
        file.close();
        if (account) {
            loaded.accounts.append(std::move(*account));
            continue;
        }
        const QString aside = setAside(path);
        loaded.damaged.append(
            aside.isEmpty()
                ? QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed (%1), nor move it aside. "
                                 "Check App Store Connect before sending a change again.")
                      .arg(QDir::toNativeSeparators(path))
                : QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed and moved it to %1. "
                                 "Check App Store Connect before sending a change again: a write it held may have been made.")
                      .arg(QDir::toNativeSeparators(aside)));
    }
    return loaded;
}

void removeAll() {
    QDir dir(folder());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) dir.remove(name);
}

}   // namespace WriteRecords
