#pragma once

#include "store/PromoCode.h"

// A set of promo codes generated in App Store Connect for one app, tracked
// here. Its codes are PromoCode children (store.children<PromoCode>(batch.id)),
// deleted with it.
struct PromoCodeBatch {
    static constexpr ModelType modelType = ModelType::PromoCodeBatch;
    static const Storage::Schema<PromoCodeBatch> &schema();
    // Dates are read from the clock, expiry 28 calendar days on in its time zone.
    static PromoCodeBatch create(const QString &name, const Clock &clock = Clock::system());

    // 28 calendar days after now at the same local time (not 28 × 86,400 s);
    // now itself when the calendar can't form that date.
    static QDateTime defaultExpiry(const Clock &clock = Clock::system());

    static int totalCount(const QList<PromoCode> &codes) { return int(codes.size()); }
    static int redeemedCount(const QList<PromoCode> &codes);

    PersistentId id;
    QString name = QStringLiteral("Untitled batch");
    QString appName;
    QString bundleId;
    QDateTime generatedAt = modelNow();
    QDateTime expiresAt = defaultExpiry();
    QString notes;
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();

    // Whole calendar days from now until expiresAt in the clock's time zone,
    // counted towards zero: 27 a moment after creation, 0 twelve hours after
    // expiry, -1 thirty-six hours after.
    int daysUntilExpiry(const Clock &clock = Clock::system()) const;
};
