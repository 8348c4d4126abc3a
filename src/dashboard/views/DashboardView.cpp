#include "dashboard/views/DashboardView.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "connect/ASCError.h"
#include "dashboard/DashboardCards.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DownloadsCard.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/StatusTiles.h"
#include "ui/views/AppPickerPopup.h"
#include "dashboard/views/AppsGridCard.h"
#include "dashboard/views/DashboardColors.h"
#include "dashboard/views/NextStepsPanel.h"
#include "dashboard/views/DownloadsCardView.h"
#include "dashboard/views/LatestReviewsCard.h"
#include "dashboard/views/SmallCards.h"
#include "dashboard/views/StatusTilesGrid.h"
#include "dashboard/views/WelcomeCard.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "pricing/views/SubscriptionsCard.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/AccountRecord.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/FailedAgainNote.h"
#include "ui/LiveStatsModel.h"
#include "ui/ShellRegistry.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/TextStyle.h"
#include "platform/UiLocale.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <utility>

namespace W = AnalyticsWidgets;

namespace {

// The saved identifiers the settings form refuses that keep every figure out; a
// refused vendor number keeps only the sales out, and the downloads card says so.
QStringList refusedIdentifiers(const CredentialsStore &store) {
    QStringList refused = store.refusedFields();
    refused.removeAll(QStringLiteral("Vendor Number"));
    return refused;
}

// Store changes come in bursts (a rank refresh writes many snapshots): one read after the burst.
constexpr int factsReadDelayMs = 150;
// The focus-app capsule grows with the app's name up to this width.
constexpr int pickerMaximumWidth = 420;
// A refresh due this close to the end of a wait is the one that goes on after it.
constexpr int waitEndSlackMs = 1000;

DashboardView::Options fromEnvironment(const ScreenEnvironment &environment) {
    DashboardView::Options options;
    options.store = environment.store;
    options.openSettings = environment.openSettings;
    options.openSettingsTab = environment.openSettingsTab;
    options.clock = environment.clock;
    return options;
}

}

DashboardView::DashboardView(const ScreenEnvironment &environment, QWidget *parent)
    : DashboardView(fromEnvironment(environment), parent) {}

DashboardView::DashboardView(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_store(m_options.store),
      m_credentials(m_options.credentials ? *m_options.credentials : CredentialsStore::shared()),
      m_selection(m_options.selection ? *m_options.selection : SidebarSelectionStore::shared()),
      m_stats(m_options.stats ? *m_options.stats : LiveStatsModel::shared()),
      m_refresher(m_options.refresher ? *m_options.refresher : LiveStatsRefresher::shared()),
      m_defaults(m_options.defaults ? *m_options.defaults : Defaults::shared()),
      m_clock(m_options.clock ? *m_options.clock : Clock::system()) {
    m_model = new DashboardModel(DashboardModel::Options{m_options.ascBase, &m_defaults, &m_clock}, this);
    m_loader = new DashboardLoader(*m_model, m_stats, m_refresher, &m_defaults, this);
    m_watch = new CredentialsWatch(m_credentials, this, CredentialsWatch::Loads::everyShow, CredentialsWatch::Follows::vendorNumberToo);
    m_factsTimer = new QTimer(this);
    m_factsTimer->setSingleShot(true);
    m_factsTimer->setInterval(factsReadDelayMs);
    connect(m_factsTimer, &QTimer::timeout, this, &DashboardView::readFacts);

    QVBoxLayout *column = W::makeScaffold(this, 18);
    QWidget *content = column->parentWidget();
    m_header = buildHeader(content);
    // What the first frame doesn't show follows it (afterFirstFrame).
    m_header->installEventFilter(this);
    column->addWidget(m_header);
    m_welcome = new WelcomeCard(
        {m_options.openSettings,
         [this](DashboardCards::SetupStep::Action action) {
             if (action == DashboardCards::SetupStep::Action::openKeywordResearch) {
                 m_selection.setSelection(SidebarItem::keywordResearch);
             } else if (action == DashboardCards::SetupStep::Action::runPreflight) {
                 m_selection.setSelection(SidebarItem::preflight);
                 m_defaults.setValue(DashboardKeys::hasRunPreflight, true);
             }
         }},
        content);
    m_welcome->setObjectName(QStringLiteral("welcome"));
    column->addWidget(m_welcome);
    column->addWidget(buildSignedIn(content));
    column->addStretch(1);

    connectSources();
    syncCredentials();
    syncDetails();
    syncSinceVisit();
    syncSuggestion();
}

DashboardView::~DashboardView() = default;

// ---- building ------------------------------------------------------------------------------------

QWidget *DashboardView::buildHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The greeting holds the account's name and the subtitle may hold a keyring's error: neither widens the page.
    m_greeting = PlainLabel::eliding(QString(), TextStyle::largeTitle(), header);
    m_subtitle = PlainLabel::wrapping(QString(), TextStyle::body(), header, true);
    // Apps the checks didn't read yet are said at once, at the top: the cards below speak only for those read.
    m_checksLine = PlainLabel::wrapping(QString(), TextStyle::callout(), header);
    m_checksLine->setObjectName(QStringLiteral("checksLine"));
    TextStyle::setForeground(m_checksLine, TextStyle::warning(palette()));
    m_checksLine->hide();
    texts->addWidget(m_greeting);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_checksLine);
    row->addLayout(texts);
    row->addStretch(1);

    // The focus-app picker: a capsule with the app's name that opens the list.
    const QColor fill = DashboardColors::faded(palette().color(QPalette::Base), 0.7);
    m_picker = new FilledButton(fill, -1, {}, header);
    m_picker->setObjectName(QStringLiteral("focusAppPicker"));
    const int height = QFontMetrics(TextStyle::headline()).height() + 16;
    auto *inner = new QHBoxLayout(m_picker);
    inner->setContentsMargins(14, 8, 14, 8);
    inner->setSpacing(6);
    const int symbol = QFontMetrics(TextStyle::headline()).height();
    auto *appIcon = W::icon(QStringLiteral("app.fill"), TextStyle::accent(palette()), symbol, m_picker);
    m_pickerName = PlainLabel::eliding(QString(), TextStyle::headline(), m_picker);
    auto *chevron = W::icon(QStringLiteral("chevron.down"), {}, QFontMetrics(TextStyle::caption()).height(), m_picker);
    for (QWidget *part : std::initializer_list<QWidget *>{appIcon, m_pickerName, chevron}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(part);
    }
    m_picker->setFixedHeight(height);
    m_picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);   // narrower than its name when the header must
    connect(m_picker, &QPushButton::clicked, this, &DashboardView::showPickerMenu);
    row->addWidget(m_picker, 0, Qt::AlignTop);
    return header;
}

