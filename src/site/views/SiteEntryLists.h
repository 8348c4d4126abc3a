#pragma once

#include "site/SiteEntries.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class ObjectStore;
class QLabel;
class QListView;
class QPushButton;
class SiteEdits;

// Paints one post or page row: the icon, the title over the meta line (badge,
// date, slug), then "Edit" and a trash button, which it reports by row.
class SiteEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 46;
    static constexpr int rowSpacing = 6;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Over "Edit" and the trash button: what each does.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static QRect editRect(const QRect &row);
    static QRect trashRect(const QRect &row);

Q_SIGNALS:
    void editRequested(const PersistentId &id);
    void deleteRequested(const PersistentId &id);
};

// The blog posts or documentation pages of one site: the count and "New
// post"/"New page", the rows (painted, so a thousand cost nothing), and the
// editor sheet, opened for a new entry at once and by "Edit". Deleting asks
// nothing, as the list promises; the sheet saves its edits when it closes.
class SiteEntryList : public QWidget {
    Q_OBJECT
public:
    enum class Kind { posts, pages };
    SiteEntryList(Kind kind, ObjectStore &store, SiteEdits &edits, QWidget *parent = nullptr);

    void setSiteID(const QString &siteID);
    QString siteID() const { return m_siteID; }
    const SiteEntryListModel &rows() const { return *m_model; }
    QListView *view() const { return m_view; }

    // The buttons' actions, as the user triggers them.
    void addEntry();
    void editEntry(const PersistentId &id);
    void deleteEntry(const PersistentId &id);
    // The open editor sheet, if any (tests and screenshots).
    QWidget *openSheet() const { return m_sheet; }

private:
    void reload();

    Kind m_kind;
    ObjectStore &m_store;
    SiteEdits &m_edits;
    QString m_siteID;
    QLabel *m_count;
    QLabel *m_empty;
    QListView *m_view;
    SiteEntryListModel *m_model;
    QPointer<QWidget> m_sheet;
};
