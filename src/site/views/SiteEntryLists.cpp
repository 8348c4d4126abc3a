/*
 * Shows the posts or pages of one site as a painted list and carries out adding, editing and
 * deleting. The delegate draws each row with its buttons and turns clicks and keys on them into
 * signals that carry the entry's id; the list widget answers those signals. Rows are rebuilt from
 * the store with the unsaved edits laid over them, whenever the store reports a change of the
 * matching type. Painting, hit testing and tooltips share the same two rectangle functions, so a
 * button reacts where it is drawn.
 */
#include "site/views/SiteEntryLists.h"

#include "site/SiteEdits.h"
#include "site/views/BlogPostEditor.h"
#include "site/views/DocPageEditor.h"
#include "site/views/SiteWidgets.h"
#include "store/ObjectStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// The list grows up to this many rows and scrolls beyond that.
constexpr int visibleRows = 8;

QFont monoCaption() {
    auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(TextStyle::caption().pointSizeF() * 0.92);
    return font;
}
QFont caption2(bool bold = false) {
    auto font = TextStyle::caption();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    if (bold) font.setWeight(QFont::Bold);
    return font;
}
}

// ---- Delegate -------------------------------------------------------------------------

QRect SiteEntryDelegate::trashRect(const QRect &row) {
    // The row passed in includes the gap below it, so the bottom is cut by rowSpacing as well,
    // which centres the button on the visible tile. For a row at (0, 0) of 400 x 52, inner ends at
    // x 391 and the button is 24 x 24 at (367, 10).
    const QRect inner = row.adjusted(8, 8, -8, -8 - rowSpacing);
    return QRect(inner.right() - 24, inner.center().y() - 12, 24, 24);
}

// Placed from the trash button, 10 pixels to its left, so moving that one moves both. With the
// trash button at (367, 10), this gives 56 x 26 at (301, 8).
QRect SiteEntryDelegate::editRect(const QRect &row) {
    const QRect trash = trashRect(row);
    return QRect(trash.left() - 10 - 56, trash.center().y() - 13, 56, 26);
}

QSize SiteEntryDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {0, rowHeight + rowSpacing};   // as wide as the view
}

