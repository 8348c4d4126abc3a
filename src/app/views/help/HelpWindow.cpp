/*
 * Runs the single help window: a filtered topic tree on the left and a scrolling page on the
 * right. A topic can come from the tree, the search or a caller of showHelp, and showPage is where
 * each of them ends when the page has to change. m_selected is the shared state: it is set before
 * the tree's current row moves, so the tree's own change signal finds nothing left to do. While
 * the filter is being changed, m_filtering mutes that signal. Link clicks come back from the page
 * to openLink.
 */
#include "app/views/help/HelpWindow.h"

#include "app/help/HelpPages.h"
#include "app/help/HelpTopicFilter.h"
#include "app/views/help/HelpPageView.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/BackgroundGradient.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kDefaultWidth = 980;
constexpr int kDefaultHeight = 680;
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 560;
constexpr int kSidebarMinimum = 240;
constexpr int kSidebarIdeal = 260;
constexpr int kPageInset = 28;
constexpr int kPageMaximumWidth = 740;   // the page with its insets

// The QPointer turns null when the window is deleted. As the window deletes itself on close, the
// next showHelp sees null and builds a new one.
QPointer<HelpWindow> &sharedWindow() {
    static QPointer<HelpWindow> window;
    return window;
}

std::function<void(const QString &)> &settingsOpener() {
    static std::function<void(const QString &)> opener;
    return opener;
}

// Sidebar rows with room to breathe; a heading gets extra space above it.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows without a parent are headings. For a base height of 17 the first heading gets 23, later
    // headings 31 and topics 25. The view must not assume uniform row heights, or these
    // differences are lost.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        auto size = QStyledItemDelegate::sizeHint(option, index);
        const bool heading = !index.parent().isValid();
        size.setHeight(size.height() + (heading ? (index.row() == 0 ? 6 : 14) : 8));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        auto adjusted = option;
        if (!index.parent().isValid()) {
            // Aligning to the bottom puts a heading's extra height above its text; the -3 below
            // keeps the text a little off the row's lower edge.
            adjusted.displayAlignment = Qt::AlignLeft | Qt::AlignBottom;
            adjusted.rect.adjust(4, 0, 0, -3);
        } else {
            adjusted.rect.adjust(2, 0, 0, 0);
        }
        QStyledItemDelegate::paint(painter, adjusted, index);
    }
};

