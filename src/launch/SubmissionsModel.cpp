#include "launch/SubmissionsModel.h"

#include "ui/LiveStatsModel.h"

#include "platform/Bounded.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <numeric>

QString SubmissionsModel::credentialsHint() {
    return QStringLiteral("Add your App Store Connect API credentials in Settings (Ctrl+,).");
}

SubmissionsModel::SubmissionsModel(QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)), m_goOn(new QTimer(this)) {
    m_goOn->setSingleShot(true);
    connect(m_goOn, &QTimer::timeout, this, [this] { QCoro::connect(goOn(), this, [] {}); });
    // Another screen's newer read of the same apps (a renamed app) shows on the cards at once. A list
    // with other apps waits for this screen's own next read, which checks each app's versions.
    m_service->followAppLists(this, [this] { return m_listedFor; }, [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void SubmissionsModel::followApps(const QList<ASCApp> &apps) {
    if (apps == m_apps || !ASCService::sameApps(apps, m_apps)) return;
    m_apps = apps;
    ++m_listing;   // the cards are made again, with what each app's versions show now
    Q_EMIT changed();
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
    m_listedFor.reset();
    m_apps.clear();
    m_versionsByApp.clear();
    m_readAt.clear();
    m_earlier.clear();
    m_states.clear();
    m_failures.clear();
    ++m_listing;
    m_isLoading = false;
    m_status.reset();
    m_loadFailed = false;
    m_failedAgain.reset();
    Q_EMIT changed();
}

std::optional<QDateTime> SubmissionsModel::earlierRead(const QString &appID) const {
    if (!m_earlier.contains(appID) || !m_versionsByApp.contains(appID)) return std::nullopt;
    return m_readAt.value(appID);
}

std::optional<QDateTime> SubmissionsModel::readAt(const QString &appID) const {
    if (!m_versionsByApp.contains(appID) || !m_readAt.contains(appID)) return std::nullopt;
    return m_readAt.value(appID);
}

bool SubmissionsModel::showsEarlierRead() const {
    return std::any_of(m_earlier.cbegin(), m_earlier.cend(), [this](const QString &appID) { return m_versionsByApp.contains(appID); });
}

QString SubmissionsModel::asReadText(const QDateTime &readAt, const QDateTime &now, const QTimeZone &zone) {
    const QDateTime local = readAt.toTimeZone(zone);
    const QString text = QStringLiteral("As read at ") + local.time().toString(QStringLiteral("HH:mm"));
    const qint64 days = local.date().daysTo(now.toTimeZone(zone).date());
    if (days == 0) return text;
    if (days == 1) return text + QStringLiteral(" yesterday");
    return text + QStringLiteral(" on ") + QLocale::c().toString(local.date(), QStringLiteral("d MMM"));
}

void SubmissionsModel::publish(const QString &appID, VersionsState state, QList<AppStoreVersionInfo> versions, QString failure) {
    m_states.insert(appID, state);
    m_earlier.remove(appID);
    if (state == VersionsState::read) {
        m_versionsByApp.insert(appID, std::move(versions));
        m_readAt.insert(appID, m_clock.now());
        // The newest reading of the app's versions: every surface showing them follows.
        (m_live ? *m_live : LiveStatsModel::shared()).noteRead(LiveStatsModel::Fact::versions, appID);
    } else {
        m_versionsByApp.remove(appID);
        m_readAt.remove(appID);
    }
    if (failure.isEmpty()) m_failures.remove(appID);
    else m_failures.insert(appID, std::move(failure));
    Q_EMIT versionsChanged(appID);
}

void SubmissionsModel::publishEarlier(const QString &appID, VersionsState state, QList<AppStoreVersionInfo> versions,
                                      const QDateTime &readAt) {
    m_states.insert(appID, state);
    m_versionsByApp.insert(appID, std::move(versions));
    m_readAt.insert(appID, readAt);
    m_earlier.insert(appID);
    m_failures.remove(appID);
    Q_EMIT versionsChanged(appID);
}

void SubmissionsModel::leaveUnread(const QString &appID, VersionsState state, const ASCCredentials &credentials) {
    if (m_versionsByApp.contains(appID)) {
        // What the card showed stays, now as an earlier read's.
        publishEarlier(appID, state, m_versionsByApp.value(appID), m_readAt.value(appID));
        return;
    }
    if (auto kept = m_service->keptVersions(appID, credentials)) {
        publishEarlier(appID, state, std::move(kept->versions), kept->readAt);
        return;
    }
    publish(appID, state, {});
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
    // The apps no longer listed go; every listed app is checked again (readVersions),
    // and what it showed stays on its card until its new answer replaces it.
    QSet<QString> listed;
    for (const auto &app : std::as_const(apps)) listed.insert(app.id);
    bool relisted = apps.size() != m_apps.size() ||
                    !std::equal(apps.cbegin(), apps.cend(), m_apps.cbegin(), [](const ASCApp &a, const ASCApp &b) {
                        return a.id == b.id && a.name == b.name && a.bundleId == b.bundleId;
                    });
    QSet<QString> known(m_states.keyBegin(), m_states.keyEnd());
    known.unite(QSet<QString>(m_versionsByApp.keyBegin(), m_versionsByApp.keyEnd()));
    for (const QString &appID : std::as_const(known)) {
        if (listed.contains(appID)) continue;
        m_states.remove(appID);
        m_versionsByApp.remove(appID);
        m_readAt.remove(appID);
        m_earlier.remove(appID);
        m_failures.remove(appID);
        relisted = true;
    }
    m_apps = apps;
    m_listedFor = credentials;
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
    // Every app of this read is checked now; the versions it shows are an earlier read's until replaced.
    for (const auto &app : std::as_const(apps)) {
        bool changed = m_states.remove(app.id) > 0;
        changed = m_failures.remove(app.id) > 0 || changed;
        if (m_versionsByApp.contains(app.id) && !m_earlier.contains(app.id)) {
            m_earlier.insert(app.id);
            changed = true;
        }
        if (changed) Q_EMIT versionsChanged(app.id);
    }
    // A few apps' versions at a time, each shown as it arrives.
    std::optional<QString> refused;   // App Store Connect refused for too many requests: no further app is asked
    std::optional<QDateTime> paused;  // the hour's allowance is down to the reserve: the rest wait until then
    ASCService &service = *m_service;
    QList<qsizetype> toWalk(apps.size());
    std::iota(toWalk.begin(), toWalk.end(), qsizetype(0));
    const auto readApp = [&, self](qsizetype step) -> QCoro::Task<bool> {
        if (!current() || paused) co_return false;
        const QString appID = apps[toWalk[step]].id;
        // What another screen read a moment ago costs nothing, and says when it was read.
        if (!readAnew) {
            if (auto kept = service.keptVersions(appID, credentials); kept && kept->fresh) {
                publishEarlier(appID, VersionsState::read, std::move(kept->versions), kept->readAt);
                co_return true;
            }
        }
        // The screen in front's own read: it goes where another screen's backfill waits.
        if (const auto turn = service.walkTurn(credentials, 1, RequestAllowance::Priority::foreground); !turn) {
            paused = turn.from;
            co_return false;
        }
        try {
            // Read once for Home and this screen, and kept for both.
            auto fetching = service.fetchVersionsReusing(appID, credentials, true);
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
    };
    for (;;) {
        auto reading = Bounded::forEach(toWalk.size(), appsAtOnce, readApp);
        co_await std::move(reading);
        if (!current()) co_return;
        if (!paused || refused) break;
        // The turn that paused was asked while other apps' requests were under way, which the
        // allowance counts as maybe not in App Store Connect's count yet; their answers may show
        // they were. Asked again with them all in, the read goes on with the apps left, or pauses
        // as the hour stands. A round that settled no app changes nothing: its pause stands.
        const auto before = toWalk.size();
        toWalk.removeIf([&](qsizetype index) { return m_states.contains(apps[index].id); });
        if (toWalk.size() == before || toWalk.isEmpty()) break;
        if (const auto turn = service.walkTurn(credentials, 1, RequestAllowance::Priority::foreground); !turn) {
            paused = turn.from;
            break;
        }
        paused.reset();
    }
    // The apps left unasked after a refusal weren't checked: their empty lists
    // say nothing. Those left for the allowance are read later. Either keeps
    // what it showed.
    const bool later = paused && !refused;
    if (later) m_pausedUntil = paused;   // before the cards say from when
    for (const auto &app : std::as_const(apps))
        if (!m_states.contains(app.id)) leaveUnread(app.id, later ? VersionsState::later : VersionsState::notChecked, credentials);
    if (refused) *refused += m_failedAgain.note(m_clock.timeZone());
    else m_failedAgain.reset();
    m_status = refused;
    m_loadFailed = refused.has_value();
    if (later) {
        // Settled by this read: read, failed, or taken fresh from what was kept; the others are `later`.
        const auto done = std::count_if(m_apps.cbegin(), m_apps.cend(), [this](const ASCApp &app) {
            const auto state = versionsState(app.id);
            return state == VersionsState::read || state == VersionsState::failed;
        });
        m_status = service.walkPausedText(int(done), int(m_apps.size()), *paused);
        m_pausedCredentials = credentials;
        m_goOn->start(int(std::clamp<qint64>(m_clock.now().msecsTo(*paused), 0, std::numeric_limits<int>::max())));
    }
    m_isLoading = false;
    Q_EMIT changed();
}
