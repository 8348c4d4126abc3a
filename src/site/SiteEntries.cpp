/*
 * Reads one site's posts and pages in list order, creates new ones with a first title, and turns
 * records into the row texts a list view asks for. Posts are ordered by the store's query; pages
 * are sorted in memory after the fetch, because their sections compare digit runs by value. Rows
 * are copies made by SiteEntryRow::of, so a changed record shows in the list only after setRows()
 * is given newly built rows.
 */
#include "site/SiteEntries.h"

#include "store/ObjectStore.h"
#include "store/Slug.h"
#include "platform/UiLocale.h"
#include "platform/CountText.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace SiteEntries {

QList<BlogPost> posts(const ObjectStore &store, const QString &siteID) {
    return store.fetch(Query<BlogPost>().where(&BlogPost::siteID, siteID).orderBy(&BlogPost::publishedAt, SortOrder::Descending));
}

namespace {
// File-name order: case-insensitive text in the user's locale, runs of digits by their value.
int naturalCompare(const QString &a, const QString &b, const QCollator &collator) {
    // Both strings are cut into alternating runs of digits and other characters, and the first
    // unequal pair of runs decides. "Chapter 2" and "chapter 10" tie on the text run, then 2 sorts
    // before 10.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a.at(i).isDigit(), digitB = b.at(j).isDigit();
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a.at(endA).isDigit() == digitA) ++endA;
        while (endB < b.size() && b.at(endB).isDigit() == digitB) ++endB;
        const QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            // By value: leading zeros dropped, then the longer run is larger, then digit by digit.
            auto trimmed = [](QStringView run) {
                // Stopping one short of the end keeps the last digit, so "000" becomes "0" and not
                // an empty run.
                qsizetype k = 0;
                while (k + 1 < run.size() && run.at(k) == u'0') ++k;
                return run.mid(k);
            };
            const auto valueA = trimmed(runA), valueB = trimmed(runB);
            // Comparing lengths first avoids converting to an integer, so a very long run cannot
            // overflow. "007" against "12" becomes "7" against "12", and the shorter one is
            // smaller.
            order = valueA.size() != valueB.size() ? (valueA.size() < valueB.size() ? -1 : 1) : valueA.compare(valueB);
        } else {
            order = collator.compare(runA, runB);
        }
        if (order != 0) return order;
        i = endA;
        j = endB;
    }
    // All shared runs were equal, so the string with text left is the larger: "a" against "a1"
    // gives -1. An empty section skips the loop and sorts before any named one.
    return (a.size() - i > 0) - (b.size() - j > 0);
}
}

void sortPages(QList<DocPage> &pages) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sections that compare equal, such as "v1" and "v01", are sorted as one. Pages with equal
    // `order` keep the sequence in which they came in.
    std::stable_sort(pages.begin(), pages.end(), [&](const DocPage &a, const DocPage &b) {
        const int bySection = naturalCompare(a.section, b.section, collator);
        if (bySection != 0) return bySection < 0;
        return a.order < b.order;
    });
}

QList<DocPage> pages(const ObjectStore &store, const QString &siteID) {
    auto result = store.fetch(Query<DocPage>().where(&DocPage::siteID, siteID));
    sortPages(result);
    return result;
}

QString countText(qsizetype count, const QString &noun) {
    return CountText::of(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<BlogPost> insertPost(ObjectStore &store, const QString &siteID) {
    auto post = BlogPost::create(QStringLiteral("Untitled post"));
    post.siteID = siteID;
    if (store.insert(post)) return std::nullopt;
    return post;
}

std::optional<DocPage> insertPage(ObjectStore &store, const QString &siteID, qsizetype existingCount) {
    auto page = DocPage::create(QStringLiteral("Untitled page"));
    page.siteID = siteID;
    // Orders count from zero here: with 3 existing pages the new one gets 3.
    page.order = existingCount;
    if (store.insert(page)) return std::nullopt;
    return page;
}

QString slugAfterTitleChange(const QString &slug, const QString &title) {
    return slug.isEmpty() ? makeSlug(title) : slug;
}

QString rowDateText(const QDateTime &date) {
    // The day is taken after converting to local time, so a post from late evening UTC can show
    // the next day's date.
    return UiLocale::dates().toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

}

SiteEntryRow SiteEntryRow::of(const BlogPost &post) {
    SiteEntryRow row;
    row.id = post.id;
    row.title = post.title;
    row.symbol = post.isDraft ? QStringLiteral("doc.text") : QStringLiteral("newspaper.fill");
    row.symbolTinted = !post.isDraft;
    if (post.isDraft) row.badge = QStringLiteral("DRAFT");
    row.badgeIsDraft = post.isDraft;
    row.date = SiteEntries::rowDateText(post.publishedAt);
    if (!post.slug.isEmpty()) row.slugLine = QLatin1Char('/') + post.slug;
    return row;
}

SiteEntryRow SiteEntryRow::of(const DocPage &page) {
    SiteEntryRow row;
    row.id = page.id;
    row.title = page.title;
    row.symbol = QStringLiteral("book.fill");
    row.badge = page.section;
    row.slugLine = QLatin1Char('/') + page.slug;   // a lone "/" for an empty slug
    return row;
}

void SiteEntryListModel::setRows(QList<SiteEntryRow> rows) {
    // The rows must change between the two reset calls; views drop their indexes and selection and
    // read everything again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The list is flat, so a valid parent, which is itself a row, has no children.
int SiteEntryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant SiteEntryListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const auto &row = m_rows.at(index.row());
    if (role == RowRole) return QVariant::fromValue(row);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.title;
    return {};
}
