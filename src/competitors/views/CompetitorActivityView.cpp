/*
 * Draws one screen from the store: refresh() reads the tracked competitors, derives their changes
 * from the two newest snapshots and rebuilds both lists, then syncModelState() brings the check
 * button, status line and digest up to date. Store, model and AI availability signals end in
 * scheduleRefresh(), which merges a burst into one rebuild. Buttons write to the store or start a
 * coroutine on the model and leave the rows alone; the redraw follows from the signals. build()
 * has to run before the first refresh(), which fills the widgets it creates. The model may outlive
 * the view while work is still running.
 */
#include "competitors/views/CompetitorActivityView.h"

#include "competitors/ActivityTexts.h"
#include "competitors/CompetitorActivityModel.h"
#include "competitors/CompetitorHistory.h"
#include "competitors/views/CompetitorViewKit.h"
#include "competitors/views/WeeklyDigestCard.h"

#include "ai/AIService.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "platform/RelativeDate.h"
#include "search/views/ViewHelpers.h"
#include "store/ObjectStore.h"
#include "ui/ShellRegistry.h"
#include "ui/views/FeatureHeader.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotask.h>

using namespace SearchViews;
using namespace CompetitorViewKit;

namespace {

// The floor of 7 points limits the shrinking: at 9 points the factor gives 8.28, at 7.5 it would
// give 6.9 and the floor takes over. A font sized in pixels reports -1 point and ends at 7 as
// well.
QFont smallestCaption() {
    QFont font = caption2();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.92));
    return font;
}

// A row's symbol in a frame 22 wide, its top aligned with the text.
QWidget *symbolColumn(const QString &symbol, const QColor &color, int size, QWidget *parent) {
    auto *frame = new QWidget(parent);
    // Symbols of 16 and 18 both fit into this width, so the texts beside them start at the same x.
    frame->setFixedWidth(22);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconLabel(symbol, color, size, frame), 0, Qt::AlignHCenter | Qt::AlignTop);
    return frame;
}

// Hands its argument back, so a label can be coloured inside the call that adds it to a layout.
QLabel *tinted(QLabel *label, const QColor &color) {
    TextStyle::setForeground(label, color);
    return label;
}

}

// The environment's store pointer is dereferenced, so it must be set. The empty base and missing
// endpoint go on to the model as they are.
CompetitorActivityView::CompetitorActivityView(const ScreenEnvironment &environment, QWidget *parent)
    : CompetitorActivityView(*environment.store, {}, std::nullopt, parent) {}

// The model gets no parent here, so Qt's cleanup of child objects doesn't end it with the view;
// the destructor decides when it goes.
CompetitorActivityView::CompetitorActivityView(ObjectStore &store, QUrl searchBase, std::optional<AIEndpoint> endpoint, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new CompetitorActivityModel(store, std::move(searchBase), std::move(endpoint))) {
    setObjectName(QStringLiteral("competitorActivityView"));
    build();
    // Changes to other types are ignored, so edits elsewhere in the store don't rebuild the rows.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::TrackedCompetitor || type == ModelType::CompetitorSnapshot) scheduleRefresh();
    });
    // Model signals take the delayed path too: a rebuild replaces the rows, and the button whose
    // click is still being handled can sit in one of them.
    connect(m_model, &CompetitorActivityModel::changed, this, &CompetitorActivityView::scheduleRefresh);
    connect(&m_model->ai(), &AIService::availabilityChanged, this, &CompetitorActivityView::scheduleRefresh);
    // Called directly and not scheduled, so the screen is filled when the constructor returns.
    refresh();
}

CompetitorActivityView::~CompetitorActivityView() {
    // A check, summary or digest still running finishes into the store; its model goes once it is idle.
    if (!m_model->isBusy()) {
        // An idle model may never emit changed again, so waiting for that signal as below could
        // leave it behind for good.
        delete m_model;
        return;
    }
    auto *model = m_model;
    // The model is its own context object, because a connection tied to this view would end with
    // it. Each changed signal is checked until one finds the model idle, and deleteLater() lets
    // the emitting call return before the object goes.
    connect(model, &CompetitorActivityModel::changed, model, [model] {
        if (!model->isBusy()) model->deleteLater();
    });
}

