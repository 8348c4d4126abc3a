/*
 * Shows a filterable list of apps in a popup and reports the id of the one chosen. The constructor
 * turns the sections into list rows whose data roles carry the id, detail and flags; filtering,
 * choosing and visibleEntries() then work from those rows, not from the sections. The filter field
 * keeps the keyboard focus, and an event filter passes the moving keys on to the list. The popup
 * deletes itself on closing, so a caller that keeps a pointer needs one that clears itself, such
 * as QPointer.
 */
#include "ui/views/AppPickerPopup.h"

#include "ui/SymbolIcon.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int idRole = Qt::UserRole;
constexpr int detailRole = Qt::UserRole + 1;
constexpr int checkedRole = Qt::UserRole + 2;
constexpr int pinnedRole = Qt::UserRole + 3;
constexpr int sectionRole = Qt::UserRole + 4;   // a section's title row: the section's index
constexpr int inSectionRole = Qt::UserRole + 5;   // an entry's row: its section's index

// Entry rows leave sectionRole unset, so a valid value marks a heading even when its index is 0.
bool isTitle(const QListWidgetItem *item) { return item->data(sectionRole).isValid(); }
bool choosable(const QListWidgetItem *item) { return !isTitle(item) && !item->isHidden(); }
}

// Builds one section without a title, so no heading row appears. When selectedID is empty the
// comparison is false for each app, and no row gets the mark.
AppPickerPopup::AppPickerPopup(const QList<ASCApp> &apps, std::optional<QString> selectedID, QWidget *parent)
    : AppPickerPopup(QStringLiteral("Focus app"),
                     {{QString(), entriesFor(apps, [](const ASCApp &app) { return app.name; },
                                             [&selectedID](const ASCApp &app) { return selectedID == app.id; })}},
                     parent) {}

QList<AppPickerPopup::Entry> AppPickerPopup::entriesFor(const QList<ASCApp> &apps, const std::function<QString(const ASCApp &)> &text,
                                                        const std::function<bool(const ASCApp &)> &checked) {
    QList<Entry> entries;
    entries.reserve(apps.size());
    for (const auto &app : apps) entries.append(Entry{app.id, text(app), app.bundleId, checked(app), false});
    return entries;
}

AppPickerPopup::AppPickerPopup(const QString &title, const QList<Section> &sections, QWidget *parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("appPicker"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("appPickerFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter apps"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("Filter apps"));
    column->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("appPickerEntries"));
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(title);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"));
    // The other rows keep the mark's room, so every name starts at the same place.
    QPixmap none(m_list->iconSize().isValid() ? m_list->iconSize() : QSize(16, 16));
    none.fill(Qt::transparent);
    const QIcon blank(none);
    QFont titleFont = m_list->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    QListWidgetItem *current = nullptr;
    QListWidgetItem *first = nullptr;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const auto &section = sections.at(s);
        if (section.entries.isEmpty()) continue;
        if (!section.title.isEmpty()) {
            // A heading, which neither the keys nor a click can choose.
            auto *item = new QListWidgetItem(section.title, m_list);
            item->setFlags(Qt::NoItemFlags);
            item->setFont(titleFont);
            // The index counts skipped empty sections too; what matters is that a heading and its
            // entries carry the same number, since applyFilter() matches them by it.
            item->setData(sectionRole, int(s));
        }
        for (const auto &entry : section.entries) {
            // Item texts are plain: names from App Store Connect show as they are.
            auto *item = new QListWidgetItem(entry.checked ? check : blank, entry.text, m_list);
            item->setData(idRole, entry.id);
            item->setData(detailRole, entry.detail);
            item->setData(checkedRole, entry.checked);
            item->setData(pinnedRole, entry.pinned);
            item->setData(inSectionRole, int(s));
            if (!entry.detail.isEmpty()) item->setToolTip(entry.detail);
            if (entry.checked && !current) current = item;
            if (!entry.pinned && !first) first = item;
        }
    }
    column->addWidget(m_list, 1);
    // The first checked row starts as the current one, pinned or not; failing that, the first
    // entry that isn't pinned. With neither, no row is current and choose() does nothing.
    m_list->setCurrentItem(current ? current : first);
    connect(m_filter, &QLineEdit::textChanged, this, &AppPickerPopup::applyFilter);
    connect(m_filter, &QLineEdit::returnPressed, this, &AppPickerPopup::choose);
    connect(m_list, &QListWidget::itemActivated, this, &AppPickerPopup::choose);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (isTitle(item)) return;
        m_list->setCurrentItem(item);
        choose();
    });
    m_filter->installEventFilter(this);
}

