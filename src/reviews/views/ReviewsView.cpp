/*
 * Builds the reviews page once and then keeps it in step with its models. The build functions
 * create the widgets, and the show functions read the current state afresh instead of being told
 * what changed, so one signal can run several of them. User input goes the other way, through
 * chooseApp, selectRow, reload and loadMore into the model, whose signals bring the result back to
 * the screen. The credentials watch says when the app list is to be loaded and when both models
 * are to be emptied. A single status card moves between the top of the page and the reply pane, as
 * m_replyLine tells.
 */
#include "reviews/views/ReviewsView.h"

#include "reviews/ReviewDetailModel.h"
#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsSummaryModel.h"
#include "reviews/views/ReviewDetailView.h"
#include "reviews/views/ReviewList.h"
#include "reviews/views/ReviewsSummaryCard.h"

#include "ai/AIService.h"
#include "platform/Clock.h"
#include "platform/CountText.h"
#include "search/views/BusyIndicator.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/PlainLabel.h"
#include "ui/BackgroundGradient.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/TextStyle.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/OutcomeText.h"
#include "ui/views/RetryRow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include <qcoro/qcorotask.h>

using namespace SearchViews;

namespace {

// Lays a row's parts out one under another while its widget is narrower than `narrowerThan`:
// a reason beside its Retry keeps most of a narrow column's width that way.
class NarrowStacks final : public QObject {
public:
    // The row is borrowed, not owned: it has to live as long as the widget this filter is
    // installed on.
    NarrowStacks(QBoxLayout *row, QObject *parent, int narrowerThan = 480) : QObject(parent), m_row(row), m_narrowerThan(narrowerThan) {}

protected:
    // Install this on widgets only, since the cast below is unchecked. With the default limit a
    // width of 479 stacks the parts and 480 puts them side by side.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            const auto direction = static_cast<QWidget *>(watched)->width() < m_narrowerThan ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
            // Setting a direction invalidates the layout, so it is done only when the width has
            // crossed the limit, not on each resize.
            if (m_row->direction() != direction) m_row->setDirection(direction);
        }
        // The event is only observed; returning true would keep the resize from the widget itself.
        return false;
    }

private:
    QBoxLayout *m_row;
    int m_narrowerThan;
};


constexpr int listWidth = 360;

GlassCard *card(qreal radius, int spacing, QWidget *parent) {
    auto *glass = new GlassCard(radius, parent);
    glass->contentLayout()->setSpacing(spacing);
    return glass;
}

// Hands back the label it was given, so that it can wrap a label's creation inside an addWidget
// call.
QLabel *centred(QLabel *label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The screen's clock is its model's too, unless a test gives the model its own.
ReviewsView::Options withModelClock(ReviewsView::Options options) {
    // A clock already set in the model's options wins. If neither is set, the model's stays null.
    if (!options.model.clock) options.model.clock = options.clock;
    return options;
}

}

