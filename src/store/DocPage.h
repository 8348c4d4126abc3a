#pragma once

#include "store/Schema.h"

// One page of a site's documentation; `siteID` holds the identifier text of its SiteProject.
struct DocPage {
    static constexpr ModelType modelType = ModelType::DocPage;
    static const Storage::Schema<DocPage> &schema();
    // The slug is made from the title here, once (makeSlug).
    static DocPage create(const QString &title);

    PersistentId id;
    QString title = QStringLiteral("Untitled page");
    QString section;   // the sidebar group; empty: none
    QString slug;
    QString body;
    qint64 order = 0;
    QString siteID;
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();
};