QWidget *DashboardView::buildSignedIn(QWidget *parent) {
    m_signedIn = new QWidget(parent);
    m_column = new QVBoxLayout(m_signedIn);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);
    const auto add = [this](QWidget *item, const char *name) {
        item->setObjectName(QString::fromLatin1(name));
        m_column->addWidget(item);
    };

    // The apps grid and the next-steps panel lead the column (addPanels); they
    // read the store themselves, so they join after the column's first frame.
    m_signedIn->installEventFilter(this);
    m_sinceVisit = new SinceVisitCard(m_signedIn);
    add(m_sinceVisit, "sinceLastVisit");
    SubscriptionsCardModel::Options subscriptionsOptions;
    subscriptionsOptions.clock = &m_clock;
    QWidget *subscriptions = m_options.subscriptionsCard ? m_options.subscriptionsCard(m_signedIn)
                                                         : new SubscriptionsCard(CredentialsStore::shared(), subscriptionsOptions, m_signedIn);
    if (auto *card = qobject_cast<SubscriptionsCard *>(subscriptions)) {
        if (m_options.openSettingsTab) card->setOpenSettingsTab(m_options.openSettingsTab);
        // A refusal of the subscription report is named by the next steps as one of the sales is.
        connect(&card->model(), &SubscriptionsCardModel::changed, this, &DashboardView::syncNextSteps);
    }
    add(subscriptions, "subscriptions");
    m_downloads = new DownloadsCardView(
        m_options.openUrl ? m_options.openUrl : [](const QUrl &url) { QDesktopServices::openUrl(url); }, m_signedIn);
    m_downloads->setOpenSettingsTab([this](const QString &tab) {
        if (m_options.openSettingsTab) m_options.openSettingsTab(tab);
        else if (m_options.openSettings) m_options.openSettings();
    });
    m_downloads->setOnAppear([this] {
        if (!m_model->isNewPersonalBest()) return;
        QTimer::singleShot(100, m_loader, [loader = m_loader] { loader->setCelebrationPulse(false); });
    });
    add(m_downloads, "downloads");
    m_suggestion = new SuggestionCard(m_selection, m_signedIn);
    add(m_suggestion, "suggestion");
    m_forecast = new ForecastCard(m_selection, m_signedIn);
    add(m_forecast, "forecast");
    m_tiles = new StatusTilesGrid(m_selection, m_signedIn);
    add(m_tiles, "statusTiles");
    m_quickActions = new QuickActionsCard(m_selection, m_signedIn);
    add(m_quickActions, "quickActions");
    m_reviews = new LatestReviewsCard(m_selection, [this] { return m_clock.now(); }, m_signedIn);
    add(m_reviews, "latestReviews");
    connect(m_reviews, &LatestReviewsCard::retryRequested, this, &DashboardView::retry);
    return m_signedIn;
}

