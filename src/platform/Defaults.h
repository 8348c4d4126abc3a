#pragma once

#include "platform/SettingKey.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// The user's settings and small caches: a typed key-value file (JSON) in the
// config folder. Values keep their JSON type, so a bool stays a bool and the
// string "false" stays a string. Every change is written at once through an
// atomic save, so a crash mid-write leaves the previous file intact. The
// temporary copy such a write leaves beside the file ("<name>.XXXXXX") goes
// the next time the file is opened: only a copy no writer holds (a save
// holds a file lock on its copy until it ends) that hasn't changed for a
// minute, so a save of another process under way is never cut short.
class Defaults : public QObject {
    Q_OBJECT
public:
    explicit Defaults(QString filePath, QObject *parent = nullptr);

    // The process-wide instance over the file in the XDG config folder.
    // Tests may replace it with setShared().
    static Defaults &shared();
    static void setShared(Defaults *defaults);
    static QString defaultFilePath();

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const;   // Undefined when absent

    // Typed reads: the fallback is returned when the key is absent or holds another type.
    bool boolValue(const QString &key, bool fallback = false) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    double doubleValue(const QString &key, double fallback = 0) const;
    qint64 intValue(const QString &key, qint64 fallback = 0) const;
    QJsonObject objectValue(const QString &key) const;
    // Dates are kept as ISO 8601 text with milliseconds, in UTC. Only a full
    // date-time with its zone reads as a date (a bare day does not).
    std::optional<QDateTime> dateValue(const QString &key) const;
    // The same rule for a date kept inside a value (a member of an object),
    // and the text setDate writes.
    static std::optional<QDateTime> dateFromText(const QString &text);
    static QString dateText(const QDateTime &date);

    // The key's value, or its fallback when absent or of another type.
    bool read(const SettingKey<bool> &key) const { return boolValue(key.name, key.fallback); }
    QString read(const SettingKey<QString> &key) const { return stringValue(key.name, key.fallback); }
    qint64 read(const SettingKey<qint64> &key) const { return intValue(key.name, key.fallback); }
    double read(const SettingKey<double> &key) const { return doubleValue(key.name, key.fallback); }

    // Writes report failure through lastError() and return false; the value
    // stays changed in memory either way.
    bool setValue(const QString &key, const QJsonValue &value);
    bool setDate(const QString &key, const QDateTime &date);
    bool remove(const QString &key);

    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    // Emitted once for each key whose value changed.
    void changed(const QString &key);

private:
    void load();
    bool save();
    void removeStaleCopies() const;

    QString m_path;
    QJsonObject m_values;
    QString m_lastError;
};