// Members are initialised in the order the header declares them. m_options has to stay ahead of
// m_model, which is built from the options with the clock filled in, and m_model ahead of m_rows,
// which takes a reference to it.
ReviewsView::ReviewsView(Options options, QWidget *parent)
    : QWidget(parent), m_options(withModelClock(std::move(options))), m_model(new ReviewsModel(m_options.model, this)),
      m_summaryModel(new ReviewsSummaryModel(m_options.aiEndpoint, this)), m_rows(new ReviewListModel(*m_model, this)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new BackgroundGradient(this);
    outer->addWidget(background);
    auto *backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(background);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is the one scroll of the detail pane; a bar that comes and goes would change the
    // width the review's body is measured at, and with it the page's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    backgroundLayout->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(new FeatureHeader(QStringLiteral("Reviews"),
                                        QStringLiteral("Read every App Store review and reply \u2014 with AI drafts that match your tone."),
                                        QStringLiteral("bubble.left.and.bubble.right.fill"), content));
    column->addWidget(buildControls());
    column->addWidget(buildStatusCard());
    m_column = column;
    // Taken after the card was added and before anything can move it: the header is 0, the
    // controls 1 and the card 2. placeStatusCard() puts the card back at this index, so whatever
    // stands above it must stay in place.
    m_statusAt = column->indexOf(m_statusCard);
    column->addWidget(buildConnectCard());
    column->addWidget(buildMain(), 1);
    column->addStretch(0);
    scroll->setWidget(content);

    connect(m_model, &ReviewsModel::appsChanged, this, &ReviewsView::showApps);
    // showApps() also sets the picker's current entry, so a selection made by the model rather
    // than by the user shows up there too.
    connect(m_model, &ReviewsModel::selectedAppIDChanged, this, [this] {
        showApps();
        showLoading();
    });
    // Another filter's list opens at its top (its rows were rebuilt before this runs).
    connect(m_model, &ReviewsModel::filterChanged, this, [this] {
        showFilter();
        m_list->scrollToTop();
    });
    connect(m_model, &ReviewsModel::isLoadingReviewsChanged, this, [this] {
        showLoading();
        showList();
    });
    // The app list's state feeds both the picker's placeholder row and the spinner.
    connect(m_model, &ReviewsModel::appsStateChanged, this, [this] {
        showApps();
        showLoading();
    });
    connect(m_model, &ReviewsModel::statusMessageChanged, this, &ReviewsView::showStatus);
    // New reviews can change or remove the selected one, so the detail pane is brought up to date
    // along with the list.
    connect(m_model, &ReviewsModel::reviewsChanged, this, [this] {
        showList();
        showSelection();
    });
    connect(m_model, &ReviewsModel::selectedReviewIDChanged, this, &ReviewsView::showSelection);
    connect(m_model, &ReviewsModel::pagingChanged, this, &ReviewsView::showList);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &ReviewsView::showList);
    // A reset makes the view forget its current row, which showSelection() then restores. The view
    // connected to the model earlier, while the list was being built, so its own handling of the
    // reset runs before this.
    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
        showList();
        showSelection();
    });
    // Created after the widgets, because its handlers show and hide cards that have to exist by
    // then. Until this line m_watch is null, which showLoading() and showStatus() allow for.
    m_watch = new CredentialsWatch(credentials(), this, CredentialsWatch::Loads::everyShow);
    connect(m_watch, &CredentialsWatch::changed, this, &ReviewsView::showCredentialsState);
    // Both models are emptied together, so that no summary outlives the reviews it was made from.
    connect(m_watch, &CredentialsWatch::dropDue, this, [this] {
        m_model->clear();
        m_summaryModel->clear();
    });
    // The continuation is empty because the outcome arrives through the model's signals connected
    // above.
    connect(m_watch, &CredentialsWatch::loadDue, this,
            [this] { QCoro::connect(m_model->loadApps(credentials().credentials()), this, [] {}); });
    connect(&m_summaryModel->ai(), &AIService::availabilityChanged, this, &ReviewsView::showSummaryCard);

    // The signals only report later changes, so the first state is drawn by hand.
    // showCredentialsState() needs m_watch and settles whether the connect card or the main
    // content is visible.
    showApps();
    showFilter();
    showLoading();
    showStatus();
    showList();
    showSelection();
    showCredentialsState();
}

ReviewsView::~ReviewsView() = default;

CredentialsStore &ReviewsView::credentials() const {
    return m_options.credentials ? *m_options.credentials : CredentialsStore::shared();
}

QDateTime ReviewsView::now() const { return (m_options.clock ? *m_options.clock : Clock::system()).now(); }

bool ReviewsView::showsSpinner() const { return m_refreshStack->currentWidget() == m_spinner; }

QWidget *ReviewsView::buildControls() {
    auto *glass = card(16, 0, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(textLabel(QStringLiteral("App"), TextStyle::body(), glass));
    // At hundreds of apps a filterable list, not a drop-down as tall as the screen.
    m_appPicker = new AppPickerComboBox(QStringLiteral("App"), glass);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    m_appPicker->setMaximumWidth(280);
    m_appPicker->setMinimumWidth(100);
    connect(m_appPicker, &QComboBox::activated, this, &ReviewsView::chooseApp);
    row->addWidget(m_appPicker);

    row->addWidget(textLabel(QStringLiteral("Filter"), TextStyle::body(), glass));
    auto *segments = new QWidget(glass);
    segments->setMaximumWidth(360);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // Each button's id is its index in allFilters(). The click handler turns the id back into a
    // filter with its own copy of that list, and showFilter() relies on the same order.
    auto *group = new QButtonGroup(segments);
    group->setExclusive(true);
    const auto filters = ReviewsModel::allFilters();
    for (int i = 0; i < filters.size(); ++i) {
        auto *segment = new QPushButton(ReviewsModel::label(filters[i]), segments);
        segment->setCheckable(true);
        group->addButton(segment, i);
        segmentRow->addWidget(segment);
        m_filterButtons.append(segment);
    }
    connect(group, &QButtonGroup::idClicked, this, [this, filters](int id) { m_model->setFilter(filters.at(id)); });
    row->addWidget(segments);
    row->addStretch(1);

    m_refreshStack = new QStackedWidget(glass);
    m_refresh = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), m_refreshStack);
    connect(m_refresh, &QPushButton::clicked, this, &ReviewsView::reload);
    m_spinner = new BusyIndicator(16, m_refreshStack);
    m_refreshStack->addWidget(m_refresh);
    m_refreshStack->addWidget(m_spinner);
    // Fixed to the button's size, so the row doesn't shift when the spinner takes the button's
    // place.
    m_refreshStack->setFixedSize(m_refresh->sizeHint());
    row->addWidget(m_refreshStack);
    glass->contentLayout()->addLayout(row);
    glass->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return glass;
}

