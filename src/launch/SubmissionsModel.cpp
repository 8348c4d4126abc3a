#include "launch/SubmissionsModel.h"

#include "platform/Bounded.h"

#include <QPointer>

QString SubmissionsModel::credentialsHint() {
    return QStringLiteral("Add your App Store Connect API credentials in Settings (Ctrl+,).");
}

SubmissionsModel::SubmissionsModel(QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {}

SubmissionsModel::~SubmissionsModel() = default;

void SubmissionsModel::clear() {
    ++m_generation;
    m_apps.clear();
    m_versionsByApp.clear();
    m_versionsFailed.clear();
    m_isLoading = false;
    m_status.reset();
    m_loadFailed = false;
    Q_EMIT changed();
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
    const auto current = [&] { return self && generation == m_generation; };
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
        m_status = error.description();
        m_loadFailed = true;
        m_isLoading = false;
        Q_EMIT changed();
        co_return;
    }
    if (!current()) co_return;
    m_apps = apps;
    Q_EMIT changed();

    // A few apps' versions at a time; the answers are gathered, then shown at once.
    QHash<QString, QList<AppStoreVersionInfo>> versions;
    std::optional<QString> refused;   // App Store Connect refused for too many requests: no further app is asked
    ASCService &service = *m_service;
    auto reading = Bounded::forEach(apps.size(), appsAtOnce, [&, self](qsizetype index) -> QCoro::Task<bool> {
        const QString appID = apps[index].id;
        try {
            auto fetching = service.fetchVersions(appID, credentials, versionLimit);
            QList<AppStoreVersionInfo> list = co_await std::move(fetching);
            // No more than the ten asked for, even when the answer holds more.
            if (list.size() > versionLimit) list.resize(versionLimit);
            versions.insert(appID, std::move(list));
        } catch (const ASCError &error) {
            if (!error.isRateLimited()) co_return !self.isNull();
            if (!refused) refused = error.description();
            co_return false;
        }
        co_return !self.isNull();
    });
    co_await std::move(reading);
    if (!current()) co_return;
    // An app whose versions weren't read (failed, or never asked) says nothing by its empty list.
    QSet<QString> failed;
    for (const auto &app : std::as_const(apps)) {
        if (versions.contains(app.id)) continue;
        failed.insert(app.id);
        versions.insert(app.id, {});
    }
    m_versionsByApp = std::move(versions);
    m_versionsFailed = std::move(failed);
    m_status = refused;
    m_loadFailed = refused.has_value();
    m_isLoading = false;
    Q_EMIT changed();
}