void AppPickerPopup::popUp(QWidget *anchor) {
    QWidget *window = anchor->window();
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    QRect room = window->geometry();
    if (const QScreen *screen = window->screen()) room = room.intersected(screen->availableGeometry());
    const int margin = 8;
    // As tall as the rows need, at most the preferred height and the room under
    // the anchor, or over it when an anchor low in the window leaves more room there.
    const int rows = std::max(1, m_list->count());
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 4);
    // What the popup needs besides the list: the heading, the filter field, the spacing and the
    // margins.
    const int chrome = sizeHint().height() - m_list->sizeHint().height();
    const int wanted = chrome + rows * rowHeight + 2 * m_list->frameWidth();
    const int fit = std::min(wanted, preferredHeight);
    const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - 4;
    const int roomBelow = room.bottom() - below.y() - margin;
    const int roomAbove = above - room.top() - margin;
    // Opening upward takes both too little room below and more room above. For a fit of 400 with
    // 150 below and 250 above, the popup opens upward and is 250 tall.
    const bool upward = roomBelow < fit && roomAbove > roomBelow;
    // The floor of 160, or less when the rows need less, wins over the room found. With 90 below
    // and 70 above, a long list still gets 160, and the clamp on y further down then moves it over
    // the anchor to stay in the window.
    const int height = std::max(std::min(fit, upward ? roomAbove : roomBelow), std::min(wanted, 160));
    // As wide as the longest row, between the preferred width and half as much again.
    const int rowsWidth = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() +
                          layout()->contentsMargins().left() + layout()->contentsMargins().right();
    // The limit from the window comes last, so in a narrow window the popup may end up below
    // preferredWidth.
    const int width = std::min(std::clamp(rowsWidth, preferredWidth, preferredWidth * 3 / 2), room.width() - 2 * margin);
    QPoint at(below.x(), upward ? above - height : below.y());
    // Kept inside the window: right-aligned to the anchor when it sits near the right edge.
    at.setX(std::clamp(below.x() + anchor->width() - width, room.left() + margin, std::max(room.left() + margin, room.right() - margin - width)));
    at.setY(std::clamp(at.y(), room.top() + margin, std::max(room.top() + margin, room.bottom() - margin - height)));
    resize(width, height);
    move(at);
    show();
    m_filter->setFocus(Qt::PopupFocusReason);
    // Scrolling waits until the popup has its final size and is shown, since centring a row
    // depends on the height of the list's view.
    if (m_list->currentItem()) m_list->scrollToItem(m_list->currentItem(), QAbstractItemView::PositionAtCenter);
}

void AppPickerPopup::applyFilter(const QString &text) {
    const QString needle = text.trimmed();
    QListWidgetItem *first = nullptr;
    // Headings come before their entries, so whether one is needed is known only after a full
    // pass; a second pass shows or hides them. Pinned rows count here, which keeps their heading
    // in view when nothing else matches.
    QSet<int> shownSections;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (isTitle(item)) continue;
        const bool pinned = item->data(pinnedRole).toBool();
        const bool shown = pinned || needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive) ||
                           item->data(detailRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown) shownSections.insert(item->data(inSectionRole).toInt());
        if (shown && !pinned && !first) first = item;
    }
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (isTitle(item)) item->setHidden(!shownSections.contains(item->data(sectionRole).toInt()));
    }
    // The first row that matches is the one Enter chooses; an action kept in
    // view is chosen only by moving to it.
    QListWidgetItem *current = m_list->currentItem();
    // A current row that still matches stays current, even if another match stands above it. With
    // "Alpha" current, typing "be" hides it and moves to "Beta"; typing "xyz" leaves no match, so
    // first is null, no row is current and Enter does nothing, even with a pinned row in view.
    if (!current || current->isHidden() || (current->data(pinnedRole).toBool() && !needle.isEmpty()) || !first)
        m_list->setCurrentItem(first);
}

// Enter in the field, activation in the list and a click all end here, and the current row decides
// what is chosen.
void AppPickerPopup::choose() {
    QListWidgetItem *item = m_list->currentItem();
    // A click can activate the row as well: one choice per opening.
    if (m_chosen || !item || !choosable(item)) return;
    m_chosen = true;
    const QString id = item->data(idRole).toString();
    // close() puts the deletion off to the event loop, so the popup still exists for the signal
    // below. Handlers run with the list already closed.
    close();
    Q_EMIT chosen(id);
}

// Up, Down and the page keys are swallowed after forwarding, so the field doesn't act on them too.
// Other keys, Enter among them, go on to the field, whose returnPressed leads to choose().
bool AppPickerPopup::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The field keeps the focus; the keys move through the list's shown rows.
            QKeyEvent forwarded(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(m_list, &forwarded);
            return true;
        }
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The rows a user could choose now, in list order, without headings or filtered rows; a checked
// one reads "✓ " and its name.
QStringList AppPickerPopup::visibleEntries() const {
    QStringList entries;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        if (!choosable(item)) continue;
        entries.append((item->data(checkedRole).toBool() ? QStringLiteral("✓ ") : QString()) + item->text());
    }
    return entries;
}