QWidget *ReviewsView::buildStatusCard() {
    m_statusCard = card(20, 0, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Retry beside the reason on the page's top; under it where the line stands in the narrow reply column.
    auto *line = new QBoxLayout(QBoxLayout::LeftToRight);
    line->setSpacing(8);
    const QColor orange = TextStyle::warning(palette());
    row->addWidget(iconLabel(QStringLiteral("info.circle.fill"), orange, 16, m_statusCard), 0, Qt::AlignTop);
    // A failure quotes App Store Connect, whose words may hold runs without a place to wrap.
    m_statusLabel = new OutcomeText(QString(), m_statusCard);
    m_statusLabel->setFont(TextStyle::body());
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::setForeground(m_statusLabel, orange);
    row->addWidget(m_statusLabel, 1);
    m_retry = RetryRow::button(m_statusCard);
    connect(m_retry, &QPushButton::clicked, this, &ReviewsView::reload);
    line->addLayout(row, 1);
    line->addWidget(m_retry, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_statusCard->contentLayout()->addLayout(line);
    // The filter belongs to the card, and so does the row it turns, through the card's layout;
    // they go together.
    m_statusCard->installEventFilter(new NarrowStacks(line, m_statusCard));
    // The banner takes room only while it has something to say. What a reply
    // (or its deletion) did is said under the reply card instead, where it was
    // sent: the page doesn't leave the reply for the top.
    m_statusCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return m_statusCard;
}

QWidget *ReviewsView::buildConnectCard() {
    m_connectCard = card(20, 12, this);
    m_connectCard->setMinimumHeight(320);
    m_connectCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = m_connectCard->contentLayout();
    layout->addStretch(1);
    auto *icon = iconLabel(QStringLiteral("key.slash"), TextStyle::accent(palette()), 48, m_connectCard);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(centred(textLabel(QStringLiteral("Connect App Store Connect"), TextStyle::headline(), m_connectCard)));
    layout->addWidget(centred(secondaryLabel(
        QStringLiteral("Reviews live inside your App Store Connect account. Add your API key in Settings to start replying."),
        TextStyle::callout(), m_connectCard)));
    m_openSettings = new QPushButton(QStringLiteral("Open Settings"), m_connectCard);
    makeProminent(m_openSettings);
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a handler the button does nothing.
        if (m_options.openSettings) m_options.openSettings();
    });
    layout->addWidget(m_openSettings, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return m_connectCard;
}

QWidget *ReviewsView::buildMain() {
    m_main = new QWidget(this);
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The pointer is copied into both functions, so a clock given in the options has to outlive
    // the card. Without one, the system clock is looked up at each call.
    const auto *clock = m_options.clock;
    m_summaryCard = new ReviewsSummaryCard(
        *m_model, *m_summaryModel, [clock] { return (clock ? *clock : Clock::system()).now(); },
        [clock] { return (clock ? *clock : Clock::system()).timeZone(); }, m_main);
    column->addWidget(m_summaryCard);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(buildListColumn(), 0, Qt::AlignTop);
    m_detailColumn = new QWidget(m_main);
    m_detailColumn->setMinimumHeight(560);
    auto *detailLayout = new QVBoxLayout(m_detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = card(20, 10, m_detailColumn);
    auto *placeholder = m_placeholder->contentLayout();
    placeholder->addStretch(1);
    placeholder->addWidget(iconLabel(QStringLiteral("hand.point.left.fill"), TextStyle::secondary(palette()), 40, m_placeholder), 0,
                           Qt::AlignHCenter);
    QFont title = title3();
    title.setBold(true);
    placeholder->addWidget(centred(textLabel(QStringLiteral("Pick a review"), title, m_placeholder)));
    placeholder->addWidget(centred(secondaryLabel(QStringLiteral("Select something on the left to read and reply."),
                                                  TextStyle::callout(), m_placeholder)));
    placeholder->addStretch(1);
    // The placeholder and the detail pane share this layout; showSelection() keeps just one of
    // them shown.
    detailLayout->addWidget(m_placeholder);
    row->addWidget(m_detailColumn, 1);
    column->addLayout(row, 1);
    return m_main;
}

QWidget *ReviewsView::buildListColumn() {
    auto *glass = card(18, 8, m_main);
    glass->setFixedWidth(listWidth);
    auto *layout = glass->contentLayout();
    auto *header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("Reviews"), TextStyle::headline(), glass));
    header->addStretch(1);
    m_count = secondaryLabel(QString(), TextStyle::caption(), glass);
    header->addWidget(m_count);
    layout->addLayout(header);

    m_coverage = new QWidget(glass);
    auto *coverage = new QHBoxLayout(m_coverage);
    coverage->setContentsMargins(0, 0, 0, 0);
    coverage->setSpacing(8);
    m_coverageLabel = secondaryLabel(QString(), TextStyle::caption(), m_coverage);
    m_coverageLabel->setWordWrap(true);
    coverage->addWidget(m_coverageLabel, 1);
    m_loadMore = new QPushButton(QStringLiteral("Load more"), m_coverage);
    connect(m_loadMore, &QPushButton::clicked, this, &ReviewsView::loadMore);
    coverage->addWidget(m_loadMore, 0, Qt::AlignVCenter);
    layout->addWidget(m_coverage);

    m_empty = centred(secondaryLabel(QString(), TextStyle::callout(), glass));
    m_empty->setMinimumHeight(200);
    layout->addWidget(m_empty);

    m_list = new ReviewList(*m_rows, *m_model, [this] { return now(); }, glass);
    connect(m_list, &QListView::clicked, this, &ReviewsView::selectRow);
    // The clicked signal covers a click on the row that is already current, while currentChanged
    // covers moves by keyboard. The selection model belongs to the view's present model: setting
    // another model on the list would replace it and lose this connection.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // showSelection() moves the current row itself; without this flag that move would come
        // back here as if the user had made it.
        if (!m_syncingList) selectRow(current);
    });
    layout->addWidget(m_list);
    return glass;
}