// The search field hands Down and Return to the topic list, so a search can be finished
// from the keyboard.
class SearchField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // While this is empty, Down and Return behave as in a plain line edit.
    std::function<void()> onEnterList;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            onEnterList) {
            onEnterList();
            return;
        }
        // Escape is consumed only while there is text to clear; in an empty field it goes on to
        // the base class.
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("help"));
    setWindowTitle(QStringLiteral("Tolvaren Help"));
    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    m_model = new HelpTopicModel(this);
    m_filter = new HelpTopicFilter(this);
    m_filter->setSourceModel(m_model);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);

    auto *sidebar = new QWidget(splitter);
    sidebar->setObjectName(QStringLiteral("helpSidebar"));
    sidebar->setMinimumWidth(kSidebarMinimum);
    auto *sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(8, 8, 0, 8);
    sidebarLayout->setSpacing(6);

    // Kept under its own type as well, because onEnterList can't be reached through m_search,
    // which is a plain QLineEdit pointer.
    auto *search = new SearchField(sidebar);
    m_search = search;
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search help"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(QStringLiteral("Search help"));
    sidebarLayout->addWidget(m_search);

    m_topics = new QTreeView(sidebar);
    m_topics->setObjectName(QStringLiteral("helpTopics"));
    m_topics->setModel(m_filter);
    m_topics->setHeaderHidden(true);
    // The next few settings turn the sections into fixed headings: no arrows, no collapsing by the
    // reader, no indent. expandAll() still works from code.
    m_topics->setRootIsDecorated(false);
    m_topics->setItemsExpandable(false);
    m_topics->setExpandsOnDoubleClick(false);
    m_topics->setIndentation(0);
    m_topics->setUniformRowHeights(false);
    m_topics->setSelectionMode(QAbstractItemView::SingleSelection);
    m_topics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_topics->setFrameShape(QFrame::NoFrame);
    m_topics->setIconSize(QSize(16, 16));
    m_topics->setItemDelegate(new SidebarDelegate(m_topics));
    m_topics->setAccessibleName(QStringLiteral("Help topics"));
    sidebarLayout->addWidget(m_topics, 1);

    m_noMatches = new QLabel(sidebar);
    m_noMatches->setObjectName(QStringLiteral("helpNoMatches"));
    m_noMatches->setTextFormat(Qt::PlainText);
    m_noMatches->setWordWrap(true);
    m_noMatches->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Takes the tree's place when a search finds nothing; applySearch shows one or the other.
    m_noMatches->hide();
    sidebarLayout->addWidget(m_noMatches);

    // The page scrolls over the shared backdrop, which stays put behind it.
    auto *detail = new BackgroundGradient(splitter);
    detail->setObjectName(QStringLiteral("helpDetail"));
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(detail);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the text wraps at the same width on short and long pages.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    detailLayout->addWidget(m_scroll);

    splitter->addWidget(sidebar);
    splitter->addWidget(detail);
    // When the window is resized, the extra width goes to the page and the sidebar keeps its own.
    // The starting sizes are 260 and 720.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kSidebarIdeal, kDefaultWidth - kSidebarIdeal});

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Headings in bold and always open.
    const auto styleHeadings = [this] {
        // A heading that was filtered out returns as a new row, collapsed and not spanned, so this
        // has to run again whenever the filter inserts rows or changes its layout.
        m_topics->expandAll();
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            m_topics->setFirstColumnSpanned(row, {}, true);
        }
    };
    QFont headingFont = m_topics->font();
    headingFont.setBold(true);
    // Font and colour are set on the source model's items, not on filtered rows, so they survive
    // every search.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->item(row)->setFont(headingFont);
        m_model->item(row)->setForeground(palette().color(QPalette::PlaceholderText));
    }
    styleHeadings();
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, styleHeadings);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, styleHeadings);

    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_topics->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (m_filtering) return;   // rows come and go while the filter changes
                if (const auto topic = m_filter->topicAt(current)) selectTopic(*topic);
            });
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::applySearch);
    search->onEnterList = [this] {
        // Looked up at the time of the key press, since the rows change with each search. With no
        // match the index is invalid and the focus stays in the field.
        const auto index = m_filter->indexOf(m_selected);
        if (!index.isValid()) return;
        m_topics->setFocus();
        m_topics->setCurrentIndex(index);
    };

    auto *find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    addAction(find);
    AppShortcuts::addTo(this);
    auto *close = new QAction(this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    // Called directly because m_selected already starts as the welcome topic, so selectTopic would
    // skip building the page. The row is set afterwards, and its change signal finds the page in
    // place.
    showPage(HelpTopic::welcome);
    m_topics->setCurrentIndex(m_filter->indexOf(HelpTopic::welcome));
}

