/*
 * Turns one set of shared event dates and a set of ticked territories into the per-territory
 * schedule entries that are sent, and reads such entries back into shared dates. The territory
 * table feeds an offset map, the map feeds the stagger shift, and Draft adds that shift in
 * entries() and takes it off again in fromExisting(). Dates go out and come in as UTC texts
 * through instantText() and parseInstant(). The tables are built on first use and then shared, so
 * the references handed out stay valid.
 */
#include "events/EventSchedule.h"
#include "platform/CountText.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>

namespace EventSchedule {

const QList<Territory> &territories() {
    static const QList<Territory> list{
        {"USA", "🇺🇸", "United States", -5}, {"GBR", "🇬🇧", "United Kingdom", 0}, {"AUS", "🇦🇺", "Australia", 10},
        {"CAN", "🇨🇦", "Canada", -5},        {"NZL", "🇳🇿", "New Zealand", 12},   {"IRL", "🇮🇪", "Ireland", 0},
        {"DEU", "🇩🇪", "Germany", 1},        {"FRA", "🇫🇷", "France", 1},         {"ESP", "🇪🇸", "Spain", 1},
        {"ITA", "🇮🇹", "Italy", 1},          {"NLD", "🇳🇱", "Netherlands", 1},    {"BEL", "🇧🇪", "Belgium", 1},
        {"CHE", "🇨🇭", "Switzerland", 1},    {"AUT", "🇦🇹", "Austria", 1},        {"SWE", "🇸🇪", "Sweden", 1},
        {"DNK", "🇩🇰", "Denmark", 1},        {"NOR", "🇳🇴", "Norway", 1},         {"FIN", "🇫🇮", "Finland", 2},
        {"POL", "🇵🇱", "Poland", 1},         {"PRT", "🇵🇹", "Portugal", 0},       {"BRA", "🇧🇷", "Brazil", -3},
        {"MEX", "🇲🇽", "Mexico", -6},        {"ARG", "🇦🇷", "Argentina", -3},     {"CHL", "🇨🇱", "Chile", -3},
        {"COL", "🇨🇴", "Colombia", -5},      {"JPN", "🇯🇵", "Japan", 9},          {"KOR", "🇰🇷", "Korea", 9},
        {"CHN", "🇨🇳", "China", 8},          {"TWN", "🇹🇼", "Taiwan", 8},         {"HKG", "🇭🇰", "Hong Kong", 8},
        {"SGP", "🇸🇬", "Singapore", 8},      {"IND", "🇮🇳", "India", 5},          {"IDN", "🇮🇩", "Indonesia", 7},
        {"THA", "🇹🇭", "Thailand", 7},       {"VNM", "🇻🇳", "Vietnam", 7},        {"PHL", "🇵🇭", "Philippines", 8},
        {"MYS", "🇲🇾", "Malaysia", 8},       {"TUR", "🇹🇷", "Turkey", 3},         {"RUS", "🇷🇺", "Russia", 3},
        {"ARE", "🇦🇪", "UAE", 4},            {"SAU", "🇸🇦", "Saudi Arabia", 3},   {"ISR", "🇮🇱", "Israel", 2},
        {"ZAF", "🇿🇦", "South Africa", 2},   {"EGY", "🇪🇬", "Egypt", 2},
    };
    return list;
}

QStringList allCodes() {
    QStringList codes;
    for (const auto &territory : territories()) codes.append(territory.code);
    return codes;
}

const QList<Preset> &presets() {
    static const QList<Preset> list{
        {QStringLiteral("English-speaking"), {"USA", "GBR", "AUS", "CAN", "NZL", "IRL"}},
        {QStringLiteral("Europe"),
         {"GBR", "IRL", "DEU", "FRA", "ESP", "ITA", "NLD", "BEL", "CHE", "AUT", "SWE", "DNK", "NOR", "FIN", "POL", "PRT"}},
        {QStringLiteral("Asia-Pacific"), {"JPN", "KOR", "CHN", "TWN", "HKG", "SGP", "IND", "IDN", "THA", "VNM", "PHL", "MYS", "AUS", "NZL"}},
        {QStringLiteral("Latin America"), {"BRA", "MEX", "ARG", "CHL", "COL"}},
    };
    return list;
}

namespace {
// Built once from the table, so a lookup by code doesn't walk the list and territories() stays the
// one place where an offset is written.
const QHash<QString, int> &offsets() {
    static const QHash<QString, int> map = [] {
        QHash<QString, int> out;
        for (const auto &territory : territories()) out.insert(territory.code, territory.utcHourOffset);
        return out;
    }();
    return map;
}
}

// Places east of the reference move earlier: JPN is 9 and USA −5, so the shift is −5 − 9 = −14
// hours, or −50400 seconds. An event at 14:00Z for USA is then at 00:00Z for JPN, which is 09:00
// on the clock in both.
qint64 staggerShift(const QString &code) {
    const int reference = offsets().value(QString::fromLatin1(referenceCode), -5);
    return qint64(reference - offsets().value(code, 0)) * 3600;
}

// T and Z are quoted, so they print as plain letters; the Z is true only because toUTC() runs
// first.
QString instantText(const QDateTime &instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseInstant(const QString &text) {
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
    // A text without a zone parses as local time and would name another instant on another
    // computer, so it counts as unreadable. “2026-06-01T14:00:00+02:00” passes and comes back as
    // 12:00 UTC.
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime) return std::nullopt;
    return parsed.toUTC();
}

QString territoryCount(qsizetype count) {
    return CountText::of(count) + (count == 1 ? QStringLiteral(" territory") : QStringLiteral(" territories"));
}

QString datesOutOfOrderText() {
    return QStringLiteral("Check the dates: the event must be published no later than it starts, and end after it starts.");
}

Draft Draft::defaults(const QDateTime &now) {
    Draft draft;
    draft.publishStart = now.addDays(4);
    draft.eventStart = now.addDays(5);
    draft.eventEnd = now.addDays(12);
    draft.selected = {QString::fromLatin1(referenceCode)};
    return draft;
}

Draft Draft::fromExisting(const QList<ASC::EventTerritorySchedule> &schedules, const QDateTime &now) {
    struct Entry {
        QString code;
        QDateTime publish, start, end;
    };
    // One row per territory: a schedule naming three territories gives three rows with the same
    // dates. A schedule with one unreadable date is left out whole.
    QList<Entry> entries;
    for (const auto &schedule : schedules) {
        const auto publish = parseInstant(schedule.publishStart);
        const auto start = parseInstant(schedule.eventStart);
        const auto end = parseInstant(schedule.eventEnd);
        if (!publish || !start || !end) continue;
        for (const auto &code : schedule.territories) entries.append({code, *publish, *start, *end});
    }
    if (entries.isEmpty()) return defaults(now);

    Draft draft;
    for (const auto &entry : entries) draft.selected.insert(entry.code);
    // Compares two rows after taking each one's shift off; with both shifts 0 the instants are
    // compared as they stand.
    const auto sameAs = [](const Entry &a, const Entry &b, qint64 shiftA, qint64 shiftB) {
        return a.publish.addSecs(-shiftA) == b.publish.addSecs(-shiftB) && a.start.addSecs(-shiftA) == b.start.addSecs(-shiftB) &&
               a.end.addSecs(-shiftA) == b.end.addSecs(-shiftB);
    };
    const Entry &first = entries.first();
    const bool allEqual = std::all_of(entries.begin(), entries.end(), [&](const Entry &e) { return sameAs(e, first, 0, 0); });
    const qint64 firstShift = staggerShift(first.code);
    const bool allStaggered = std::all_of(entries.begin(), entries.end(),
                                          [&](const Entry &e) { return sameAs(e, first, staggerShift(e.code), firstShift); });
    // Equal instants win over staggered ones, so a single territory, or USA with CAN at the same
    // offset, reads as not staggered. USA at 14:00Z with JPN at 00:00Z the same day reads as
    // staggered: both come to 14:00Z once the shifts are off.
    draft.stagger = !allEqual && allStaggered;
    draft.mixedDates = !allEqual && !allStaggered;
    // Taking the first row's shift off gives dates in USA time, to which entries() adds each shift
    // again. Mixed dates keep the first row's instants unmoved.
    const qint64 back = draft.stagger ? firstShift : 0;
    draft.publishStart = first.publish.addSecs(-back);
    draft.eventStart = first.start.addSecs(-back);
    draft.eventEnd = first.end.addSecs(-back);
    return draft;
}

// Publishing at the very start is allowed, an event of no length isn't. Staggering moves the three
// dates by one shift, so the order checked here holds for each territory too.
bool Draft::datesInOrder() const { return publishStart <= eventStart && eventStart < eventEnd; }

QList<ASC::EventTerritorySchedule> Draft::entries() const {
    // A QSet has no fixed order; sorting makes the same draft give the same list each time.
    QStringList codes(selected.begin(), selected.end());
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QList<ASC::EventTerritorySchedule> out;
    out.reserve(codes.size());
    for (const auto &code : codes) {
        const qint64 shift = stagger ? staggerShift(code) : 0;
        out.append({QStringList{code}, instantText(publishStart.addSecs(shift)), instantText(eventStart.addSecs(shift)),
                    instantText(eventEnd.addSecs(shift))});
    }
    return out;
}

}
