/*
 * Builds a popup with a filter field above a list of apps and reports the one picked. The
 * constructor makes a row per app and stores its ID, bundle ID and selected state in the row, so
 * filtering and choosing work from the rows alone. Focus stays in the field: typing hides rows,
 * while arrow and page keys are passed on to the list. Return, activation and a click all end in
 * choose(), which closes the popup and emits the ID. popUp() is called after construction to size,
 * place and show it.
 */
#include "dashboard/views/AppPickerPopup.h"

#include "ui/SymbolIcon.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int idRole = Qt::UserRole;
constexpr int bundleRole = Qt::UserRole + 1;
constexpr int selectedRole = Qt::UserRole + 2;
}

AppPickerPopup::AppPickerPopup(const QList<ASCApp> &apps, std::optional<QString> selectedID, QWidget *parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("focusAppList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Focus app"), this);
    QFont small = title->font();
    small.setBold(true);
    title->setFont(small);
    column->addWidget(title);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("focusAppFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter apps"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("Filter apps"));
    column->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("focusAppEntries"));
    // popUp() measures the first row and multiplies by the row count, which relies on the rows
    // sharing one height.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("Focus app"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"));
    // The other rows keep the mark's room, so every name starts at the same place.
    QPixmap none(m_list->iconSize().isValid() ? m_list->iconSize() : QSize(16, 16));
    none.fill(Qt::transparent);
    const QIcon blank(none);
    QListWidgetItem *current = nullptr;
    for (const auto &app : apps) {
        // With no selected ID this is false for every app, so no row is marked and the first one
        // becomes current below.
        const bool selected = selectedID == app.id;
        // Item texts are plain: names from App Store Connect show as they are.
        auto *item = new QListWidgetItem(selected ? check : blank, app.name, m_list);
        item->setData(idRole, app.id);
        item->setData(bundleRole, app.bundleId);
        item->setData(selectedRole, selected);
        item->setToolTip(app.bundleId);
        if (selected) current = item;
    }
    column->addWidget(m_list, 1);
    m_list->setCurrentItem(current ? current : m_list->item(0));
    connect(m_filter, &QLineEdit::textChanged, this, &AppPickerPopup::applyFilter);
    connect(m_filter, &QLineEdit::returnPressed, this, &AppPickerPopup::choose);
    connect(m_list, &QListWidget::itemActivated, this, &AppPickerPopup::choose);
    // The clicked row is made current first, because choose() works on the current row.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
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
    // As tall as the rows need, at most the preferred height and the room under the anchor.
    const int rows = std::max(1, m_list->count());
    // An empty list gives -1 here, so the font height stands in and room for one row is kept.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 4);
    const int chrome = sizeHint().height() - m_list->sizeHint().height();
    const int wanted = chrome + rows * rowHeight + 2 * m_list->frameWidth();
    const int roomBelow = room.bottom() - below.y() - margin;
    // The lower bound wins over the room: with 900 wanted and 300 below, the height is 300; with
    // 90 below it is 160 and the popup is moved up further down. A list that wants just 120 gets
    // 120.
    const int height = std::max(std::min({wanted, preferredHeight, roomBelow}), std::min(wanted, 160));
    const int width = std::min(preferredWidth, room.width() - 2 * margin);
    // The right edge is lined up with the anchor's, then pushed inside the margin: for a 320-wide
    // popup, a 200-wide anchor at x 20 gives -100, which becomes 8 when the room starts at 0. The
    // inner max keeps the upper bound from dropping below the lower one, which std::clamp doesn't
    // allow.
    QPoint at = below;
    // Kept inside the window: right-aligned to the anchor when it sits near the right edge.
    at.setX(std::clamp(below.x() + anchor->width() - width, room.left() + margin, std::max(room.left() + margin, room.right() - margin - width)));
    if (at.y() + height > room.bottom()) at.setY(std::max(room.top() + margin, room.bottom() - margin - height));
    resize(width, height);
    move(at);
    show();
    m_filter->setFocus(Qt::PopupFocusReason);
    if (m_list->currentItem()) m_list->scrollToItem(m_list->currentItem(), QAbstractItemView::PositionAtCenter);
}

void AppPickerPopup::applyFilter(const QString &text) {
    const QString needle = text.trimmed();
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool shown = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive) ||
                           item->data(bundleRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first) first = item;
    }
    // A current row that still matches stays current. With no match the current row becomes null
    // and choose() does nothing.
    if (!m_list->currentItem() || m_list->currentItem()->isHidden()) m_list->setCurrentItem(first);
}

void AppPickerPopup::choose() {
    QListWidgetItem *item = m_list->currentItem();
    // A click can activate the row as well: one choice per opening.
    if (m_chosen || !item || item->isHidden()) return;
    m_chosen = true;
    // The ID is copied before close(). WA_DeleteOnClose deletes through the event loop, so the
    // object still exists when the signal is emitted.
    const QString id = item->data(idRole).toString();
    close();
    Q_EMIT chosen(id);
}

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
            // The list skips hidden rows for these keys, so a filtered-out app can't become
            // current this way. Returning true keeps the field from handling the key as well.
            QCoreApplication::sendEvent(m_list, &forwarded);
            return true;
        }
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

QStringList AppPickerPopup::visibleEntries() const {
    QStringList entries;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        if (item->isHidden()) continue;
        entries.append((item->data(selectedRole).toBool() ? QStringLiteral("✓ ") : QString()) + item->text());
    }
    return entries;
}
