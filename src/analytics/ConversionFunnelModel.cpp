#include "analytics/ConversionFunnelModel.h"

#include "analytics/AnalyticsReports.h"
#include "connect/ASCService.h"
#include "connect/ReportTables.h"
#include "platform/SafePath.h"
#include "ui/UnansweredWrite.h"

#include <QPointer>

const QString ConversionFunnelModel::requestedMessage = QStringLiteral(
    "Analytics reports requested. Apple typically produces the first daily snapshot within 24 hours. Come back tomorrow.");

ConversionFunnelModel::ConversionFunnelModel(QObject *parent) : ConversionFunnelModel(Options{}, parent) {}

ConversionFunnelModel::ConversionFunnelModel(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_clock(options.clock ? *options.clock : Clock::system()) {
    m_service = makeService();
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
    if (!m_selected) return fallback;
    for (const auto &app : m_apps) {
        if (app.id == *m_selected) return app.name;
    }
    return fallback;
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
    m_apps.clear();
    m_selected.reset();
    m_points.clear();
    m_status.reset();
    m_providerStatus.clear();
    m_isLoading = false;
    m_appsState = AppsState::idle;
    m_loadFailed = false;
    m_isCreatingRequest = false;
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
    publish();
}

QCoro::Task<> ConversionFunnelModel::enableReports(QString appID, ASCCredentials credentials) {
    if (m_selected != appID || m_isLoading || m_isCreatingRequest || m_providerStatus != QStringLiteral("noRequest")) co_return;
    using UnansweredWrite::Held;
    QPointer<ConversionFunnelModel> self(this);
    // The answer is the account's that asked: once that one was dropped it shows nothing.
    const quint64 account = m_accountGeneration;
    const auto dropped = [&] { return !self || account != m_accountGeneration; };
    const QString key = QStringLiteral("reports:") + appID;
    m_isCreatingRequest = true;
    m_status.reset();
    m_loadFailed = false;
    publish();
    std::optional<QString> failure;   // of the last read of the report requests
    // Named, as std::functions: a temporary inside a co_await expression is destroyed twice by the compiler.
    const std::function<QCoro::Task<Held>()> read = [this, appID, credentials, &failure]() -> QCoro::Task<Held> {
        QPointer<ConversionFunnelModel> alive(this);
        try {
            co_return co_await readRequested(appID, credentials);
        } catch (const ASCError &error) {
            if (alive) failure = error.description();
            co_return Held::unread;
        }
    };
    Held held = Held::notMade;
    if (m_unsettled.contains(key)) {
        // An earlier request went unanswered and wasn't found made: the requests are read first.
        say(appID, readingMessage);
        bool sent = false;
        const std::function<QCoro::Task<>()> send = [this, appID, credentials, &held, &sent]() -> QCoro::Task<> {
            sent = true;
            held = co_await sendRequest(appID, credentials);
        };
        const Held read0 = co_await UnansweredWrite::readThenSend(read, send);
        if (dropped()) co_return;
        if (!sent) {
            held = read0;
            if (held == Held::unread) say(appID, notSentMessage + (failure ? QStringLiteral(" ") + *failure : QString()));
        }
    } else {
        held = co_await sendRequest(appID, credentials);
        if (dropped()) co_return;
    }
    if (held == Held::made) {
        m_unsettled.remove(key);
        say(appID, requestedMessage);
        if (m_selected == appID) m_providerStatus = QStringLiteral("noReportsYet");
    }
    m_isCreatingRequest = false;
    publish();
}

QCoro::Task<UnansweredWrite::Held> ConversionFunnelModel::readRequested(QString appID, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    auto reading = m_service->fetchAnalyticsReportRequests(appID, credentials);
    const auto requests = co_await std::move(reading);
    const bool ongoing = std::any_of(requests.cbegin(), requests.cend(), [](const ASCService::AnalyticsReportRequest &request) {
        return request.accessType == QStringLiteral("ONGOING") && !request.stoppedDueToInactivity;
    });
    co_return ongoing ? Held::made : Held::notMade;
}

QCoro::Task<UnansweredWrite::Held> ConversionFunnelModel::sendRequest(QString appID, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer<ConversionFunnelModel> self(this);
    const quint64 account = m_accountGeneration;
    const auto dropped = [&] { return !self || account != m_accountGeneration; };
    const QString key = QStringLiteral("reports:") + appID;
    std::optional<ASCError> unanswered;
    try {
        co_await m_service->createAnalyticsReportRequest(appID, credentials);
        co_return Held::made;
    } catch (const ASCError &error) {
        if (dropped()) co_return Held::unread;
        if (!error.outcomeUnknown()) {
            // Another app chosen meanwhile: the answer is about an app no longer shown, and says nothing under this one.
            say(appID, QStringLiteral("Couldn't enable reports: ") + error.description());
            co_return Held::notMade;
        }
        unanswered = error;
    }
    // It may have been made: nothing is sent again, and the report requests read back say whether it was.
    const bool timedOut = unanswered->timedOut();
    say(appID, mayHaveRequestedMessage(timedOut));
    std::optional<QString> failure;
    const std::function<QCoro::Task<Held>()> read = [this, appID, credentials, &failure]() -> QCoro::Task<Held> {
        QPointer<ConversionFunnelModel> alive(this);
        try {
            co_return co_await readRequested(appID, credentials);
        } catch (const ASCError &error) {
            if (alive) failure = error.description();
            co_return Held::unread;
        }
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [this, appID, timedOut](std::chrono::milliseconds wait) {
        say(appID, notRequestedYetMessage(timedOut, wait));
    };
    const std::function<bool()> alive = [self, account] { return self && account == self->m_accountGeneration; };
    const Held held = co_await UnansweredWrite::settle(read, notYet, alive);
    if (dropped()) co_return Held::unread;
    if (held == Held::made) co_return held;
    m_unsettled.add(key);
    if (held == Held::notMade) say(appID, notRequestedMessage(timedOut));
    else say(appID, mayHaveRequestedMessage(timedOut) + (failure ? QStringLiteral(" Couldn't read the report requests back: ") + *failure
                                                                 : QString()));
    co_return held;
}

void ConversionFunnelModel::say(const QString &appID, const QString &line) {
    if (m_selected != appID) return;
    m_status = line;
    publish();
}

QString ConversionFunnelModel::mayHaveRequestedMessage(bool timedOut) {
    return QStringLiteral("Analytics reports may have been requested: App Store Connect didn't answer") +
           (timedOut ? QStringLiteral(" in time") : QString()) + QStringLiteral(". Reading the app's report requests back\u2026");
}

QString ConversionFunnelModel::notRequestedYetMessage(bool timedOut, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(QStringLiteral("Analytics reports aren't requested yet"),
                                            QStringLiteral("the app has no report request"), timedOut, wait);
}

QString ConversionFunnelModel::notRequestedMessage(bool timedOut) {
    return QStringLiteral("Analytics reports weren't requested: App Store Connect didn't answer") +
           (timedOut ? QStringLiteral(" in time") : QString()) + QStringLiteral(", and ") +
           UnansweredWrite::afterReadsText(QStringLiteral("the app has no report request")) + QLatin1Char('.');
}

const QString ConversionFunnelModel::readingMessage = QStringLiteral(
    "Reading the app's report requests before asking again: App Store Connect never confirmed the first request.");
const QString ConversionFunnelModel::notSentMessage = QStringLiteral(
    "Nothing was sent: the app's report requests couldn't be read to tell whether the first request was made.");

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
