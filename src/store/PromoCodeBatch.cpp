/*
 * Maps batches to columns and works out their dates and counts. Time and zone come from the Clock
 * passed in, and day arithmetic is done in that zone before expiry is stored as UTC.
 */
#include "store/PromoCodeBatch.h"

#include "platform/Clock.h"

#include <QTimeZone>

using namespace Storage;

const Schema<PromoCodeBatch> &PromoCodeBatch::schema() {
    static const Schema<PromoCodeBatch> schema{
        column("name", &PromoCodeBatch::name),
        column("appName", &PromoCodeBatch::appName),
        column("bundleId", &PromoCodeBatch::bundleId),
        column("generatedAt", &PromoCodeBatch::generatedAt),
        column("expiresAt", &PromoCodeBatch::expiresAt),
        column("notes", &PromoCodeBatch::notes),
        column("createdAt", &PromoCodeBatch::createdAt),
        column("updatedAt", &PromoCodeBatch::updatedAt),
    };
    return schema;
}

PromoCodeBatch PromoCodeBatch::create(const QString &name, const Clock &clock) {
    PromoCodeBatch batch;
    batch.generatedAt = clock.now();
    batch.expiresAt = defaultExpiry(clock);
    batch.createdAt = clock.now();
    batch.updatedAt = clock.now();
    batch.name = name;
    return batch;
}

// Adds calendar days, so the local time of day stays the same across a clock change even though
// the elapsed hours differ. Falls back to now when the zoned result is invalid.
QDateTime PromoCodeBatch::defaultExpiry(const Clock &clock) {
    const auto now = clock.now();
    const auto expiry = now.toTimeZone(clock.timeZone()).addDays(28);
    if (!expiry.isValid()) return now;
    return expiry.toUTC();
}

int PromoCodeBatch::redeemedCount(const QList<PromoCode> &codes) {
    return int(std::count_if(codes.begin(), codes.end(), [](const PromoCode &code) { return code.isRedeemed; }));
}

// Negative once a full day has passed since expiry; 0 within a day either side, or without a valid
// expiry.
int PromoCodeBatch::daysUntilExpiry(const Clock &clock) const {
    if (!expiresAt.isValid()) return 0;
    const auto zone = clock.timeZone();
    const auto now = clock.now().toTimeZone(zone);
    const auto end = expiresAt.toTimeZone(zone);
    // Whole days by the calendar: step by days at the same local time and
    // never past the end, counting towards zero in either direction.
    qint64 days = now.date().daysTo(end.date());
    // Monday 15:00 to Wednesday 10:00 spans two dates, but two days on is past the end, so the
    // result is 1.
    if (days > 0 && now.addDays(days) > end) --days;
    if (days < 0 && now.addDays(days) < end) ++days;
    return int(days);
}
