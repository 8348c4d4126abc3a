#pragma once

#include "store/Schema.h"

// One App Store listing in preparation. Its own texts are those of its
// primary locale (`locale`); every further locale is a LocaleMetadata child
// (store.children<LocaleMetadata>(draft.id)), deleted with the draft.
struct MetadataDraft {
    static constexpr ModelType modelType = ModelType::MetadataDraft;
    static const Storage::Schema<MetadataDraft> &schema();
    static MetadataDraft create(const QString &name);

    PersistentId id;
    QString name = QStringLiteral("Untitled draft");   // the project's name, never a listing text
    QString locale = QStringLiteral("en-US");           // an AppStoreLocale raw value
    QString appName;
    QString subtitle;
    QString promoText;
    QString keywords;
    QString appDescription;
    QString whatsNew;
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();   // set by the screens that edit the draft
    ExternalData cachedIconData;        // the app's icon, kept for display
    std::optional<QString> cachedBundleID;
};