HelpWindow *HelpWindow::showHelp(QWidget *parent, const QString &topicId) {
    // A reference, so the assignment below stores the new window for later calls and for
    // instance().
    auto &window = sharedWindow();
    if (!window) {
        window = new HelpWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window outlives no application: drop it when the application quits.
        connect(qApp, &QCoreApplication::aboutToQuit, window, [w = window.data()] { delete w; });
        if (parent) {
            const auto anchor = parent->window()->frameGeometry();
            auto geometry = window->frameGeometry();
            geometry.moveCenter(anchor.center());
            if (const auto *screen = parent->window()->screen()) {
                const auto available = screen->availableGeometry();
                // Keeps the window on the screen. With a usable area from 0 to 1919 and a width of
                // 980, the left edge may be at most 939, so 1200 becomes 939. For a window wider
                // than the screen, qMax raises the upper bound to the left edge, which keeps the
                // range valid and the left side visible.
                geometry.moveLeft(qBound(available.left(), geometry.left(),
                                         qMax(available.left(), available.right() - geometry.width())));
                geometry.moveTop(qBound(available.top(), geometry.top(),
                                        qMax(available.top(), available.bottom() - geometry.height())));
            }
            window->move(geometry.topLeft());
        }
    }
    if (const auto topic = Help::topicFromRawValue(topicId)) window->selectTopic(*topic);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

HelpWindow *HelpWindow::instance() { return sharedWindow(); }

// Replaces any earlier opener; an empty function turns the settings links off again.
void HelpWindow::setSettingsOpener(std::function<void(const QString &tab)> opener) {
    settingsOpener() = std::move(opener);
}

void HelpWindow::selectTopic(HelpTopic topic) {
    // Comes before the tree is touched. Moving the current row calls this method again through
    // currentChanged, and that inner call then finds both topic and row already right and ends.
    if (topic != m_selected) showPage(topic);
    auto index = m_filter->indexOf(topic);
    if (!index.isValid() && !m_search->text().isEmpty()) {
        // A page asked for from outside wins over the search that hides it.
        m_search->clear();
        // Clearing the field has already run applySearch through textChanged, so the rows have
        // changed and the index must be looked up again.
        index = m_filter->indexOf(topic);
    }
    if (index.isValid() && m_topics->currentIndex() != index) m_topics->setCurrentIndex(index);
}

// Replaces the page but leaves the tree alone; callers move the current row themselves.
void HelpWindow::showPage(HelpTopic topic) {
    m_selected = topic;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("helpPageHolder"));
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QWidget(holder);
    // With its insets of 28 on both sides this leaves at most 684 for the text. In a wider window
    // the spare room goes to the right of the page.
    frame->setMaximumWidth(kPageMaximumWidth);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    // m_page is pointed at the new page before setWidget deletes the old one, so it doesn't dangle
    // in between.
    m_page = new HelpPageView(Help::page(topic), frame);
    connect(m_page, &HelpPageView::linkActivated, this, &HelpWindow::openLink);
    frameLayout->addWidget(m_page);
    // The scroll area stretches its widget to the viewport; this takes up the spare height, so a
    // short page stays at the top.
    frameLayout->addStretch(1);
    row->addWidget(frame, 1);
    row->addStretch(0);
    m_scroll->setWidget(holder);   // deletes the previous page
    // Must follow setWidget, which turns the widget's background fill on and would hide the
    // backdrop.
    holder->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setValue(0);
    // Sent last, so that listeners find selectedTopic() and currentPage() already on the new
    // topic.
    emit topicChanged(topic);
}

void HelpWindow::applySearch(const QString &query) {
    // Filtering may remove the current row, and the view then picks another one. Without this flag
    // that pick would count as the reader's choice and switch the page.
    m_filtering = true;
    m_filter->setQuery(query.trimmed());
    m_topics->expandAll();
    m_filtering = false;
    const auto visible = m_filter->visibleTopics();
    m_noMatches->setVisible(visible.isEmpty());
    m_topics->setVisible(!visible.isEmpty());
    // The page and m_selected stay as they are, so the reader's page is still there when the
    // search is changed.
    if (visible.isEmpty()) {
        m_noMatches->setText(QStringLiteral("No topics match \u201C%1\u201D.").arg(query.trimmed()));
        return;
    }
    // Keep the page the reader is on while it matches; otherwise show the first match.
    const auto keep = visible.contains(m_selected);
    const auto topic = keep ? m_selected : visible.first();
    if (!keep) showPage(topic);
    // The flag is off again here, so this reaches selectTopic; the topic is already m_selected and
    // its row is visible, so neither the page nor the search text changes.
    m_topics->setCurrentIndex(m_filter->indexOf(topic));
}

void HelpWindow::openLink(const QString &link) {
    if (link.startsWith(QLatin1String("settings:"))) {
        // sizeof counts the terminating zero, so 10 - 1 = 9 characters are cut:
        // "settings:Distribution" passes "Distribution".
        if (const auto &opener = settingsOpener()) opener(link.mid(int(sizeof("settings:")) - 1));
        return;
    }
    const QUrl url(link);
    // Links with other schemes, or with none, do nothing.
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
        QDesktopServices::openUrl(url);
    }
}