bool DashboardView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_header && event->type() == QEvent::Resize) boundPicker();
    if (watched == m_header && event->type() == QEvent::Paint && !m_firstFramePainted) {
        m_firstFramePainted = true;
        QTimer::singleShot(0, this, &DashboardView::afterFirstFrame);
    }
    if (watched == m_signedIn && event->type() == QEvent::Paint && !m_panelsAdded) {
        m_panelsAdded = true;
        QTimer::singleShot(0, this, &DashboardView::addPanels);
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardView::addPanels() {
    if (!m_store) return;
    auto *grid = new AppsGridCard(*m_store, {&m_defaults, &m_selection, m_options.lookupBase, {}, &m_clock}, m_signedIn);
    grid->setObjectName(QStringLiteral("appsGrid"));
    m_column->insertWidget(0, grid);
    m_nextSteps = new NextStepsPanel(*m_store, {&m_defaults, &m_selection}, m_signedIn);
    m_nextSteps->setObjectName(QStringLiteral("nextSteps"));
    syncNextSteps();
    connect(m_nextSteps, &NextStepsPanel::retryRequested, this, &DashboardView::retry);
    connect(m_nextSteps, &NextStepsPanel::settingsRequested, this, [this](const QString &tab) {
        if (m_options.openSettingsTab) m_options.openSettingsTab(tab);
        else if (m_options.openSettings) m_options.openSettings();
    });
    m_column->insertWidget(1, m_nextSteps);
    Q_EMIT panelsAdded();
}

void DashboardView::connectSources() {
    connect(m_watch, &CredentialsWatch::changed, this, [this] {
        syncCredentials();
        syncDetails();
        syncFigures();
        syncSuggestion();
    });
    connect(m_watch, &CredentialsWatch::loadDue, this, &DashboardView::loadWhenPainted);
    connect(m_watch, &CredentialsWatch::dropDue, this, &DashboardView::dropAccount);
    connect(m_loader, &DashboardLoader::loadingChanged, this, [this] {
        syncHeader();
        syncDetails();
        syncFigures();
        followAfterLoad();
    });
    connect(m_model, &DashboardModel::appsChanged, this, &DashboardView::syncHeader);
    connect(m_model, &DashboardModel::loadingChanged, this, [this] {
        // A Retry's load has ended: a failure says once that it was tried again.
        // One refused before it was sent (an asked wait not over) tried nothing: its failure says why alone.
        if (m_retry == Retry::running && !m_model->isLoading())
            m_retry = m_model->lastFailureAt() && m_model->lastFailureSent() ? Retry::failedAgain : Retry::none;
        syncDetails();
        followAfterLoad();
    });
    connect(m_model, &DashboardModel::detailsChanged, this, [this] {
        syncHeader();
        syncDetails();
        syncSuggestion();
    });
    connect(m_model, &DashboardModel::waitEnded, this, &DashboardView::readAfterWait);
    connect(&m_stats, &LiveStatsModel::salesChanged, this, [this] {
        syncNextSteps();
        syncFigures();
        syncSuggestion();
        // The sales read again after the subscriptions card was refused for an agreement: it is in
        // effect now (nothing in Tolvaren mends it), and the card reads with the refresh.
        auto *subscriptions = m_signedIn->findChild<SubscriptionsCard *>();
        if (subscriptions && m_stats.lastUpdated() && !m_stats.salesError() &&
            subscriptions->model().refusal() == LiveStatsModel::ReportRefusal::agreement)
            subscriptions->refresh();
    });
    // A newer read of the focus app by another screen (Reviews, Submissions) is taken at once: the answer it just kept.
    m_newsSeen = m_stats.newReviewCount() + m_stats.stateChangeCount();
    connect(&m_stats, &LiveStatsModel::newerRead, this, [this](LiveStatsModel::Fact, const QString &appID) {
        if (m_model->selectedAppID() == appID) followNewerDetails(true);
    });
    // News a check read (new reviews, a changed version state) is read anew on the tiles and the latest reviews.
    for (auto counter : {&LiveStatsModel::newReviewCountChanged, &LiveStatsModel::stateChangeCountChanged})
        connect(&m_stats, counter, this, [this] {
            const int news = m_stats.newReviewCount() + m_stats.stateChangeCount();
            if (news > std::exchange(m_newsSeen, news)) m_newsToRead = true;
            if (m_newsToRead && !m_stats.checksRunning()) followNewerDetails(false);
        });
    connect(&m_stats, &LiveStatsModel::checksChanged, this, [this] {
        if (m_newsToRead && !m_stats.checksRunning()) followNewerDetails(false);
        // A refresh other than a Retry's (the tray's, the timer's) ends what that Retry said.
        if (m_stats.checksRunning() && !m_retryLoading) m_checksRetriedAt.reset();
        followFailedListing();
        followNewerListing();
        syncHeader();
        syncDetails();
    });
    connect(m_loader, &DashboardLoader::celebrationPulseChanged, this,
            [this] { m_downloads->setCelebrating(m_loader->celebrationPulse()); });
    connect(m_loader, &DashboardLoader::loaded, this, [this] {
        syncSinceVisit();
        syncFigures();
        syncSuggestion();
        Q_EMIT loaded();
    });
    connect(&m_defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == AnalyticsKeys::salesPoints || key == AccountRecord::ownerKey(AnalyticsKeys::salesPoints) ||
            key == AnalyticsKeys::previousMonthUnits || key == AccountRecord::ownerKey(AnalyticsKeys::previousMonthUnits) ||
            key == DashboardKeys::personalBestDownloadsByAccount) {
            syncFigures();
            syncSuggestion();
        } else if (key == DashboardKeys::hasRunPreflight) {
            syncWelcome();
        }
    });
    if (m_store) {
        connect(m_store, &ObjectStore::changed, this, [this](ModelType type) {
            switch (type) {
            case ModelType::SavedKeyword:
            case ModelType::KeywordRankSnapshot:
            case ModelType::TrackedCompetitor:
            case ModelType::CompetitorSnapshot:
            case ModelType::IconProject:
            case ModelType::ScreenshotProject: scheduleFactsRead(); break;
            default: break;
            }
        });
    }
}

// ---- loading -------------------------------------------------------------------------------------

void DashboardView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    syncHeader();
    // Without credentials the run asks nothing of App Store Connect; it records the visit.
    if (m_watch->state() == CredentialsWatch::State::missing && !event->spontaneous()) loadWhenPainted();
}

// The credentials watch asks for the load: each time the page comes into view
// with complete credentials, and when they arrive from the keyring or change.
void DashboardView::loadWhenPainted() {
    if (m_firstFramePainted) startLoad();
    else m_loadWanted = true;
}

