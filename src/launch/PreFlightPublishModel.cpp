#include "launch/PreFlightPublishModel.h"

#include "launch/TestFlightTexts.h"
#include "ui/CredentialsStore.h"

#include <QPointer>

const QStringList &PreFlightPublishModel::editableStates() {
    static const QStringList states{QStringLiteral("PREPARE_FOR_SUBMISSION"), QStringLiteral("DEVELOPER_REJECTED"), QStringLiteral("REJECTED"),
                                    QStringLiteral("METADATA_REJECTED"), QStringLiteral("WAITING_FOR_REVIEW")};
    return states;
}

QString PreFlightPublishModel::credentialsHint() {
    return QStringLiteral("Add App Store Connect credentials in Settings (Ctrl+,) to publish from Tolvaren.");
}

QString PreFlightPublishModel::successText() { return QStringLiteral("Submitted for review. Track progress in the Submissions tab."); }

PreFlightPublishModel::PreFlightPublishModel(CredentialsStore &credentials, std::function<int()> failures, QUrl serviceUrl,
                                             const Clock &clock, QObject *parent)
    : QObject(parent), m_credentials(credentials), m_failures(std::move(failures)),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {}

PreFlightPublishModel::~PreFlightPublishModel() = default;

std::optional<AppStoreVersionInfo> PreFlightPublishModel::selectedVersion() const {
    if (!m_selectedVersionID) return std::nullopt;
    for (const auto &version : m_versions)
        if (version.id == *m_selectedVersionID) return version;
    return std::nullopt;
}

std::optional<QString> PreFlightPublishModel::status() const {
    if (!m_unansweredNote) return m_status;
    return m_status ? *m_unansweredNote + QLatin1Char('\n') + *m_status : *m_unansweredNote;
}

bool PreFlightPublishModel::isSubmittable() const {
    const auto version = selectedVersion();
    return version && editableStates().contains(version->state);
}

bool PreFlightPublishModel::awaitsStateChange() const {
    const auto version = selectedVersion();
    if (!version || !m_submitted || version->id != m_submitted->versionID) return false;
    return m_submitted->awaitingReload || version->state == m_submitted->state;
}

bool PreFlightPublishModel::canSubmit() const {
    return m_failures() == 0 && !m_isPublishing && isSubmittable() && m_credentials.credentials().isComplete() && !awaitsStateChange();
}

std::optional<QString> PreFlightPublishModel::confirmationMessage() const {
    const auto version = selectedVersion();
    if (!version) return std::nullopt;
    QString appName = QStringLiteral("your app");
    for (const auto &app : m_apps)
        if (m_selectedAppID && app.id == *m_selectedAppID) {
            appName = app.name;
            break;
        }
    return QStringLiteral("Submits v") + version->versionString + QStringLiteral(" of ") + appName +
           QStringLiteral(" to Apple. Once submitted you can't make further metadata changes until reviewed or rejected.");
}

QCoro::Task<> PreFlightPublishModel::loadPublish() {
    const ASCCredentials credentials = m_credentials.credentials();
    if (!credentials.isComplete()) co_return;
    QPointer self(this);
    const int generation = ++m_appsGeneration;
    ++m_loadsRunning;
    ++m_appsLoadsRunning;
    m_appsError.reset();
    Q_EMIT changed();
    const auto finish = [&] {
        --m_loadsRunning;
        Q_EMIT changed();
    };
    QList<ASCApp> apps;
    try {
        apps = co_await m_service->listAppsReusing(credentials);
    } catch (const ASCError &error) {
        if (!self) co_return;
        --m_appsLoadsRunning;
        if (generation == m_appsGeneration) m_appsError = QStringLiteral("Couldn't load apps: ") + error.description();
        finish();
        co_return;
    }
    if (!self) co_return;
    --m_appsLoadsRunning;
    if (generation != m_appsGeneration) {
        finish();
        co_return;
    }
    m_apps = std::move(apps);
    m_appsLoaded = true;
    if (!m_selectedAppID && !m_apps.isEmpty()) m_selectedAppID = m_apps.first().id;
    Q_EMIT changed();
    if (m_selectedAppID && !m_selectedAppID->isEmpty()) co_await loadVersions();
    if (!self) co_return;
    finish();
}

void PreFlightPublishModel::chooseApp(const QString &appID) {
    if (m_selectedAppID != appID) {
        // The old app's versions go at once; their late answers are dropped.
        ++m_versionsGeneration;
        m_versions.clear();
        m_selectedVersionID.reset();
        m_unansweredNote.reset();
    }
    m_selectedAppID = appID;
    Q_EMIT changed();
    QCoro::connect(loadVersions(), this, [] {});
}

