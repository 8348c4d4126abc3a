#include "launch/SubmissionsModel.h"

#include <QPointer>

#include <vector>

namespace {

// The app's versions (no more than the ten asked for, even when the answer
// holds more), or nothing when they couldn't be read.
QCoro::Task<std::optional<QList<AppStoreVersionInfo>>> versionsOrNone(ASCService &service, QString appID, ASCCredentials credentials) {
    QList<AppStoreVersionInfo> versions;
    try {
        versions = co_await service.fetchVersions(appID, credentials, SubmissionsModel::versionLimit);
    } catch (const ASCError &) {
        co_return std::nullopt;
    }
    if (versions.size() > SubmissionsModel::versionLimit) versions.resize(SubmissionsModel::versionLimit);
    co_return versions;
}

}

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

QCoro::Task<> SubmissionsModel::refresh(ASCCredentials credentials) {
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
        apps = co_await m_service->listApps(credentials);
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

    // Every app's request starts now; the answers are gathered, then shown at once.
    std::vector<QCoro::Task<std::optional<QList<AppStoreVersionInfo>>>> requests;
    requests.reserve(apps.size());
    for (const auto &app : std::as_const(apps)) requests.push_back(versionsOrNone(*m_service, app.id, credentials));
    QHash<QString, QList<AppStoreVersionInfo>> versions;
    QSet<QString> failed;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        auto list = co_await std::move(requests[size_t(i)]);
        if (!self) co_return;
        if (!list) failed.insert(apps[i].id);
        versions.insert(apps[i].id, list.value_or(QList<AppStoreVersionInfo>()));
    }
    if (!current()) co_return;
    m_versionsByApp = std::move(versions);
    m_versionsFailed = std::move(failed);
    m_isLoading = false;
    Q_EMIT changed();
}