// What the cleared or replaced credentials brought goes at once.
void DashboardView::dropAccount() {
    endRetry();
    m_model->clear();
    m_loader->clear();
    m_refresher.forgetAccount();
    syncSinceVisit();
    syncFigures();
    syncSuggestion();
}

bool DashboardView::isLoadingAccount() const { return m_watch->isReading() || m_loader->isLoading(); }

// The first frame shows the header and the cards' frames at once; the figures
// of the cached sales (a decode of the whole cache), the store's summary (a
// worker's read) and the load (the network) come right after it.
void DashboardView::afterFirstFrame() {
    syncFigures();
    syncSuggestion();
    readFacts();
    if (std::exchange(m_loadWanted, false)) startLoad();
}

void DashboardView::startLoad() {
    endRetry();
    QCoro::connect(m_loader->load(m_credentials.credentials()), this, [] {});
}

void DashboardView::scheduleFactsRead() { m_factsTimer->start(); }

void DashboardView::readFacts() {
    if (!m_store || !m_store->isOpen()) {
        m_facts = DashboardStoreFacts{};
        return;
    }
    // A newer read supersedes one still running: its result is dropped.
    const int generation = ++m_factsGeneration;
    auto *watcher = new QFutureWatcher<DashboardStoreFacts>(this);
    connect(watcher, &QFutureWatcher<DashboardStoreFacts>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_factsGeneration) return;
        m_facts = watcher->result();
        syncWelcome();
        syncDetails();
        syncSuggestion();
        Q_EMIT storeFactsRead();
    });
    watcher->setFuture(DashboardStoreFacts::load(m_store->path(), m_clock.now()));
}

// A refresh other than the page's own (the tray's, the timer's, one that went on after a pause) read
// the account's app list: what the page failed to read before is superseded, so the page reads
// again, taking the list and versions that refresh read a moment ago. Its cards then say what this
// read found, never a failure that is over.
void DashboardView::followNewerListing() {
    const auto &checks = m_stats.checks();
    if (!checks || !checks->total || m_stats.checksRunning() || m_loader->isLoading() || m_model->isLoading()) return;
    // Lists kept from an earlier read are read again once a refresh read apps again (not while only time helps).
    const bool keptBehind = m_model->detailsKept() && !checks->whole && refreshReadFocus();
    if (!m_watch->isReady() || !(m_model->appsError() || m_model->versionsFailed() || m_model->reviewsFailed() || keptBehind)) return;
    QCoro::connect(m_model->loadApps(m_credentials.credentials(), true), m_model, [] {});
}

// A failure that named a wait App Store Connect asked for said that Tolvaren tries again when it
// ends. A refresh that goes on then (its checks held by the same wait, `pausedUntil`) reads the list
// and the page follows it (followNewerListing); else, its checks read already or off, the page reads
// again itself, taking what is fresh.
void DashboardView::readAfterWait() {
    if (!m_watch->isReady() || m_model->isLoading() || m_loader->isLoading()) return;
    if (!(m_model->appsError() || m_model->versionsFailed() || m_model->reviewsFailed())) return;
    // A wait of another failure still holds: the model says so again when that one ends.
    if (m_model->appsWaitHolds() || m_model->versionsWaitHolds() || m_model->reviewsWaitHolds()) return;
    const auto goesOn = m_refresher.pausedUntil();
    if (m_refresher.isRefreshing() || (goesOn && *goesOn <= m_clock.now().addMSecs(waitEndSlackMs))) return;
    QCoro::connect(m_model->loadApps(m_credentials.credentials(), true), m_model, [] {});
}

// ---- syncing the cards ---------------------------------------------------------------------------

void DashboardView::syncCredentials() {
    // Saved credentials whose key the keyring hasn't handed over yet load; only missing ones set up.
    // Saved identifiers the settings form refuses are no first run either: the subtitle names the one to fix.
    const bool missing = m_watch->state() == CredentialsWatch::State::missing;
    m_welcome->setVisible(missing && refusedIdentifiers(m_credentials).isEmpty());
    m_signedIn->setVisible(!missing);
    syncHeader();
    syncWelcome();
}

void DashboardView::syncHeader() {
    const bool missing = m_watch->state() == CredentialsWatch::State::missing;
    const bool complete = m_watch->isReady();
    const QString fullName = m_options.fullName ? *m_options.fullName : DashboardCards::systemFullName();
    m_greeting->setFullText(DashboardCards::greeting(m_clock.now(), m_clock.timeZone(), fullName));
    const QString keyringError = m_watch->keyringError();
    // Saved identifiers the settings form refuses are no first run: the user is told what to fix.
    const QStringList refused = refusedIdentifiers(m_credentials);
    if (!keyringError.isEmpty()) m_subtitle->setText(keyringError);
    else if (missing && !refused.isEmpty()) m_subtitle->setText(CredentialsStore::fixInSettingsText(refused));
    else if (const auto asOf = m_model->detailsAsOf(); asOf && !isRefreshing())
        m_subtitle->setText(QStringLiteral("Here's what Tolvaren last read of your apps, ") + m_model->asOfText(*asOf) + u'.');
    else m_subtitle->setText(DashboardCards::headerSubtitle(!missing));
    const auto partly = partlyCheckedLine();
    m_checksLine->setText(partly.value_or(QString()));
    m_checksLine->setVisible(partly.has_value());
    // Orange tells a failure; every app read within the hour, nothing failed, is said plainly.
    const bool plain = m_stats.checks() && m_stats.checks()->everyAppRead && !isRefreshing();
    TextStyle::setForeground(m_checksLine, plain ? TextStyle::secondary(palette()) : TextStyle::warning(palette()));
    m_picker->setVisible(complete && !m_model->apps().isEmpty());
    QString name = QStringLiteral("Pick app");
    for (const auto &app : m_model->apps()) {
        if (m_model->selectedAppID() == app.id) name = app.name;
    }
    m_pickerName->setFullText(name);
    boundPicker();
}