// Takes its content from the row stored under RowRole and draws from left to right, with x as the
// running left edge of the meta line. The painter is shared with the view, so its state is saved
// first and restored at the end.
void SiteEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto row = index.data(SiteEntryListModel::RowRole).value<SiteEntryRow>();
    const QPalette &palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Leaves the bottom rowSpacing pixels unpainted; they are the gap between two tiles.
    const QRectF frame = QRectF(option.rect).adjusted(0, 0, 0, -rowSpacing);
    QColor fill = palette.color(QPalette::Text);
    fill.setAlphaF(0.05);
    QPainterPath path;
    path.addRoundedRect(frame, 8, 8);
    painter->fillPath(path, fill);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(TextStyle::accent(palette), 1.5));
        painter->drawPath(path);
    }

    const QRect inner = frame.toRect().adjusted(8, 8, -8, -8);
    const QColor secondary = TextStyle::secondary(palette);
    const QColor tint = row.symbolTinted ? TextStyle::accent(palette) : secondary;
    SymbolIcon::icon(row.symbol, tint).paint(painter, QRect(inner.left() + 2, inner.center().y() - 9, 18, 18));

    int x = inner.left() + 22 + 10;
    // Title and meta line end 10 pixels before the "Edit" button, however narrow the list gets.
    const int textRight = editRect(option.rect).left() - 10;
    painter->setFont(TextStyle::callout());
    painter->setPen(palette.color(QPalette::Text));
    const QFontMetrics titleMetrics(painter->font());
    const int titleHeight = TextStyle::lineHeight(painter->font());
    painter->drawText(QRect(x, inner.top(), textRight - x, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, textRight - x));

    const int metaTop = inner.top() + titleHeight + 1;
    // Badge, date and slug are each optional, and each one drawn moves x past itself, so a missing
    // part leaves no hole. The badge text is elided at 160 pixels so that a long one leaves room
    // for the others.
    if (!row.badge.isEmpty()) {
        painter->setFont(caption2(true));
        const QFontMetrics metrics(painter->font());
        const QString badge = metrics.elidedText(row.badge, Qt::ElideRight, 160);
        const QRect badgeRect(x, metaTop, metrics.horizontalAdvance(badge) + 8, metrics.height() + 2);
        QColor base = row.badgeIsDraft ? QColor(255, 149, 0) : TextStyle::accent(palette);
        QColor back = base;
        back.setAlphaF(row.badgeIsDraft ? 0.2 : 0.15);
        QPainterPath capsule;
        capsule.addRoundedRect(badgeRect, badgeRect.height() / 2.0, badgeRect.height() / 2.0);
        painter->fillPath(capsule, back);
        painter->setPen(base);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        // QRect::right() is the last pixel inside the rectangle, so adding 7 leaves a gap of 6,
        // the same as after the date.
        x = badgeRect.right() + 7;
    }
    if (!row.date.isEmpty()) {
        painter->setFont(caption2());
        painter->setPen(secondary);
        const QFontMetrics metrics(painter->font());
        painter->drawText(QRect(x, metaTop, textRight - x, metrics.height() + 2), Qt::AlignLeft | Qt::AlignVCenter, row.date);
        x += metrics.horizontalAdvance(row.date) + 6;
    }
    // Skipped when badge and date have used up the width, as the rectangle would be empty or
    // negative. Eliding in the middle keeps both the start and the end of the slug readable.
    if (!row.slugLine.isEmpty() && x < textRight) {
        painter->setFont(monoCaption());
        QColor tertiary = palette.color(QPalette::Text);
        tertiary.setAlphaF(0.35);
        painter->setPen(tertiary);
        const QFontMetrics metrics(painter->font());
        painter->drawText(QRect(x, metaTop, textRight - x, metrics.height() + 2), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(row.slugLine, Qt::ElideMiddle, textRight - x));
    }

    QStyleOptionButton edit;
    edit.rect = editRect(option.rect);
    edit.text = QStringLiteral("Edit");
    edit.state = QStyle::State_Enabled | QStyle::State_Raised;
    edit.palette = palette;
    const QWidget *widget = option.widget;
    painter->setFont(option.font);
    edit.fontMetrics = QFontMetrics(option.font);
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &edit, painter, widget);
    SymbolIcon::icon(QStringLiteral("trash"), QColor(220, 53, 69)).paint(painter, trashRect(option.rect).adjusted(4, 4, -4, -4));
    painter->restore();
}

// Returns true for what it handles, which tells the view that the event is used up. Mouse clicks
// count on release of the left button and are tested against the painted rectangles; Return or
// Enter stands for "Edit" and Delete for the trash button, for the row the view passes in.
// Everything else goes to the base class.
bool SiteEntryDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) {
    const auto id = index.data(SiteEntryListModel::RowRole).value<SiteEntryRow>().id;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (editRect(option.rect).contains(mouse->position().toPoint())) {
                Q_EMIT editRequested(id);
                return true;
            }
            if (trashRect(option.rect).contains(mouse->position().toPoint())) {
                Q_EMIT deleteRequested(id);
                return true;
            }
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT editRequested(id);
            return true;
        }
        if (key == Qt::Key_Delete) {
            Q_EMIT deleteRequested(id);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool SiteEntryDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    // The event's position is in the viewport's coordinates, like option.rect, so the rectangles
    // can be tested directly. Elsewhere on the row the base class handles the tooltip.
    if (event->type() == QEvent::ToolTip) {
        const QString tip = trashRect(option.rect).contains(event->pos()) ? QStringLiteral("Delete")
                            : editRect(option.rect).contains(event->pos()) ? QStringLiteral("Edit")
                                                                            : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- List -------------------------------------------------------------------------------

SiteEntryList::SiteEntryList(Kind kind, ObjectStore &store, SiteEdits &edits, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_store(store), m_edits(edits) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    m_count = SiteWidgets::caption(QString(), this);
    header->addWidget(m_count);
    header->addStretch(1);
    auto *add = SiteWidgets::symbolButton(QStringLiteral("plus"), kind == Kind::posts ? QStringLiteral("New post")
                                                                                       : QStringLiteral("New page"),
                                          this);
    header->addWidget(add);
    column->addLayout(header);
    m_empty = SiteWidgets::caption(
        kind == Kind::posts
            ? QStringLiteral("No posts yet. Add one \u2014 they'll be rendered at /blog/{slug}.html in your generated site.")
            : QStringLiteral("No pages yet. Add one \u2014 they'll be rendered at /docs/{slug}.html with a sidebar navigation."),
        this);
    column->addWidget(m_empty);

    m_model = new SiteEntryListModel(this);
    m_view = new QListView(this);
    m_view->setModel(m_model);
    m_view->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, which holds because sizeHint
    // doesn't depend on the index. Rows of different heights would need this off.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setResizeMode(QListView::Adjust);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setMouseTracking(true);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *delegate = new SiteEntryDelegate(m_view);
    m_view->setItemDelegate(delegate);
    column->addWidget(m_view);

    connect(add, &QPushButton::clicked, this, &SiteEntryList::addEntry);
    connect(delegate, &SiteEntryDelegate::editRequested, this, &SiteEntryList::editEntry);
    // Queued because removing an entry can reload the model, and that must not happen while the
    // delegate is still inside editorEvent with an index into it. The deletion runs once control
    // is back in the event loop.
    connect(delegate, &SiteEntryDelegate::deleteRequested, this, &SiteEntryList::deleteEntry, Qt::QueuedConnection);
    // The signal carries a type and no id, so a change to an entry of another site reloads this
    // list too.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == (m_kind == Kind::posts ? ModelType::BlogPost : ModelType::DocPage)) reload();
    });
}

