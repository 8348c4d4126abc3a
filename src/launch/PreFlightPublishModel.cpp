#include "launch/PreFlightPublishModel.h"

#include "launch/TestFlightTexts.h"
#include "ui/CredentialsStore.h"

#include <QPointer>

#include <algorithm>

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
    return version && AppStoreVersionInfo::isEditableState(version->state);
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

QCoro::Task<> PreFlightPublishModel::loadVersions() { co_await readVersions(); }

QCoro::Task<bool> PreFlightPublishModel::readVersions() {
    if (!m_selectedAppID || m_selectedAppID->isEmpty()) co_return false;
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
    if (!self) co_return false;
    const bool applied = versions && current();
    if (applied) applyVersions(std::move(*versions));
    --m_loadsRunning;
    Q_EMIT changed();
    co_return applied;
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
        if (AppStoreVersionInfo::isEditableState(version.state)) {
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
        const bool timedOut = failure->timedOut();
        m_unansweredNote = TestFlightTexts::unansweredText(QStringLiteral("v") + version.versionString +
                                                               QStringLiteral(" may have been submitted for review"),
                                                           timedOut);
        Q_EMIT changed();
        const bool read = co_await readVersions();
        if (!self) co_return;
        if (read && account == m_accountGeneration) judgeUnanswered(version, timedOut);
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

// The versions read after an unanswered submission say whether it went:
// submitted, or not (Submit stays: a second try goes on from the step that
// went unanswered). A version they don't list, or in a state neither, leaves
// "may have been submitted".
void PreFlightPublishModel::judgeUnanswered(const AppStoreVersionInfo &sent, bool timedOut) {
    const auto read = std::find_if(m_versions.cbegin(), m_versions.cend(), [&](const auto &v) { return v.id == sent.id; });
    if (read == m_versions.cend()) return;
    if (read->state != sent.state) m_submitted = Submitted{sent.id, read->state, false};
    // "v1.1 was submitted for review: App Store Connect didn't answer, but now shows it as …"
    const auto said = [&](const QString &what, const QString &then) {
        return TestFlightTexts::unansweredText(QStringLiteral("v") + sent.versionString + what, timedOut).chopped(1) + then +
               TestFlightTexts::titleCase(read->state) + u'.';
    };
    if (AppStoreVersionInfo::isSubmittedState(read->state))
        m_unansweredNote = said(QStringLiteral(" was submitted for review"), QStringLiteral(", but now shows it as ")) +
                           QStringLiteral(" Track progress in the Submissions tab.");
    else if (AppStoreVersionInfo::isEditableState(read->state))
        m_unansweredNote = said(QStringLiteral(" wasn't submitted for review"), QStringLiteral(", and shows it as ")) +
                           QStringLiteral(" You can submit it again.");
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