std::optional<QString> DashboardView::partlyCheckedLine() const {
    const auto &checks = m_stats.checks();
    if (!checks || !m_watch->isReady()) return std::nullopt;
    // A refresh under way replaces what the last one said, an all-clear too: that may no longer hold.
    if (isRefreshing()) return QStringLiteral("Checking\u2026");
    if (checks->whole) return std::nullopt;
    return checks->text + checksRetriedNote();
}

bool DashboardView::isRefreshing() const { return m_stats.checksRunning() || m_loader->isLoading(); }

// No refresh's checks have ended yet, or a refresh runs, whatever the last one said.
bool DashboardView::checksPending() const { return m_watch->isReady() && (!m_stats.checks() || isRefreshing()); }

// Only time helps: a refresh goes on by itself when the line says, and a Retry before then reads nothing more.
bool DashboardView::checksWaitForTime() const {
    const auto &checks = m_stats.checks();
    return checks && !checks->whole && checks->triesAgainAt && !isRefreshing();
}

// After a Retry whose checks read no app again, when it was tried: until another refresh or load starts.
QString DashboardView::checksRetriedNote() const {
    return m_checksRetriedAt ? failedAgainNote(*m_checksRetriedAt, m_clock.timeZone()) : QString();
}

// A Retry's load has ended: when its checks read no app again and a request of it went out (no wait
// App Store Connect asked for held it), the line says when it was tried.
void DashboardView::retryEnded(int load) {
    if (load != m_loadCount) return;
    m_retryLoading = false;
    const auto &checks = m_stats.checks();
    if (checks && !checks->whole && checks->readNow == 0 && !checks->triesAgainAt && checks->fixInSettings.isEmpty() &&
        !m_stats.checksRunning())
        m_checksRetriedAt = m_clock.now();
    syncHeader();
    syncDetails();
}

void DashboardView::boundPicker() {
    // The capsule takes its content's natural width up to a bound, and at most two fifths of the
    // header, so the greeting keeps its room in a narrow window; a longer name is cut with "…"
    // (whole in the capsule's tooltip).
    const int share = m_header && m_header->width() > 0 ? m_header->width() * 2 / 5 : pickerMaximumWidth;
    const int most = std::max(m_picker->minimumSizeHint().width(), std::min(share, pickerMaximumWidth));
    m_picker->setMaximumWidth(std::min(m_picker->layout()->sizeHint().width(), most));
}

void DashboardView::syncWelcome() {
    if (m_welcome->isHidden() && m_watch->state() != CredentialsWatch::State::missing) return;
    // One indexed row answers "any keyword saved?" until the summary is read.
    const bool hasKeyword = m_facts ? m_facts->savedKeywordCount > 0
                                    : (m_store && m_store->isOpen() && !m_store->fetch(Query<SavedKeyword>().limit(1)).isEmpty());
    m_welcome->setSteps(DashboardCards::setupSteps(m_credentials.credentials().isComplete(), hasKeyword,
                                                   m_defaults.boolValue(DashboardKeys::hasRunPreflight, DashboardKeys::hasRunPreflightDefault)));
}

void DashboardView::syncFigures() {
    const QString account = m_credentials.credentials().accountID();
    const auto cache = AnalyticsModel::loadCachedPoints(account, &m_defaults);
    const QList<SalesPoint> points = cache ? cache->points : QList<SalesPoint>{};
    // Figures never read (offline from the start, no cache) are unknown, not 0.
    const bool known = m_stats.lastUpdated().has_value() || cache.has_value();
    const ASCCredentials credentials = m_credentials.credentials();
    // Without a vendor number no sales are read: the dash says what is missing.
    const bool noVendor = credentials.isComplete() && !LiveStatsRefresher::hasVendorNumber(credentials.vendorNumber);
    // A vendor number is stored, but refused: the one to fix, not one to add.
    const QString reason = !noVendor ? m_stats.salesError().value_or(isLoadingAccount() ? loadingText() : QString())
                           : m_credentials.refusedFields().contains(QStringLiteral("Vendor Number"))
                               ? CredentialsStore::fixInSettingsText({QStringLiteral("Vendor Number")})
                               : ASCError::missingVendorNumber().description();
    DownloadsCardView::Figures figures{m_stats.todaysDownloads(), m_stats.avg7DayDownloads(), m_stats.percentVsAverage(),
                                       m_model->bestSeen(account, m_stats.highestEarlierDownloads()),
                                       DownloadsCard::chartSlice(points), known, reason};
    if (!noVendor && m_stats.salesError()) {
        // Figures of an earlier read say when; reports App Store Connect refuses say what mends it and
        // where: a number (or key) in Settings, an agreement on its website.
        if (const auto readAt = m_stats.lastUpdated() ? m_stats.lastUpdated() : cache ? std::optional(cache->fetchedAt) : std::nullopt)
            figures.asOf = m_model->asOfText(*readAt);
        if (const auto refusal = m_stats.salesRefusal(); refusal != LiveStatsModel::ReportRefusal::none) {
            figures.reason = LiveStatsModel::refusalText(refusal);
            if (refusal == LiveStatsModel::ReportRefusal::settings) figures.settingsTab = LiveStatsModel::vendorNumberTab();
        }
    }
    m_downloads->setFigures(figures);
    const auto forecast = SalesForecast::make(points, m_clock.now(), m_clock.timeZone(), UiLocale::dates(),
                                              AnalyticsModel::previousMonth(account, cache ? std::optional(cache->fetchedAt) : std::nullopt,
                                                                            m_clock.now(), m_clock.timeZone(), &m_defaults));
    m_forecast->setVisible(forecast.has_value());
    if (forecast) m_forecast->setForecast(*forecast);
}

