/*
 * Ties a blog post's members to their stored column names and makes new posts with a slug derived
 * from the title.
 */
#include "store/BlogPost.h"

#include "store/Slug.h"

using namespace Storage;

const Schema<BlogPost> &BlogPost::schema() {
    static const Schema<BlogPost> schema{
        column("title", &BlogPost::title),
        column("slug", &BlogPost::slug),
        column("body", &BlogPost::body),
        column("excerpt", &BlogPost::excerpt),
        column("publishedAt", &BlogPost::publishedAt),
        column("isDraft", &BlogPost::isDraft),
        column("siteID", &BlogPost::siteID),
        column("heroImageData", &BlogPost::heroImageData),
        column("createdAt", &BlogPost::createdAt),
        column("updatedAt", &BlogPost::updatedAt),
    };
    return schema;
}

BlogPost BlogPost::create(const QString &title) {
    BlogPost post;
    post.title = title;
    // Later title changes don't pass through here, so the slug stays as it was. Everything else
    // keeps its default, including isDraft = false.
    post.slug = makeSlug(title);
    return post;
}
