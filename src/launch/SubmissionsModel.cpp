#include "launch/SubmissionsModel.h"

#include "platform/Bounded.h"

#include <QPointer>

#include <algorithm>
#include <limits>

QString SubmissionsModel::credentialsHint() {
    return QStringLiteral("Add your App Store Connect API credentials in Settings (Ctrl+,).");
}

SubmissionsModel::SubmissionsModel(QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)), m_goOn(new QTimer(this)) {
    m_goOn->setSingleShot(true);
    connect(m_goOn, &QTimer::timeout, this, [this] { QCoro::connect(goOn(), this, [] {}); });
}

SubmissionsModel::~SubmissionsModel() = default;

void SubmissionsModel::stopPause() {
    m_goOn->stop();
    m_pausedUntil.reset();
    m_pausedCredentials = {};
}

void SubmissionsModel::clear() {
    ++m_generation;
    stopPause();
    m_apps.clear();
    m_versionsByApp.clear();
    m_states.clear();
    m_failures.clear();
    ++m_listing;
    m_isLoading = false;
    m_status.reset();
    m_loadFailed = false;
    m_failedAgain.reset();
    Q_EMIT changed();
}

void SubmissionsModel::publish(const QString &appID, VersionsState state, QList<AppStoreVersionInfo> versions, QString failure) {
    m_states.insert(appID, state);
    if (state == VersionsState::read) m_versionsByApp.insert(appID, std::move(versions));
    else m_versionsByApp.remove(appID);
    if (failure.isEmpty()) m_failures.remove(appID);
    else m_failures.insert(appID, std::move(failure));
    Q_EMIT versionsChanged(appID);
}

QCoro::Task<> SubmissionsModel::refresh(ASCCredentials credentials, bool readAnew) {
    if (!credentials.isComplete()) {
        m_status = credentialsHint();
        m_loadFailed = false;
        Q_EMIT changed();
        co_return;
    }
    QPointer self(this);
    const int generation = ++m_generation;
    stopPause();
    const auto current = [&] { return self && generation == m_generation; };
    // Another try of what showed as failed: the status line's failure, and
    // each app whose versions couldn't be read.
    m_failedAgain.start(m_loadFailed);
    QHash<QString, FailedAgain> versionsAgain;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it)
        if (it.value() == VersionsState::failed) versionsAgain[it.key()].start(true);
    m_isLoading = true;
    m_status.reset();
    m_loadFailed = false;
    Q_EMIT changed();

    QList<ASCApp> apps;
    try {
        auto listing = m_service->listAppsReusing(credentials, readAnew);
        apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        if (!current()) co_return;
        m_failedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
        m_status = error.description() + m_failedAgain.note(m_clock.timeZone());
        m_loadFailed = true;
        m_isLoading = false;
        Q_EMIT changed();
        co_return;
    }
    if (!current()) co_return;
    // Every app is being checked until its own answer arrives; one read
    // before keeps its versions on screen until the new ones replace them.
    QSet<QString> listed;
    for (const auto &app : std::as_const(apps)) listed.insert(app.id);
    bool relisted = apps.size() != m_apps.size() ||
                    !std::equal(apps.cbegin(), apps.cend(), m_apps.cbegin(), [](const ASCApp &a, const ASCApp &b) {
                        return a.id == b.id && a.name == b.name && a.bundleId == b.bundleId;
                    });
    for (const QString &appID : m_states.keys()) {
        if (listed.contains(appID) && m_states.value(appID) == VersionsState::read) continue;
        m_states.remove(appID);
        m_versionsByApp.remove(appID);
        m_failures.remove(appID);
        relisted = true;
    }
    m_apps = apps;
    if (relisted) ++m_listing;
    Q_EMIT changed();
    co_await readVersions(std::move(credentials), std::move(apps), readAnew, generation, std::move(versionsAgain));
}