void DashboardView::syncDetails() {
    const QDateTime now = m_clock.now();
    QList<StatusTiles::Tile> tiles;
    // The submissions tile speaks for the apps the version check read: all of them, or it says how many.
    // Its count is the checks line's: the two never disagree.
    std::optional<StatusTiles::AppsChecked> partly;
    const auto &checks = m_stats.checks();
    if (checksPending()) partly = StatusTiles::AppsChecked{0, std::nullopt, true};
    // Without the version check (submission notifications off) no app's state was read: "Not checked".
    else if (checks && m_watch->isReady() && checks->versionsOff) partly = StatusTiles::AppsChecked{};
    // Otherwise the line's own count, however the refresh ended ("Not checked" without the app list).
    else if (checks && m_watch->isReady() && !checks->whole) partly = StatusTiles::AppsChecked{checks->checked, checks->total};
    if (m_facts) {
        tiles = StatusTiles::build(*m_model, m_facts->savedKeywordCount, m_facts->keywordMovement, m_facts->competitors.size(),
                                   m_facts->checkedSince(now.addSecs(-StatusTiles::recentCheckSeconds)), now, partly);
    } else {
        // Until the store's summary arrives the two store-backed tiles wait with a dash.
        tiles = StatusTiles::build(*m_model, 0, {}, 0, 0, now, partly);
        for (qsizetype i = 2; i < tiles.size(); ++i) {
            tiles[i].value = QStringLiteral("—");
            tiles[i].subtitle.clear();
        }
    }
    if (!m_model->detailsKnown() && m_watch->state() == CredentialsWatch::State::unreadable) {
        // Nothing is loading: the keyring didn't give the key.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, tiles.size()); ++i) {
            tiles[i].subtitle = QStringLiteral("Couldn't read your API key");
            tiles[i].tint = StatusTiles::Tint::orange;
        }
    }
    m_tiles->setTiles(tiles);
    LatestReviewsCard::Absence absence;
    const bool retrying = isRetrying();
    if (retrying && m_model->reviewsFailed()) {
        absence.loading = true;
        absence.reason = retryingText();
    } else if (m_model->reviewsFailed()) {
        absence.failed = true;
        // Only time helps while the wait of the failure said holds: a Retry would send nothing.
        absence.waits = m_model->reviewsWaitHolds();
        // A failed app list is named as such, not taken for a reviews failure.
        const auto appsError = m_model->appsError();
        absence.appsFailed = appsError.has_value();
        absence.reason = (appsError ? QStringLiteral("Couldn't load apps: ") + *appsError : m_model->reviewsError()) +
                         triesAgainNote(absence.waits) + retriedNote();
    } else if (!m_model->detailsKnown() && m_watch->state() == CredentialsWatch::State::unreadable) {
        absence.failed = true;
        absence.reason = m_watch->keyringError();
    } else {
        absence.loading = !m_model->detailsKnown();
        absence.reason = loadingText();
        if (const auto asOf = m_model->reviewsAsOf()) absence.kept = keptNote(*asOf);
    }
    m_reviews->setReviews(m_model->reviews(), m_model->selectedAppID().has_value(), absence);
    syncNextSteps();
}

// What a card showing lists of an earlier read says of them: when they were read, and why the
// latest refresh couldn't read them again (the page's own app list, else the refresh's line).
QString DashboardView::keptNote(const QDateTime &readAt) const {
    QString said = m_model->asOfText(readAt);
    said[0] = said[0].toUpper();
    said += u'.';
    if (const auto error = m_model->appsError()) return said + QStringLiteral(" Couldn't load apps: ") + *error;
    if (const auto &checks = m_stats.checks(); checks && !checks->whole && !checks->text.isEmpty()) return said + u' ' + checks->text;
    return said;
}

// Another read than the page's found newer figures of the focus app: the page reads its lists again
// (`reuse`: the answer that read kept; else anew, as news a check told was read by a list of its own).
void DashboardView::followNewerDetails(bool reuse) {
    if (!m_watch->isReady() || !m_model->appsListed()) return;
    // A load under way may have asked before that read: the page follows it once the load ends.
    if (m_model->isLoading() || m_loader->isLoading()) {
        if (reuse) m_newerToFollow = true;
        return;
    }
    m_newerToFollow = false;
    m_newsToRead = false;
    QCoro::connect(m_model->loadDetails(m_credentials.credentials(), reuse), m_model, [] {});
}

