#pragma once

#include "store/ImageCoding.h"
#include "store/Schema.h"

// One article of a site's blog; `siteID` holds the identifier text of its SiteProject.
struct BlogPost {
    static constexpr ModelType modelType = ModelType::BlogPost;
    static const Storage::Schema<BlogPost> &schema();
    // The slug is made from the title here, once (makeSlug).
    static BlogPost create(const QString &title);

    PersistentId id;
    QString title = QStringLiteral("Untitled post");
    QString slug;
    QString body;
    QString excerpt;
    QDateTime publishedAt = modelNow();
    bool isDraft = false;   // drafts stay out of the generated site
    QString siteID;
    ExternalData heroImageData;   // PNG
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();

    std::optional<QImage> heroImage() const { return ImageCoding::decode(heroImageData); }
    // Stores PNG bytes; no image clears. False when encoding failed (the previous bytes stay).
    bool setHeroImage(const std::optional<QImage> &image) { return ImageCoding::assign(heroImageData, image); }
};