// MARK: - Building

void CompetitorActivityView::build() {
    // The cards take as parent the widget that holds the scaffold's column, which need not be this
    // view itself.
    auto *column = AnalyticsWidgets::makeScaffold(this, 16);
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(QStringLiteral("Competitor Activity"),
                                        QStringLiteral("Daily snapshots of tracked competitors. Tolvaren highlights what changed "
                                                       "between checks."),
                                        QStringLiteral("antenna.radiowaves.left.and.right"), content));
    column->addWidget(buildCheckBar(content));

    // Starts with an empty text; syncModelState() sets the text and decides whether the card is
    // seen.
    m_statusCard = spacedCard(20, 10, content);
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    const QColor orange = tintColor(Tint::Orange, palette());
    status->addWidget(iconLabel(QStringLiteral("info.circle.fill"), orange, QFontMetrics(TextStyle::body()).height(), m_statusCard), 0,
                      Qt::AlignTop);
    m_statusText = tinted(wrapping(QString(), TextStyle::body(), m_statusCard), orange);
    status->addWidget(m_statusText, 1);
    m_statusCard->contentLayout()->addLayout(status);
    column->addWidget(m_statusCard);

    m_digestFrame = spacedCard(20, 10, content);
    // The digest gets a callback instead of a list, so it works from the store as it is when it
    // asks and doesn't depend on m_shownChanges, which is cut to the rows on screen.
    m_digest = new WeeklyDigestCard(*m_model, [this] { return CompetitorChange::allChanges(m_store, readCompetitors()); }, m_digestFrame);
    m_digestFrame->contentLayout()->addWidget(m_digest);
    column->addWidget(m_digestFrame);

    column->addWidget(buildTrackedCard(content));
    column->addWidget(buildChangesCard(content));
    column->addStretch(1);
}

QWidget *CompetitorActivityView::buildCheckBar(QWidget *parent) {
    auto *card = new GlassCard(14, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("antenna.radiowaves.left.and.right"), TextStyle::accent(palette()), 26, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_tracking = textLabel(QString(), TextStyle::headline(), card);
    texts->addWidget(m_tracking);
    auto *hint = wrapping(QStringLiteral("Add competitors from Competitor Spy with the new \"Track\" button."), TextStyle::caption(), card);
    TextStyle::makeSecondary(hint);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    m_check = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Check now"), card);
    makeProminent(m_check);
    m_check->setAccessibleName(QStringLiteral("Check now"));   // also while the busy bar stands in for the label
    // Fixes the minimum while the label is still in place. During a check syncModelState() clears
    // text and icon, and the button would shrink without this.
    m_check->setMinimumWidth(m_check->sizeHint().width());
    // A child of the button outside any layout, so syncModelState() has to position it by hand.
    m_checkProgress = new QProgressBar(m_check);
    // With minimum and maximum both 0, QProgressBar shows a moving busy indicator instead of a
    // percentage.
    m_checkProgress->setRange(0, 0);
    m_checkProgress->setTextVisible(false);
    m_checkProgress->setFixedSize(40, 6);
    m_checkProgress->hide();
    // The competitors are read at the click, so the check covers what the store holds then, not
    // what the last refresh() saw. The continuation is empty because results come back through
    // signals, and it is tied to this view so that it is dropped if the view goes first.
    connect(m_check, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->checkNow(readCompetitors()), this, [] {}); });
    row->addWidget(m_check);
    card->contentLayout()->addLayout(row);
    return card;
}

