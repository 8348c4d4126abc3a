#include "studio/ScreenshotUploadModel.h"

#include "platform/StoreWords.h"
#include "platform/CountText.h"

#include <QJsonArray>

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "listing/LocaleLabels.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotLocaleEntry.h"
#include "studio/ScreenshotCanvas.h"
#include "studio/ScreenshotStudioModel.h"
#include "ui/CredentialsStore.h"
#include "connect/UnansweredWrite.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QRandomGenerator>

namespace {

const QString stoppingMessage =
    QStringLiteral("The App Store Connect credentials changed: the upload stops once the request under way is answered.");

QString oldScreenshots(int n) {
    return QStringLiteral("%1 old screenshot%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

QString isOrAre(int n) { return n == 1 ? QStringLiteral("is") : QStringLiteral("are"); }

// "App Store Connect didn't answer its commit[ in time]", "App Store Connect answered HTTP 502 (Bad Gateway) to
// its commit": how the answer that left `what` unconfirmed is said.
QString answerTo(const std::optional<ASCError> &unknown, const QString &what) {
    const QString said = UnansweredWrite::noAnswerText(unknown);
    const QString didnt = QStringLiteral("App Store Connect didn't answer");
    if (said.startsWith(didnt)) return didnt + QLatin1Char(' ') + what + said.mid(didnt.size());
    return said + QStringLiteral(" to ") + what;
}

// A reservation whose file never came is no screenshot of the set.
bool bareReservation(const ASC::ListedScreenshot &screenshot) { return screenshot.deliveryState == QLatin1String("AWAITING_UPLOAD"); }

}

ScreenshotUploadModel::ScreenshotUploadModel(ObjectStore &store, PersistentId project, CredentialsStore &credentials,
                                             ASCService *service, QObject *parent)
    : QObject(parent), m_store(store), m_projectID(std::move(project)), m_credentials(credentials), m_service(service),
      m_number([] { return int(QRandomGenerator::global()->bounded(1000, 10000)); }) {
    m_serviceOwner = std::shared_ptr<ASCService>(m_service, [](ASCService *service) { service->deleteLater(); });
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, &ScreenshotUploadModel::watchedChanged);
    // Whether Upload is offered follows the writes to the set.
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, [this] { Q_EMIT changed(); });
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it.
    m_service->followAppLists(
        this, [this]() -> std::optional<ASCCredentials> { return m_appsLoaded ? std::optional(m_credentials.credentials()) : std::nullopt; },
        [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void ScreenshotUploadModel::followApps(const QList<ASCApp> &apps) {
    // An upload under way goes on for the app it started with.
    if (apps == m_apps || m_uploading) return;
    m_apps = apps;
    // The chosen app gone: no other app is chosen in its place, as the upload writes to it; the user picks one.
    if (m_appID && ASCService::stillShown(m_apps, m_appID) != m_appID) {
        QCoro::connect(chooseApp(QString()), this, [] {});
        return;
    }
    Q_EMIT changed();
}

QString ScreenshotUploadModel::ascDisplayType(CanvasPreset preset) {
    switch (preset) {
    case CanvasPreset::iPhone69: return QStringLiteral("APP_IPHONE_67");
    case CanvasPreset::iPhone65: return QStringLiteral("APP_IPHONE_65");
    case CanvasPreset::iPad13: return QStringLiteral("APP_IPAD_PRO_3GEN_129");
    case CanvasPreset::macBook: return QStringLiteral("APP_DESKTOP");
    }
    return QStringLiteral("APP_IPHONE_67");
}

QString ScreenshotUploadModel::versionLabel(const AppStoreVersionInfo &version) {
    return QStringLiteral("v") + version.versionString + QStringLiteral(" \u00B7 ") + StoreWords::state(version.state);
}

QString ScreenshotUploadModel::localeLabel(const QString &code) { return Listing::flaggedCode(code); }

QString ScreenshotUploadModel::uploadFileName(CanvasPreset preset, int number) {
    return QStringLiteral("kelvanter-") + ScreenshotStudioModel::presetFilePart(preset) + u'-' + QString::number(number) +
           QStringLiteral(".png");
}

std::optional<ScreenshotProject> ScreenshotUploadModel::project() const { return m_store.fetch<ScreenshotProject>(m_projectID); }

bool ScreenshotUploadModel::hasCredentials() const { return m_credentials.credentials().isComplete(); }

bool ScreenshotUploadModel::canUpload() const {
    return hasCredentials() && m_appID && m_versionID && m_locale && !m_uploading && project().has_value() && !targetBusy();
}

bool ScreenshotUploadModel::targetBusy() const {
    const auto localization = std::find_if(m_localizations.cbegin(), m_localizations.cend(),
                                           [&](const auto &l) { return m_locale && l.locale == *m_locale; });
    const auto project = this->project();
    if (localization == m_localizations.cend() || !project) return false;
    // A press while one is watched reads the set first and asks (upload); while one is read back, none is offered.
    const UnansweredWrite::Unsettled writes = unsettled(m_credentials.credentials());
    const QString displayType = ascDisplayType(project->preset());
    const auto settling = [&](const QString &key) { return writes.watch(key).state == UnansweredWrite::Watch::State::settling; };
    Unconfirmed creation;
    creation.step = Unconfirmed::Step::createSet;
    creation.localizationID = localization->id;
    creation.displayType = displayType;
    if (settling(writeKey(creation))) return true;
    const auto kept = unconfirmedUploads().constFind(targetKey(writes.account(), localization->id, displayType));
    return kept != unconfirmedUploads().cend() && settling(writeKey(*kept));
}

void ScreenshotUploadModel::setReplaceExisting(bool on) {
    m_replace = on;
    Q_EMIT changed();
}

void ScreenshotUploadModel::setStatus(std::optional<QString> text, StatusKind kind) {
    m_status = std::move(text);
    m_statusKind = kind;
    m_statusIsStop = false;
    Q_EMIT changed();
}

void ScreenshotUploadModel::setStopped(const QString &text) {
    m_status = text;
    m_statusKind = StatusKind::failure;
    m_statusIsStop = true;
    Q_EMIT changed();
}

QString ScreenshotUploadModel::stoppedLead() {
    return QStringLiteral("The upload stopped when the App Store Connect credentials changed; nothing more was sent to the "
                          "previous account.");
}

QString ScreenshotUploadModel::stoppedMessage(const StoppedRun &run) {
    QStringList lines{stoppedLead()};
    if (run.committed || run.commitUnknown) {
        lines << (run.committed ? QStringLiteral("%1 was uploaded to %2 there.").arg(run.fileName, run.locale)
                                : QStringLiteral("%1 may have been uploaded to %2 there: %3.")
                                      .arg(run.fileName, run.locale, answerTo(run.unknown, QStringLiteral("its commit"))));
        const int left = run.oldCount - run.deleted;
        if (left > 0)
            lines << QStringLiteral("%1 that %2 to be replaced %3 still in the set.")
                         .arg(oldScreenshots(left))
                         .arg(left == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                         .arg(isOrAre(left));
    } else {
        if (run.deleted > 0) lines << QStringLiteral("%1 had already been deleted there.").arg(oldScreenshots(run.deleted));
        if (run.reserved)
            lines << QStringLiteral("It keeps an uncommitted reservation of %1 in the %2 set of %3; delete it in App Store "
                                    "Connect.")
                         .arg(run.fileName, run.displayType, run.locale);
        else if (run.reservedUnknown)
            lines << QStringLiteral("It may keep an uncommitted reservation of %1 in the %2 set of %3: %4. Look for it in App "
                                    "Store Connect and delete it there.")
                         .arg(run.fileName, run.displayType, run.locale, answerTo(run.unknown, QStringLiteral("it")));
        else
            lines << QStringLiteral("Nothing was uploaded to it.");
    }
    return lines.join(u' ');
}

void ScreenshotUploadModel::finishStopped(const StoppedRun &run) {
    setStopped(stoppedMessage(run));
    finishRun();
}

void ScreenshotUploadModel::setProgress(std::optional<QString> text) {
    m_progress = std::move(text);
    Q_EMIT changed();
}

// ---- Pickers -------------------------------------------------------------------------------

QCoro::Task<> ScreenshotUploadModel::loadApps() {
    if (!hasCredentials()) co_return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    QPointer self(this);
    try {
        auto apps = co_await m_service->listAppsReusing(m_credentials.credentials());
        if (!self) co_return;
        if (generation == m_generation) {
            m_apps = std::move(apps);
            m_appsLoaded = true;
            // After an account change the user picks the app: nothing of the new account is chosen for them.
            if (!m_appID && !m_apps.isEmpty() && !m_accountChanged) m_appID = m_apps.first().id;
            Q_EMIT changed();
            co_await loadVersions(generation);
        }
    } catch (const ASCError &error) {
        if (!self) co_return;
        if (generation == m_generation) setStatus(error.description(), StatusKind::failure);
    }
    if (!self) co_return;
    m_loading = false;
    Q_EMIT changed();
    sayHeld();
}

QCoro::Task<> ScreenshotUploadModel::chooseApp(QString appID) {
    if (m_uploading) co_return;
    const quint64 generation = ++m_generation;
    m_appID = appID.isEmpty() ? std::nullopt : std::optional(appID);
    m_versions.clear();
    m_versionID.reset();
    m_localizations.clear();
    m_locale.reset();
    m_existingIDs.clear();
    sayHeld();   // the line of the previous app's held writes goes with its localizations
    Q_EMIT changed();
    co_await loadVersions(generation);
}

QCoro::Task<> ScreenshotUploadModel::chooseVersion(QString versionID) {
    if (m_uploading) co_return;
    const quint64 generation = ++m_generation;
    m_versionID = versionID.isEmpty() ? std::nullopt : std::optional(versionID);
    m_localizations.clear();
    m_locale.reset();
    m_existingIDs.clear();
    sayHeld();   // the line of the previous version's held writes goes with its localizations
    Q_EMIT changed();
    co_await loadLocalizations(generation);
}

QCoro::Task<> ScreenshotUploadModel::chooseLocale(QString code) {
    if (m_uploading) co_return;
    const quint64 generation = ++m_generation;
    m_locale = code.isEmpty() ? std::nullopt : std::optional(code);
    m_existingIDs.clear();
    Q_EMIT changed();
    co_await refreshExistingCount(generation);
}

QCoro::Task<> ScreenshotUploadModel::loadVersions(quint64 generation) {
    if (!m_appID) co_return;
    QPointer self(this);
    try {
        auto versions = co_await m_service->fetchVersions(*m_appID, m_credentials.credentials(), 10);
        if (!self || generation != m_generation) co_return;
        m_versions = std::move(versions);
        const bool kept = m_versionID && std::any_of(m_versions.begin(), m_versions.end(),
                                                     [&](const auto &v) { return v.id == *m_versionID; });
        if (!kept) m_versionID = m_versions.isEmpty() ? std::nullopt : std::optional(m_versions.first().id);
        Q_EMIT changed();
    } catch (const ASCError &error) {
        if (self && generation == m_generation) setStatus(error.description(), StatusKind::failure);
        co_return;
    }
    co_await loadLocalizations(generation);
}

QCoro::Task<> ScreenshotUploadModel::loadLocalizations(quint64 generation) {
    if (!m_versionID) co_return;
    QPointer self(this);
    try {
        auto localizations = co_await m_service->fetchVersionLocalizations(*m_versionID, m_credentials.credentials());
        if (!self || generation != m_generation) co_return;
        m_localizations = std::move(localizations);
        const bool kept = m_locale && std::any_of(m_localizations.begin(), m_localizations.end(),
                                                  [&](const auto &l) { return l.locale == *m_locale; });
        if (!kept) m_locale = m_localizations.isEmpty() ? std::nullopt : std::optional(m_localizations.first().locale);
        Q_EMIT changed();
    } catch (const ASCError &error) {
        if (self && generation == m_generation) setStatus(error.description(), StatusKind::failure);
        co_return;
    }
    // The writes to the version's sets that went unanswered are said whenever the sheet shows it, until they are confirmed.
    sayHeld();
    co_await refreshExistingCount(generation);
}

QCoro::Task<> ScreenshotUploadModel::refreshExistingCount(quint64 generation) {
    const auto project = this->project();
    const auto localization = std::find_if(m_localizations.begin(), m_localizations.end(),
                                           [&](const auto &l) { return m_locale && l.locale == *m_locale; });
    m_existingIDs.clear();
    Q_EMIT changed();
    if (!project || localization == m_localizations.end()) co_return;
    const QString localizationID = localization->id;
    const QString displayType = ascDisplayType(project->preset());
    QPointer self(this);
    // Both requests of the count go to the account it started on: a set of
    // one account is never asked for with another's credentials.
    const ASCCredentials credentials = m_credentials.credentials();
    QList<ASCService::ListedScreenshot> listed;
    std::optional<QString> setID;
    bool read = true;
    try {
        const auto sets = co_await m_service->fetchScreenshotSets(localizationID, credentials);
        if (!self || generation != m_generation) co_return;
        const auto set = std::find_if(sets.begin(), sets.end(), [&](const auto &s) { return s.displayType == displayType; });
        // (Awaited into a variable of its own: a range-for over an awaited temporary is destroyed twice by this compiler.)
        if (set != sets.end()) {
            setID = set->id;
            listed = co_await m_service->fetchScreenshots(set->id, credentials);
        }
    } catch (const ASCError &) {
        read = false;   // a failed count shows no count; nothing is deleted without a confirmed count
    }
    if (!self || generation != m_generation) co_return;
    if (read) {
        setExisting(listed);
        takeUpCount(localizationID, displayType, setID, listed);
    }
    Q_EMIT changed();
}

void ScreenshotUploadModel::setExisting(const QList<ASC::ListedScreenshot> &listed) {
    m_existingIDs.clear();
    for (const auto &screenshot : listed) {
        if (!screenshot.fileName.isEmpty()) m_fileNames.insert(screenshot.id, screenshot.fileName);
        if (!bareReservation(screenshot)) m_existingIDs.append(screenshot.id);
    }
}

void ScreenshotUploadModel::takeUpCount(const QString &localizationID, const QString &displayType, const std::optional<QString> &setID,
                                        const QList<ASC::ListedScreenshot> &listed) {
    using State = UnansweredWrite::Watch::State;
    using Step = Unconfirmed::Step;
    const ASCCredentials credentials = m_credentials.credentials();
    const QString account = unsettled(credentials).account();
    const auto made = [&](const QString &key, const QJsonObject &detail) -> QString {
        const auto pending = fromDetail(detail, credentials);
        if (!pending || writeKey(*pending) != key || pending->localizationID != localizationID || pending->displayType != displayType) return {};
        const bool inSet = setID && *setID == pending->setID;
        const auto listedIt = [&](const std::function<bool(const ASC::ListedScreenshot &)> &is) {
            return std::any_of(listed.cbegin(), listed.cend(), is);
        };
        bool shown = false;
        switch (pending->step) {
        case Step::createSet: shown = setID.has_value(); break;
        case Step::reservation: shown = inSet && listedIt([&](const auto &s) { return isReservationOf(s, *pending); }); break;
        case Step::commit:
            shown = inSet && listedIt([&](const auto &s) {
                return s.id == pending->screenshotID && (s.isUploaded() || s.deliveryState == QLatin1String("FAILED"));
            });
            break;
        case Step::removal: shown = inSet && !listedIt([&](const auto &s) { return s.id == pending->screenshotID; }); break;
        }
        if (!shown) return {};
        // A reservation found is taken back by the next Upload; a made set or commit leaves nothing to read first.
        const QString target = targetKey(account, localizationID, displayType);
        if (pending->step == Step::reservation) unconfirmedUploads().insert(target, *pending);
        else if (pending->step != Step::removal) unconfirmedUploads().remove(target);
        return watchedWhat(*pending);
    };
    // One still out or read back by the press that sent it is said by that press.
    const QStringList found = UnansweredWrite::foundByRead(
        account, made, [](const UnansweredWrite::Watch &watch) { return watch.state == State::watching || watch.state == State::ranOut; });
    // The sheet's own line: only over nothing, or over the line of its held writes; as many as the held lines show.
    if (found.isEmpty() || m_uploading || (m_status && m_status != m_heldLine)) return;
    setStatus(UnansweredWrite::heldLines(account, [](const QString &, const QJsonObject &) { return QString(); }, {}, found), StatusKind::neutral);
}

// ---- The run ------------------------------------------------------------------------------------

std::optional<ScreenshotCanvas> ScreenshotUploadModel::canvasFor(const QString &locale) const {
    const auto project = this->project();
    if (!project) return std::nullopt;
    for (const auto &entry : m_store.children<ScreenshotLocaleEntry>(project->id))
        if (entry.locale == locale) return ScreenshotCanvas(*project, entry.headline, entry.subheadline);
    return ScreenshotCanvas(*project);
}

std::optional<QByteArray> ScreenshotUploadModel::renderPNG(const QString &locale) const {
    const auto canvas = canvasFor(locale);
    return canvas ? canvas->renderPNG() : std::nullopt;
}

bool ScreenshotUploadModel::cutsText(const QString &locale) const {
    const auto canvas = canvasFor(locale);
    return canvas && canvas->cutsText();
}

void ScreenshotUploadModel::confirmDeletes() {
    m_confirmedIDs = m_pendingDeleteIDs.isEmpty() ? m_existingIDs : m_pendingDeleteIDs;
    m_pendingDeleteIDs.clear();
}

void ScreenshotUploadModel::clear() {
    ++m_accountGeneration;
    ++m_generation;
    m_accountChanged = true;
    m_replace = false;   // a question answered for the old account's set says nothing about the new one's
    m_appsLoaded = false;
    m_apps.clear();
    m_versions.clear();
    m_localizations.clear();
    m_appID.reset();
    m_versionID.reset();
    m_locale.reset();
    m_loading = false;
    if (m_uploading) {
        // The run under way says how it ended once its request is answered.
        m_status = stoppingMessage;
        m_statusKind = StatusKind::neutral;
    } else if (!m_statusIsStop) {
        // A stopped run's outcome stays: what the old account was left with still holds.
        m_status.reset();
        m_statusKind = StatusKind::neutral;
    }
    m_existingIDs.clear();
    m_pendingDeleteIDs.clear();
    m_leftOverIDs.clear();
    m_cleanupMessage.reset();
    Q_EMIT changed();
}

void ScreenshotUploadModel::finishRun() {
    m_uploading = false;
    m_readingFirst = false;
    m_confirmedIDs.clear();
    setProgress(std::nullopt);
}

bool ScreenshotUploadModel::mayWrite(int account, const ASCCredentials &credentials) const {
    // The vendor number alone changing leaves the account, and the run, as they were.
    return account == m_accountGeneration && m_credentials.credentials().isSameAccount(credentials);
}

QCoro::Task<bool> ScreenshotUploadModel::deleteAll(QStringList ids, Unconfirmed where, ASCCredentials credentials, int account,
                                                   QStringList *remaining, QString *declined) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const int n = int(ids.size());
    if (remaining) *remaining = ids;
    const QUrl serviceUrl = m_service->baseUrl();
    for (int k = 1; k <= n; ++k) {
        if (!mayWrite(account, credentials)) co_return true;
        const QString id = ids.at(k - 1);
        const Unconfirmed removal = removalOf(where, id);
        setProgress(QStringLiteral("Deleting existing screenshots (%1 / %2)\u2026").arg(k).arg(n));
        const std::function<QCoro::Task<>()> remove = [&]() -> QCoro::Task<> {
            m_readingFirst = false;
            try {
                co_await m_service->deleteScreenshot(claimOf(removal), id, credentials);
            } catch (const ASCError &error) {
                // Kept before anything else: the sheet may be gone, or the account changed, while it waited.
                if (error.outcomeUnknown()) keepUnanswered(serviceUrl, removal, !self || !mayWrite(account, credentials));
                throw;
            }
        };
        if (unsettled(credentials).contains(writeKey(removal))) {
            // A delete of it not confirmed before: the set, read first, says whether it is still there.
            const UnansweredWrite::Read read = [this, self, where, id, credentials]() -> QCoro::Task<Held> {
                if (!self) co_return Held::unread;
                QList<ASCService::ListedScreenshot> listed;
                try {
                    listed = co_await m_service->fetchScreenshots(where.setID, credentials);
                } catch (const ASCError &) {
                    co_return Held::unread;
                }
                co_return std::any_of(listed.cbegin(), listed.cend(), [&](const auto &s) { return s.id == id; }) ? Held::notMade : Held::made;
            };
            const std::function<bool()> alive = [this, self, account, credentials] { return self && mayWrite(account, credentials); };
            m_readingFirst = true;
            Q_EMIT changed();
            const Held held = co_await UnansweredWrite::readThenSend(read, remove, questionOf(removal), alive);
            if (!self) co_return true;
            m_readingFirst = false;
            if (held == Held::made) unsettled(credentials).remove(writeKey(removal));
            if (held == Held::declined || held == Held::unread) {
                if (declined) *declined = UnansweredWrite::notSentAgainText(attemptText(removal));
                co_return held == Held::unread;
            }
        } else {
            co_await remove();
        }
        if (!self) co_return true;
        if (remaining) remaining->removeOne(id);
    }
    co_return true;
}

void ScreenshotUploadModel::setLeftOvers(QStringList leftOver, std::function<QString(int)> message) {
    m_leftOverIDs = std::move(leftOver);
    m_leftOverText = std::move(message);
    m_cleanupMessage = m_leftOverIDs.isEmpty() ? std::nullopt : std::optional(m_leftOverText(int(m_leftOverIDs.size())));
    Q_EMIT changed();
}

void ScreenshotUploadModel::setCleanup(QStringList leftOver, const QString &reason) {
    setLeftOvers(std::move(leftOver), [reason](int n) {
        return QStringLiteral("%1 couldn't be deleted and %2 still in the set: %3").arg(oldScreenshots(n), isOrAre(n), reason);
    });
}

QCoro::Task<QStringList> ScreenshotUploadModel::cleanUp(QStringList ids, Unconfirmed where, ASCCredentials credentials) {
    QPointer self(this);
    const int account = m_accountGeneration;
    m_leftOverSet = where;
    const QUrl serviceUrl = m_service->baseUrl();
    QStringList remaining;
    std::optional<QString> reason;
    std::optional<ASCError> unknown;
    QString declined;
    bool went = true;
    try {
        went = co_await deleteAll(std::move(ids), where, credentials, account, &remaining, &declined);
    } catch (const ASCError &error) {
        reason = error.description();
        if (error.outcomeUnknown()) unknown = error;
    }
    // (Kept for the watch already when the sheet went or the account changed while it waited.)
    if (!self || !mayWrite(account, credentials)) co_return remaining;
    if (!went) {
        setLeftOvers(remaining, [declined](int n) { return QStringLiteral("%1 %2 still in the set. ").arg(oldScreenshots(n), isOrAre(n)) + declined; });
        co_return remaining;
    }
    if (!unknown) {
        setCleanup(remaining, reason.value_or(QString()));
        co_return remaining;
    }
    // A delete got no answer that proves it: it may have been made. Nothing
    // more is sent; the set read back tells which of the old screenshots are
    // still there, and whether that delete was made.
    const Unconfirmed removal = removalOf(where, remaining.value(0));
    const QString why = answerTo(unknown, QStringLiteral("a delete")) + QStringLiteral(", so the clean-up sent nothing more");
    setProgress(QStringLiteral("Reading the set back\u2026"));
    std::optional<QString> failure;
    QStringList held;
    try {
        const auto listed = co_await m_service->fetchScreenshots(where.setID, credentials);
        for (const auto &screenshot : listed) held.append(screenshot.id);
    } catch (const ASCError &error) {
        failure = error.description();
    }
    const bool gone = !failure && !held.contains(removal.screenshotID);
    if (gone) UnansweredWrite::Writes::instance().found(unsettled(credentials).account(), writeKey(removal));
    else if (!self) keepUnanswered(serviceUrl, removal, true);
    else startWatch(removal);
    if (!self || !mayWrite(account, credentials)) co_return remaining;
    if (failure) {
        setLeftOvers(remaining, [why, failure](int n) {
            return QStringLiteral("%1 may still be in the set: %2, and the set couldn't be read back: %3").arg(oldScreenshots(n), why, *failure);
        });
        co_return remaining;
    }
    QStringList left;
    for (const QString &id : std::as_const(remaining))
        if (held.contains(id)) left.append(id);
    setLeftOvers(left, [why](int k) { return QStringLiteral("Read back, %1 %2 still in the set: %3.").arg(oldScreenshots(k), isOrAre(k), why); });
    co_return left;
}

QCoro::Task<> ScreenshotUploadModel::retryCleanup() {
    if (m_uploading || m_leftOverIDs.isEmpty() || !m_leftOverSet) co_return;
    m_uploading = true;
    Q_EMIT changed();
    QPointer self(this);
    const ASCCredentials credentials = m_credentials.credentials();
    const int account = m_accountGeneration;
    const int count = int(m_leftOverIDs.size());
    const QStringList left = co_await cleanUp(m_leftOverIDs, *m_leftOverSet, credentials);
    if (!self) co_return;
    if (mayWrite(account, credentials)) {
        setProgress(std::nullopt);
        co_await refreshExistingCount(m_generation);
        if (!self) co_return;
    }
    if (!mayWrite(account, credentials)) {
        const int deleted = count - int(left.size());
        setStopped(QStringLiteral("The clean-up stopped when the App Store Connect credentials changed; nothing more was "
                                  "sent to the previous account. It deleted %1 of the %2 old screenshot%3 left there.")
                       .arg(deleted)
                       .arg(count)
                       .arg(count == 1 ? QString() : QStringLiteral("s")));
    }
    finishRun();
}

QCoro::Task<> ScreenshotUploadModel::readBackBeforeUpload(StoppedRun run, QString localizationID, QString setID, QStringList old,
                                                          ASCCredentials credentials, ASCError unknown) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const int account = m_accountGeneration;
    const bool creating = setID.isEmpty();
    const QString noAnswer = UnansweredWrite::noAnswerText(unknown);
    const QString lead = creating ? QStringLiteral("The %1 set of %2 may have been created: %3. Nothing more was sent.")
                                        .arg(run.displayType, run.locale, noAnswer)
                                  : QStringLiteral("The old screenshots may have been deleted: %1. Nothing more was sent.").arg(noAnswer);
    setStatus(lead, StatusKind::neutral);
    setProgress(creating ? QStringLiteral("Reading the sets back\u2026") : QStringLiteral("Reading the set back\u2026"));
    // The write left unconfirmed (kept as it went unanswered): the set's creation, or the
    // delete after those answered.
    Unconfirmed written = whereOf(run, setID, credentials);
    written.step = Unconfirmed::Step::createSet;
    const QString unansweredDelete = creating ? QString() : old.value(run.deleted);
    if (!creating) written = removalOf(written, unansweredDelete);
    QList<ASCService::ListedScreenshot> held;
    bool setFound = !creating;
    std::optional<QString> failure;
    // Made: the set is there, or the screenshot whose delete went unanswered is gone.
    const std::function<QCoro::Task<Held>()> read = [this, &run, localizationID, &setID, &setFound, &held, &failure, creating,
                                                     unansweredDelete, credentials]() -> QCoro::Task<Held> {
        QPointer alive(this);
        QList<ASCService::ListedScreenshot> listed;
        try {
            if (creating) {
                const auto sets = co_await m_service->fetchScreenshotSets(localizationID, credentials);
                if (!alive) co_return Held::unread;
                const auto set = std::find_if(sets.begin(), sets.end(), [&](const auto &s) { return s.displayType == run.displayType; });
                setFound = set != sets.end();
                if (setFound) setID = set->id;
            }
            if (setFound) listed = co_await m_service->fetchScreenshots(setID, credentials);
        } catch (const ASCError &error) {
            if (alive) failure = error.description();
            co_return Held::unread;
        }
        if (!alive) co_return Held::unread;
        failure.reset();
        held = listed;
        if (creating) co_return setFound ? Held::made : Held::notMade;
        co_return std::any_of(held.cbegin(), held.cend(), [&](const auto &s) { return s.id == unansweredDelete; }) ? Held::notMade : Held::made;
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [&run, creating, &unknown, this](std::chrono::milliseconds wait) {
        setStatus(creating ? UnansweredWrite::notThereYetText(QStringLiteral("The %1 set of %2 isn't there yet").arg(run.displayType, run.locale),
                                                              QStringLiteral("the localization doesn't list it"), unknown, wait)
                           : UnansweredWrite::notThereYetText(QStringLiteral("The old screenshot isn't deleted yet"),
                                                              QStringLiteral("the set still holds it"), unknown, wait),
                  StatusKind::neutral);
    };
    const std::function<bool()> alive = [this, self, account, credentials] { return self && mayWrite(account, credentials); };
    const QUrl serviceUrl = m_service->baseUrl();
    const Held settled = co_await UnansweredWrite::settle(read, notYet, alive);
    if (!self) {
        // The sheet went while it was read back: the watch reads it from here.
        if (settled != Held::made) keepUnanswered(serviceUrl, written, true);
        else UnansweredWrite::Writes::instance().found(UnansweredWrite::accountOf(serviceUrl, credentials.accountID()), writeKey(written));
        co_return;
    }
    QString watching;   // the line of a set not shown yet
    if (settled == Held::made) unsettled(credentials).remove(writeKey(written));
    else watching = startWatch(written);
    if (mayWrite(account, credentials)) setExisting(held);   // a failed read-back shows no count, as a failed count does
    if (readBackEnded(account, credentials, run, lead, failure,
                      creating ? QStringLiteral("Couldn't read the sets back: ") : QStringLiteral("Couldn't read the set back: ")))
        co_return;
    QString finding;
    if (creating) {
        finding = setFound ? QStringLiteral("Read back, the set is there: upload again to add the screenshot to it.")
                           : watching;
    } else {
        const auto left = std::count_if(old.cbegin(), old.cend(), [&](const QString &id) {
            return std::any_of(held.cbegin(), held.cend(), [&](const auto &s) { return s.id == id; });
        });
        finding = QStringLiteral("Read back, the set still holds %1 of the %2 old screenshots.").arg(left).arg(old.size());
    }
    // Nothing was uploaded either way; a set not shown yet may still appear.
    setStatus(lead + u' ' + finding, creating && !setFound ? StatusKind::neutral : StatusKind::failure);
    finishRun();
}

bool ScreenshotUploadModel::readBackEnded(int account, const ASCCredentials &credentials, const StoppedRun &run, const QString &lead,
                                          const std::optional<QString> &failure, const QString &couldnt) {
    if (!mayWrite(account, credentials)) {
        finishStopped(run);
        return true;
    }
    if (!failure) return false;
    setStatus(lead + u' ' + couldnt + *failure, StatusKind::failure);
    finishRun();
    return true;
}

QCoro::Task<> ScreenshotUploadModel::readBackUnanswered(StoppedRun run, QString setID, QString screenshotID, QStringList old,
                                                        ASCCredentials credentials, ASCError unknown, QStringList listedBefore) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const int account = m_accountGeneration;
    const QString lead =
        run.commitUnknown
            ? QStringLiteral("%1 may have been uploaded to %2: %3. Nothing more was sent.")
                  .arg(run.fileName, run.locale, answerTo(unknown, QStringLiteral("its commit")))
            : QStringLiteral("%1 may have been reserved in the %2 set of %3: %4. Nothing more was sent.")
                  .arg(run.fileName, run.displayType, run.locale, UnansweredWrite::noAnswerText(unknown));
    setStatus(lead, StatusKind::neutral);
    setProgress(QStringLiteral("Reading the set back\u2026"));
    // (Kept as it went unanswered, keepUnanswered.)
    const Unconfirmed pending = unconfirmedOf(run, setID, screenshotID, credentials, old, listedBefore);
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    // An unanswered reservation is a screenshot of its file name that wasn't listed before it; a commit's, its identifier.
    const auto isIt = [&pending, screenshotID](const ASCService::ListedScreenshot &screenshot) {
        return screenshotID.isEmpty() ? isReservationOf(screenshot, pending) : screenshot.id == screenshotID;
    };
    QList<ASCService::ListedScreenshot> held;
    std::optional<QString> failure;
    // Made: a reservation the set holds; a commit the set holds uploaded (or
    // failed to process: the commit landed either way).
    const std::function<QCoro::Task<Held>()> read = [this, setID, credentials, &held, &failure, &isIt,
                                                     commit = run.commitUnknown]() -> QCoro::Task<Held> {
        QPointer alive(this);
        try {
            auto listed = co_await m_service->fetchScreenshots(setID, credentials);
            if (!alive) co_return Held::unread;
            held = std::move(listed);
            failure.reset();
        } catch (const ASCError &error) {
            if (alive) failure = error.description();
            co_return Held::unread;
        }
        const auto found = std::find_if(held.cbegin(), held.cend(), isIt);
        if (found == held.cend()) co_return Held::notMade;
        if (!commit) co_return Held::made;
        co_return found->isUploaded() || found->deliveryState == QStringLiteral("FAILED") ? Held::made : Held::notMade;
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [this, &run, &held, &isIt, &unknown](std::chrono::milliseconds wait) {
        setStatus(notYetText(run, std::any_of(held.cbegin(), held.cend(), isIt), unknown, wait), StatusKind::neutral);
    };
    const std::function<bool()> alive = [this, self, account, credentials] { return self && mayWrite(account, credentials); };
    const QUrl serviceUrl = m_service->baseUrl();
    const Held settled = co_await UnansweredWrite::settle(read, notYet, alive);
    if (!self) {
        // The sheet went while it was read back: the watch reads it from here.
        if (settled != Held::made) keepUnanswered(serviceUrl, pending, true);
        else UnansweredWrite::Writes::instance().found(writes.account(), writeKey(pending));
        co_return;
    }
    if (settled == Held::made) writes.remove(writeKey(pending));
    if (readBackEnded(account, credentials, run, lead, failure, QStringLiteral("Couldn't read the set back: "))) {
        if (settled != Held::made) startWatch(pending);
        co_return;
    }
    setExisting(held);
    const auto found = std::find_if(held.cbegin(), held.cend(), isIt);
    QString finding;
    StatusKind kind = StatusKind::failure;
    if (settled != Held::made) {
        // Not shown after the quick reads: not known to be made, and maybe still landing (no failure yet).
        kind = StatusKind::neutral;
        finding = startWatch(pending);
    } else if (found->isUploaded()) {
        kind = StatusKind::success;
        if (run.commitUnknown) {
            // Found made: said as made, not as what may have happened.
            setStatus(QStringLiteral("%1 was uploaded to %2: %3, but shows it as uploaded now. Nothing more was sent.")
                          .arg(run.fileName, run.locale, answerTo(unknown, QStringLiteral("its commit"))),
                      kind);
            offerLeftOvers(pending);
            finishRun();
            co_return;
        }
        finding = QStringLiteral("Read back, App Store Connect has it as uploaded.");
    } else if (found->deliveryState == QStringLiteral("FAILED")) {
        finding = QStringLiteral("Read back, App Store Connect has it but couldn't process the file.");
    } else {
        // The run's own reservation, made with no upload: taken back, as a failed part's is.
        finding = (co_await takeBackReservation(pending, found->id, credentials)).finding;
        if (!self) co_return;
        if (!mayWrite(account, credentials)) {
            finishStopped(run);
            co_return;
        }
    }
    setStatus(lead + u' ' + finding, kind);
    // Uploaded after all: the old screenshots it replaces (those still there)
    // are the user's to delete now, with the clean-up's button.
    if (run.commitUnknown && kind == StatusKind::success) offerLeftOvers(pending);
    finishRun();
}

QCoro::Task<ScreenshotUploadModel::TakenBack> ScreenshotUploadModel::takeBackReservation(Unconfirmed reservation, QString screenshotID,
                                                                                       ASCCredentials credentials) {
    QPointer self(this);
    setProgress(QStringLiteral("Taking back the reservation\u2026"));
    const Unconfirmed removal = removalOf(reservation, screenshotID);
    const QUrl serviceUrl = m_service->baseUrl();
    try {
        co_await m_service->deleteScreenshot(claimOf(removal), screenshotID, credentials);
    } catch (const ASCError &error) {
        // An empty reservation: the watch says whether it went, and nothing asks before it is taken back again.
        if (error.outcomeUnknown()) keepUnanswered(serviceUrl, removal, true);
        co_return TakenBack{QStringLiteral("Read back, the set holds it reserved with no upload: it wasn't committed, and taking the "
                                           "reservation back failed (") +
                                error.description() + QStringLiteral("). Delete it in App Store Connect."),
                            false};
    }
    if (self) m_existingIDs.removeAll(screenshotID);
    co_return TakenBack{QStringLiteral("Read back, the set held it reserved with no upload: the reservation was taken back, so nothing was "
                                       "uploaded. Upload sends the screenshot anew."),
                        true};
}

void ScreenshotUploadModel::offerLeftOvers(const Unconfirmed &commit) {
    QStringList left;
    for (const QString &id : commit.old)
        if (m_existingIDs.contains(id)) left.append(id);
    m_leftOverSet = commit;
    if (!left.isEmpty()) setCleanup(left, QStringLiteral("App Store Connect didn't confirm the commit, so the upload sent nothing more."));
}

QCoro::Task<bool> ScreenshotUploadModel::readUnconfirmedFirst(Unconfirmed pending, ASCCredentials credentials) {
    QPointer self(this);
    const bool commit = pending.step == Unconfirmed::Step::commit;
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    const QString key = writeKey(pending);
    const auto forget = [&] { unconfirmedUploads().remove(targetKey(writes.account(), pending.localizationID, pending.displayType)); };
    // Until something is sent again, the press only reads (and asks).
    m_readingFirst = true;
    setProgress(commit ? QStringLiteral("Reading the set first: App Store Connect never confirmed the commit of %1\u2026").arg(pending.fileName)
                       : QStringLiteral("Reading the set first: App Store Connect never confirmed the reservation of %1\u2026")
                             .arg(pending.fileName));
    // What the last read found of the write in the set (none: not there), or why it couldn't be read.
    using UnansweredWrite::Held;
    std::optional<ASCService::ListedScreenshot> found;
    std::optional<QString> failure;
    const UnansweredWrite::Read read = [this, self, &found, &failure, pending, credentials, commit]() -> QCoro::Task<Held> {
        found.reset();
        failure.reset();
        if (!self) co_return Held::unread;
        QList<ASCService::ListedScreenshot> held;
        try {
            held = co_await m_service->fetchScreenshots(pending.setID, credentials);
        } catch (const ASCError &error) {
            failure = error.description();
            co_return Held::unread;
        }
        if (!self) co_return Held::unread;
        setExisting(held);
        const auto shown = std::find_if(held.cbegin(), held.cend(), [&](const ASCService::ListedScreenshot &screenshot) {
            return commit ? screenshot.id == pending.screenshotID : isReservationOf(screenshot, pending);
        });
        if (shown != held.cend()) found = *shown;
        // Nothing to ask: the write is there (a reservation, or a commit shown uploaded or failed), or the
        // commit's reservation is gone (deleted since: the commit can't land, and a new upload makes no second screenshot).
        if (!commit) co_return found ? Held::made : Held::notMade;
        co_return !found || found->isUploaded() || found->deliveryState == QStringLiteral("FAILED") ? Held::made : Held::notMade;
    };
    // Not shown (or not known): a late first attempt would leave two (a second reservation, a commit sent twice).
    // Asked first, and read once more after a yes: one that landed meanwhile is taken up below.
    const std::function<QCoro::Task<>()> sendAgain = []() -> QCoro::Task<> { co_return; };   // sent below
    const std::function<bool()> alive = [self] { return bool(self); };
    const Held held = co_await UnansweredWrite::readThenSend(read, sendAgain, questionOf(pending), alive);
    if (!self) co_return false;
    m_readingFirst = false;
    if (held == Held::unread) co_return false;
    if (held == Held::declined) {
        setStatus(UnansweredWrite::notSentAgainText(attemptText(pending)) +
                      (failure ? QStringLiteral(" The set couldn't be read: ") + *failure : QString()),
                  StatusKind::neutral);
        co_return false;
    }
    if (held == Held::made && found && (found->isUploaded() || found->deliveryState == QStringLiteral("FAILED"))) {
        writes.remove(key);
        forget();
        setStatus(found->isUploaded()
                      ? QStringLiteral("%1 is uploaded to %2: App Store Connect now shows it. Nothing was sent again.").arg(pending.fileName, pending.locale)
                      : QStringLiteral("%1 is in the %2 set of %3, but App Store Connect couldn't process the file. Nothing was sent again.")
                            .arg(pending.fileName, pending.displayType, pending.locale),
                  found->isUploaded() ? StatusKind::success : StatusKind::failure);
        co_return false;
    }
    if (held == Held::made && found) {
        // The earlier reservation is there with no upload: taken back before a new one is made.
        const TakenBack takenBack = co_await takeBackReservation(pending, found->id, credentials);
        if (!self) co_return false;
        if (!takenBack.done) {
            setStatus(takenBack.finding, StatusKind::failure);
            co_return false;
        }
        writes.remove(key);
        forget();
        m_takenBackNote = QStringLiteral("An empty reservation from the earlier attempt was taken back.");
        co_return true;
    }
    if (held == Held::made) {
        // Its reservation is gone: nothing of the first attempt can land.
        writes.answered(key);
        forget();
        co_return true;
    }
    if (!commit) {
        // A new upload: the first reservation, should it still land, is only an empty one. It stays
        // unconfirmed until the new reservation is answered (upload() settles it then).
        forget();
        co_return true;
    }
    // Reserved with its file sent, the commit not shown: the same reservation is committed again.
    const int account = m_accountGeneration;
    StoppedRun run{pending.fileName, pending.locale, pending.displayType, pending.appID, pending.appName};
    run.localizationID = pending.localizationID;
    run.checksum = pending.checksum;
    run.reserved = true;
    setProgress(QStringLiteral("Committing\u2026"));
    const QUrl serviceUrl = m_service->baseUrl();
    std::optional<ASCError> failed;
    try {
        co_await m_service->commitScreenshot(claimOf(pending), pending.screenshotID, pending.checksum, credentials);
    } catch (const ASCError &error) {
        failed = error;
        // Kept before anything else: the sheet may be gone, or the account changed, while it waited.
        if (error.outcomeUnknown()) keepUnanswered(serviceUrl, pending, !self || !mayWrite(account, credentials));
    }
    if (!self) co_return false;
    // Made, or refused on arrival: nothing of the first commit is left unconfirmed. Anything else (a
    // wait asked for, no connection, another account) leaves the first as it was, read first next time.
    if (!failed || UnansweredWrite::refusedOnArrival(*failed)) {
        writes.answered(key);
        forget();
    }
    if (!mayWrite(account, credentials)) {
        run.committed = !failed;
        run.commitUnknown = failed && failed->outcomeUnknown();
        run.unknown = failed;
        finishStopped(run);
        co_return false;
    }
    if (failed && failed->outcomeUnknown()) {
        run.commitUnknown = true;
        co_await readBackUnanswered(run, pending.setID, pending.screenshotID, pending.old, credentials, *failed, {});
        co_return false;
    }
    if (failed) {
        setStatus(QStringLiteral("Upload failed: ") + failed->description(), StatusKind::failure);
        co_return false;
    }
    setStatus(QStringLiteral("Uploaded %1 to %2. Check App Store Connect \u2192 %3.").arg(pending.fileName, pending.locale, pending.displayType),
              StatusKind::success);
    co_await refreshExistingCount(m_generation);
    co_return false;
}

QString ScreenshotUploadModel::notYetText(const StoppedRun &run, bool reserved, const ASCError &unknown, std::chrono::milliseconds wait) {
    if (run.commitUnknown)
        return UnansweredWrite::notThereYetText(run.fileName + QStringLiteral(" isn't uploaded yet"),
                                                reserved ? QStringLiteral("the set holds it reserved with no upload")
                                                         : QStringLiteral("the set doesn't hold it"),
                                                unknown, wait);
    return UnansweredWrite::notThereYetText(run.fileName + QStringLiteral(" isn't reserved yet"), QStringLiteral("the set doesn't hold it"),
                                            unknown, wait);
}

ScreenshotUploadModel::Unconfirmed ScreenshotUploadModel::unconfirmedOf(const StoppedRun &run, const QString &setID,
                                                                         const QString &screenshotID, const ASCCredentials &credentials,
                                                                         const QStringList &old, const QStringList &listedBefore) {
    Unconfirmed pending = whereOf(run, setID, credentials);
    pending.step = run.commitUnknown ? Unconfirmed::Step::commit : Unconfirmed::Step::reservation;
    pending.fileName = run.fileName;
    pending.screenshotID = screenshotID;
    pending.checksum = run.checksum;
    pending.old = old;
    pending.listedBefore = listedBefore;
    return pending;
}

ScreenshotUploadModel::Unconfirmed ScreenshotUploadModel::whereOf(const StoppedRun &run, const QString &setID,
                                                                   const ASCCredentials &credentials) {
    Unconfirmed where;
    where.credentials = credentials;
    where.localizationID = run.localizationID;
    where.locale = run.locale;
    where.displayType = run.displayType;
    where.setID = setID;
    where.appID = run.appID;
    where.appName = run.appName;
    return where;
}

ScreenshotUploadModel::Unconfirmed ScreenshotUploadModel::removalOf(const Unconfirmed &where, const QString &screenshotID) const {
    Unconfirmed removal = where;
    removal.step = Unconfirmed::Step::removal;
    removal.screenshotID = screenshotID;
    removal.fileName = m_fileNames.value(screenshotID);
    removal.checksum.clear();
    removal.old.clear();
    removal.listedBefore.clear();
    return removal;
}

bool ScreenshotUploadModel::isReservationOf(const ASC::ListedScreenshot &screenshot, const Unconfirmed &pending) {
    return screenshot.fileName == pending.fileName && !pending.listedBefore.contains(screenshot.id);
}

QJsonObject ScreenshotUploadModel::detailOf(const Unconfirmed &pending) {
    // The words its lines name it by and its app, for any screen; then what the upload sheet reads it back with.
    QJsonObject detail = UnansweredWrite::named(watchedWhat(pending), pending.appID);
    detail.insert(QStringLiteral("upload"), QJsonObject{{QStringLiteral("step"), int(pending.step)},
                                                        {QStringLiteral("localizationID"), pending.localizationID},
                                                        {QStringLiteral("locale"), pending.locale},
                                                        {QStringLiteral("displayType"), pending.displayType},
                                                        {QStringLiteral("setID"), pending.setID},
                                                        {QStringLiteral("fileName"), pending.fileName},
                                                        {QStringLiteral("screenshotID"), pending.screenshotID},
                                                        {QStringLiteral("checksum"), pending.checksum},
                                                        {QStringLiteral("old"), QJsonArray::fromStringList(pending.old)},
                                                        {QStringLiteral("appName"), pending.appName},
                                                        {QStringLiteral("listedBefore"), QJsonArray::fromStringList(pending.listedBefore)}});
    return detail;
}

std::optional<ScreenshotUploadModel::Unconfirmed> ScreenshotUploadModel::fromDetail(const QJsonObject &detail, const ASCCredentials &credentials) {
    const QJsonObject upload = detail.value(QStringLiteral("upload")).toObject();
    const int step = upload.value(QStringLiteral("step")).toInt(-1);
    if (step < int(Unconfirmed::Step::createSet) || step > int(Unconfirmed::Step::removal)) return std::nullopt;
    const auto ids = [&upload](const char *name) {
        QStringList list;
        for (const QJsonValue &id : upload.value(QLatin1String(name)).toArray()) list.append(id.toString());
        return list;
    };
    Unconfirmed pending;
    pending.step = Unconfirmed::Step(step);
    pending.credentials = credentials;
    pending.localizationID = upload.value(QStringLiteral("localizationID")).toString();
    pending.locale = upload.value(QStringLiteral("locale")).toString();
    pending.displayType = upload.value(QStringLiteral("displayType")).toString();
    pending.setID = upload.value(QStringLiteral("setID")).toString();
    pending.fileName = upload.value(QStringLiteral("fileName")).toString();
    pending.screenshotID = upload.value(QStringLiteral("screenshotID")).toString();
    pending.checksum = upload.value(QStringLiteral("checksum")).toString();
    pending.old = ids("old");
    pending.appID = UnansweredWrite::appOf(detail);
    pending.appName = upload.value(QStringLiteral("appName")).toString();
    pending.listedBefore = ids("listedBefore");
    return pending;
}

std::optional<ScreenshotUploadModel::Unconfirmed> ScreenshotUploadModel::remembered(const UnansweredWrite::Unsettled &writes,
                                                                                    const QString &localizationID, const QString &displayType,
                                                                                    const ASCCredentials &credentials) {
    std::optional<Unconfirmed> latest;
    QDateTime latestSince;
    for (const QString &key : UnansweredWrite::Writes::instance().keys(writes.account())) {
        const UnansweredWrite::Watch watch = writes.watch(key);
        auto pending = fromDetail(writes.detail(key), credentials);
        if (!watch.unconfirmed() || !pending || pending->step == Unconfirmed::Step::removal || pending->localizationID != localizationID ||
            pending->displayType != displayType)
            continue;
        // The key it was kept by is the one it is read and answered by.
        if (writeKey(*pending) != key || (latest && watch.since < latestSince)) continue;
        latest = std::move(pending);
        latestSince = watch.since;
    }
    if (latest) unconfirmedUploads().insert(targetKey(writes.account(), localizationID, displayType), *latest);
    return latest;
}

QHash<QString, ScreenshotUploadModel::Unconfirmed> &ScreenshotUploadModel::unconfirmedUploads() {
    static QHash<QString, Unconfirmed> all;
    // Every write of the registry forgotten (what a quit does): none is kept here either.
    static const QMetaObject::Connection forgotten =
        QObject::connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, [](const QString &account, const QString &key) {
            if (account.isEmpty() && key.isEmpty()) all.clear();
        });
    return all;
}

QString ScreenshotUploadModel::targetKey(const QString &account, const QString &localizationID, const QString &displayType) {
    return account + u'\n' + localizationID + u'/' + displayType;
}

QString ScreenshotUploadModel::writeKey(const Unconfirmed &pending) {
    switch (pending.step) {
    case Unconfirmed::Step::createSet: return QStringLiteral("set:") + pending.localizationID + u'/' + pending.displayType;
    case Unconfirmed::Step::reservation: return QStringLiteral("upload:") + pending.setID + u'/' + pending.fileName;
    case Unconfirmed::Step::commit: return QStringLiteral("commit:") + pending.screenshotID;
    case Unconfirmed::Step::removal: return QStringLiteral("delete-screenshot:") + pending.screenshotID;
    }
    return {};
}

namespace {
// "the APP_IPHONE_67 set of en-US in Focus": the set a write goes to, and its app.
template <class Write> QString setOf(const Write &pending) {
    return QStringLiteral("the %1 set of %2 in %3")
        .arg(pending.displayType, pending.locale, pending.appName.isEmpty() ? QStringLiteral("your app") : pending.appName);
}
// "the screenshot “old.png”", or "a screenshot" when its file name isn't known.
QString screenshotNamed(const QString &fileName) {
    return fileName.isEmpty() ? QStringLiteral("a screenshot") : QStringLiteral("the screenshot \u201C%1\u201D").arg(fileName);
}
}   // namespace

QString ScreenshotUploadModel::watchedWhat(const Unconfirmed &pending) {
    switch (pending.step) {
    case Unconfirmed::Step::createSet: return setOf(pending);
    case Unconfirmed::Step::reservation: return QStringLiteral("the reservation of %1 in %2").arg(pending.fileName, setOf(pending));
    case Unconfirmed::Step::commit: return QStringLiteral("%1 uploaded to %2").arg(pending.fileName, setOf(pending));
    case Unconfirmed::Step::removal:
        return QStringLiteral("the delete of %1 from %2")
            .arg(pending.fileName.isEmpty() ? QStringLiteral("a screenshot") : QStringLiteral("\u201C%1\u201D").arg(pending.fileName), setOf(pending));
    }
    return {};
}

QString ScreenshotUploadModel::attemptText(const Unconfirmed &pending) {
    switch (pending.step) {
    case Unconfirmed::Step::createSet: return QStringLiteral("create ") + setOf(pending);
    case Unconfirmed::Step::reservation: return QStringLiteral("reserve %1 in %2").arg(pending.fileName, setOf(pending));
    case Unconfirmed::Step::commit: return QStringLiteral("commit %1 to %2").arg(pending.fileName, setOf(pending));
    case Unconfirmed::Step::removal: return QStringLiteral("delete %1 from %2").arg(screenshotNamed(pending.fileName), setOf(pending));
    }
    return {};
}

UnansweredWrite::Question ScreenshotUploadModel::questionOf(const Unconfirmed &pending) {
    using Repeat = UnansweredWrite::Repeat;
    // A second reservation would stand beside the first; a localization holds one set of a display
    // type, and a commit again commits the same reservation; a delete again finds nothing left.
    const Repeat repeat = pending.step == Unconfirmed::Step::removal       ? Repeat::findsItGone
                          : pending.step == Unconfirmed::Step::reservation ? Repeat::makesTwo
                                                                           : Repeat::changesNothing;
    return UnansweredWrite::resendQuestion(attemptText(pending), repeat);
}

WriteClaim ScreenshotUploadModel::claimOf(const Unconfirmed &pending) {
    return WriteClaim{writeKey(pending), itemOf(pending), attemptText(pending), detailOf(pending)};
}

QString ScreenshotUploadModel::itemOf(const Unconfirmed &pending) {
    switch (pending.step) {
    case Unconfirmed::Step::createSet: return QStringLiteral("localization:") + pending.localizationID;
    case Unconfirmed::Step::removal: return QStringLiteral("screenshot:") + pending.screenshotID;
    case Unconfirmed::Step::reservation:
    case Unconfirmed::Step::commit: break;
    }
    return QStringLiteral("set:") + pending.setID;
}

void ScreenshotUploadModel::keepUnanswered(const QUrl &service, const Unconfirmed &pending, bool watchNow) {
    UnansweredWrite::Unsettled writes(UnansweredWrite::accountOf(service, pending.credentials.accountID()));
    const QString key = writeKey(pending);
    const WriteClaim kept = claimOf(pending);
    writes.add(key, kept.item, kept.attempt, kept.detail);
    // A sheet that goes on reads it back and hands it to the watch itself (startWatch).
    if (!watchNow) return;
    if (pending.step != Unconfirmed::Step::removal)
        unconfirmedUploads().insert(targetKey(writes.account(), pending.localizationID, pending.displayType), pending);
    auto reader = std::make_shared<ASCService>(service);
    UnansweredWrite::Writes::instance().watch(writes.account(), key, [reader, pending]() { return shownMade(reader, pending); });
}

UnansweredWrite::Unsettled ScreenshotUploadModel::unsettled(const ASCCredentials &credentials) const {
    return UnansweredWrite::Unsettled(UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID()));
}

QCoro::Task<UnansweredWrite::Held> ScreenshotUploadModel::shownMade(std::shared_ptr<ASCService> service, Unconfirmed pending) {
    using UnansweredWrite::Held;
    using Step = Unconfirmed::Step;
    try {
        if (pending.step == Step::createSet) {
            const auto sets = co_await service->fetchScreenshotSets(pending.localizationID, pending.credentials);
            co_return std::any_of(sets.cbegin(), sets.cend(), [&](const auto &set) { return set.displayType == pending.displayType; })
                ? Held::made
                : Held::notMade;
        }
        const auto held = co_await service->fetchScreenshots(pending.setID, pending.credentials);
        const bool listed = std::any_of(held.cbegin(), held.cend(), [&](const auto &screenshot) { return screenshot.id == pending.screenshotID; });
        if (pending.step == Step::removal) co_return listed ? Held::notMade : Held::made;
        const bool shown = std::any_of(held.cbegin(), held.cend(), [&](const ASCService::ListedScreenshot &screenshot) {
            if (pending.step == Step::reservation) return isReservationOf(screenshot, pending);
            return screenshot.id == pending.screenshotID && (screenshot.isUploaded() || screenshot.deliveryState == QStringLiteral("FAILED"));
        });
        co_return shown ? Held::made : Held::notMade;
    } catch (const ASCError &) {
        co_return Held::unread;
    }
}

QString ScreenshotUploadModel::startWatch(Unconfirmed pending) {
    const UnansweredWrite::Unsettled writes = unsettled(pending.credentials);
    const QString key = writeKey(pending);
    if (pending.step != Unconfirmed::Step::removal)
        unconfirmedUploads().insert(targetKey(writes.account(), pending.localizationID, pending.displayType), pending);
    auto service = std::make_shared<ASCService>(m_service->baseUrl());
    const UnansweredWrite::Read read = [service, pending]() { return shownMade(service, pending); };
    UnansweredWrite::Writes::instance().watch(writes.account(), key, read);
    m_watched.insert(key, Watched{pending, m_accountGeneration});
    return UnansweredWrite::watchText(watchedWhat(pending), writes.watch(key));
}

std::optional<QString> ScreenshotUploadModel::heldLine() const {
    const auto project = this->project();
    if (!hasCredentials() || !project || m_localizations.isEmpty()) return std::nullopt;
    const QString displayType = ascDisplayType(project->preset());
    QSet<QString> shown;
    for (const auto &localization : m_localizations) shown.insert(localization.id);
    return UnansweredWrite::heldLines(unsettled(m_credentials.credentials()).account(), [&](const QString &key, const QJsonObject &detail) {
        const auto pending = fromDetail(detail, {});
        // Named as the watch's lines name it, by the key it was kept by.
        if (!pending || !shown.contains(pending->localizationID) || pending->displayType != displayType || writeKey(*pending) != key)
            return QString();
        return watchedWhat(*pending);
    });
}

void ScreenshotUploadModel::sayHeld() {
    // Only over nothing, or over its own earlier line: a failure or a run's own line stays.
    if (m_uploading || m_loading || (m_status && m_status != m_heldLine)) return;
    const auto line = heldLine();
    m_heldLine = line;
    if (line == m_status) return;
    setStatus(line, StatusKind::neutral);
}

void ScreenshotUploadModel::watchedChanged(const QString &account, const QString &key) {
    const auto watched = m_watched.find(key);
    if (watched == m_watched.end()) {
        // Another sheet's write, or one kept from before the last start: said while the sheet shows its set.
        if (!account.isEmpty() && account != unsettled(m_credentials.credentials()).account()) return;
        sayHeld();
        // Its commit into the set counted here, found by the watch: the count shows it.
        const UnansweredWrite::Watch watch = UnansweredWrite::Writes::instance().watchOf(account, key);
        const auto pending = fromDetail(UnansweredWrite::Writes::instance().detailOf(account, key), {});
        const auto localization = std::find_if(m_localizations.cbegin(), m_localizations.cend(),
                                               [&](const auto &l) { return m_locale && l.locale == *m_locale; });
        const auto project = this->project();
        if (watch.state == UnansweredWrite::Watch::State::found && watch.byWatch && pending && pending->step == Unconfirmed::Step::commit &&
            !m_uploading && project && localization != m_localizations.cend() && pending->localizationID == localization->id &&
            pending->displayType == ascDisplayType(project->preset()))
            QCoro::connect(refreshExistingCount(m_generation), this, [] {});
        return;
    }
    const UnansweredWrite::Watch watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    if (watch.pending() || account != unsettled(watched->pending.credentials).account()) return;
    const Watched write = watched.value();
    m_watched.erase(watched);
    using Step = Unconfirmed::Step;
    const bool found = watch.state == UnansweredWrite::Watch::State::found;
    // A commit shown made leaves nothing to read first; a reservation shown made is taken back by the next Upload.
    if (found && write.pending.step != Step::reservation && write.pending.step != Step::removal)
        unconfirmedUploads().remove(targetKey(account, write.pending.localizationID, write.pending.displayType));
    // A delete shown made takes its screenshot off those the clean-up names as left.
    if (found && write.pending.step == Step::removal && m_leftOverIDs.contains(write.pending.screenshotID)) {
        QStringList left = m_leftOverIDs;
        left.removeAll(write.pending.screenshotID);
        setLeftOvers(left, m_leftOverText);
    }
    // A run under way, or another account since, says its own.
    if (watch.state == UnansweredWrite::Watch::State::none || m_uploading || write.accountGeneration != m_accountGeneration) return;
    const bool uploaded = found && write.pending.step == Step::commit;
    setStatus(UnansweredWrite::watchText(watchedWhat(write.pending), watch), uploaded ? StatusKind::success : StatusKind::neutral);
    if (!uploaded) return;
    // Uploaded after all: the count shows it, and the old screenshots it was to replace are offered for deletion.
    QPointer self(this);
    const Unconfirmed pending = write.pending;
    QCoro::connect(refreshExistingCount(m_generation), this, [self, pending] {
        if (self && !self->m_uploading) self->offerLeftOvers(pending);
    });
}

QCoro::Task<> ScreenshotUploadModel::upload() {
    // A write to the set (or its creation) still settles or is watched: nothing else goes to it meanwhile.
    if (m_uploading || targetBusy()) co_return;
    const auto localization = std::find_if(m_localizations.begin(), m_localizations.end(),
                                           [&](const auto &l) { return m_locale && l.locale == *m_locale; });
    const auto project = this->project();
    if (localization == m_localizations.end() || !project) {
        setStatus(QStringLiteral("Pick a locale first."), StatusKind::failure);
        co_return;
    }
    const QString localizationID = localization->id;
    const QString locale = localization->locale;
    const CanvasPreset preset = project->preset();
    const QSize size = pixelSize(preset);
    m_uploading = true;
    m_readingFirst = false;
    m_service->setWritesApp(m_appID.value_or(QString()));   // the run's writes are the app's
    // Held by the run: its writes end with an answer or a timeout even when the sheet closes meanwhile.
    const std::shared_ptr<ASCService> service = m_serviceOwner;
    const QUrl serviceUrl = service->baseUrl();
    m_pendingDeleteIDs.clear();
    setCleanup({}, QString());   // this run's outcome replaces an earlier run's leftovers
    setStatus(std::nullopt, StatusKind::neutral);   // and its line: its steps are said alone
    m_takenBackNote.reset();
    setProgress(QStringLiteral("Rendering at %1\u00D7%2\u2026").arg(size.width()).arg(size.height()));
    const auto png = renderPNG(locale);
    if (!png) {
        setStatus(QStringLiteral("Couldn't render the screenshot."), StatusKind::failure);
        finishRun();
        co_return;
    }
    const QString fileName = uploadFileName(preset, m_number());
    const QString displayType = ascDisplayType(preset);
    QPointer self(this);
    // The run goes to the account it started with; once the credentials are
    // cleared or replaced it stops before its next request, and says how far
    // it got on the old account.
    const ASCCredentials credentials = m_credentials.credentials();
    const int account = m_accountGeneration;
    const auto dropped = [&] { return !mayWrite(account, credentials); };
    const QString appName = m_appID ? nameOf(m_apps, *m_appID) : QString();
    StoppedRun run{fileName, locale, displayType, m_appID.value_or(QString()), appName};
    run.localizationID = localizationID;
    // Checked before each request: a dropped account ends the run there.
    const auto stop = [&] {
        if (!dropped()) return false;
        finishStopped(run);
        return true;
    };
    // The last run to this set left a write not known to be made: the set is read first.
    const UnansweredWrite::Unsettled writes = unsettled(credentials);
    std::optional<Unconfirmed> pending;
    if (const auto kept = unconfirmedUploads().find(targetKey(writes.account(), localizationID, displayType));
        kept != unconfirmedUploads().end()) {
        // Only while the registry knows it (a write forgotten there is no longer read first).
        if (writes.watch(writeKey(*kept)).state != UnansweredWrite::Watch::State::none) pending = *kept;
        else unconfirmedUploads().erase(kept);
    } else {
        // Kept by an earlier run of the app, or by a sheet closed while it was out: read first all the same.
        pending = remembered(writes, localizationID, displayType, credentials);
    }
    // A reservation not shown that the user chose to send anew: settled once the new one is answered,
    // so that no later upload to the set asks about it again, and left as it is when nothing goes.
    std::optional<QString> replacedReservation;
    if (pending && pending->step != Unconfirmed::Step::createSet) {
        const bool goOn = co_await readUnconfirmedFirst(*pending, credentials);
        if (!self || stop()) co_return;
        if (!goOn) {
            finishRun();
            co_return;
        }
        if (pending->step == Unconfirmed::Step::reservation && writes.contains(writeKey(*pending))) replacedReservation = writeKey(*pending);
        pending.reset();
    }
    try {
        setProgress(QStringLiteral("Locating screenshot set\u2026"));
        auto sets = co_await m_service->fetchScreenshotSets(localizationID, credentials);
        if (!self || stop()) co_return;
        const auto matching = [&] { return std::find_if(sets.begin(), sets.end(), [&](const auto &s) { return s.displayType == displayType; }); };
        auto match = matching();
        QString setID;
        QStringList old, listedBefore;
        if (pending && match == sets.end() && unsettled(credentials).contains(writeKey(*pending))) {
            // Asked before it is created again; a set made meanwhile is read once more after a yes, and used.
            using UnansweredWrite::Held;
            const UnansweredWrite::Read readSets = [this, self, &sets, localizationID, displayType, credentials]() -> QCoro::Task<Held> {
                if (!self) co_return Held::unread;
                try {
                    sets = co_await m_service->fetchScreenshotSets(localizationID, credentials);
                } catch (const ASCError &) {
                    co_return Held::unread;
                }
                co_return std::any_of(sets.cbegin(), sets.cend(), [&](const auto &s) { return s.displayType == displayType; }) ? Held::made
                                                                                                                           : Held::notMade;
            };
            const std::function<QCoro::Task<>()> create = []() -> QCoro::Task<> { co_return; };   // created below
            const std::function<bool()> alive = [&] { return self && !dropped(); };
            m_readingFirst = true;
            Q_EMIT changed();
            const Held held = co_await UnansweredWrite::askThenSend(Held::notMade, readSets, create, questionOf(*pending), alive);
            if (!self || stop()) co_return;
            m_readingFirst = false;
            if (held == Held::declined) {
                setStatus(UnansweredWrite::notSentAgainText(attemptText(*pending)), StatusKind::neutral);
                finishRun();
                co_return;
            }
            match = matching();
            if (match != sets.end())
                setProgress(QStringLiteral("App Store Connect shows the %1 set of %2 now: your first attempt made it. Uploading into it\u2026")
                                .arg(displayType, locale));
        }
        if (pending && match != sets.end()) {
            // The set an earlier run created without an answer is there: used, never created a second time.
            unsettled(credentials).remove(writeKey(*pending));
            unconfirmedUploads().remove(targetKey(writes.account(), localizationID, displayType));
        }
        if (match == sets.end()) {
            setProgress(QStringLiteral("Creating new screenshot set\u2026"));
            Unconfirmed creation = whereOf(run, {}, credentials);
            creation.step = Unconfirmed::Step::createSet;
            std::optional<ASCError> unknown;
            try {
                setID = co_await service->createScreenshotSet(claimOf(creation), localizationID, displayType, credentials);
                if (pending) {
                    unsettled(credentials).answered(writeKey(*pending));
                    unconfirmedUploads().remove(targetKey(writes.account(), localizationID, displayType));
                }
            } catch (const ASCError &error) {
                if (!error.outcomeUnknown()) throw;
                unknown = error;
                // Kept before anything else: the sheet may be gone, or the account changed, while it waited.
                keepUnanswered(serviceUrl, creation, !self || dropped());
            }
            if (!self || stop()) co_return;
            if (unknown) {
                // Never created again by itself: the sets read back say whether it was.
                // (No set and no old screenshots as variables: a temporary made
                // in an awaited call's arguments is destroyed twice by this compiler.)
                const QString noSet;
                const QStringList none;
                co_await readBackBeforeUpload(run, localizationID, noSet, none, credentials, *unknown);
                co_return;
            }
        } else {
            setID = match->id;
            // What the set holds before the reservation: none of it is the reservation, should its answer not come.
            setProgress(QStringLiteral("Reading existing screenshots\u2026"));
            const auto held = co_await m_service->fetchScreenshots(setID, credentials);
            if (!self || stop()) co_return;
            for (const auto &screenshot : held) {
                listedBefore.append(screenshot.id);
                if (!screenshot.fileName.isEmpty()) m_fileNames.insert(screenshot.id, screenshot.fileName);
                if (m_replace && !bareReservation(screenshot)) old.append(screenshot.id);
            }
            const bool confirmed = std::all_of(old.begin(), old.end(), [&](const QString &id) { return m_confirmedIDs.contains(id); });
            if (!confirmed) {
                // Screenshots nobody agreed to delete: ask about exactly these.
                finishRun();
                m_pendingDeleteIDs = old;
                Q_EMIT confirmationNeeded();
                co_return;
            }
        }
        const Unconfirmed where = whereOf(run, setID, credentials);
        std::optional<ASCError> unknown;   // the answer that left a write of the run unconfirmed
        // A full set has no room for the new one: empty it first (the question said so).
        const bool deleteFirst = old.size() >= setCapacity;
        if (deleteFirst) {
            QStringList remaining;
            QString declined;
            run.oldCount = int(old.size());
            bool went = true;
            try {
                went = co_await deleteAll(old, where, credentials, account, &remaining, &declined);
            } catch (const ASCError &error) {
                if (self) run.deleted = run.oldCount - int(remaining.size());
                if (!error.outcomeUnknown()) throw;
                unknown = error;
            }
            if (!self) co_return;
            run.deleted = run.oldCount - int(remaining.size());
            if (unknown) {
                if (stop()) co_return;
                co_await readBackBeforeUpload(run, localizationID, setID, old, credentials, *unknown);
                co_return;
            }
            if (!went) {
                if (stop()) co_return;
                setStatus(declined, StatusKind::neutral);
                finishRun();
                co_return;
            }
        } else {
            run.oldCount = int(old.size());   // deleted after the commit
        }
        if (stop()) co_return;
        // The old screenshots still to be deleted after the commit. (A variable
        // of its own: a temporary made in an awaited call's arguments is
        // destroyed twice by this compiler.)
        const QStringList toDelete = deleteFirst ? QStringList() : old;
        setProgress(QStringLiteral("Reserving upload slot (%1 bytes)\u2026").arg(CountText::of(png->size())));
        ASCService::AssetReservation reservation;
        const Unconfirmed reserving = unconfirmedOf(run, setID, QString(), credentials, toDelete, listedBefore);
        // The reservation and its parts are one write until the commit's own record takes over: a quit,
        // a kill or a closed sheet while the parts go leaves the reservation to be read first, never a
        // second one beside it.
        ASCService::HeldWrite reservationHeld(*service, claimOf(reserving), credentials, QStringLiteral("POST /v1/appScreenshots"));
        try {
            reservation = co_await service->reserveScreenshot(reservationHeld.step(), setID, fileName, png->size(), credentials);
            // (By the account kept in the frame: the sheet may be gone by now.)
            if (replacedReservation) UnansweredWrite::Writes::instance().answered(writes.account(), *replacedReservation);
        } catch (const ASCError &error) {
            reservationHeld.failed(error);
            if (replacedReservation && UnansweredWrite::refusedOnArrival(error))
                UnansweredWrite::Writes::instance().answered(writes.account(), *replacedReservation);
            if (!error.outcomeUnknown()) throw;
            run.reservedUnknown = true;
            run.unknown = error;
            // Kept before anything else: the sheet may be gone, or the account changed, while it waited.
            keepUnanswered(serviceUrl, reserving, !self || dropped());
        }
        // Reserved, the sheet gone: the reservation stands without its file, to be read first.
        if (!self) {
            reservationHeld.end(UnansweredWrite::Answer::unknown);
            co_return;
        }
        if (run.reservedUnknown) {
            // Never reserved again by itself: the set says whether it was.
            if (stop()) co_return;
            co_await readBackUnanswered(run, setID, reservation.id, toDelete, credentials, *run.unknown, listedBefore);   // no identifier yet
            co_return;
        }
        run.reserved = true;
        std::optional<ASCError> uploadError;
        bool committing = false;
        try {
            // Stopped here, the reservation stays on the old account as it is.
            if (stop()) {
                reservationHeld.end(UnansweredWrite::Answer::unknown);
                co_return;
            }
            setProgress(QStringLiteral("Uploading ") +
                        CountText::counted(reservation.operations.size(), QStringLiteral("chunk"), QStringLiteral("chunks")) + QStringLiteral("\u2026"));
            // Replaced or cleared credentials get no further part: their lease
            // refuses it. Asked before each part besides: a closed sheet sends
            // no further part either. (Made before the co_await: a lambda made
            // inside its expression is destroyed twice by this compiler.)
            std::function<bool()> proceed = [self] { return !self.isNull(); };
            co_await m_service->uploadAssetParts(reservation.operations, *png, credentials.lease, std::move(proceed));
            if (!self || stop()) {
                reservationHeld.end(UnansweredWrite::Answer::unknown);
                co_return;
            }
            setProgress(QStringLiteral("Committing\u2026"));
            committing = true;
            run.checksum = ASCService::md5Hex(*png);
            Unconfirmed committed = unconfirmedOf(run, setID, reservation.id, credentials, toDelete);
            committed.step = Unconfirmed::Step::commit;
            // The commit's record is written as it starts (before its request leaves): it speaks for the upload from here.
            auto commit = service->commitScreenshot(claimOf(committed), reservation.id, run.checksum, credentials);
            reservationHeld.end(UnansweredWrite::Answer::made);
            co_await std::move(commit);
            run.committed = true;
        } catch (const ASCError &error) {
            uploadError = error;
            // A part that failed (or the sheet gone during the parts): the reservation is taken back below, or stands unread.
            if (!committing) reservationHeld.end(self ? UnansweredWrite::Answer::notSent : UnansweredWrite::Answer::unknown);
            if (committing && error.outcomeUnknown()) {
                // Kept before anything else: the sheet may be gone, or the account changed, while it waited.
                run.commitUnknown = true;
                run.unknown = error;
                keepUnanswered(serviceUrl, unconfirmedOf(run, setID, reservation.id, credentials, toDelete), !self || dropped());
            }
        }
        if (!self) co_return;
        if (uploadError && committing && uploadError->outcomeUnknown()) {
            // The commit may have landed: its reservation is no longer this
            // run's to take back, nor are the old screenshots to be deleted.
            if (stop()) co_return;
            co_await readBackUnanswered(run, setID, reservation.id, toDelete, credentials, *uploadError, {});
            co_return;
        }
        if (stop()) co_return;
        if (uploadError) {
            // Take back the reservation this run made; its own failure is not the news.
            if (!reservation.id.isEmpty()) {
                co_await takeBackReservation(where, reservation.id, credentials);
                if (!self) co_return;
            }
            // A part the upload host took without answering: nothing was
            // committed, whatever became of the part.
            if (uploadError->outcomeUnknown()) {
                if (stop()) co_return;
                setStatus(QStringLiteral("Upload failed: the upload server didn't answer while it took a part of the file, "
                                         "so the screenshot wasn't committed."),
                          StatusKind::failure);
                finishRun();
                co_return;
            }
            throw *uploadError;
        }
        // The new screenshot is in place: from here on a failure is the old
        // ones' cleanup, reported beside the success and retried on its own.
        setStatus(withTakenBack(QStringLiteral("Uploaded %1 to %2. Check App Store Connect \u2192 %3.").arg(fileName, locale, displayType)),
                  StatusKind::success);
        if (!deleteFirst && !old.isEmpty()) {
            const QStringList left = co_await cleanUp(old, where, credentials);
            if (!self) co_return;
            run.deleted = int(old.size() - left.size());
            if (stop()) co_return;
        }
        setProgress(std::nullopt);
        co_await refreshExistingCount(m_generation);
        if (!self || stop()) co_return;
    } catch (const ASCError &error) {
        if (!self) co_return;
        if (dropped()) {
            finishStopped(run);
            co_return;
        }
        setStatus(withTakenBack(QStringLiteral("Upload failed: ") + error.description()), StatusKind::failure);
    }
    finishRun();
}

QString ScreenshotUploadModel::withTakenBack(const QString &line) const {
    return m_takenBackNote ? line + u'\n' + *m_takenBackNote : line;
}
