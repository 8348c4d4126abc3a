#pragma once

#include "store/Schema.h"

// The headline and subheadline of a ScreenshotProject in one further locale.
// Setting `project` to the project's identifier puts the entry into it.
struct ScreenshotLocaleEntry {
    static constexpr ModelType modelType = ModelType::ScreenshotLocaleEntry;
    static const Storage::Schema<ScreenshotLocaleEntry> &schema();
    static ScreenshotLocaleEntry create(const QString &locale);

    PersistentId id;
    QString locale = QStringLiteral("en-US");   // an AppStoreLocale raw value
    QString headline;
    QString subheadline;
    QDateTime updatedAt = modelNow();
    std::optional<PersistentId> project;   // the owning ScreenshotProject
};
