#pragma once

#include "store/Schema.h"

// One promo code of a batch. Setting `batch` to the batch's identifier adds
// the code to it.
struct PromoCode {
    static constexpr ModelType modelType = ModelType::PromoCode;
    static const Storage::Schema<PromoCode> &schema();
    static PromoCode create(const QString &code);

    PersistentId id;
    QString code;
    bool isRedeemed = false;
    QString recipient;
    std::optional<QDateTime> redeemedAt;
    QString note;
    QDateTime addedAt = modelNow();
    std::optional<PersistentId> batch;   // the owning PromoCodeBatch
};
