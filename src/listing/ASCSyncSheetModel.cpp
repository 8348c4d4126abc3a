#include "listing/ASCSyncSheetModel.h"

#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"

#include <QHash>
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

std::optional<QString> filled(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A write of the push that got no answer, with what it sent: App Store
// Connect may hold it or not, and reading the localization back tells.
struct UnansweredWrite {
    QString locale;
    bool appInfo = true;   // the app info's names; else the version's texts
    QString remoteID;      // the localization it updated; empty for a create
    std::optional<QString> name, subtitle, description, keywords, promotionalText, whatsNew;

    QString group() const { return appInfo ? QStringLiteral("app info") : QStringLiteral("version"); }
    // "de-DE's version texts may have been saved: …"
    QString lead() const {
        return QStringLiteral("%1's %2 may have been saved: App Store Connect didn't answer. The push stopped there and sent "
                              "nothing more.")
            .arg(locale, appInfo ? QStringLiteral("app info") : QStringLiteral("version texts"));
    }
};

// A text that wasn't sent matches whatever is held; a sent one, the same text (absent reads as empty).
bool holds(const std::optional<QString> &held, const std::optional<QString> &sent) {
    return !sent || held.value_or(QString()) == *sent;
}

// Whether App Store Connect now holds what the unanswered write sent: the
// localization it updated (or, for a create, the first of its locale) with
// every text it carried.
QCoro::Task<bool> holdsWhatWasSent(ASCService &service, UnansweredWrite write, QString appInfoID, QString versionID,
                                   ASCCredentials credentials) {
    const auto matches = [&](const auto &localization) {
        return write.remoteID.isEmpty() ? localization.locale == write.locale : localization.id == write.remoteID;
    };
    if (write.appInfo) {
        const auto held = co_await service.fetchAppInfoLocalizations(appInfoID, credentials);
        const auto found = std::find_if(held.cbegin(), held.cend(), matches);
        co_return found != held.cend() && holds(found->name, write.name) && holds(found->subtitle, write.subtitle);
    }
    const auto held = co_await service.fetchVersionLocalizations(versionID, credentials);
    const auto found = std::find_if(held.cbegin(), held.cend(), matches);
    co_return found != held.cend() && holds(found->description, write.description) && holds(found->keywords, write.keywords) &&
        holds(found->promotionalText, write.promotionalText) && holds(found->whatsNew, write.whatsNew);
}

}