// Serves both Refresh and Retry. The credentials are fetched at the time of the click, so a key
// changed since the last load is the one used.
void ReviewsView::reload() { QCoro::connect(m_model->reload(credentials().credentials()), this, [] {}); }

void ReviewsView::loadMore() { QCoro::connect(m_model->loadMoreReviews(credentials().credentials()), this, [] {}); }

void ReviewsView::chooseApp(int index) {
    if (index < 0) return;
    const QString id = m_appPicker->itemData(index).toString();
    if (id.isEmpty()) return;   // the picker's placeholder
    // Picking the app already shown changes nothing: its list and selection stay.
    if (m_model->selectedAppID() == id) return;
    // The app is selected before its reviews are requested, so the picker and the loading state
    // already refer to it while the request runs.
    m_model->setSelectedAppID(id);
    QCoro::connect(m_model->loadReviews(id, credentials().credentials()), this, [] {});
}

void ReviewsView::selectRow(const QModelIndex &index) {
    // Clearing the current row reports an invalid index. That is ignored here, so losing the
    // current row never clears the model's selection.
    if (!index.isValid() || index.row() >= m_rows->rowCount()) return;
    m_model->setSelectedReviewID(m_rows->row(index.row()).id);
}

void ReviewsView::showApps() {
    // Clearing and refilling the picker moves its current index, so its signals are held back
    // until this function returns.
    const QSignalBlocker block(m_appPicker);
    m_appPicker->clear();
    using AppsState = ReviewsModel::AppsState;
    const AppsState state = m_model->appsState();
    // While the state is still idle no placeholder is added and the picker stays empty. The
    // placeholder carries an empty id, which is how chooseApp() recognises it.
    if (m_model->apps().isEmpty() && state != AppsState::idle) {
        // "Loading…" only while the list is on its way; a failed list is unknown, an empty one says so.
        m_appPicker->addItem(state == AppsState::failed   ? QStringLiteral("\u2014")
                             : state == AppsState::loaded ? QStringLiteral("No apps")
                                                          : QStringLiteral("Loading\u2026"),
                             QString());
    }
    for (const auto &app : m_model->apps()) {
        // The whole name on one line (the picker cuts it to its room): the filter matches all of it.
        m_appPicker->addItem(ReviewListModel::oneLine(app.name, int(std::min<qsizetype>(app.name.size(), std::numeric_limits<int>::max()))), app.id);
        m_appPicker->setItemData(m_appPicker->count() - 1, app.bundleId, Qt::ToolTipRole);
    }
    const auto selected = m_model->selectedAppID();
    // With a selected app its row is looked up by id, and an id not in the list gives -1, no
    // current entry. With nothing selected, an empty app list shows its placeholder in row 0,
    // while a filled one shows no entry, so the first app doesn't look chosen.
    m_appPicker->setCurrentIndex(selected ? m_appPicker->findData(*selected) : m_model->apps().isEmpty() ? 0 : -1);
}