// A newer read (another screen's, news a check told) came while the page loaded: it is followed now.
void DashboardView::followAfterLoad() {
    if (m_model->isLoading() || m_loader->isLoading()) return;
    if (m_newsToRead && !m_stats.checksRunning()) followNewerDetails(false);
    else if (m_newerToFollow) followNewerDetails(true);
}

// The latest refresh (the tray's, the timer's, a Retry's) didn't read the focus app (the app list
// failed, the app's own lists failed, the hour's allowance ran out before it): what the page holds
// is an earlier read's, and every card says so until the page reads again. One that read the focus
// app stands for the lists it read (its checks that ran), unless it told news (read anew then).
void DashboardView::followFailedListing() {
    const auto &checks = m_stats.checks();
    if (!checks || m_stats.checksRunning() || !m_watch->isReady()) return;
    // Each list apart: the focus app's versions may have been read though its reviews failed.
    const auto focus = m_model->selectedAppID();
    const bool versions = focus && checks->versionsReadApps.contains(*focus);
    const bool reviews = focus && checks->reviewsReadApps.contains(*focus);
    if (!refreshReadFocus() && !checks->whole && checks->fixInSettings.isEmpty()) m_model->keepDetailsAsEarlier();
    if ((versions || reviews) && !m_newsToRead) m_model->confirmDetails(versions, reviews, checks->readAt);
}

bool DashboardView::refreshReadFocus() const {
    const auto &checks = m_stats.checks();
    const auto focus = m_model->selectedAppID();
    return checks && focus && checks->readNowApps.contains(*focus);
}

// While a Retry runs the card says it is checking again, not the old failure.
void DashboardView::syncNextSteps() {
    if (!m_nextSteps) return;
    const auto unread = unreadable();
    const bool retrying = unread && isRetrying();
    m_nextSteps->setAccountUnreadable(unread && !retrying ? std::optional(unread->reason) : std::nullopt);
    const auto &checks = m_stats.checks();
    // Retry stays while this refresh read no app, whatever earlier refreshes read; where only time
    // helps, none is offered, and the card says the apps couldn't be checked only when none is known.
    const bool waits = checksWaitForTime();
    const bool noneChecked = checks && (waits ? checks->checked == 0 : checks->readNow == 0);
    // (The app list refused for a wait not over is such a case too: its reason says until when.)
    auto line = partlyCheckedLine();
    QString settingsTab = checks ? checks->fixInSettings : QString();
    bool settingsOnly = noneChecked;
    bool elsewhere = false;
    // The reports refused: only Settings (the vendor number, the key) or App Store Connect's website
    // (an agreement) mends it, and the card names which over any all-clear; beside checks that failed
    // in part, after what they say.
    // (The subscription report is refused alone where the sales report is read: its card's refusal counts too.)
    auto refusal = m_stats.salesRefusal();
    if (refusal == LiveStatsModel::ReportRefusal::none)
        if (auto *subscriptions = m_signedIn->findChild<SubscriptionsCard *>()) refusal = subscriptions->model().refusal();
    if (refusal != LiveStatsModel::ReportRefusal::none && m_watch->isReady() && !isRefreshing()) {
        if (line) {
            *line += u' ' + LiveStatsModel::refusalText(refusal);
        } else {
            line = LiveStatsModel::refusalText(refusal);
            settingsOnly = true;
            if (refusal == LiveStatsModel::ReportRefusal::settings) settingsTab = LiveStatsModel::vendorNumberTab();
            else elsewhere = true;
        }
    }
    const bool everyApp = checks && checks->everyAppRead && refusal == LiveStatsModel::ReportRefusal::none;
    m_nextSteps->setAccountPartlyChecked(line, settingsOnly, settingsTab, unread && !retrying ? unread->waits : waits, elsewhere, everyApp);
    // Until a refresh's checks have read the apps, nothing is said of them.
    m_nextSteps->setAccountLoading(!m_model->detailsKnown() || retrying || checksPending(),
                                   retrying || m_retryLoading ? retryingText() : loadingText());
}

QString DashboardView::retryingText() { return QStringLiteral("Trying again\u2026"); }

QString DashboardView::loadingText() const {
    return m_watch->isReading() ? CredentialsWatch::readingText() : QStringLiteral("Loading\u2026");
}

// Retry on a card that couldn't read the account: the apps again when they
// weren't read or the checks didn't read them all (the whole page's load,
// the live refresh with it), else the focus app's lists; and the
// subscriptions card's report when it failed too. Nothing kept is reused.
void DashboardView::retry() {
    if (m_watch->state() == CredentialsWatch::State::unreadable) {
        m_credentials.retryIfReadFailed();
        return;
    }
    if (!m_watch->isReady()) return;
    // (Not a number only Settings mends, nor while a wait App Store Connect asked for holds.)
    if (auto *subscriptions = m_signedIn->findChild<SubscriptionsCard *>(); subscriptions && subscriptions->retryHelps())
        subscriptions->refresh();
    // Checks that didn't read every app read them again with the page.
    const auto &checks = m_stats.checks();
    endRetry();
    m_retry = Retry::running;
    const int load = m_loadCount;
    if (m_model->appsListed() && m_model->selectedAppID() && (!checks || checks->whole)) {
        QCoro::connect(m_model->loadDetails(m_credentials.credentials()), m_model, [] {});
        return;
    }
    m_retryLoading = true;
    QCoro::connect(m_loader->load(m_credentials.credentials(), false), this, [this, load] { retryEnded(load); });
}

