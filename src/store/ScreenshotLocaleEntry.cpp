/*
 * Binds one locale's texts to their columns and the entry to its project through an owner column,
 * which is stored as null until the caller sets project after create().
 */
#include "store/ScreenshotLocaleEntry.h"

using namespace Storage;

const Schema<ScreenshotLocaleEntry> &ScreenshotLocaleEntry::schema() {
    static const Schema<ScreenshotLocaleEntry> schema{
        column("locale", &ScreenshotLocaleEntry::locale),
        column("headline", &ScreenshotLocaleEntry::headline),
        column("subheadline", &ScreenshotLocaleEntry::subheadline),
        column("updatedAt", &ScreenshotLocaleEntry::updatedAt),
        owner("project", &ScreenshotLocaleEntry::project, ModelType::ScreenshotProject),
    };
    return schema;
}

ScreenshotLocaleEntry ScreenshotLocaleEntry::create(const QString &locale) {
    ScreenshotLocaleEntry entry;
    // Replaces the "en-US" default, even with an empty text.
    entry.locale = locale;
    return entry;
}
