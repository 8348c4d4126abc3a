#pragma once

#include "store/BlogPost.h"
#include "store/DocPage.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class ObjectStore;
class SiteEdits;

// The blog posts and documentation pages of one site: reading them in the
// lists' orders, creating and deleting them, and the texts of their rows.
// A post or page belongs to the site whose identifier text its `siteID` holds.
namespace SiteEntries {

// The site's posts, newest `publishedAt` first.
QList<BlogPost> posts(const ObjectStore &store, const QString &siteID);
// The site's pages by section (case-insensitive, digit runs by value, in the
// user's locale; no section first), then by `order`.
QList<DocPage> pages(const ObjectStore &store, const QString &siteID);
void sortPages(QList<DocPage> &pages);

// "0 posts", "1 post", "2 posts"; the same with "page".
QString countText(qsizetype count, const QString &noun);

// A new post "Untitled post" (slug "untitled-post") of the site, inserted.
// A failed save leaves nothing inserted and gives nothing.
std::optional<BlogPost> insertPost(ObjectStore &store, const QString &siteID);
// A new page "Untitled page" ordered after the site's `existingCount` pages.
std::optional<DocPage> insertPage(ObjectStore &store, const QString &siteID, qsizetype existingCount);

// The slug after the title changed to `title`: an empty slug follows the
// title; any other slug stays.
QString slugAfterTitleChange(const QString &slug, const QString &title);

// The date of a post row, abbreviated and without a time ("Mar 1, 2026").
QString rowDateText(const QDateTime &date);

inline constexpr int orderMaximum = 500;

}

// One row of a post or page list, its texts prepared once per reload.
struct SiteEntryRow {
    PersistentId id;
    QString title;
    QString symbol;        // "newspaper.fill", "doc.text" or "book.fill"
    bool symbolTinted = true;
    QString badge;         // "DRAFT", a section, or empty
    bool badgeIsDraft = false;
    QString date;          // posts only
    QString slugLine;      // "/slug", or empty (posts with an empty slug)

    static SiteEntryRow of(const BlogPost &post);
    static SiteEntryRow of(const DocPage &page);
};

// The rows of a post or page list for a list view; the view paints them.
class SiteEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<SiteEntryRow> rows);
    const QList<SiteEntryRow> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SiteEntryRow> m_rows;
};
Q_DECLARE_METATYPE(SiteEntryRow)