// Builds both faces of the card, the placeholder and the list. refresh() shows the placeholder
// just when m_tracked is empty.
QWidget *CompetitorActivityView::buildTrackedCard(QWidget *parent) {
    auto *card = spacedCard(20, 10, parent);
    auto *layout = card->contentLayout();
    layout->addWidget(AnalyticsWidgets::iconText(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Tracked apps"),
                                                 TextStyle::headline(), QColor(), card));
    // Must stay a direct child of the card: refresh() takes this widget's parent as the parent of
    // the rows and dividers it makes.
    m_noCompetitors = new QWidget(card);
    // The extra height goes to the stretches above and below, which keep the three items centered.
    m_noCompetitors->setMinimumHeight(140);
    auto *empty = new QVBoxLayout(m_noCompetitors);
    empty->setSpacing(8);
    empty->addStretch(1);
    empty->addWidget(iconLabel(QStringLiteral("eye.slash"), TextStyle::secondary(palette()), 36, m_noCompetitors), 0, Qt::AlignHCenter);
    empty->addWidget(secondaryLabel(QStringLiteral("No competitors tracked yet."), TextStyle::callout(), m_noCompetitors), 0,
                     Qt::AlignHCenter);
    empty->addWidget(tinted(textLabel(QStringLiteral("Go to Competitor Spy → find an app → click \"Track\"."), TextStyle::caption(),
                                      m_noCompetitors),
                            tertiary(palette())),
                     0, Qt::AlignHCenter);
    empty->addStretch(1);
    layout->addWidget(m_noCompetitors);
    // The rows have a layout of their own, so refresh() can empty it without touching the title or
    // the placeholder.
    m_trackedList = new QVBoxLayout;
    m_trackedList->setSpacing(0);
    layout->addLayout(m_trackedList);
    return card;
}

QWidget *CompetitorActivityView::buildChangesCard(QWidget *parent) {
    auto *card = spacedCard(20, 10, parent);
    auto *layout = card->contentLayout();
    layout->addWidget(AnalyticsWidgets::iconText(QStringLiteral("sparkles"), QStringLiteral("Recent changes"), TextStyle::headline(),
                                                 QColor(), card));
    // As in the tracked card, refresh() finds the parent for its rows through this placeholder.
    m_noChanges = new QWidget(card);
    m_noChanges->setMinimumHeight(80);
    auto *empty = new QVBoxLayout(m_noChanges);
    empty->addWidget(secondaryLabel(QStringLiteral("No changes detected yet. Click \"Check now\" above."), TextStyle::callout(),
                                    m_noChanges),
                     0, Qt::AlignCenter);
    layout->addWidget(m_noChanges);
    m_changeList = new QVBoxLayout;
    m_changeList->setSpacing(0);
    layout->addLayout(m_changeList);
    return card;
}

// MARK: - Rows

QWidget *CompetitorActivityView::trackedRow(const Tracked &tracked, const QDateTime &now, QWidget *parent) {
    // A reference into m_tracked, to be used only while the row is built; a slot that runs later
    // needs its own copy.
    const auto &competitor = tracked.competitor;
    auto *row = new QWidget(parent);
    // trackedRows() picks the rows out by this object name, which sets them apart from the
    // dividers in the same layout.
    row->setObjectName(QStringLiteral("trackedRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(symbolColumn(QStringLiteral("app.fill"), TextStyle::accent(palette()), 18, row), 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(new ElidedLabel(competitor.name, semibold(TextStyle::callout()), row));
    auto *details = new ElidedLabel(ActivityTexts::competitorDetails(competitor), TextStyle::caption(), row);
    TextStyle::makeSecondary(details);
    names->addWidget(details);
    layout->addLayout(names, 1);

    auto *facts = new QVBoxLayout;
    facts->setSpacing(1);
    QLabel *checked = nullptr;
    // Without a check time there is no date to phrase, so an orange note takes its place. Both
    // branches set checked, which the lines after them use without a test.
    if (competitor.lastCheckedAt) {
        checked = secondaryLabel(QStringLiteral("Checked ") + RelativeDate::phrase(*competitor.lastCheckedAt, now),
                                 monospacedDigits(TextStyle::caption()), row);
    } else {
        checked = tinted(textLabel(QStringLiteral("Never checked"), TextStyle::caption(), row), tintColor(Tint::Orange, palette()));
    }
    checked->setObjectName(QStringLiteral("checkedLabel"));
    facts->addWidget(checked, 0, Qt::AlignRight);
    auto *count = tinted(textLabel(ActivityTexts::snapshotLine(tracked.snapshotCount), smallestCaption(), row), tertiary(palette()));
    count->setObjectName(QStringLiteral("snapshotLabel"));
    facts->addWidget(count, 0, Qt::AlignRight);
    layout->addLayout(facts);

    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setIcon(SymbolIcon::icon(QStringLiteral("trash"), tintColor(Tint::Red, palette())));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete ") + competitor.name);
    // The slot keeps a copy of the id, because refresh() clears m_tracked and a reference into it
    // would dangle.
    const PersistentId id = competitor.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
        // remove() returns an error or nothing. The row is not taken out here: the store's changed
        // signal schedules the rebuild, so the clicked button outlives its own signal, and after a
        // failure the row simply stays.
        if (auto error = m_store.remove(id)) qWarning("Couldn't delete the competitor: %s", qPrintable(error->description()));
    });
    layout->addWidget(remove);
    return row;
}

