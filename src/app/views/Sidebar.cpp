#include "app/views/Sidebar.h"

#include "platform/Defaults.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"
#include "ui/SymbolIcon.h"
#include "ui/UIKeys.h"
#include "ui/views/TextStyle.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
constexpr int ToolRole = Qt::UserRole + 1;      // the tool's raw value
constexpr int SectionRole = Qt::UserRole + 2;   // the section's raw value

// Draws a section header's disclosure chevron at its trailing edge: down while
// the section is open, pointing along the row while it is folded.
class SectionHeaderDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const auto *view = qobject_cast<const QTreeView *>(option.widget);
        if (!view || !index.data(SectionRole).isValid()) return;
        const bool rtl = option.direction == Qt::RightToLeft;
        const QString symbol = view->isExpanded(index) ? QStringLiteral("chevron.down")
                               : rtl                   ? QStringLiteral("chevron.left")
                                                       : QStringLiteral("chevron.right");
        const int size = 12;
        const int x = rtl ? option.rect.left() + 8 : option.rect.right() - 8 - size;
        const QRect target(x, option.rect.center().y() - size / 2 + 1, size, size);
        SymbolIcon::icon(symbol, TextStyle::secondary(option.palette)).paint(painter, target);
    }
};
}

Sidebar::Sidebar(SidebarSelectionStore &selection, SidebarVisibilityStore &visibility, Defaults &defaults,
                 QWidget *parent)
    : QTreeWidget(parent), m_selection(selection), m_visibility(visibility), m_defaults(defaults) {
    setObjectName(QStringLiteral("sidebar"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(10);
    setViewportMargins(6, 4, 6, 4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(18, 18));
    setUniformRowHeights(false);
    setAnimated(true);
    setExpandsOnDoubleClick(false);
    setAccessibleName(QStringLiteral("Tools"));
    setItemDelegate(new SectionHeaderDelegate(this));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    setPalette(palette);

    m_sinceCreated.start();
    connect(this, &QTreeWidget::itemSelectionChanged, this, &Sidebar::userSelectionChanged);
    // A click on a section header folds or unfolds it.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item->data(0, SectionRole).isValid()) item->setExpanded(!item->isExpanded());
    });
    auto remember = [this](QTreeWidgetItem *item, bool collapsed) {
        if (m_updating) return;
        const auto section = SidebarSection::fromRawValue(item->data(0, SectionRole).toString());
        if (!section) return;
        const auto key = UIKeys::sidebarCollapsed(*section);
        if (!key.name.isEmpty()) m_defaults.setValue(key, collapsed);
    };
    connect(this, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem *item) { remember(item, true); });
    connect(this, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem *item) { remember(item, false); });

    connect(&m_visibility, &SidebarVisibilityStore::revisionChanged, this, &Sidebar::rebuild);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == UIKeys::outsideStore.name) rebuild();
    });
    connect(&m_selection, &SidebarSelectionStore::selectionChanged, this, &Sidebar::showSelection);
    rebuild();
}

QList<SidebarItem> Sidebar::visibleTools(SidebarSection section) const {
    const bool outsideStore = m_defaults.read(UIKeys::outsideStore);
    QList<SidebarItem> tools;
    for (const auto tool : section.items()) {
        const bool shown = tool.isOutsideStoreTool() ? outsideStore : m_visibility.isVisible(tool);
        if (shown) tools.append(tool);
    }
    return tools;
}

void Sidebar::rebuild() {
    m_updating = true;
    // clear() scrolls back to the top; the list comes back where it was.
    const int scrolled = verticalScrollBar()->value();
    clear();
    const QColor tint = TextStyle::accent(palette());

    auto *home = new QTreeWidgetItem(this);
    const SidebarItem homeTool = SidebarItem::home;
    home->setText(0, homeTool.title());
    home->setIcon(0, SymbolIcon::icon(homeTool.symbol(), tint));
    home->setData(0, ToolRole, homeTool.rawValue());
    home->setSizeHint(0, QSize(0, 28));

    for (const auto section : SidebarSection::allCases()) {
        if (section == SidebarSection::overview) continue;
        const auto tools = visibleTools(section);
        if (tools.isEmpty()) continue;
        auto *header = new QTreeWidgetItem(this);
        header->setText(0, section.rawValue());
        header->setIcon(0, SymbolIcon::icon(section.symbol(), TextStyle::secondary(palette())));
        header->setFont(0, TextStyle::subheadline());
        header->setForeground(0, TextStyle::secondary(palette()));
        header->setData(0, SectionRole, section.rawValue());
        header->setFlags(Qt::ItemIsEnabled);   // not selectable
        header->setSizeHint(0, QSize(0, 32));
        for (const auto tool : tools) {
            auto *row = new QTreeWidgetItem(header);
            row->setText(0, tool.title());
            row->setIcon(0, SymbolIcon::icon(tool.symbol(), tint));
            row->setData(0, ToolRole, tool.rawValue());
            row->setSizeHint(0, QSize(0, 26));
        }
        header->setExpanded(!m_defaults.read(UIKeys::sidebarCollapsed(section)));
    }
    m_updating = false;
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scrolled);
    showSelection();
}