QString ASCSyncSheetModel::stateWords(const QString &state) {
    QStringList words = state.split(QLatin1Char('_'));
    for (auto &word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

ASCSyncSheetModel::ASCSyncSheetModel(ObjectStore &store, PersistentId draft, CredentialsStore &credentials, QUrl serviceUrl,
                                     const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_draft(std::move(draft)), m_credentials(credentials),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {}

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
           !m_isSyncing && (m_includeAppInfo || m_includeVersion);
}

bool ASCSyncSheetModel::canSubmit() const { return canOfferSubmission() && !m_isSyncing && !m_isSubmitting; }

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
    return QStringLiteral("Sends v") + version->versionString +
           QStringLiteral(" to Apple for review. Once submitted you can't make further metadata changes until it's "
                          "reviewed or rejected.");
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
}

void ASCSyncSheetModel::clear() {
    ++m_accountGeneration;
    m_accountChanged = true;
    clearTargets();
    m_apps.clear();
    m_selectedAppID.reset();
    m_loadingApps = false;
    m_appsRequested = false;
    // A push under way stops after the write it waits on, whose outcome (like
    // those before it) stays in its row: they landed on the previous account.
    m_statusMessage = m_isSyncing ? std::optional(stoppingMessage) : std::nullopt;
    if (!m_isSyncing) m_report.clear();
    m_didSyncOK = false;
    m_isSubmitting = false;
    m_pushed.reset();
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
    if (!m_appInfoID || !selectedVersionIsEditable() || m_isSyncing) co_return;
    QPointer self(this);
    // The pass goes to the account it started with, and stops when the credentials are cleared or replaced.
    const ASCCredentials credentials = m_credentials.credentials();
    const int account = m_accountGeneration;

    // The targets and field groups of this pass, as they are when it starts.
    const QString appInfoID = *m_appInfoID;
    const QString versionID = *m_selectedVersionID;
    const QString appID = m_selectedAppID.value_or(QString());
    m_service->setWritesApp(appID);   // the pass's writes are the app's
    QString platform;
    if (const auto version = selectedVersion()) platform = version->platform;
    if (platform.isEmpty() || platform == QStringLiteral("\u2014")) platform = QStringLiteral("IOS");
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

    // A pass succeeded when App Store Connect accepted at least one of its writes.
    bool anyAccepted = false;
    bool stopped = false;
    // A write that got no answer ends the pass there: nothing after it is sent.
    std::optional<UnansweredWrite> unanswered;
    QStringList unansweredResults;
    const auto rows = buildRows();
    for (const auto &row : rows) {
        // Each write of the row says its own outcome: the app info and the
        // version are separate resources, so one can land while the other
        // fails. A refused app info ends the row before its version.
        QStringList results;
        bool appInfoRefused = false;
        if (includeAppInfo) {
            const auto name = filled(row.name);
            const auto subtitle = filled(row.subtitle);
            const auto remote = infoByLocale.constFind(row.locale);
            UnansweredWrite write{row.locale, true, remote != infoByLocale.cend() ? *remote : QString(), name, subtitle};
            try {
                if (remote != infoByLocale.cend()) {
                    // Empty texts never erase the remote ones; with nothing to send there is nothing to change.
                    if (name || subtitle) {
                        co_await m_service->updateAppInfoLocalization(*remote, name, subtitle, credentials);
                        results.append(check + QStringLiteral(" app info"));
                        anyAccepted = true;
                    }
                } else if (name) {
                    co_await m_service->createAppInfoLocalization(appInfoID, row.locale, *name, subtitle, credentials);
                    results.append(check + QStringLiteral(" app info (new)"));
                    anyAccepted = true;
                } else if (subtitle) {
                    // App Store Connect creates an app-info localization only with a name.
                    results.append(QStringLiteral("app info needs a name"));
                }
            } catch (const ASCError &error) {
                if (error.outcomeUnknown()) {
                    unanswered = write;
                    results.append(unsure + QStringLiteral(" app info: may have been saved (App Store Connect didn't answer)"));
                } else {
                    results.append(cross + QStringLiteral(" app info: ") + error.description());
                    appInfoRefused = true;
                }
            }
            if (!self) co_return;
            stopped = account != m_accountGeneration;
        }
        if (!stopped && !unanswered && !appInfoRefused && (includeVersion || includeWhatsNew)) {
            const auto remote = versionByLocale.constFind(row.locale);
            UnansweredWrite write{row.locale, false};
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
                        co_await m_service->updateVersionLocalization(*remote, description, keywords, promotionalText,
                                                                      whatsNew, credentials);
                        results.append(check + QStringLiteral(" version"));
                        anyAccepted = true;
                    }
                } else if (includeVersion && !row.description.isEmpty()) {
                    // A new localization carries all four texts, empty ones too.
                    write.description = row.description;
                    write.keywords = row.keywords;
                    write.promotionalText = row.promotionalText;
                    write.whatsNew = row.whatsNew;
                    co_await m_service->createVersionLocalization(versionID, row.locale, row.description, row.keywords,
                                                                  row.promotionalText, row.whatsNew, credentials);
                    results.append(check + QStringLiteral(" version (new)"));
                    anyAccepted = true;
                }
            } catch (const ASCError &error) {
                if (error.outcomeUnknown()) {
                    unanswered = write;
                    results.append(unsure + QStringLiteral(" version: may have been saved (App Store Connect didn't answer)"));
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

    if (unanswered && !stopped) {
        // Whether it landed is read back, never found out by sending it again.
        say(unanswered->lead() + u' ' + readingBack);
        Q_EMIT changed();
        std::optional<bool> held;
        std::optional<QString> readFailure;
        try {
            held = co_await holdsWhatWasSent(*m_service, *unanswered, appInfoID, versionID, credentials);
        } catch (const ASCError &error) {
            readFailure = error.description();
        }
        if (!self) co_return;
        stopped = account != m_accountGeneration;
        if (stopped) {
            unansweredResults.append(stoppedNote);
        } else if (held) {
            const bool created = unanswered->remoteID.isEmpty();
            unansweredResults.last() =
                *held ? check + u' ' + unanswered->group() + (created ? QStringLiteral(" (new, read back after no answer)")
                                                                      : QStringLiteral(" (read back after no answer)"))
                      : cross + u' ' + unanswered->group() + QStringLiteral(": not saved (read back after no answer)");
            anyAccepted = anyAccepted || *held;
        }
        tell(unanswered->locale, unansweredResults.join(QStringLiteral(" \u00B7 ")));
        if (!stopped) {
            m_isSyncing = false;
            say(unanswered->lead() + u' ' +
                (readFailure ? QStringLiteral("Couldn't read it back: ") + *readFailure
                 : *held     ? QStringLiteral("Read back, App Store Connect holds what was sent.")
                             : QStringLiteral("Read back, App Store Connect doesn't hold what was sent: it wasn't saved.")));
            m_didSyncOK = anyAccepted;
            if (anyAccepted) m_pushed = PushedVersion{appID, versionID, platform};
            else m_pushed.reset();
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
    say(doneMessage);
    m_didSyncOK = anyAccepted;
    if (anyAccepted) m_pushed = PushedVersion{appID, versionID, platform};
    else m_pushed.reset();
    Q_EMIT changed();
}

// ---- Submission ---------------------------------------------------------------------------

QCoro::Task<> ASCSyncSheetModel::submitForReview() {
    if (!canSubmit()) co_return;
    QPointer self(this);
    const int account = m_accountGeneration;
    const int lines = m_linesGeneration;
    const PushedVersion target = *m_pushed;
    const QString versionString = selectedVersion()->versionString;
    const ASCCredentials credentials = m_credentials.credentials();
    m_isSubmitting = true;
    Q_EMIT changed();
    std::optional<ASCError> failure;
    try {
        co_await m_service->submitVersionForReview(target.appID, target.versionID, target.platform, credentials);
    } catch (const ASCError &error) {
        failure = error;
    }
    if (!self || account != m_accountGeneration) co_return;
    if (failure && !failure->outcomeUnknown()) {
        if (lines == m_linesGeneration) m_statusMessage = QStringLiteral("Submit failed: ") + failure->description();
        m_isSubmitting = false;
        Q_EMIT changed();
        co_return;
    }
    // Submitted: offering it again would only send it twice.
    if (!failure) m_pushed.reset();
    co_await readBackSubmission(target, versionString, !failure, lines, credentials);
}

QCoro::Task<> ASCSyncSheetModel::readBackSubmission(PushedVersion target, QString versionString, bool answered, int lines,
                                                    ASCCredentials credentials) {
    QPointer self(this);
    const int account = m_accountGeneration;
    const auto say = [&](const QString &line) {
        if (lines == m_linesGeneration) m_statusMessage = line;
    };
    const QString submitted = QStringLiteral("Submitted for review. Track status in the Submissions tab.");
    const QString lead = answered ? submitted
                                  : QStringLiteral("v%1 may have been submitted for review: App Store Connect didn't answer.")
                                        .arg(versionString);
    say(answered ? submitted : lead + QStringLiteral(" Reading back its state\u2026"));
    Q_EMIT changed();
    QList<AppStoreVersionInfo> versions;
    std::optional<QString> readFailure;
    try {
        versions = co_await m_service->fetchVersions(target.appID, credentials, versionLimit);
    } catch (const ASCError &error) {
        readFailure = error.description();
    }
    if (!self || account != m_accountGeneration) co_return;
    m_isSubmitting = false;
    const auto found = std::find_if(versions.cbegin(), versions.cend(), [&](const auto &v) { return v.id == target.versionID; });
    if (readFailure) {
        say(lead + QStringLiteral(" Couldn't read its state back: ") + *readFailure);
    } else if (found == versions.cend()) {
        say(lead + QStringLiteral(" Read back, App Store Connect doesn't list v%1 among the app's newest versions.").arg(versionString));
    } else {
        // The version picker shows the state App Store Connect holds now, and Push follows it.
        for (auto &version : m_versions)
            if (version.id == found->id && version.appID == found->appID) version.state = found->state;
        const QString state = stateWords(found->state);
        if (answered) {
            say(submitted);
        } else if (AppStoreVersionInfo::isSubmittedState(found->state)) {
            m_pushed.reset();
            say(QStringLiteral("v%1 was submitted for review: App Store Connect didn't answer, but now shows it as %2. Track status "
                               "in the Submissions tab.")
                    .arg(versionString, state));
        } else if (AppStoreVersionInfo::isEditableState(found->state)) {
            // Sent again, the submission goes on from the step that went unanswered.
            say(QStringLiteral("v%1 wasn't submitted for review: App Store Connect didn't answer, and shows it as %2. You can "
                               "submit it again.")
                    .arg(versionString, state));
        } else {
            say(lead + QStringLiteral(" Read back, App Store Connect shows v%1 as %2.").arg(versionString, state));
        }
    }
    Q_EMIT changed();
}