QWidget *CompetitorActivityView::changeRow(const CompetitorChange &change, const QDateTime &now, QWidget *parent) {
    // The change names a tint and the palette in force at this moment turns it into a colour; the
    // symbol and the field name share it.
    const QColor tint = tintColor(change.tint, palette());
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("changeRow"));
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 4, 0, 4);
    outer->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(symbolColumn(change.icon, tint, 18, row), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    // The kind follows the name; the space between it and the time takes what is left.
    auto *name = new ElidedLabel(change.competitor.name, semibold(TextStyle::callout()), row);
    // Preferred can shrink, which makes a long name elide, but doesn't claim spare width, so the
    // field name stays next to it.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    head->addWidget(name);
    head->addWidget(tinted(textLabel(QStringLiteral("· ") + change.field, semibold(TextStyle::caption()), row), tint));
    head->addStretch(1);
    head->addWidget(secondaryLabel(RelativeDate::phrase(change.detectedAt, now), smallestCaption(), row));
    lines->addLayout(head);

    // The captures are references to locals and parameters of changeRow(), so this helper must not
    // be stored or connected to a signal.
    const auto valueRow = [&](const QString &label, const QString &value, bool old) {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        auto *caption = secondaryLabel(label, smallestCaption(), row);
        // A fixed caption width lines up the old and the new value in one column.
        caption->setFixedWidth(32);
        line->addWidget(caption, 0, Qt::AlignTop);
        QFont font = TextStyle::caption();
        font.setStrikeOut(old);
        // An empty side (notes that had none before) reads as a dash, not a blank.
        auto *text = wrapping(value.isEmpty() ? QStringLiteral("—") : value, font, row, 2);
        text->setObjectName(old ? QStringLiteral("oldValue") : QStringLiteral("newValue"));
        if (old) TextStyle::makeSecondary(text);
        line->addWidget(text, 1);
        lines->addLayout(line);
    };
    valueRow(QStringLiteral("was:"), change.oldValue, true);
    valueRow(QStringLiteral("now:"), change.newValue, false);
    top->addLayout(lines, 1);
    outer->addLayout(top);

    // refresh() fills m_tracked and m_trackedIndex before it builds change rows, since the lookup
    // here needs both. The test for latest matters because summaryCard() dereferences it
    // unchecked. The summary belongs to the newest snapshot, not to one field, so two changes of
    // the same competitor carry the same card.
    const auto found = m_trackedIndex.constFind(change.competitor.id);
    if (found != m_trackedIndex.cend() && m_model->ai().availability().isAvailable() && m_tracked[*found].latest)
        outer->addWidget(summaryCard(m_tracked[*found], row));
    return row;
}

