#pragma once

#include "store/Schema.h"

// The listing texts of one further locale of a MetadataDraft. Setting `draft`
// to the draft's identifier puts the locale into that draft.
struct LocaleMetadata {
    static constexpr ModelType modelType = ModelType::LocaleMetadata;
    static const Storage::Schema<LocaleMetadata> &schema();
    static LocaleMetadata create(const QString &locale);

    PersistentId id;
    QString locale = QStringLiteral("en-US");   // an AppStoreLocale raw value
    QString appName;
    QString subtitle;
    QString promoText;
    QString keywords;
    QString appDescription;
    QString whatsNew;
    QDateTime updatedAt = modelNow();
    std::optional<PersistentId> draft;   // the owning MetadataDraft
};