void PreFlightPublishModel::chooseVersion(const QString &versionID) {
    if (m_selectedVersionID == versionID) return;
    m_selectedVersionID = versionID;
    Q_EMIT changed();
}

QCoro::Task<> PreFlightPublishModel::loadVersions() {
    if (!m_selectedAppID || m_selectedAppID->isEmpty()) co_return;
    QPointer self(this);
    const QString appID = *m_selectedAppID;
    const int generation = ++m_versionsGeneration;
    const auto current = [&] { return self && generation == m_versionsGeneration && m_selectedAppID == appID; };
    ++m_loadsRunning;
    Q_EMIT changed();
    std::optional<QList<AppStoreVersionInfo>> versions;
    try {
        versions = co_await m_service->fetchVersions(appID, m_credentials.credentials(), versionLimit);
    } catch (const ASCError &error) {
        if (current()) m_status = error.description();
    }
    if (!self) co_return;
    if (versions && current()) applyVersions(std::move(*versions));
    --m_loadsRunning;
    Q_EMIT changed();
}

void PreFlightPublishModel::applyVersions(QList<AppStoreVersionInfo> versions) {
    m_versions = std::move(versions);
    if (m_versions.size() > versionLimit) m_versions.resize(versionLimit);   // a longer answer than asked for is cut
    if (m_submitted) {
        for (const auto &version : std::as_const(m_versions)) {
            if (version.id != m_submitted->versionID) continue;
            if (m_submitted->awaitingReload) {
                m_submitted->state = version.state;
                m_submitted->awaitingReload = false;
            } else if (version.state != m_submitted->state) {
                m_submitted.reset();
            }
            break;
        }
    }
    if (m_selectedVersionID && selectedVersion()) return;
    m_selectedVersionID.reset();
    for (const auto &version : std::as_const(m_versions))
        if (editableStates().contains(version.state)) {
            m_selectedVersionID = version.id;
            return;
        }
    if (!m_versions.isEmpty()) m_selectedVersionID = m_versions.first().id;
}

QCoro::Task<> PreFlightPublishModel::publish() {
    if (!canSubmit()) co_return;
    QPointer self(this);
    const AppStoreVersionInfo version = *selectedVersion();
    const QString appID = m_selectedAppID.value_or(QString());   // the versions are always the chosen app's
    QString platform = version.platform;
    if (platform.isEmpty() || platform == QStringLiteral("\u2014")) platform = QStringLiteral("IOS");
    const int account = m_accountGeneration;
    m_isPublishing = true;
    m_status.reset();
    m_unansweredNote.reset();
    Q_EMIT changed();
    std::optional<ASCError> failure;
    try {
        co_await m_service->submitVersionForReview(appID, version.id, platform, m_credentials.credentials());
    } catch (const ASCError &error) {
        failure = error;
    }
    if (!self) co_return;
    if (account != m_accountGeneration || (failure && !failure->outcomeUnknown())) {
        // An answer for credentials that have since gone says nothing about the present account.
        if (account == m_accountGeneration) m_status = QStringLiteral("Submit failed: ") + failure->description();
        m_isPublishing = false;
        Q_EMIT changed();
        co_return;
    }
    if (failure) {
        // Whether it went through is for App Store Connect to tell: nothing is
        // marked submitted until the versions read now show it.
        m_unansweredNote = TestFlightTexts::unansweredText(QStringLiteral("v") + version.versionString +
                                                               QStringLiteral(" may have been submitted for review"),
                                                           failure->timedOut());
        Q_EMIT changed();
        co_await loadVersions();
        if (!self) co_return;
        if (account == m_accountGeneration) {
            for (const auto &read : std::as_const(m_versions))
                if (read.id == version.id && read.state != version.state) m_submitted = Submitted{version.id, read.state, false};
        }
        m_isPublishing = false;
        Q_EMIT changed();
        co_return;
    }
    m_submitted = Submitted{version.id, version.state, true};
    m_status = successText();
    Q_EMIT changed();
    co_await loadVersions();
    if (!self) co_return;
    m_isPublishing = false;
    Q_EMIT changed();
}

void PreFlightPublishModel::clear() {
    ++m_appsGeneration;
    ++m_versionsGeneration;
    ++m_accountGeneration;
    m_apps.clear();
    m_selectedAppID.reset();
    m_versions.clear();
    m_selectedVersionID.reset();
    m_appsLoaded = false;
    m_appsError.reset();
    m_status.reset();
    m_unansweredNote.reset();
    m_submitted.reset();
    Q_EMIT changed();
}