QTreeWidgetItem *Sidebar::rowFor(SidebarItem tool) const {
    const auto rawValue = tool.rawValue();
    for (QTreeWidgetItemIterator it(const_cast<Sidebar *>(this)); *it; ++it) {
        if ((*it)->data(0, ToolRole).toString() == rawValue) return *it;
    }
    return nullptr;
}

QTreeWidgetItem *Sidebar::headerFor(SidebarSection section) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto *item = topLevelItem(i);
        if (item->data(0, SectionRole).toString() == section.rawValue()) return item;
    }
    return nullptr;
}

QItemSelectionModel::SelectionFlags Sidebar::selectionCommand(const QModelIndex &index, const QEvent *event) const {
    if (index.isValid() && !(index.flags() & Qt::ItemIsSelectable)) return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event);
}

void Sidebar::keyPressEvent(QKeyEvent *event) {
    const bool typedHere = hasFocus();
    if (typeAhead(event)) event->accept();
    else QTreeWidget::keyPressEvent(event);
    if (!typedHere) return;
    keepFocus();
    // A screen may also take the focus once it has shown, on a later turn of the event loop.
    QMetaObject::invokeMethod(this, &Sidebar::keepFocus, Qt::QueuedConnection);
}

quint64 Sidebar::pressedAt(const QKeyEvent *event) const {
    // Synthesized events (tests, input methods) may carry none.
    return event->timestamp() ? quint64(event->timestamp()) : quint64(m_sinceCreated.elapsed());
}

bool Sidebar::typeAhead(const QKeyEvent *event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const quint64 at = pressedAt(event);
    const bool continues = !m_typed.isEmpty() && m_typedAt && at >= *m_typedAt &&
                           at - *m_typedAt <= quint64(QApplication::keyboardInputInterval());
    // A space that starts a word is the view's: it selects the current row.
    if (!continues && text.at(0).isSpace()) return false;
    m_typedAt = at;
    m_typed = continues ? m_typed + text : text;

    auto *current = currentItem();
    auto *found = firstRowMatching(m_typed, current, !continues);
    // The same letter typed again and again steps through the rows it begins.
    if (!found && m_typed.size() > 1 && m_typed.count(m_typed.at(0)) == m_typed.size())
        found = firstRowMatching(m_typed.left(1), current, true);
    if (found && found != current) setCurrentItem(found);
    return true;
}

QTreeWidgetItem *Sidebar::firstRowMatching(const QString &word, QTreeWidgetItem *from, bool skipFrom) const {
    // The tool rows the list shows now, in display order: those of folded sections are hidden.
    QList<QTreeWidgetItem *> rows;
    qsizetype first = 0;   // where the search starts: at or after `from`, a row or a header
    for (QTreeWidgetItemIterator it(const_cast<Sidebar *>(this)); *it; ++it) {
        auto *item = *it;
        const bool isRow = item->data(0, ToolRole).isValid();
        if (item == from) first = rows.size() + (isRow && skipFrom ? 1 : 0);
        if (!isRow || item->isHidden() || (item->parent() && !item->parent()->isExpanded())) continue;
        rows.append(item);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto *row = rows.at((first + i) % rows.size());
        if (row->text(0).startsWith(word, Qt::CaseInsensitive)) return row;
    }
    return nullptr;
}

void Sidebar::keepFocus() {
    // Only from what the keys opened: a click elsewhere, another window or a dialog keeps what it took.
    auto *focused = QApplication::focusWidget();
    if (focused && focused != this && focused->window() == window() && !isAncestorOf(focused) && isVisible())
        setFocus(Qt::OtherFocusReason);
}

void Sidebar::showSelection() {
    m_updating = true;
    const auto selected = m_selection.selection();
    QTreeWidgetItem *row = selected ? rowFor(*selected) : nullptr;
    if (row) {
        // Through the selection model: setCurrentItem would scroll to the row and unfold its section.
        selectionModel()->setCurrentIndex(indexFromItem(row), QItemSelectionModel::ClearAndSelect);
        // Keep the row in view, unless its section is folded (scrolling to it would unfold it).
        if (!row->parent() || row->parent()->isExpanded()) scrollToItem(row);
    } else {
        // A hidden or collapsed tool stays on show in the detail; the list just has no row to highlight.
        clearSelection();
    }
    m_updating = false;
}

void Sidebar::userSelectionChanged() {
    if (m_updating) return;
    const auto selected = selectedItems();
    if (selected.isEmpty()) {
        m_selection.setSelection(std::nullopt);
        return;
    }
    const auto tool = SidebarItem::fromRawValue(selected.first()->data(0, ToolRole).toString());
    if (tool) m_selection.setSelection(*tool);
}