void ReviewsView::showFilter() {
    const int index = int(ReviewsModel::allFilters().indexOf(m_model->filter()));
    // An exclusive group refuses to uncheck its checked button. Going from filter 0 to 2, the call
    // for 0 has no effect and checking 2 is what releases it. setChecked() doesn't emit idClicked,
    // so the model isn't set again.
    for (int i = 0; i < m_filterButtons.size(); ++i) m_filterButtons[i]->setChecked(i == index);
}

void ReviewsView::showLoading() {
    // Three waits count as loading: the reviews, the app list, and the keyring reading the key.
    // Any of them swaps Refresh for the spinner.
    const bool loading =
        m_model->isLoadingReviews() || m_model->appsState() == ReviewsModel::AppsState::loading || (m_watch && m_watch->isReading());
    m_refreshStack->setCurrentWidget(loading ? static_cast<QWidget *>(m_spinner) : m_refresh);
    // Without an app, Refresh asks for the app list again.
    m_refresh->setEnabled(!loading && m_watch && m_watch->isReady());
}

void ReviewsView::showStatus() {
    // While the keyring reads the key the screen is loading; a keyring that failed says why.
    using State = CredentialsWatch::State;
    // The credentials come before the model: its own message is shown only in the ready state, as
    // it says nothing useful while there is no key to load with.
    const State state = m_watch ? m_watch->state() : State::missing;
    const auto message = state == State::reading      ? std::optional(CredentialsWatch::readingText())
                         : state == State::unreadable ? std::optional(m_watch->keyringError())
                         : state == State::missing    ? std::optional(ReviewsModel::credentialsMessage)
                                                      : m_model->statusMessage();
    // A new line is brought into view: it may tell the outcome of a reply sent from the foot of the page.
    const bool news = isVisible() && message && (m_statusCard->isHidden() || *message != m_statusLabel->text());
    // Once the write has ended, the next new line (a load's) is the page's again.
    if (news && m_replyLine == ReplyLine::ended) m_replyLine = ReplyLine::none;
    // The order matters here: whether the message is new was judged against the label's old text
    // and the card's old visibility, so both are changed only after that. The card is also moved
    // before it is revealed, so the page scrolls to its final place.
    placeStatusCard();
    m_statusLabel->setText(message.value_or(QString()));
    m_statusCard->setVisible(message.has_value());
    // Another attempt needs a key, so Retry is offered only when the credentials are ready,
    // whatever the model says.
    m_retry->setVisible(state == State::ready && m_model->canRetry());
    if (news) OutcomeLine::reveal(m_statusCard, m_statusLabel, this);
}

void ReviewsView::placeStatusCard() {
    // The column's indexOf() gives -1 once the card is held elsewhere, which differs from
    // m_statusAt and so puts it back. A card already in its place is left alone.
    if (m_replyLine != ReplyLine::none && m_detail) m_detail->holdOutcomeLine(m_statusCard);
    else if (m_column->indexOf(m_statusCard) != m_statusAt) m_column->insertWidget(m_statusAt, m_statusCard);
}

