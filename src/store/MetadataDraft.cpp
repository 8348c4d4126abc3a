/*
 * Maps a draft to its table and makes new drafts that have a project name but no listing texts
 * yet.
 */
#include "store/MetadataDraft.h"

using namespace Storage;

const Schema<MetadataDraft> &MetadataDraft::schema() {
    // The strings are the column names in the database: after a rename, createSchema would add a
    // new empty column and the old values would stay behind.
    static const Schema<MetadataDraft> schema{
        column("name", &MetadataDraft::name),
        column("locale", &MetadataDraft::locale),
        column("appName", &MetadataDraft::appName),
        column("subtitle", &MetadataDraft::subtitle),
        column("promoText", &MetadataDraft::promoText),
        column("keywords", &MetadataDraft::keywords),
        column("appDescription", &MetadataDraft::appDescription),
        column("whatsNew", &MetadataDraft::whatsNew),
        column("createdAt", &MetadataDraft::createdAt),
        column("updatedAt", &MetadataDraft::updatedAt),
        column("cachedIconData", &MetadataDraft::cachedIconData),
        column("cachedBundleID", &MetadataDraft::cachedBundleID),
    };
    return schema;
}

MetadataDraft MetadataDraft::create(const QString &name) {
    MetadataDraft draft;
    draft.name = name;
    return draft;
}
