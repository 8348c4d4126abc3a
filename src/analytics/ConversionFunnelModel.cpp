#include "analytics/ConversionFunnelModel.h"

#include "analytics/AnalyticsReports.h"
#include "connect/ASCService.h"
#include "connect/ReportTables.h"
#include "platform/SafePath.h"
#include "connect/UnansweredWrite.h"

#include <QPointer>

const QString ConversionFunnelModel::requestedMessage = QStringLiteral(
    "Analytics reports requested. Apple typically produces the first daily snapshot within 24 hours. Come back tomorrow.");

ConversionFunnelModel::ConversionFunnelModel(QObject *parent) : ConversionFunnelModel(Options{}, parent) {}

ConversionFunnelModel::ConversionFunnelModel(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_clock(options.clock ? *options.clock : Clock::system()) {
    m_service = makeService();
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, &ConversionFunnelModel::watchedChanged);
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it,
    // and once the shown app is gone the first listed app's funnel loads.
    m_service->followAppLists(this, [this] { return m_appsState == AppsState::loaded ? m_listedFor : std::nullopt; },
                              [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void ConversionFunnelModel::followApps(const QList<ASCApp> &apps) {
    if (apps == m_apps || !m_listedFor) return;
    m_apps = apps;
    const auto shown = ASCService::stillShown(m_apps, m_selected);
    if (shown == m_selected) {
        publish();
        return;
    }
    if (shown) {
        select(*shown);
        QCoro::connect(loadFunnel(*m_listedFor), this, [] {});
        return;
    }
    // No app left: nothing of the one gone stays, as for an account without apps.
    ++m_generation;
    m_selected.reset();
    m_points.clear();
    m_providerStatus.clear();
    m_segmentsFailed = m_segmentsRead = 0;
    m_lastRefreshed.reset();
    m_isLoading = false;
    publish();
}

ConversionFunnelModel::~ConversionFunnelModel() = default;

std::unique_ptr<ASCService> ConversionFunnelModel::makeService() const {
    auto service = std::make_unique<ASCService>(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, m_clock);
    if (m_options.loopbackFilesAllowed) service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    return service;
}

void ConversionFunnelModel::publish() { Q_EMIT changed(); }

QString ConversionFunnelModel::incompleteNote() const {
    if (m_segmentsFailed <= 0) return {};
    return QStringLiteral("%1 of %2 report files couldn't be read: these figures are incomplete.")
        .arg(m_segmentsFailed)
        .arg(qint64(m_segmentsFailed) + m_segmentsRead);
}

QString ConversionFunnelModel::selectedAppName(const QString &fallback) const {
    return m_selected ? nameOf(m_apps, *m_selected, fallback) : fallback;
}

ConversionFunnelModel::Totals ConversionFunnelModel::totals(const QList<ASC::AnalyticsFunnelPoint> &points) {
    Totals totals;
    for (const auto &point : points) {
        ReportTables::addSaturating(totals.impressions, point.impressions);
        ReportTables::addSaturating(totals.pageViews, point.productPageViews);
        ReportTables::addSaturating(totals.downloads, point.downloads);
    }
    const auto rate = [](qint64 part, qint64 whole) { return whole == 0 ? 0.0 : double(part) / double(whole); };
    totals.pageRate = rate(totals.pageViews, totals.impressions);
    totals.conversionRate = rate(totals.downloads, totals.pageViews);
    totals.overallRate = rate(totals.downloads, totals.impressions);
    return totals;
}

void ConversionFunnelModel::select(const QString &appID) {
    if (m_selected != appID) {
        m_points.clear();
        m_providerStatus.clear();
        m_segmentsFailed = m_segmentsRead = 0;
        m_lastRefreshed.reset();   // the time of the previous app's figures
    }
    m_selected = appID;
    publish();
}

QCoro::Task<> ConversionFunnelModel::loadApps(ASCCredentials credentials, bool readAnew) {
    // One app list at a time: a second request while one runs would let a late failure replace a newer list.
    if (!credentials.isComplete() || m_appsState == AppsState::loading) co_return;
    QPointer<ConversionFunnelModel> self(this);
    const quint64 generation = ++m_appsGeneration;
    m_appsState = AppsState::loading;
    m_status.reset();
    m_loadFailed = false;
    publish();
    try {
        auto listing = m_service->listAppsReusing(credentials, readAnew);
        auto apps = co_await std::move(listing);
        if (!self || generation != m_appsGeneration) co_return;
        m_apps = std::move(apps);
        m_listedFor = credentials;
        m_appsState = AppsState::loaded;
        if (!m_selected && !m_apps.isEmpty()) m_selected = m_apps.first().id;
        publish();
    } catch (const ASCError &error) {
        if (!self || generation != m_appsGeneration) co_return;
        m_appsState = AppsState::failed;
        m_status = QStringLiteral("Couldn't load apps: ") + error.description();
        m_loadFailed = true;
        publish();
        co_return;
    }
    auto funnel = loadFunnel(credentials);
    co_await std::move(funnel);
}

void ConversionFunnelModel::clear() {
    ++m_generation;
    ++m_appsGeneration;
    ++m_accountGeneration;
    // The old account's requests end with their service, as when the screen is left.
    m_service = makeService();
    m_listedFor.reset();
    m_apps.clear();
    m_selected.reset();
    m_points.clear();
    m_status.reset();
    m_providerStatus.clear();
    m_isLoading = false;
    m_appsState = AppsState::idle;
    m_loadFailed = false;
    m_isCreatingRequest = false;
    m_readsFirst = false;
    m_account.clear();
    m_heldLine.reset();
    m_lastRefreshed.reset();
    m_segmentsFailed = 0;
    m_segmentsRead = 0;
    publish();
}

QCoro::Task<> ConversionFunnelModel::loadFunnel(ASCCredentials credentials) {
    if (!m_selected || !credentials.isComplete()) co_return;
    const QString appID = *m_selected;
    const quint64 generation = ++m_generation;
    QPointer<ConversionFunnelModel> self(this);
    // A load for an app the user has since left, or one a newer load replaced, publishes nothing.
    const auto current = [&] { return self && m_generation == generation && m_selected == appID; };
    // Left for another app without a newer load (no credentials by then): nothing more is loading.
    const auto settleIfLatest = [&] {
        if (!self || m_generation != generation) return;
        m_isLoading = false;
        publish();
    };

    m_isLoading = true;
    m_status.reset();
    m_loadFailed = false;
    m_providerStatus.clear();
    m_points.clear();
    m_segmentsFailed = m_segmentsRead = 0;
    publish();
    try {
        auto fetching = AnalyticsReports::fetchFunnel(*m_service, appID, days, credentials);
        auto funnel = co_await std::move(fetching);
        if (!current()) {
            settleIfLatest();
            co_return;
        }
        m_points = std::move(funnel.points);
        m_providerStatus = funnel.status;
        m_segmentsFailed = funnel.tally.failed;
        m_segmentsRead = funnel.tally.read;
        m_lastRefreshed = m_clock.now();
    } catch (const ASCError &error) {
        if (!current()) {
            settleIfLatest();
            co_return;
        }
        m_status = QStringLiteral("Couldn't load analytics: ") + error.description();
        m_loadFailed = true;
    }
    m_isLoading = false;
    // A request of the app's that went unanswered is said on every visit, until it is confirmed.
    m_account = unsettled(credentials).account();
    auto &writes = UnansweredWrite::Writes::instance();
    const QString key = requestKey(appID);
    // The funnel as read shows the app has a request: one never confirmed (from before the
    // last quit, or a screen left since) was made, and the line says so instead of what it held.
    if (!m_loadFailed && m_providerStatus != QStringLiteral("noRequest") && (!m_status || m_status == m_heldLine)) {
        const QStringList found = UnansweredWrite::foundByRead(m_account, [&key, what = heldWhat(appID)](const QString &held, const QJsonObject &) {
            return held == key ? what : QString();
        });
        if (!found.isEmpty()) {
            m_heldLine.reset();
            m_status = found.join(u'\n');
        }
    }
    sayHeld();
    publish();
}

std::optional<QString> ConversionFunnelModel::heldLine() const {
    if (!m_selected || m_account.isEmpty()) return std::nullopt;
    return UnansweredWrite::heldLines(m_account, [key = requestKey(*m_selected), what = heldWhat(*m_selected)](const QString &held, const QJsonObject &) {
        return held == key ? what : QString();
    });
}

void ConversionFunnelModel::sayHeld() {
    // Only over nothing, or over its own earlier line, and not while a load or a press runs: a failure or a write's own line stays.
    if (m_isLoading || m_isCreatingRequest || (m_status && m_status != m_heldLine)) return;
    m_heldLine = heldLine();
    m_status = m_heldLine;
}

QCoro::Task<> ConversionFunnelModel::enableReports(QString appID, ASCCredentials credentials) {
    if (m_selected != appID || m_isLoading || m_isCreatingRequest || m_providerStatus != QStringLiteral("noRequest")) co_return;
    using UnansweredWrite::Held;
    QPointer<ConversionFunnelModel> self(this);
    // The answer is the account's that asked: once that one was dropped it shows nothing.
    const quint64 account = m_accountGeneration;
    const auto dropped = [&] { return !self || account != m_accountGeneration; };
    const QString key = requestKey(appID);
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    m_isCreatingRequest = true;
    m_status.reset();
    m_loadFailed = false;
    publish();
    Held held = Held::notMade;
    if (writes.contains(key)) {
        // An earlier request went unanswered and wasn't found made: the requests are read first, and the button says so.
        m_readsFirst = true;
        say(appID, readingMessage);
        std::optional<QString> failure;
        // Named, as std::functions: a temporary inside a co_await expression is destroyed twice by the compiler.
        const UnansweredWrite::Read read = requestReader(appID, credentials, &failure);
        bool sent = false;
        const std::function<QCoro::Task<>()> send = [this, appID, credentials, &held, &sent]() -> QCoro::Task<> {
            sent = true;
            m_readsFirst = false;
            publish();
            held = co_await sendRequest(appID, credentials);
        };
        // A read that can't tell asks too (unread is left only by a dropped account).
        const std::function<bool()> alive = [&] { return !dropped(); };
        const Held first = co_await UnansweredWrite::readThenSend(read, send, UnansweredWrite::resendQuestion(attemptOf(appID), UnansweredWrite::Repeat::changesNothing), alive);
        if (dropped()) co_return;
        m_readsFirst = false;
        if (!sent) {
            held = first;
            if (held == Held::declined)
                say(appID, UnansweredWrite::notSentAgainText(attemptOf(appID)) +
                               (failure ? QStringLiteral(" The app's report requests couldn't be read: ") + *failure : QString()));
            if (held == Held::made) writes.remove(key);
        }
    } else {
        held = co_await sendRequest(appID, credentials);
        if (dropped()) co_return;
    }
    if (held == Held::made) {
        say(appID, requestedMessage);
        if (m_selected == appID) m_providerStatus = QStringLiteral("noReportsYet");
    }
    m_isCreatingRequest = false;
    publish();
}

UnansweredWrite::Unsettled ConversionFunnelModel::unsettled(const ASCCredentials &credentials) const {
    return UnansweredWrite::Unsettled(UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID()));
}

QCoro::Task<UnansweredWrite::Held> ConversionFunnelModel::requested(ASCService &service, QString appID, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    auto reading = service.fetchAnalyticsReportRequests(appID, credentials);
    const auto requests = co_await std::move(reading);
    const bool ongoing = std::any_of(requests.cbegin(), requests.cend(), [](const ASCService::AnalyticsReportRequest &request) {
        return request.accessType == QStringLiteral("ONGOING") && !request.stoppedDueToInactivity;
    });
    co_return ongoing ? Held::made : Held::notMade;
}

UnansweredWrite::Read ConversionFunnelModel::requestReader(QString appID, ASCCredentials credentials, std::optional<QString> *failure) {
    return [this, appID, credentials, failure]() -> QCoro::Task<UnansweredWrite::Held> {
        QPointer<ConversionFunnelModel> alive(this);
        try {
            co_return co_await requested(*m_service, appID, credentials);
        } catch (const ASCError &error) {
            if (alive) *failure = error.description();
            co_return UnansweredWrite::Held::unread;
        }
    };
}

QCoro::Task<UnansweredWrite::Held> ConversionFunnelModel::sendRequest(QString appID, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer<ConversionFunnelModel> self(this);
    const quint64 account = m_accountGeneration;
    const auto dropped = [&] { return !self || account != m_accountGeneration; };
    const QString key = requestKey(appID);
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    std::optional<ASCError> unanswered;
    try {
        // Recorded under the claim before it leaves: a quit, a crash or the screen left while it is out leaves it to be read first.
        const WriteClaim claim{key, QStringLiteral("app:") + appID, attemptOf(appID), UnansweredWrite::named(watchedWhat, appID)};
        co_await m_service->createAnalyticsReportRequest(claim, appID, credentials);
        writes.answered(key);
        co_return Held::made;
    } catch (const ASCError &error) {
        if (!error.outcomeUnknown()) {
            if (dropped()) co_return Held::unread;
            // Another app chosen meanwhile: the answer is about an app no longer shown, and says nothing under this one.
            say(appID, QStringLiteral("Couldn't enable reports: ") + error.description());
            co_return Held::notMade;
        }
        unanswered = error;
    }
    // It may have been made: nothing is sent again, and the report requests read back say whether it was.
    writes.add(key);
    // Read on by the watch after the quick reads, with a service of its own, whatever becomes of the screen.
    auto service = std::make_shared<ASCService>(m_service->baseUrl());
    const UnansweredWrite::Read watchRead = [service, appID, credentials]() -> QCoro::Task<Held> {
        try {
            co_return co_await requested(*service, appID, credentials);
        } catch (const ASCError &) {
            co_return Held::unread;
        }
    };
    if (dropped()) {
        UnansweredWrite::Writes::instance().watch(writes.account(), key, watchRead);
        co_return Held::unread;
    }
    const ASCError answer = *unanswered;
    say(appID, mayHaveRequestedMessage(UnansweredWrite::noAnswerText(answer)));
    std::optional<QString> failure;
    const UnansweredWrite::Read read = requestReader(appID, credentials, &failure);
    const std::function<void(std::chrono::milliseconds)> notYet = [this, appID, answer](std::chrono::milliseconds wait) {
        say(appID, notRequestedYetMessage(answer, wait));
    };
    const std::function<bool()> alive = [self, account] { return self && account == self->m_accountGeneration; };
    const Held held = co_await UnansweredWrite::settle(read, notYet, alive);
    if (held == Held::made) {
        writes.remove(key);
        co_return held;
    }
    // Not shown after the quick reads: watched.
    UnansweredWrite::Writes::instance().watch(writes.account(), key, watchRead);
    if (dropped()) co_return Held::unread;
    m_watched.insert(key, Watched{writes.account(), appID, account});
    say(appID, UnansweredWrite::watchText(watchedWhat, writes.watch(key), answer) +
                   (held == Held::unread && failure ? QStringLiteral(" The last read failed: ") + *failure : QString()));
    co_return held;
}

void ConversionFunnelModel::watchedChanged(const QString &account, const QString &key) {
    const UnansweredWrite::Watch watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    const auto watched = m_watched.find(key);
    if (watched != m_watched.end() && watched->account == account && !watch.pending()) {
        const Watched write = watched.value();
        m_watched.erase(watched);
        // Nothing of an account dropped since is shown.
        if (write.accountGeneration != m_accountGeneration || watch.state == UnansweredWrite::Watch::State::none) return;
        // Made after all: the app's reports are being prepared.
        if (watch.state == UnansweredWrite::Watch::State::found && m_selected == write.appID && m_providerStatus == QStringLiteral("noRequest"))
            m_providerStatus = QStringLiteral("noReportsYet");
        say(write.appID, UnansweredWrite::watchText(watchedWhat, watch));
        return;
    }
    // A request of the app shown, left by an earlier visit or run: its line follows the watch.
    if (!m_selected || m_account.isEmpty() || (!key.isEmpty() && (account != m_account || key != requestKey(*m_selected)))) return;
    const auto status = m_status;
    const QString provider = m_providerStatus;
    if (watch.state == UnansweredWrite::Watch::State::found && watch.byWatch && m_providerStatus == QStringLiteral("noRequest"))
        m_providerStatus = QStringLiteral("noReportsYet");
    sayHeld();
    if (m_status != status || m_providerStatus != provider) publish();
}

void ConversionFunnelModel::say(const QString &appID, const QString &line) {
    if (m_selected != appID) return;
    m_status = line;
    publish();
}

QString ConversionFunnelModel::mayHaveRequestedMessage(const QString &answer) {
    return QStringLiteral("Analytics reports may have been requested: ") + answer + QStringLiteral(". Reading the app's report requests back\u2026");
}

QString ConversionFunnelModel::notRequestedYetMessage(const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(QStringLiteral("Analytics reports aren't requested yet"),
                                            QStringLiteral("the app has no report request"), failure, wait);
}

QString ConversionFunnelModel::forApp(const QString &words, const QString &appID) const {
    const QString name = nameOf(m_apps, appID);
    return name.isEmpty() ? words : words + QStringLiteral(" for ") + name;
}

QString ConversionFunnelModel::attemptOf(const QString &appID) const { return forApp(attemptText, appID); }

QString ConversionFunnelModel::heldWhat(const QString &appID) const { return forApp(watchedWhat, appID); }

const QString ConversionFunnelModel::attemptText = QStringLiteral("enable analytics reports");
const QString ConversionFunnelModel::watchedWhat = QStringLiteral("your report request");
const QString ConversionFunnelModel::readingMessage = QStringLiteral(
    "Reading the app's report requests before asking again: App Store Connect never confirmed the first request.");

QString ConversionFunnelModel::csvText(const QList<ASC::AnalyticsFunnelPoint> &points) {
    QStringList lines{QStringLiteral("date,impressions,product_page_views,downloads,page_rate,conversion_rate,overall_rate")};
    lines.reserve(points.size() + 1);
    const auto rate = [](qint64 part, qint64 whole) {
        return QString::asprintf("%.4f", whole == 0 ? 0.0 : double(part) / double(whole));
    };
    for (const auto &point : points) {
        lines.append(point.date.toUTC().date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(',') +
                     QString::number(point.impressions) + QLatin1Char(',') + QString::number(point.productPageViews) +
                     QLatin1Char(',') + QString::number(point.downloads) + QLatin1Char(',') +
                     rate(point.productPageViews, point.impressions) + QLatin1Char(',') +
                     rate(point.downloads, point.productPageViews) + QLatin1Char(',') + rate(point.downloads, point.impressions));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ConversionFunnelModel::exportFileName(const QString &extension) const {
    // The app's name becomes part of a file name: one harmless component, and
    // the whole name again one, so a long app name can't make it too long to create.
    const QString app = SafePath::component(selectedAppName(QStringLiteral("Tolvaren")), QStringLiteral("Tolvaren"));
    return SafePath::component(QStringLiteral("Conversion Funnel ") + app + extension, QStringLiteral("Conversion Funnel") + extension);
}
