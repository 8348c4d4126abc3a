#include "listing/ASCSyncSheetModel.h"

#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"
#include "ui/ReadBackText.h"
#include "connect/UnansweredWrite.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QPointer>

#include <algorithm>

namespace {

const QString check = QStringLiteral("\u2713");
const QString cross = QStringLiteral("\u2717");
const QString doneMessage = QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect.");
const QString stoppingMessage =
    QStringLiteral("The App Store Connect credentials changed: the push stops once the write under way is answered.");
const QString stoppedMessage =
    QStringLiteral("The push stopped when the App Store Connect credentials changed. The rows show what the previous account "
                   "accepted; nothing more was sent to it. Choose an app of this account to push to.");
const QString stoppedNote = QStringLiteral("stopped: the credentials changed");

const QString unsure = QStringLiteral("\u26A0");
const QString readingBack = QStringLiteral("Reading back what App Store Connect holds\u2026");
const QString stoppedThere = QStringLiteral("The push stopped there and sent nothing more.");
const QString submittedMessage = QStringLiteral("Submitted for review. Track status in the Submissions tab.");

std::optional<QString> filled(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A write of the push, with what it sent and where: one App Store Connect
// didn't answer (or answered 5xx) may be held or not, and reading the
// localization back tells.
struct PendingWrite {
    QString locale;
    bool appInfo = true;   // the app info's names; else the version's texts
    QString remoteID;      // the localization it updated; empty for a create
    std::optional<QString> name, subtitle, description, keywords, promotionalText, whatsNew;
    QString appName;         // the app it writes to ("Focus"), as its lines name it
    QString versionString;   // the version of its texts ("1.1")
    std::optional<ASCError> unknown;   // the answer (or none) that left it unconfirmed

    QString group() const { return appInfo ? QStringLiteral("app info") : QStringLiteral("version"); }
    // "de-DE's version texts"
    QString what() const { return locale + (appInfo ? QStringLiteral("'s app info") : QStringLiteral("'s version texts")); }
    // "version texts of v1.1", and " in Focus": the item and its app, as a line shown later names them.
    QString item() const { return appInfo ? QStringLiteral("app info") : QStringLiteral("version texts of v") + versionString; }
    QString inApp() const { return QStringLiteral(" in ") + (appName.isEmpty() ? QStringLiteral("your app") : appName); }
    // "de-DE's version texts of v1.1 in Focus"
    QString whatIn() const { return locale + QStringLiteral("'s ") + item() + inApp(); }
    // "de-DE's version texts weren't saved"
    QString was(bool saved) const {
        return what() + (appInfo ? (saved ? QStringLiteral(" was saved") : QStringLiteral(" wasn't saved"))
                                 : (saved ? QStringLiteral(" were saved") : QStringLiteral(" weren't saved")));
    }
    // "App Store Connect didn't answer", "App Store Connect answered HTTP 502 (Bad Gateway)"
    QString noAnswer() const { return UnansweredWrite::noAnswerText(unknown); }
    // "de-DE's version texts may have been saved: App Store Connect didn't answer. …"
    QString lead() const { return what() + QStringLiteral(" may have been saved: ") + noAnswer() + QStringLiteral(". ") + stoppedThere; }
    // "en-US's new app info in Focus", "en-US's version texts of v1.1 in Focus as sent": as the watch's lines name it.
    QString watchedWhat() const {
        return remoteID.isEmpty() ? locale + QStringLiteral("'s new ") + item() + inApp() : whatIn() + QStringLiteral(" as sent");
    }
    // "create en-US's app info in Focus", "update en-US's version texts of v1.1 in Focus": as the question and a quit name it.
    QString attempt() const { return (remoteID.isEmpty() ? QStringLiteral("create ") : QStringLiteral("update ")) + whatIn(); }
    // "read back after no answer", "read back after HTTP 502": the row's word for it once a read found it.
    QString readBackNote() const {
        return unknown && unknown->kind() == ASCError::Kind::http ? QStringLiteral("read back after HTTP %1").arg(unknown->status())
                                                                  : QStringLiteral("read back after no answer");
    }
    // The row's word for it while it isn't known: "⚠ version: may have been saved (App Store Connect didn't answer)".
    QString unknownResult() const { return unsure + u' ' + group() + QStringLiteral(": may have been saved (") + noAnswer() + u')'; }
};

// The key of a write of the push, as its record is kept: a create, by the
// localization list and locale (a second create would make a second
// localization); an update, by the localization it updates.
QString writeKey(const PendingWrite &write, const QString &appInfoID, const QString &versionID) {
    if (!write.remoteID.isEmpty()) return QStringLiteral("update-localization:") + write.remoteID;
    return (write.appInfo ? QStringLiteral("app-info-localization:") + appInfoID : QStringLiteral("version-localization:") + versionID) +
           u'/' + write.locale;
}

// The texts a write sent, as its record keeps them (absent: not sent).
const char *const sentTexts[] = {"name", "subtitle", "description", "keywords", "promotionalText", "whatsNew"};
std::optional<QString> PendingWrite::*sentField(const QString &name) {
    if (name == QLatin1String("name")) return &PendingWrite::name;
    if (name == QLatin1String("subtitle")) return &PendingWrite::subtitle;
    if (name == QLatin1String("description")) return &PendingWrite::description;
    if (name == QLatin1String("keywords")) return &PendingWrite::keywords;
    if (name == QLatin1String("promotionalText")) return &PendingWrite::promotionalText;
    return &PendingWrite::whatsNew;
}

// What the client records the write under before it leaves, and what its record
// keeps to name it and read it back later (a sheet opened after a start too).
WriteClaim claimOf(const PendingWrite &write, const QString &appID, const QString &appInfoID, const QString &versionID) {
    QJsonObject detail = UnansweredWrite::named(write.watchedWhat(), appID);
    detail.insert(QStringLiteral("locale"), write.locale);
    detail.insert(QStringLiteral("appInfo"), write.appInfo);
    detail.insert(QStringLiteral("remoteID"), write.remoteID);
    QJsonObject sent;
    for (const char *text : sentTexts)
        if (const auto &value = write.*sentField(QLatin1String(text))) sent.insert(QLatin1String(text), *value);
    detail.insert(QStringLiteral("sent"), sent);
    return WriteClaim{writeKey(write, appInfoID, versionID),
                      QStringLiteral("localization:") + (write.appInfo ? appInfoID : versionID) + u'/' + write.locale, write.attempt(),
                      detail};
}

// The update a record kept names, with the texts it sent; none when the record isn't one.
std::optional<PendingWrite> keptUpdate(const QJsonObject &detail) {
    const QString remoteID = detail.value(QStringLiteral("remoteID")).toString();
    if (remoteID.isEmpty() || !detail.value(QStringLiteral("sent")).isObject()) return std::nullopt;
    PendingWrite write{detail.value(QStringLiteral("locale")).toString(), detail.value(QStringLiteral("appInfo")).toBool(), remoteID};
    const QJsonObject sent = detail.value(QStringLiteral("sent")).toObject();
    for (auto it = sent.begin(); it != sent.end(); ++it) write.*sentField(it.key()) = it.value().toString();
    return write;
}

// A text that wasn't sent matches whatever is held; a sent one, the same text (absent reads as empty).
bool holds(const std::optional<QString> &held, const std::optional<QString> &sent) {
    return !sent || held.value_or(QString()) == *sent;
}

// Whether a list read shows what `write` sent: the localization it updated (or,
// for a create, the first of its locale) with every text it carried.
template <class Localization> const Localization *matching(const QList<Localization> &held, const PendingWrite &write) {
    const auto found = std::find_if(held.cbegin(), held.cend(), [&](const Localization &localization) {
        return write.remoteID.isEmpty() ? localization.locale == write.locale : localization.id == write.remoteID;
    });
    return found == held.cend() ? nullptr : &*found;
}
bool heldIn(const QList<ASCService::AppInfoLocalizationSummary> &held, const PendingWrite &write) {
    const auto *found = matching(held, write);
    return found && holds(found->name, write.name) && holds(found->subtitle, write.subtitle);
}
bool heldIn(const QList<ASCService::VersionLocalizationSummary> &held, const PendingWrite &write) {
    const auto *found = matching(held, write);
    return found && holds(found->description, write.description) && holds(found->keywords, write.keywords) &&
           holds(found->promotionalText, write.promotionalText) && holds(found->whatsNew, write.whatsNew);
}

// Whether App Store Connect now holds what the unanswered write sent.
QCoro::Task<bool> holdsWhatWasSent(ASCService &service, PendingWrite write, QString appInfoID, QString versionID,
                                   ASCCredentials credentials) {
    if (write.appInfo) {
        const auto held = co_await service.fetchAppInfoLocalizations(appInfoID, credentials);
        co_return heldIn(held, write);
    }
    const auto held = co_await service.fetchVersionLocalizations(versionID, credentials);
    co_return heldIn(held, write);
}

}

QString ASCSyncSheetModel::stateWords(const QString &state) { return VersionSubmission::stateWords(state); }

ASCSyncSheetModel::ASCSyncSheetModel(ObjectStore &store, PersistentId draft, CredentialsStore &credentials, QUrl serviceUrl,
                                     const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_draft(std::move(draft)), m_credentials(credentials),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)),
      m_submission(std::make_unique<VersionSubmission>(*m_service, QStringLiteral("Track status in the Submissions tab."))) {
    connect(m_submission.get(), &VersionSubmission::watchEnded, this, &ASCSyncSheetModel::submissionWatchEnded);
    // A write of the version settling or watched keeps Push off; its end lets it on again.
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, [this](const QString &account, const QString &key) {
        if (account == writesAccount()) Q_EMIT changed();
        watchedLocalizationChanged(account, key);
        // Every write forgotten (empty), or one of the account shown: its line follows the state.
        if (account.isEmpty() || account == writesAccount()) sayHeld();
    });
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it.
    m_service->followAppLists(
        this, [this]() -> std::optional<ASCCredentials> { return m_appsLoaded ? std::optional(m_credentials.credentials()) : std::nullopt; },
        [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void ASCSyncSheetModel::followApps(const QList<ASCApp> &apps) {
    // A push or submission under way goes on for the app it started with, under the name it had.
    if (apps == m_apps || m_isSyncing || m_isSubmitting || m_isPreparing) return;
    m_apps = apps;
    // The chosen app gone: no other app is chosen in its place, as the push writes to it; the user picks one.
    if (m_selectedAppID && ASCService::stillShown(m_apps, m_selectedAppID) != m_selectedAppID) {
        QCoro::connect(chooseApp(QString()), this, [] {});
        return;
    }
    Q_EMIT changed();
}

ASCSyncSheetModel::~ASCSyncSheetModel() = default;

bool ASCSyncSheetModel::hasCredentials() const { return m_credentials.credentials().isComplete(); }

std::optional<AppStoreVersionInfo> ASCSyncSheetModel::selectedVersion() const {
    if (!m_selectedVersionID) return std::nullopt;
    for (const auto &version : m_versions)
        if (version.id == *m_selectedVersionID) return version;
    return std::nullopt;
}

bool ASCSyncSheetModel::selectedVersionIsEditable() const {
    const auto version = selectedVersion();
    return version && AppStoreVersionInfo::isEditableState(version->state);
}

QString ASCSyncSheetModel::versionStateNote() const {
    const auto version = selectedVersion();
    if (!version || selectedVersionIsEditable()) return {};
    return QStringLiteral("v%1 is %2: App Store Connect doesn't take changes to it now. Pick a draft version if available.")
        .arg(version->versionString, stateWords(version->state));
}

bool ASCSyncSheetModel::canPush() const {
    return hasCredentials() && m_selectedAppID && !m_selectedAppID->isEmpty() && selectedVersionIsEditable() && m_appInfoID &&
           !m_isSyncing && !m_isSubmitting && !m_isPreparing && !submissionWatched() && (m_includeAppInfo || m_includeVersion);
}

QString ASCSyncSheetModel::writesAccount() const {
    return UnansweredWrite::accountOf(m_service->baseUrl(), m_credentials.credentials().accountID());
}

bool ASCSyncSheetModel::submissionWatched() const {
    return m_selectedVersionID && UnansweredWrite::Writes::instance().busy(writesAccount(), VersionSubmission::item(*m_selectedVersionID));
}

bool ASCSyncSheetModel::canSubmit() const { return canOfferSubmission() && !m_isSyncing && !m_isSubmitting && !m_isPreparing; }

QString ASCSyncSheetModel::submissionWait() const {
    if (!canOfferSubmission() || !m_isSyncing) return {};
    return QStringLiteral("Submit once the push has ended: its writes are still going to App Store Connect.");
}

bool ASCSyncSheetModel::canOfferSubmission() const {
    const auto version = selectedVersion();
    return m_didSyncOK && m_pushed && version && version->id == m_pushed->versionID &&
           AppStoreVersionInfo::isEditableState(version->state);
}

QString ASCSyncSheetModel::submissionMessage() const {
    const auto version = selectedVersion();
    if (!version) return {};
    return QStringLiteral("Sends v") + version->versionString + QStringLiteral(" to Apple for review") +
           m_submission->alongsideText(version->id) +
           QStringLiteral(". Once submitted you can't make further metadata changes until it's reviewed or rejected.");
}

QList<LocaleSyncRow> ASCSyncSheetModel::buildRows() const {
    const auto draft = m_store.fetch<MetadataDraft>(m_draft);
    if (!draft) return {};
    QList<LocaleSyncRow> rows;
    rows.append(LocaleSyncRow{QUuid::createUuid(), draft->locale, draft->appName, draft->subtitle, draft->appDescription,
                              draft->keywords, draft->promoText, draft->whatsNew});
    auto locales = m_store.children<LocaleMetadata>(draft->id);
    std::stable_sort(locales.begin(), locales.end(),
                     [](const LocaleMetadata &a, const LocaleMetadata &b) { return a.locale < b.locale; });
    for (const auto &locale : locales)
        rows.append(LocaleSyncRow{QUuid::createUuid(), locale.locale, locale.appName, locale.subtitle, locale.appDescription,
                                  locale.keywords, locale.promoText, locale.whatsNew});
    return rows;
}

// ---- Loading ------------------------------------------------------------------------------

QCoro::Task<> ASCSyncSheetModel::loadApps() {
    if (!hasCredentials() || m_appsRequested) co_return;
    m_appsRequested = true;
    QPointer self(this);
    const int account = m_accountGeneration;
    const auto gone = [&] { return !self || account != m_accountGeneration; };
    m_loadingApps = true;
    Q_EMIT changed();
    QList<ASCApp> apps;
    try {
        apps = co_await m_service->listAppsReusing(m_credentials.credentials());
    } catch (const ASCError &error) {
        if (gone()) co_return;
        m_statusMessage = error.description();
        m_loadingApps = false;
        Q_EMIT changed();
        co_return;
    }
    if (gone()) co_return;
    m_apps = std::move(apps);
    m_appsLoaded = true;
    // After an account change the user picks the app: the draft was last pointed at another account's app.
    if (!m_selectedAppID && !m_apps.isEmpty() && !m_accountChanged) {
        // The app the draft was imported from, when the account has it.
        const auto draft = m_store.fetch<MetadataDraft>(m_draft);
        const QString bundle = draft && draft->cachedBundleID ? draft->cachedBundleID->trimmed() : QString();
        m_selectedAppID = m_apps.first().id;
        if (!bundle.isEmpty()) {
            for (const auto &app : std::as_const(m_apps)) {
                if (app.bundleId == bundle) {
                    m_selectedAppID = app.id;
                    break;
                }
            }
        }
    }
    Q_EMIT changed();
    if (m_selectedAppID) {
        co_await loadVersions();
        if (gone()) co_return;
    }
    m_loadingApps = false;
    Q_EMIT changed();
    sayHeld();
}

QCoro::Task<> ASCSyncSheetModel::loadVersions() {
    if (!m_selectedAppID || m_selectedAppID->isEmpty()) co_return;
    QPointer self(this);
    const QString appID = *m_selectedAppID;
    const int generation = ++m_versionsGeneration;
    const auto current = [&] { return self && generation == m_versionsGeneration; };
    m_loadingVersions = true;
    Q_EMIT changed();

    // Both start now; the versions are awaited first.
    auto versionsTask = m_service->fetchVersions(appID, m_credentials.credentials(), versionLimit);
    auto infosTask = m_service->fetchAppInfos(appID, m_credentials.credentials());

    std::optional<QString> failure;
    QList<AppStoreVersionInfo> versions;
    try {
        versions = co_await std::move(versionsTask);
    } catch (const ASCError &error) {
        failure = error.description();
    }
    if (!current()) co_return;
    if (failure) {
        // The app-info load runs on unobserved; its outcome is dropped.
        m_statusMessage = failure;
        m_loadingVersions = false;
        Q_EMIT changed();
        co_return;
    }
    m_versions = std::move(versions);
    // A submission not confirmed that these versions show made is said found, as the sheet's own line.
    if (const auto found = m_submission->takeUpRead(writesAccount(), appID, m_versions);
        found && !m_isSyncing && !m_isSubmitting && !m_isPreparing && (!m_statusMessage || m_statusMessage == m_heldLine))
        m_statusMessage = found;
    Q_EMIT changed();

    QList<ASCService::AppInfoSummary> infos;
    try {
        infos = co_await std::move(infosTask);
    } catch (const ASCError &error) {
        failure = error.description();
    }
    if (!current()) co_return;
    if (failure) {
        m_statusMessage = failure;
        m_loadingVersions = false;
        Q_EMIT changed();
        co_return;
    }

    // The live or the pending app info, whichever comes first; else the first one.
    m_appInfoID.reset();
    for (const auto &info : std::as_const(infos)) {
        if (info.state == QStringLiteral("READY_FOR_DISTRIBUTION") || info.state == QStringLiteral("PREPARE_FOR_SUBMISSION")) {
            m_appInfoID = info.id;
            break;
        }
    }
    if (!m_appInfoID && !infos.isEmpty()) m_appInfoID = infos.first().id;

    // The selected version stays when the list still has it; else the first editable, else the first.
    const bool kept = m_selectedVersionID && std::any_of(m_versions.cbegin(), m_versions.cend(), [&](const auto &version) {
                          return version.id == *m_selectedVersionID;
                      });
    if (!kept) {
        m_selectedVersionID.reset();
        for (const auto &version : std::as_const(m_versions)) {
            if (AppStoreVersionInfo::isEditableState(version.state)) {
                m_selectedVersionID = version.id;
                break;
            }
        }
        if (!m_selectedVersionID && !m_versions.isEmpty()) m_selectedVersionID = m_versions.first().id;
    }
    m_loadingVersions = false;
    Q_EMIT changed();
    // The app's writes that went unanswered are said whenever the sheet shows the app, until they are confirmed.
    sayHeld();
}

std::optional<QString> ASCSyncSheetModel::heldLine() const {
    if (!hasCredentials() || !m_selectedAppID || m_selectedAppID->isEmpty() || m_versions.isEmpty()) return std::nullopt;
    const QString appID = *m_selectedAppID;
    return UnansweredWrite::heldLines(writesAccount(), [&appID](const QString &key, const QJsonObject &detail) {
        if (const QString submission = VersionSubmission::heldWhat(key, detail, appID); !submission.isEmpty()) return submission;
        const bool localization = key.startsWith(QLatin1String("app-info-localization:")) || key.startsWith(QLatin1String("version-localization:")) ||
                                  key.startsWith(QLatin1String("update-localization:"));
        return localization && UnansweredWrite::appOf(detail) == appID ? UnansweredWrite::whatOf(detail) : QString();
    });
}

void ASCSyncSheetModel::sayHeld() {
    // Only over nothing, or over its own earlier line: a failure or a write's own line stays.
    if (isLoading() || m_isSyncing || m_isSubmitting || m_isPreparing || (m_statusMessage && m_statusMessage != m_heldLine)) return;
    const auto line = heldLine();
    m_heldLine = line;
    if (line == m_statusMessage) return;
    m_statusMessage = line;
    Q_EMIT changed();
}

void ASCSyncSheetModel::clear() {
    ++m_accountGeneration;
    m_accountChanged = true;
    clearTargets();
    m_apps.clear();
    m_selectedAppID.reset();
    m_loadingApps = false;
    m_appsRequested = false;
    m_appsLoaded = false;
    // A push under way stops after the write it waits on, whose outcome (like
    // those before it) stays in its row: they landed on the previous account.
    m_statusMessage = m_isSyncing ? std::optional(stoppingMessage) : std::nullopt;
    if (!m_isSyncing) m_report.clear();
    m_didSyncOK = false;
    m_isSubmitting = false;
    m_isPreparing = false;
    m_pushed.reset();
    m_watchedWrites.clear();   // the new account's line hears nothing of them
    m_submission->forget();
    Q_EMIT changed();
}

void ASCSyncSheetModel::clearTargets() {
    ++m_versionsGeneration;   // a load still running for the previous app publishes nothing
    m_versions.clear();
    m_selectedVersionID.reset();
    m_appInfoID.reset();
    m_loadingVersions = false;
}

QCoro::Task<> ASCSyncSheetModel::chooseApp(QString appID) {
    if (appID.isEmpty()) {
        if (!m_selectedAppID) co_return;
        m_selectedAppID.reset();
    } else {
        if (m_selectedAppID == appID) co_return;
        m_selectedAppID = appID;
    }
    clearTargets();
    // The rows and the line told of what was sent to the previous app; a push
    // or submission still under way for it adds nothing to them.
    ++m_linesGeneration;
    m_report.clear();
    m_statusMessage.reset();
    Q_EMIT changed();
    co_await loadVersions();
}

void ASCSyncSheetModel::chooseVersion(const QString &versionID) {
    std::optional<QString> chosen;
    if (!versionID.isEmpty()) chosen = versionID;
    if (chosen == m_selectedVersionID) return;
    m_selectedVersionID = chosen;
    Q_EMIT changed();
}

void ASCSyncSheetModel::setIncludeAppInfo(bool on) {
    if (m_includeAppInfo == on) return;
    m_includeAppInfo = on;
    Q_EMIT changed();
}

void ASCSyncSheetModel::setIncludeVersion(bool on) {
    if (m_includeVersion == on) return;
    m_includeVersion = on;
    Q_EMIT changed();
}

void ASCSyncSheetModel::setIncludeWhatsNew(bool on) {
    if (m_includeWhatsNew == on) return;
    m_includeWhatsNew = on;
    Q_EMIT changed();
}

// ---- The push -------------------------------------------------------------------------------

QCoro::Task<> ASCSyncSheetModel::push() {
    // A version App Store Connect takes no changes to gets none (the sheet says why).
    if (!m_appInfoID || !selectedVersionIsEditable() || m_isSyncing || m_isSubmitting || m_isPreparing) co_return;
    QPointer self(this);
    // The pass goes to the account it started with, and stops when the credentials are cleared or replaced.
    const ASCCredentials credentials = m_credentials.credentials();
    const int account = m_accountGeneration;

    // The targets and field groups of this pass, as they are when it starts.
    const QString appInfoID = *m_appInfoID;
    const QString versionID = *m_selectedVersionID;
    const QString appID = m_selectedAppID.value_or(QString());
    const QUrl serviceUrl = m_service->baseUrl();
    m_service->setWritesApp(appID);   // the pass's writes are the app's
    QString platform, versionString;
    if (const auto version = selectedVersion()) {
        platform = version->platform;
        versionString = version->versionString;
    }
    if (platform.isEmpty() || platform == QStringLiteral("\u2014")) platform = QStringLiteral("IOS");
    const QString appName = nameOf(m_apps, appID);
    // A write of the pass to `locale`'s app info or version texts, named by its app and version.
    const auto pending = [&](const QString &locale, bool appInfo, const QString &remoteID = {}) {
        PendingWrite write{locale, appInfo, remoteID};
        write.appName = appName;
        write.versionString = versionString;
        return write;
    };
    const bool includeAppInfo = m_includeAppInfo;
    const bool includeVersion = m_includeVersion;
    const bool includeWhatsNew = m_includeWhatsNew;

    m_isSyncing = true;
    m_report.clear();
    m_statusMessage.reset();
    Q_EMIT changed();
    // The rows and the line are this push's while its app stays chosen.
    const int lines = m_linesGeneration;
    const auto say = [&](std::optional<QString> line) {
        if (lines == m_linesGeneration) m_statusMessage = std::move(line);
    };
    const auto tell = [&](const QString &locale, const QString &line) {
        if (lines == m_linesGeneration) m_report.insert(locale, line);
    };

    // Pre-fetch both lists together.
    auto infosTask = m_service->fetchAppInfoLocalizations(appInfoID, credentials);
    auto versionsTask = m_service->fetchVersionLocalizations(versionID, credentials);
    std::optional<QString> failure;
    QList<ASCService::AppInfoLocalizationSummary> infoLocalizations;
    QList<ASCService::VersionLocalizationSummary> versionLocalizations;
    try {
        infoLocalizations = co_await std::move(infosTask);
    } catch (const ASCError &error) {
        failure = error.description();
    }
    if (!failure) {
        try {
            versionLocalizations = co_await std::move(versionsTask);
        } catch (const ASCError &error) {
            failure = error.description();
        }
    }
    if (!self) co_return;
    if (account != m_accountGeneration) {
        // Nothing was written yet.
        say(stoppedMessage);
        m_isSyncing = false;
        Q_EMIT changed();
        co_return;
    }
    if (failure) {
        say(QStringLiteral("Pre-fetch failed: ") + *failure);
        m_isSyncing = false;
        Q_EMIT changed();
        co_return;
    }

    // One remote localization per locale code: the first one listed.
    QHash<QString, QString> infoByLocale, versionByLocale;
    for (const auto &localization : std::as_const(infoLocalizations))
        if (!infoByLocale.contains(localization.locale)) infoByLocale.insert(localization.locale, localization.id);
    for (const auto &localization : std::as_const(versionLocalizations))
        if (!versionByLocale.contains(localization.locale)) versionByLocale.insert(localization.locale, localization.id);

    // The account's writes App Store Connect never confirmed: a create of a
    // locale the pre-fetch (the read before it) still doesn't list is asked
    // about before it goes again; one it lists now was made after all.
    UnansweredWrite::Unsettled writes(UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID()));
    QSet<QString> listed;
    for (const auto &localization : std::as_const(infoLocalizations))
        listed.insert(QStringLiteral("app-info-localization:") + appInfoID + u'/' + localization.locale);
    for (const auto &localization : std::as_const(versionLocalizations))
        listed.insert(QStringLiteral("version-localization:") + versionID + u'/' + localization.locale);
    // An update the lists show made (they hold what it sent) is found too. The push says its own
    // outcome, so the found lines aren't said here.
    UnansweredWrite::foundByRead(
        writes.account(),
        [&](const QString &key, const QJsonObject &detail) {
            bool made = listed.contains(key);
            if (!made && key.startsWith(QLatin1String("update-localization:"))) {
                const auto kept = keptUpdate(detail);
                made = kept && (kept->appInfo ? heldIn(infoLocalizations, *kept) : heldIn(versionLocalizations, *kept));
            }
            return made ? key : QString();
        },
        [](const UnansweredWrite::Watch &watch) { return watch.unconfirmed(); });
    // Whether a create of `locale` may go: yes unless an earlier one is
    // unconfirmed and the user says no. After a yes the list is read once
    // more: a localization of the locale there now is the first attempt's,
    // which the row updates (landed) instead of creating a second.
    enum class Create { send, declined, landed };
    const auto mayCreate = [&](const QString &locale, bool appInfo) -> QCoro::Task<Create> {
        using Held = UnansweredWrite::Held;
        const PendingWrite asked = pending(locale, appInfo);
        const QString key = writeKey(asked, appInfoID, versionID);
        if (!writes.contains(key)) co_return Create::send;
        // Only read and asked until the row's write goes: the line and the button say so.
        m_pushReads = true;
        say(UnansweredWrite::readingText(QStringLiteral("your first attempt to %1 arrived").arg(asked.attempt())));
        Q_EMIT changed();
        const UnansweredWrite::Read read = [&]() -> QCoro::Task<Held> {
            if (!self) co_return Held::unread;
            try {
                if (appInfo) {
                    const auto listed = co_await m_service->fetchAppInfoLocalizations(appInfoID, credentials);
                    for (const auto &localization : listed)
                        if (localization.locale == locale) {
                            infoByLocale.insert(locale, localization.id);
                            co_return Held::made;
                        }
                } else {
                    const auto listed = co_await m_service->fetchVersionLocalizations(versionID, credentials);
                    for (const auto &localization : listed)
                        if (localization.locale == locale) {
                            versionByLocale.insert(locale, localization.id);
                            co_return Held::made;
                        }
                }
            } catch (const ASCError &) {
                co_return Held::unread;
            }
            co_return Held::notMade;
        };
        const std::function<QCoro::Task<>()> create = []() -> QCoro::Task<> { co_return; };   // sent by the row
        const std::function<bool()> alive = [&] { return self && account == m_accountGeneration; };
        const Held held =
            co_await UnansweredWrite::askThenSend(Held::notMade, read, create, UnansweredWrite::resendQuestion(asked.attempt(), UnansweredWrite::Repeat::changesNothing), alive);
        if (self) {
            m_pushReads = false;
            Q_EMIT changed();
        }
        if (held == Held::made) writes.remove(key);
        co_return held == Held::made ? Create::landed : held == Held::notMade ? Create::send : Create::declined;
    };
    // The row's word for a localization the first attempt made while the question stood.
    const auto landedResult = [&](bool appInfo) {
        return check + (appInfo ? QStringLiteral(" app info") : QStringLiteral(" version")) +
               QStringLiteral(" (your first attempt arrived meanwhile: App Store Connect shows it, so it wasn't created again)");
    };
    const auto declinedResult = [&](const QString &locale, bool appInfo) {
        return unsure + u' ' + (appInfo ? QStringLiteral("app info: ") : QStringLiteral("version: ")) +
               UnansweredWrite::notSentAgainText(pending(locale, appInfo).attempt());
    };
    // Answered: nothing of an earlier attempt of it is left unconfirmed.
    const auto answered = [&](const PendingWrite &write) { writes.answered(writeKey(write, appInfoID, versionID)); };
    // What the client records the write as before it leaves.
    const auto claim = [&](const PendingWrite &write) { return claimOf(write, appID, appInfoID, versionID); };
    // Unanswered (or answered 5xx): settled from now, with the app and the words a sheet opened later names it by.
    const auto keepUnanswered = [&](const PendingWrite &write) {
        const WriteClaim kept = claimOf(write, appID, appInfoID, versionID);
        writes.add(kept.key, kept.item, kept.attempt, kept.detail);
    };

    // A pass succeeded when App Store Connect accepted at least one of its writes.
    bool anyAccepted = false;
    bool stopped = false;
    // A write that got no answer ends the pass there: nothing after it is sent.
    std::optional<PendingWrite> unanswered;
    QStringList unansweredResults;
    const auto rows = buildRows();
    // The version texts a row sends, and the rows whose texts App Store Connect
    // took: the version is offered for review only when it holds all of them.
    const auto sendsVersionTexts = [&](const LocaleSyncRow &row) {
        if (versionByLocale.contains(row.locale))
            return (includeVersion && (filled(row.description) || filled(row.keywords) || filled(row.promotionalText))) ||
                   (includeWhatsNew && filled(row.whatsNew));
        return includeVersion && !row.description.isEmpty();
    };
    QSet<QUuid> versionTextsSaved;
    const auto waiting = [&](const QString &locale, const QString &texts) {
        say(UnansweredWrite::waitingText(QStringLiteral("Sending %1's %2").arg(locale, texts)));
        Q_EMIT changed();
    };
    for (const auto &row : rows) {
        // Each write of the row says its own outcome: the app info and the
        // version are separate resources, so one can land while the other
        // fails. A refused app info ends the row before its version.
        QStringList results;
        bool appInfoRefused = false;
        if (includeAppInfo) {
            const auto name = filled(row.name);
            const auto subtitle = filled(row.subtitle);
            const Create creating = name && !infoByLocale.contains(row.locale) ? co_await mayCreate(row.locale, true) : Create::send;
            if (!self) co_return;
            const auto remote = infoByLocale.constFind(row.locale);
            PendingWrite write = pending(row.locale, true, remote != infoByLocale.cend() ? *remote : QString());
            write.name = name;
            write.subtitle = subtitle;
            try {
                if (remote != infoByLocale.cend()) {
                    // Empty texts never erase the remote ones; with nothing to send there is nothing to change.
                    if (name || subtitle) {
                        waiting(row.locale, QStringLiteral("app info"));
                        co_await m_service->updateAppInfoLocalization(claim(write), *remote, name, subtitle, credentials);
                        answered(write);
                        results.append(creating == Create::landed ? landedResult(true) : check + QStringLiteral(" app info"));
                        anyAccepted = true;
                    }
                } else if (name && creating == Create::declined) {
                    results.append(declinedResult(row.locale, true));
                    appInfoRefused = true;   // its version goes with it, or not at all
                } else if (name) {
                    waiting(row.locale, QStringLiteral("app info"));
                    co_await m_service->createAppInfoLocalization(claim(write), appInfoID, row.locale, *name, subtitle, credentials);
                    answered(write);
                    results.append(check + QStringLiteral(" app info (new)"));
                    anyAccepted = true;
                } else if (subtitle) {
                    // App Store Connect creates an app-info localization only with a name.
                    results.append(QStringLiteral("app info needs a name"));
                }
            } catch (const ASCError &error) {
                if (error.outcomeUnknown()) {
                    write.unknown = error;
                    keepUnanswered(write);
                    unanswered = write;
                    results.append(write.unknownResult());
                } else {
                    results.append(cross + QStringLiteral(" app info: ") + error.description());
                    appInfoRefused = true;
                }
            }
            if (!self) co_return;
            stopped = account != m_accountGeneration;
        }
        if (!stopped && !unanswered && !appInfoRefused && (includeVersion || includeWhatsNew)) {
            const Create creating = includeVersion && !row.description.isEmpty() && !versionByLocale.contains(row.locale)
                                        ? co_await mayCreate(row.locale, false)
                                        : Create::send;
            if (!self) co_return;
            const auto remote = versionByLocale.constFind(row.locale);
            PendingWrite write = pending(row.locale, false);
            try {
                if (remote != versionByLocale.cend()) {
                    const auto description = includeVersion ? filled(row.description) : std::nullopt;
                    const auto keywords = includeVersion ? filled(row.keywords) : std::nullopt;
                    const auto promotionalText = includeVersion ? filled(row.promotionalText) : std::nullopt;
                    const auto whatsNew = includeWhatsNew ? filled(row.whatsNew) : std::nullopt;
                    write.remoteID = *remote;
                    write.description = description;
                    write.keywords = keywords;
                    write.promotionalText = promotionalText;
                    write.whatsNew = whatsNew;
                    if (description || keywords || promotionalText || whatsNew) {
                        waiting(row.locale, QStringLiteral("version texts"));
                        co_await m_service->updateVersionLocalization(claim(write), *remote, description, keywords, promotionalText,
                                                                      whatsNew, credentials);
                        answered(write);
                        results.append(creating == Create::landed ? landedResult(false) : check + QStringLiteral(" version"));
                        anyAccepted = true;
                        versionTextsSaved.insert(row.id);
                    }
                } else if (includeVersion && !row.description.isEmpty() && creating == Create::declined) {
                    results.append(declinedResult(row.locale, false));
                } else if (includeVersion && !row.description.isEmpty()) {
                    // A new localization carries all four texts, empty ones too.
                    write.description = row.description;
                    write.keywords = row.keywords;
                    write.promotionalText = row.promotionalText;
                    write.whatsNew = row.whatsNew;
                    waiting(row.locale, QStringLiteral("version texts"));
                    co_await m_service->createVersionLocalization(claim(write), versionID, row.locale, row.description, row.keywords,
                                                                  row.promotionalText, row.whatsNew, credentials);
                    answered(write);
                    results.append(check + QStringLiteral(" version (new)"));
                    anyAccepted = true;
                    versionTextsSaved.insert(row.id);
                }
            } catch (const ASCError &error) {
                if (error.outcomeUnknown()) {
                    write.unknown = error;
                    keepUnanswered(write);
                    unanswered = write;
                    results.append(write.unknownResult());
                } else {
                    results.append(cross + QStringLiteral(" version: ") + error.description());
                }
            }
            if (!self) co_return;
            stopped = account != m_accountGeneration;
        }
        if (stopped) results.append(stoppedNote);
        tell(row.locale, results.isEmpty() ? QStringLiteral("no changes") : results.join(QStringLiteral(" \u00B7 ")));
        Q_EMIT changed();
        if (stopped) break;
        if (unanswered) {
            unansweredResults = results;
            break;
        }
    }
    const auto submittable = [&] {
        return std::all_of(rows.cbegin(), rows.cend(),
                           [&](const LocaleSyncRow &row) { return !sendsVersionTexts(row) || versionTextsSaved.contains(row.id); });
    };
    // What the pass made of the version: offered for review only when it now holds every text sent.
    const auto finish = [&] {
        m_didSyncOK = anyAccepted;
        if (anyAccepted && submittable()) m_pushed = PushedVersion{appID, versionID, platform};
        else m_pushed.reset();
    };
    const QString notOffered =
        QStringLiteral(" Submit for review is offered once App Store Connect holds every locale's version texts: push again.");

    // Not shown after the quick reads (or not read, the account gone): read on
    // for minutes with a service of its own, whatever becomes of the sheet.
    const auto watchWrite = [&](const PendingWrite &write) {
        using Held = UnansweredWrite::Held;
        auto service = std::make_shared<ASCService>(serviceUrl);
        const UnansweredWrite::Read watchRead = [service, write, appInfoID, versionID, credentials]() -> QCoro::Task<Held> {
            try {
                co_return co_await holdsWhatWasSent(*service, write, appInfoID, versionID, credentials) ? Held::made : Held::notMade;
            } catch (const ASCError &) {
            }
            co_return Held::unread;
        };
        UnansweredWrite::Writes::instance().watch(writes.account(), writeKey(write, appInfoID, versionID), watchRead);
    };
    if (unanswered && stopped) watchWrite(*unanswered);
    if (unanswered && !stopped) {
        // Whether it landed is read back, never found out by sending it again;
        // while App Store Connect doesn't hold it, it may still be saving it.
        const PendingWrite write = *unanswered;
        say(write.lead() + u' ' + readingBack);
        Q_EMIT changed();
        std::optional<QString> readFailure;
        // Named functions, not temporaries of the co_await expression that takes them.
        const std::function<QCoro::Task<UnansweredWrite::Held>()> read = [&]() -> QCoro::Task<UnansweredWrite::Held> {
            try {
                const bool held = co_await holdsWhatWasSent(*m_service, write, appInfoID, versionID, credentials);
                co_return held ? UnansweredWrite::Held::made : UnansweredWrite::Held::notMade;
            } catch (const ASCError &error) {
                readFailure = error.description();
            }
            co_return UnansweredWrite::Held::unread;
        };
        const std::function<void(std::chrono::milliseconds)> notYet = [&](std::chrono::milliseconds wait) {
            if (!self || account != m_accountGeneration) return;
            say(UnansweredWrite::notThereYetText(write.what() + (write.appInfo ? QStringLiteral(" isn't saved yet")
                                                                               : QStringLiteral(" aren't saved yet")),
                                                 QStringLiteral("doesn't hold what was sent"), *write.unknown, wait) +
                u' ' + stoppedThere);
            Q_EMIT changed();
        };
        const std::function<bool()> current = [&] { return self && account == m_accountGeneration; };
        const auto settled = co_await UnansweredWrite::settle(read, notYet, current);
        using Held = UnansweredWrite::Held;
        const QString key = writeKey(write, appInfoID, versionID);
        if (settled == Held::made) {
            writes.remove(key);
        } else {
            watchWrite(write);
            if (self && account == m_accountGeneration) m_watchedWrites.insert(key, WatchedWrite{write.locale, write.watchedWhat(), lines});
        }
        if (!self) co_return;
        stopped = account != m_accountGeneration;
        if (stopped) {
            unansweredResults.append(stoppedNote);
        } else if (settled == Held::made) {
            // Shown: saved. (Not shown yet, the row keeps saying it may have been saved while the watch reads on.)
            const bool created = write.remoteID.isEmpty();
            unansweredResults.last() = check + u' ' + write.group() + QStringLiteral(" (") + (created ? QStringLiteral("new, ") : QString()) +
                                       write.readBackNote() + u')';
            anyAccepted = true;
            if (!write.appInfo)
                for (const auto &row : rows)
                    if (row.locale == write.locale) {
                        versionTextsSaved.insert(row.id);
                        break;
                    }
        }
        tell(write.locale, unansweredResults.join(QStringLiteral(" \u00B7 ")));
        if (!stopped) {
            m_isSyncing = false;
            finish();
            const QString stoppedEarly = submittable() || !anyAccepted ? QString() : notOffered;
            say(settled == Held::made
                    ? readBackText(write.was(true), true, QStringLiteral("holds what was sent"), write.noAnswer()) + u' ' + stoppedThere + stoppedEarly
                : settled == Held::notMade
                    ? write.lead() + u' ' + UnansweredWrite::watchText(write.watchedWhat(), writes.watch(key)) + stoppedEarly
                    : write.lead() + QStringLiteral(" Couldn't read it back: ") + readFailure.value_or(QString()) + stoppedEarly);
            Q_EMIT changed();
            co_return;
        }
    }

    m_isSyncing = false;
    if (stopped) {
        // What landed stays in the rows; the new account has nothing to submit.
        say(stoppedMessage);
        Q_EMIT changed();
        co_return;
    }
    finish();
    say(doneMessage + (anyAccepted && !submittable() ? notOffered : QString()));
    Q_EMIT changed();
}

// ---- Submission ---------------------------------------------------------------------------

VersionSubmission::Target ASCSyncSheetModel::submissionTarget(const PushedVersion &pushed) const {
    QString versionString;
    for (const auto &version : m_versions)
        if (version.id == pushed.versionID) versionString = version.versionString;
    return {pushed.appID, pushed.versionID, versionString, pushed.platform, nameOf(m_apps, pushed.appID)};
}

VersionSubmission::ReadState ASCSyncSheetModel::stateReader(PushedVersion target, ASCCredentials credentials) {
    return [this, self = QPointer(this), target, credentials, account = m_accountGeneration]() -> QCoro::Task<VersionSubmission::StateRead> {
        std::optional<AppStoreVersionInfo> found;
        try {
            // The version itself, not the app's newest few, which may not hold it any more.
            found = co_await m_service->fetchVersion(target.appID, target.versionID, credentials);
        } catch (const ASCError &error) {
            co_return VersionSubmission::StateRead{std::nullopt, error.description()};
        }
        if (!self || !found) co_return VersionSubmission::StateRead{};
        if (account == m_accountGeneration) {
            // The version picker shows the state App Store Connect holds now, and Push and Submit follow it.
            for (auto &version : m_versions)
                if (version.id == found->id && version.appID == found->appID) version.state = found->state;
            Q_EMIT changed();
        }
        co_return VersionSubmission::StateRead{found->state, std::nullopt};
    };
}

QCoro::Task<bool> ASCSyncSheetModel::prepareSubmission() {
    if (!canSubmit()) co_return false;
    QPointer self(this);
    const int account = m_accountGeneration;
    const int lines = m_linesGeneration;
    const PushedVersion target = *m_pushed;
    const ASCCredentials credentials = m_credentials.credentials();
    const auto before = m_statusMessage;
    m_isPreparing = true;
    m_statusMessage = VersionSubmission::readingText();
    Q_EMIT changed();
    // Arguments made before the co_await: temporaries in its expression aren't left to the compiler.
    auto submitted = submissionTarget(target);
    auto readState = stateReader(target, credentials);
    const auto stop = co_await m_submission->prepare(std::move(submitted), credentials, std::move(readState));
    if (!self) co_return false;
    m_isPreparing = false;
    if (account != m_accountGeneration || lines != m_linesGeneration) {
        Q_EMIT changed();
        co_return false;
    }
    if (stop && stop->result == VersionSubmission::Result::submitted) m_pushed.reset();
    m_statusMessage = stop ? std::optional(stop->line) : before;
    Q_EMIT changed();
    co_return !stop && canSubmit();
}

QCoro::Task<> ASCSyncSheetModel::submitForReview() {
    if (!canSubmit()) co_return;
    QPointer self(this);
    const int account = m_accountGeneration;
    const int lines = m_linesGeneration;
    const PushedVersion target = *m_pushed;
    const ASCCredentials credentials = m_credentials.credentials();
    m_isSubmitting = true;
    Q_EMIT changed();
    const std::function<bool()> shown = [this, self, account, lines] {
        return self && account == m_accountGeneration && lines == m_linesGeneration;
    };
    const std::function<void(const QString &)> say = [this, shown](const QString &line) {
        if (!shown()) return;
        m_statusMessage = line;
        Q_EMIT changed();
    };
    const auto readState = stateReader(target, credentials);
    auto submitted = submissionTarget(target);
    const auto outcome = co_await m_submission->submit(std::move(submitted), credentials, readState, say, shown);
    if (!self || account != m_accountGeneration) co_return;
    using Result = VersionSubmission::Result;
    // Submitted: offering it again would only send it twice.
    if (outcome.result == Result::submitted) m_pushed.reset();
    if (outcome.result == Result::submitted && outcome.line.isEmpty()) {
        // Answered: its state is read back into the version list.
        say(submittedMessage);
        const auto read = co_await readState();
        if (!self || account != m_accountGeneration) co_return;
        if (read.failure) say(submittedMessage + QStringLiteral(" Couldn't read its state back: ") + *read.failure);
    } else if (!outcome.line.isEmpty()) {
        say(outcome.line);
    }
    m_isSubmitting = false;
    Q_EMIT changed();
}

void ASCSyncSheetModel::submissionWatchEnded(const QString &versionID, bool submitted, const QString &line) {
    if (!m_selectedAppID || std::none_of(m_versions.cbegin(), m_versions.cend(), [&](const auto &v) { return v.id == versionID; })) return;
    m_statusMessage = line;
    if (!submitted) {
        Q_EMIT changed();
        return;
    }
    // Submitted after all: offered no more, and the version list shows the state App Store Connect holds.
    if (m_pushed && m_pushed->versionID == versionID) m_pushed.reset();
    Q_EMIT changed();
    QCoro::connect(readState(versionID), this, [] {});
}

QCoro::Task<> ASCSyncSheetModel::readState(QString versionID) {
    // A named reader: the coroutine runs in it.
    const auto reader = stateReader(PushedVersion{m_selectedAppID.value_or(QString()), versionID, {}}, m_credentials.credentials());
    co_await reader();
}

void ASCSyncSheetModel::watchedLocalizationChanged(const QString &account, const QString &key) {
    const auto watched = m_watchedWrites.find(key);
    if (watched == m_watchedWrites.end() || account != writesAccount()) return;
    const UnansweredWrite::Watch watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    if (watch.pending()) return;
    const WatchedWrite write = watched.value();
    m_watchedWrites.erase(watched);
    // Sent again and answered (that push says so), or the line is of another app by now.
    if (watch.state == UnansweredWrite::Watch::State::none || write.lines != m_linesGeneration || m_isSyncing) return;
    m_statusMessage = UnansweredWrite::watchText(write.what, watch) +
                      (watch.state == UnansweredWrite::Watch::State::found ? QStringLiteral(" Push again to go on from there.") : QString());
    Q_EMIT changed();
}