// Shows one of three faces, tried in order: the stored summary, the busy bar, the button that asks
// for one. The stored text comes first, so it stays up during a new run for as long as the
// snapshot holds it. The caller must make sure that tracked.latest has a value.
QWidget *CompetitorActivityView::summaryCard(const Tracked &tracked, QWidget *parent) {
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(symbolColumn(QStringLiteral("sparkles"), TextStyle::accent(palette()), 16, card), 0, Qt::AlignTop);

    const CompetitorSnapshot &latest = *tracked.latest;
    // tracked is copied, as the click comes after this call has returned and a refresh() may have
    // emptied m_tracked by then. The run thus gets the competitor and the snapshots as they were
    // when the card was drawn, the newer one first.
    const auto summarize = [this, tracked] {
        // Without a previous snapshot there is nothing to compare.
        if (!tracked.previous) return;
        QCoro::connect(m_model->summarize(tracked.competitor, *tracked.latest, *tracked.previous), this, [] {});
    };
    if (!latest.aiSummary.isEmpty()) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        auto *panel = new TintPanel(10, withAlpha(TextStyle::accent(palette()), 0.08), card);
        panel->column()->setContentsMargins(10, 10, 10, 10);
        auto *text = wrapping(latest.aiSummary, TextStyle::callout(), panel);
        text->setObjectName(QStringLiteral("summaryText"));
        panel->column()->addWidget(text);
        column->addWidget(panel);
        auto *again = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Regenerate summary"), card);
        again->setFlat(true);
        again->setFont(smallestCaption());
        connect(again, &QPushButton::clicked, this, summarize);
        column->addWidget(again, 0, Qt::AlignLeft);
        row->addLayout(column, 1);
    } else if (m_model->generatingSummaryForSnapshot() == latest.id) {
        auto *busy = new QProgressBar(card);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(28, 6);
        row->addWidget(busy, 0, Qt::AlignVCenter);
        row->addWidget(secondaryLabel(QStringLiteral("Analyzing the change…"), TextStyle::caption(), card), 0, Qt::AlignVCenter);
        row->addStretch(1);
    } else {
        auto *ask = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QStringLiteral("AI: what this means"), card);
        ask->setObjectName(QStringLiteral("summarizeButton"));
        ask->setFont(TextStyle::caption());
        connect(ask, &QPushButton::clicked, this, summarize);
        row->addWidget(ask, 0, Qt::AlignLeft);
        row->addStretch(1);
    }
    return card;
}

// MARK: - Refresh

QList<TrackedCompetitor> CompetitorActivityView::readCompetitors() const {
    // refresh() walks this result as it comes, so the sort order here is also the order of the
    // rows in the tracked card.
    return m_store.fetch(Query<TrackedCompetitor>().orderBy(&TrackedCompetitor::addedAt, SortOrder::Descending));
}

void CompetitorActivityView::scheduleRefresh() {
    // A request is already waiting, and its rebuild will read this change as well.
    if (m_refreshPending) return;
    m_refreshPending = true;
    // The zero timer fires once control is back in the event loop, after the emitting code has
    // returned. With this view as context it is dropped if the view goes first.
    QTimer::singleShot(0, this, [this] {
        // A direct refresh() clears the flag and so makes a waiting timer idle. Schedule, refresh,
        // schedule leaves two timers: the first one redraws, the second finds the flag clear.
        if (m_refreshPending) refresh();
    });
}