QCoro::Task<> SubmissionsModel::goOn() {
    if (!m_pausedUntil) co_return;
    const ASCCredentials credentials = m_pausedCredentials;
    stopPause();
    if (credentials.lease.isRevoked()) co_return;
    QList<ASCApp> left;
    for (const auto &app : std::as_const(m_apps))
        if (versionsState(app.id) == VersionsState::later) left.append(app);
    const int generation = ++m_generation;
    m_failedAgain.reset();
    m_isLoading = true;
    m_status.reset();
    m_loadFailed = false;
    Q_EMIT changed();
    co_await readVersions(credentials, std::move(left), false, generation, {});
}

QCoro::Task<> SubmissionsModel::readVersions(ASCCredentials credentials, QList<ASCApp> apps, bool readAnew, int generation,
                                             QHash<QString, FailedAgain> versionsAgain) {
    QPointer self(this);
    const auto current = [&] { return self && generation == m_generation; };
    // Those left for later are checked again now.
    for (const auto &app : std::as_const(apps)) {
        if (versionsState(app.id) != VersionsState::later) continue;
        m_states.remove(app.id);
        Q_EMIT versionsChanged(app.id);
    }
    // A few apps' versions at a time, each shown as it arrives.
    std::optional<QString> refused;   // App Store Connect refused for too many requests: no further app is asked
    std::optional<QDateTime> paused;  // the hour's allowance is down to the reserve: the rest wait until then
    ASCService &service = *m_service;
    auto reading = Bounded::forEach(apps.size(), appsAtOnce, [&, self](qsizetype index) -> QCoro::Task<bool> {
        if (!current() || paused) co_return false;
        const QString appID = apps[index].id;
        // What another screen read a moment ago costs nothing; anything else waits its turn.
        if (readAnew || !service.versionsKept(appID, credentials)) {
            if (const auto turn = service.walkTurn(credentials); !turn) {
                paused = turn.from;
                co_return false;
            }
        }
        try {
            // Read once for Home and this screen, and kept for both.
            auto fetching = service.fetchVersionsReusing(appID, credentials, readAnew);
            QList<AppStoreVersionInfo> list = co_await std::move(fetching);
            if (current()) publish(appID, VersionsState::read, std::move(list));
        } catch (const ASCError &error) {
            if (!current()) co_return false;
            if (!error.isRateLimited()) {
                FailedAgain &again = versionsAgain[appID];
                again.fail(m_clock.now(), !error.refusedBeforeSending());
                publish(appID, VersionsState::failed, {}, error.description() + again.note(m_clock.timeZone()));
                co_return true;
            }
            if (!refused) {
                refused = error.description();
                m_failedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
            }
            // Asked and refused: its card says so, unlike the apps never asked after it
            // (the refusal itself is said once, on the status line).
            publish(appID, VersionsState::failed, {}, refusedText());
            co_return false;
        }
        co_return current();
    });
    co_await std::move(reading);
    if (!current()) co_return;
    // The apps left unasked after a refusal weren't checked: their empty lists
    // say nothing. Those left for the allowance are read later.
    const bool later = paused && !refused;
    for (const auto &app : std::as_const(apps))
        if (!m_states.contains(app.id)) publish(app.id, later ? VersionsState::later : VersionsState::notChecked, {});
    if (refused) *refused += m_failedAgain.note(m_clock.timeZone());
    else m_failedAgain.reset();
    m_status = refused;
    m_loadFailed = refused.has_value();
    if (later) {
        const auto done = std::count_if(m_apps.cbegin(), m_apps.cend(), [this](const ASCApp &app) {
            const auto state = versionsState(app.id);
            return state == VersionsState::read || state == VersionsState::failed;
        });
        m_status = service.walkPausedText(int(done), int(m_apps.size()), *paused);
        m_pausedUntil = paused;
        m_pausedCredentials = credentials;
        m_goOn->start(int(std::clamp<qint64>(m_clock.now().msecsTo(*paused), 0, std::numeric_limits<int>::max())));
    }
    m_isLoading = false;
    Q_EMIT changed();
}