void ReviewsView::showCredentialsState() {
    // Only a missing key swaps the main content for the connect card. While the keyring is being
    // read or has failed, the main content stays and the status card explains.
    const bool missing = m_watch->state() == CredentialsWatch::State::missing;
    m_connectCard->setVisible(missing);
    m_main->setVisible(!missing);
    showLoading();
    showStatus();
    showSummaryCard();
    // The open pane was given the credentials when it was created, so it has to be handed the new
    // ones.
    if (m_detail) m_detail->setCredentials(credentials().credentials());
}

// Without an available model the whole card is hidden, not just its button.
void ReviewsView::showSummaryCard() { m_summaryCard->setVisible(m_summaryModel->ai().availability().isAvailable()); }

void ReviewsView::showList() {
    const int count = m_rows->rowCount();
    // Until a list has been read its count is unknown, and no list is no good news.
    const bool loading = m_model->isLoadingReviews();
    const bool known = m_model->reviewsAppID().has_value();
    m_count->setText(known ? CountText::of(count) : QStringLiteral("\u2014"));
    m_empty->setText(loading ? QStringLiteral("Loading\u2026") : QStringLiteral("Nothing here."));
    // With no rows there are three cases. While loading, the label says so; with a list read, it
    // says there is nothing; with neither, it stays hidden and the count above is a dash, since an
    // unread list isn't an empty one.
    m_empty->setVisible(count == 0 && (loading || known));
    m_list->setVisible(count > 0);
    // Whatever the list holds, it says so while older reviews remain unread.
    const auto note = m_model->coverageNote();
    m_coverage->setVisible(note.has_value());
    m_coverageLabel->setText(note.value_or(QString()));
    const bool loadingMore = m_model->isLoadingMoreReviews();
    m_loadMore->setText(loadingMore ? QStringLiteral("Loading\u2026") : QStringLiteral("Load more"));
    // Loading more waits for a running load of the list as well, so a further page isn't requested
    // for a list that is being replaced.
    m_loadMore->setEnabled(!loadingMore && !loading);
}

void ReviewsView::showSelection() {
    const auto selectedID = m_model->selectedReviewID();
    {
        m_syncingList = true;
        // A selected review may have no row, for instance when nothing is listed. Then the view
        // has no current row, but the detail pane below still follows the model's selection.
        const int row = selectedID ? m_rows->rowOf(*selectedID) : -1;
        if (row >= 0) {
            m_list->setCurrentIndex(m_rows->index(row));
        } else {
            m_list->selectionModel()->clearCurrentIndex();
        }
        m_syncingList = false;
    }
    m_list->viewport()->update();

    const auto review = m_model->selectedReview();
    // The line of a reply sent to another review doesn't stay under this one's.
    if (!review || (m_detail && m_detail->model().review().id != review->id)) {
        m_replyLine = ReplyLine::none;
        // This has to come before the pane is dropped below: a widget is destroyed together with
        // its parent, and the status card is needed for the life of the page.
        placeStatusCard();
    }
    if (!review) {
        if (m_detail) {
            m_detail->hide();
            // Deletion waits for the event loop, since this may run inside a signal sent by the
            // pane. It is hidden at once so that it doesn't show beside the placeholder, and the
            // pointer is cleared at once so that the other functions skip it.
            m_detail->deleteLater();
            m_detail = nullptr;
        }
        m_placeholder->show();
        return;
    }
    if (!m_detail) {
        // One pane serves successive selections: it is created for the first and given the next by
        // setReview(). It goes only when nothing is selected.
        m_detail = new ReviewDetailView(*m_model, *review, credentials().credentials(), m_options.aiEndpoint, m_detailColumn);
        m_detailColumn->layout()->addWidget(m_detail);
        // When a write starts, the state becomes running and new messages go under the reply. When
        // it stops, the state becomes ended and the card stays there, until showStatus() meets a
        // different message while the page is visible and takes it back to the top. The null check
        // covers a signal that arrives after the pane was dropped.
        connect(&m_detail->model(), &ReviewDetailModel::busyChanged, this, [this] {
            const bool writing = m_detail && (m_detail->model().isSubmitting() || m_detail->model().isDeleting());
            if (writing) m_replyLine = ReplyLine::running;
            else if (m_replyLine == ReplyLine::running) m_replyLine = ReplyLine::ended;
        });
    } else {
        m_detail->setReview(*review);
    }
    m_placeholder->hide();
    m_detail->show();
}