void CompetitorActivityView::refresh() {
    // Cleared before the work, so a signal raised during the rebuild can schedule another one.
    m_refreshPending = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();   // changes are stamped with the real time
    m_tracked.clear();
    m_trackedIndex.clear();
    QList<CompetitorChange> changes;
    for (auto &competitor : readCompetitors()) {
        // Two indexed reads and a count per competitor, however many snapshots it has.
        auto newest = CompetitorHistory::newest(m_store, competitor.id, 2);
        const qsizetype count = CompetitorHistory::count(m_store, competitor.id);
        // The competitor is moved from here, after the last use of its id above; code below has to
        // go through tracked.competitor.
        Tracked tracked{std::move(competitor), count, std::nullopt, std::nullopt};
        // newest is ordered from new to old, so index 0 is the latest snapshot and 1 the one
        // before. A single snapshot leaves previous empty, none leaves both empty.
        if (!newest.isEmpty()) tracked.latest = newest[0];
        if (newest.size() > 1) tracked.previous = newest[1];
        changes.append(CompetitorChange::changes(tracked.competitor, newest));
        // Has to come before the append: the size at this point is the index the entry is about to
        // get, 0 for the first competitor and 1 for the second. The append also moves tracked
        // away.
        m_trackedIndex.insert(tracked.competitor.id, m_tracked.size());
        m_tracked.append(std::move(tracked));
    }
    // Until here the changes are grouped by competitor. They are put in one order over all
    // competitors first, so that the cut below keeps the newest ones.
    changes = CompetitorChange::newestFirst(std::move(changes));

    m_tracking->setText(ActivityTexts::trackingLine(m_tracked.size()));
    // The digest needs an available model and at least one change to write about.
    m_digestFrame->setVisible(m_model->ai().availability().isAvailable() && !changes.isEmpty());

    removeLayoutItems(m_trackedList);
    auto *trackedParent = m_noCompetitors->parentWidget();
    for (qsizetype i = 0; i < m_tracked.size(); ++i) {
        // A divider goes in front of each row but the first: three rows make five layout items,
        // which is why trackedRows() filters.
        if (i > 0) m_trackedList->addWidget(divider(trackedParent, 0.3 / 0.4));
        m_trackedList->addWidget(trackedRow(m_tracked[i], now, trackedParent));
    }
    m_noCompetitors->setVisible(m_tracked.isEmpty());

    removeLayoutItems(m_changeList);
    // mid() returns the whole list when it is shorter than the limit. The result is kept so that
    // shownChanges() matches the rows one to one.
    m_shownChanges = changes.mid(0, ActivityTexts::shownChanges);
    auto *changesParent = m_noChanges->parentWidget();
    for (qsizetype i = 0; i < m_shownChanges.size(); ++i) {
        if (i > 0) m_changeList->addWidget(divider(changesParent, 0.3 / 0.4));
        m_changeList->addWidget(changeRow(m_shownChanges[i], now, changesParent));
    }
    m_noChanges->setVisible(m_shownChanges.isEmpty());
    // Comes last because the state of the check button depends on the m_tracked filled above.
    syncModelState();
}

void CompetitorActivityView::syncModelState() {
    const bool refreshing = m_model->isRefreshing();
    // Locked during a check, so a second one can't be started from here, and while nothing is
    // tracked.
    m_check->setEnabled(!refreshing && !m_tracked.isEmpty());
    m_check->setText(refreshing ? QString() : QStringLiteral("Check now"));
    m_check->setIcon(refreshing ? QIcon() : SymbolIcon::icon(QStringLiteral("arrow.clockwise")));
    m_checkProgress->setVisible(refreshing);
    // Centers the bar by the button's present size: in a button 120 wide and 32 high, the bar of
    // 40 by 6 goes to x 40, y 13.
    if (refreshing) m_checkProgress->move((m_check->width() - m_checkProgress->width()) / 2, (m_check->height() - m_checkProgress->height()) / 2);
    const auto status = m_model->status();
    m_statusText->setText(status.value_or(QString()).left(textLimit));
    // Follows the optional and not the text, so a status that is set but empty still shows the
    // card.
    m_statusCard->setVisible(status.has_value());
    m_digest->sync();
}

// isHidden() reads the widget's own flag, so these four answer correctly before the window is up;
// isVisible() would be false as long as a parent isn't shown.
bool CompetitorActivityView::showsStatus() const { return !m_statusCard->isHidden(); }
bool CompetitorActivityView::showsDigest() const { return !m_digestFrame->isHidden(); }
bool CompetitorActivityView::showsNoCompetitors() const { return !m_noCompetitors->isHidden(); }
bool CompetitorActivityView::showsNoChanges() const { return !m_noChanges->isHidden(); }

// Walks the layout from the top, so the result has the order on screen. itemAt() can hold a spacer
// or a nested layout, for which widget() is null.
QList<QWidget *> CompetitorActivityView::trackedRows() const {
    QList<QWidget *> rows;
    for (int i = 0; i < m_trackedList->count(); ++i)
        if (auto *w = m_trackedList->itemAt(i)->widget(); w && w->objectName() == QLatin1String("trackedRow")) rows.append(w);
    return rows;
}

// Entry i belongs to shownChanges()[i], because refresh() adds one row for each change in the same
// order.
QList<QWidget *> CompetitorActivityView::changeRows() const {
    QList<QWidget *> rows;
    for (int i = 0; i < m_changeList->count(); ++i)
        if (auto *w = m_changeList->itemAt(i)->widget(); w && w->objectName() == QLatin1String("changeRow")) rows.append(w);
    return rows;
}