// Any load but a Retry's (a visit, another app, another account) ends what a Retry said, and the Retry under way.
void DashboardView::endRetry() {
    m_retry = Retry::none;
    ++m_loadCount;
    m_retryLoading = false;
    m_checksRetriedAt.reset();
}

bool DashboardView::isRetrying() const { return m_retry == Retry::running && m_model->isLoading(); }

std::optional<DashboardView::Unreadable> DashboardView::unreadable() const {
    if (const QString keyring = m_watch->keyringError(); !keyring.isEmpty() && !m_model->detailsKnown()) return Unreadable{keyring};
    Unreadable said;
    if (const auto error = m_model->appsError(); error && (m_model->versionsFailed() || m_model->reviewsFailed())) {
        said = {QStringLiteral("Couldn't load apps: ") + *error, m_model->appsWaitHolds()};
    } else if (m_model->versionsFailed()) {
        said = {QStringLiteral("Couldn't load versions: ") + m_model->versionsError(), m_model->versionsWaitHolds()};
    } else if (m_model->reviewsFailed()) {
        said = {QStringLiteral("Couldn't load reviews: ") + m_model->reviewsError(), m_model->reviewsWaitHolds()};
    } else {
        return std::nullopt;
    }
    said.reason += triesAgainNote(said.waits) + retriedNote();
    return said;
}

// While the wait a failure names holds, when Home reads again: at its end (readAfterWait).
QString DashboardView::triesAgainNote(bool waits) { return waits ? QStringLiteral(" Tolvaren tries again then.") : QString(); }

// After a Retry that failed again, when it did: a failure that reads as it did
// before would leave the button looking dead.
QString DashboardView::retriedNote() const {
    const auto failedAt = m_model->lastFailureAt();
    if (m_retry != Retry::failedAgain || !failedAt) return {};
    return failedAgainNote(*failedAt, m_clock.timeZone());
}

void DashboardView::syncSuggestion() {
    // Nothing is suggested from an account not read yet (the key still on its
    // way from the keyring), nor from what the model holds of an account no
    // longer in use (dropped, or not yet replaced by the new account's load):
    // the rules read the model, and the pin is the account's the model was loaded for.
    const AccountRecord::Owner &owner = m_model->loadedFor();
    if (!m_watch->isReady() || !m_model->holdsCurrentAccount() || owner.account != m_credentials.credentials().accountID()) {
        m_suggestion->setVisible(false);
        return;
    }
    DailySuggestion::Inputs inputs;
    inputs.account = owner.account;
    inputs.lease = owner.lease;
    // A failed or unfinished load leaves the lists empty: the rules would take
    // an unread account for one with nothing to answer and pin a lesser rule.
    // (Lists kept from an earlier read than the latest refresh's are no read of the account now either.)
    inputs.accountRead = m_model->detailsRead() && !m_model->detailsKept();
    inputs.todaysDownloads = m_stats.todaysDownloads();
    inputs.storedBest = m_model->bestSeen(inputs.account, m_stats.highestEarlierDownloads());
    inputs.versions = m_model->versions();
    inputs.reviewsNeedingReply = m_model->reviewsNeedingReply();
    // Without the store's summary the rules that read the store stay silent,
    // so nothing they would have outranked is pinned in their place.
    if (m_facts) m_facts->fill(inputs);
    const auto suggestion = DailySuggestion::resolve(*m_model, inputs);
    m_suggestion->setVisible(suggestion.has_value());
    if (suggestion) m_suggestion->setSuggestion(*suggestion);
}

void DashboardView::syncSinceVisit() {
    const SinceVisit counts = m_loader->sinceVisit();
    m_sinceVisit->setCounts(counts);
    m_sinceVisit->setVisible(counts.any());
}

void DashboardView::showPickerMenu() {
    auto *popup = new AppPickerPopup(m_model->apps(), m_model->selectedAppID(), this);
    m_pickerPopup = popup;
    connect(popup, &AppPickerPopup::chosen, this, &DashboardView::chooseApp);
    popup->popUp(m_picker);
}

void DashboardView::chooseApp(const QString &appID) {
    // Choosing the selected app again reloads its details too. The reload
    // belongs to the model, not to this run of the page.
    endRetry();
    m_model->setSelectedAppID(appID);
    QCoro::connect(m_model->loadDetails(m_credentials.credentials()), m_model, [] {});
}

// ---- for tests -----------------------------------------------------------------------------------

QString DashboardView::greetingText() const { return m_greeting->fullText(); }
QString DashboardView::subtitleText() const { return m_subtitle->text(); }
QString DashboardView::checksLineText() const { return m_checksLine->isHidden() ? QString() : m_checksLine->text(); }
AppPickerPopup *DashboardView::pickerPopup() const { return m_pickerPopup; }
bool DashboardView::showsPicker() const { return !m_picker->isHidden(); }
QString DashboardView::pickerText() const { return m_pickerName->fullText(); }

QStringList DashboardView::pickerEntries() const {
    QStringList entries;
    for (const auto &app : m_model->apps())
        entries.append((m_model->selectedAppID() == app.id ? QStringLiteral("✓ ") : QString()) + app.name);
    return entries;
}

QStringList DashboardView::shownItems() const {
    QStringList names;
    if (!m_welcome->isHidden()) names.append(m_welcome->objectName());
    if (m_signedIn->isHidden()) return names;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *item = m_column->itemAt(i)->widget();
        if (item && !item->isHidden()) names.append(item->objectName());
    }
    return names;
}
