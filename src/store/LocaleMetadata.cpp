/*
 * Maps the listing texts of one locale to table columns, and links the record to its draft through
 * an owner entry, which makes the row go when its draft is deleted.
 */
#include "store/LocaleMetadata.h"

using namespace Storage;

const Schema<LocaleMetadata> &LocaleMetadata::schema() {
    static const Schema<LocaleMetadata> schema{
        column("locale", &LocaleMetadata::locale),
        column("appName", &LocaleMetadata::appName),
        column("subtitle", &LocaleMetadata::subtitle),
        column("promoText", &LocaleMetadata::promoText),
        column("keywords", &LocaleMetadata::keywords),
        column("appDescription", &LocaleMetadata::appDescription),
        column("whatsNew", &LocaleMetadata::whatsNew),
        column("updatedAt", &LocaleMetadata::updatedAt),
        owner("draft", &LocaleMetadata::draft, ModelType::MetadataDraft),
    };
    return schema;
}

LocaleMetadata LocaleMetadata::create(const QString &locale) {
    LocaleMetadata metadata;
    // The draft link stays empty here; the caller sets it to place the locale.
    metadata.locale = locale;
    return metadata;
}
