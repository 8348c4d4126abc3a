#pragma once

#include "connect/ASCMediaRecords.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The schedule tab's rules: the 44 territories with their fixed UTC offsets,
// the presets, and how one set of shared dates becomes one schedule entry per
// ticked territory (each moved to the same local clock time when staggered).
namespace EventSchedule {

struct Territory {
    QString code;        // App Store Connect's three-letter code
    QString flag;
    QString name;
    int utcHourOffset;   // whole hours, no daylight-saving time
};
const QList<Territory> &territories();
QStringList allCodes();

struct Preset {
    QString label;
    QStringList codes;
};
const QList<Preset> &presets();

// The offset every staggered territory is measured against (the United States).
inline constexpr const char *referenceCode = "USA";
// Seconds a territory's instants move when staggered: (USA − territory) hours;
// 0 for a code the table doesn't hold.
qint64 staggerShift(const QString &code);

// ISO 8601 in UTC with whole seconds and Z: "2026-06-01T14:00:00Z".
QString instantText(const QDateTime &instant);
// Reads such a text (fractional seconds and other zones too); nothing when it isn't one.
std::optional<QDateTime> parseInstant(const QString &text);

// "1 territory", "3 territories".
QString territoryCount(qsizetype count);

struct Draft {
    QDateTime publishStart, eventStart, eventEnd;
    QSet<QString> selected;
    bool stagger = false;
    // Whether the schedules it was read from had dates that one set of shared
    // dates can't hold (saving will give every territory the dates shown).
    bool mixedDates = false;

    // The start of a new schedule: now + 4, 5 and 12 days (time of day kept), USA.
    static Draft defaults(const QDateTime &now);
    // The event's schedules as shared dates: the territories they name, the
    // dates of the first entry (taken back to USA time when every entry is the
    // same local time moved by its offset, which turns staggering on).
    // Empty or unreadable schedules give defaults(now).
    static Draft fromExisting(const QList<ASC::EventTerritorySchedule> &schedules, const QDateTime &now);

    // Publish no later than the start, the end after the start.
    bool datesInOrder() const;
    // One entry per ticked territory in code order (byte order), each with
    // the shared instants moved by its shift when staggered.
    QList<ASC::EventTerritorySchedule> entries() const;
};

// The failure shown instead of sending dates out of order.
QString datesOutOfOrderText();

}