void SiteEntryList::setSiteID(const QString &siteID) {
    // The same site is skipped only while rows are shown. The id starts out empty, so a first call
    // with an empty id still gets through and sets up the count and the empty text.
    if (siteID == m_siteID && m_model->rowCount() > 0) return;
    m_siteID = siteID;
    reload();
}

// Rebuilds the whole list, with the unsaved edits laid over the stored entries so that a row shows
// what was typed. Pages are sorted after the overlay, since an unsaved edit can change what they
// are sorted by.
void SiteEntryList::reload() {
    QList<SiteEntryRow> rows;
    if (m_kind == Kind::posts) {
        auto posts = SiteEntries::posts(m_store, m_siteID);
        m_edits.overlay(posts);
        for (const auto &post : posts) rows.append(SiteEntryRow::of(post));
    } else {
        auto pages = SiteEntries::pages(m_store, m_siteID);
        m_edits.overlay(pages);
        SiteEntries::sortPages(pages);
        for (const auto &page : pages) rows.append(SiteEntryRow::of(page));
    }
    m_count->setText(SiteEntries::countText(rows.size(), m_kind == Kind::posts ? QStringLiteral("post") : QStringLiteral("page")));
    m_empty->setVisible(rows.isEmpty());
    m_view->setVisible(!rows.isEmpty());
    // The height is fixed to whole rows of 46 + 6 pixels: 3 entries give 156, and 20 give 416, the
    // height of 8.
    m_view->setFixedHeight(int(qMin<qsizetype>(rows.size(), visibleRows)) * (SiteEntryDelegate::rowHeight + SiteEntryDelegate::rowSpacing));
    // Comes last because it moves the rows away; the count, visibility and height above still read
    // them.
    m_model->setRows(std::move(rows));
}

// Pending edits are flushed before the store gets a new entry. The page count handed to insertPage
// is the one from before the insertion, so it is 3 when three pages are listed. If the insertion
// yields nothing, no sheet opens.
void SiteEntryList::addEntry() {
    m_edits.flush();
    std::optional<PersistentId> created;
    if (m_kind == Kind::posts) {
        if (auto post = SiteEntries::insertPost(m_store, m_siteID)) created = post->id;
    } else {
        if (auto page = SiteEntries::insertPage(m_store, m_siteID, m_model->rowCount())) created = page->id;
    }
    if (created) editEntry(*created);
}

void SiteEntryList::editEntry(const PersistentId &id) {
    // One sheet at a time: a request made while one exists is dropped. m_sheet is a QPointer, so
    // it turns null by itself when the sheet is destroyed, and editing is possible again.
    if (m_sheet) return;
    QDialog *sheet = nullptr;
    if (m_kind == Kind::posts)
        sheet = BlogPostEditor::present(m_store, m_edits, id, this);
    else
        sheet = DocPageEditor::present(m_store, m_edits, id, this);
    m_sheet = sheet;
}

void SiteEntryList::deleteEntry(const PersistentId &id) {
    // The unsaved edits go first, so that none are left for an entry that no longer exists when
    // the removal triggers a reload.
    m_edits.discard(id);
    m_store.remove(id);
}
