/*
 * Lets the user pick an app and one of its versions and submit that version for review, with a
 * status text that follows the work. Data comes in through loadPublish, which fetches the apps and
 * then the versions; applyVersions settles the selection, prepareSubmission runs ahead of the
 * confirmation, and publish sends. The requests are coroutines, and the user may switch app or
 * credentials while one waits. So each keeps a guarded pointer to the model and compares
 * generation counters or the chosen app before it writes shared state.
 */
#include "launch/PreFlightPublishModel.h"

#include "ui/CredentialsStore.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

QString PreFlightPublishModel::credentialsHint() {
    return QStringLiteral("Add App Store Connect credentials in Settings (Ctrl+,) to publish from Tolvaren.");
}

QString PreFlightPublishModel::successText() { return QStringLiteral("Submitted for review. Track progress in the Submissions tab."); }

// The submission object is given a reference to the service, so the service must be constructed
// before it and outlive it. Members are initialised in the order the class declares them, whatever
// the order written here. The failure count is a function, asked anew at each canSubmit().
PreFlightPublishModel::PreFlightPublishModel(CredentialsStore &credentials, std::function<int()> failures, QUrl serviceUrl,
                                             const Clock &clock, QObject *parent)
    : QObject(parent), m_credentials(credentials), m_failures(std::move(failures)),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)),
      m_submission(std::make_unique<VersionSubmission>(*m_service, QStringLiteral("Track progress in the Submissions tab."))) {
    // A submission watched after no answer shows up, or the watch gives up: the card's line says so.
    connect(m_submission.get(), &VersionSubmission::watchEnded, this, [this](const QString &versionID, bool submitted, const QString &line) {
        // A watch can end long after the user moved on. When its version isn't among those listed
        // now, its line would stand under the wrong app, so it is dropped.
        if (std::none_of(m_versions.cbegin(), m_versions.cend(), [&](const auto &version) { return version.id == versionID; })) return;
        // The watch's line replaces the unanswered note; status() would otherwise show both.
        m_unansweredNote.reset();
        m_status = line;
        Q_EMIT changed();
        if (submitted) QCoro::connect(loadVersions(), this, [] {});   // the version list shows its state
    });
    // Every write forgotten (empty), or one of the account shown: the line of the app's held submissions follows the state.
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, [this](const QString &account) {
        if (account.isEmpty() || account == writesAccount()) sayHeld();
    });
}

// Built from the current credentials on each call, so after a change of credentials the held
// writes looked up are those of the new account.
QString PreFlightPublishModel::writesAccount() const {
    return UnansweredWrite::accountOf(m_service->baseUrl(), m_credentials.credentials().accountID());
}

std::optional<QString> PreFlightPublishModel::heldLine() const {
    if (!m_credentials.credentials().isComplete() || !m_selectedAppID || m_selectedAppID->isEmpty()) return std::nullopt;
    const QString appID = *m_selectedAppID;
    return UnansweredWrite::heldLines(writesAccount(), [&appID](const QString &key, const QJsonObject &detail) {
        return VersionSubmission::heldWhat(key, detail, appID);
    });
}

// The submission object gets the versions on every call; the conditions after it decide only
// whether its line is shown. m_heldLine isn't updated here, so a sayHeld() that follows sees a
// line that isn't its own and leaves the found line standing.
void PreFlightPublishModel::sayFound() {
    if (!m_selectedAppID) return;
    const auto line = m_submission->takeUpRead(writesAccount(), *m_selectedAppID, m_versions);
    if (!line || m_isPublishing || m_isPreparing || m_unansweredNote || (m_status && m_status != m_heldLine)) return;
    m_status = line;
    Q_EMIT changed();
}

void PreFlightPublishModel::sayHeld() {
    // Only over nothing, or over its own earlier line: a failure or a submission's own line stays.
    if (m_isPublishing || m_isPreparing || m_unansweredNote || (m_status && m_status != m_heldLine)) return;
    const auto line = heldLine();
    // Remembered so that a later call can tell this line from others. If the status is the held
    // line and the write is then confirmed, the new line is empty, the status still equals the
    // remembered one, and it is cleared.
    m_heldLine = line;
    if (line == m_status) return;
    m_status = line;
    Q_EMIT changed();
}

PreFlightPublishModel::~PreFlightPublishModel() = default;

// Gives a copy, so a caller can hold it across an await while the list is replaced. An identifier
// that is no longer listed counts as no selection.
std::optional<AppStoreVersionInfo> PreFlightPublishModel::selectedVersion() const {
    if (!m_selectedVersionID) return std::nullopt;
    for (const auto &version : m_versions)
        if (version.id == *m_selectedVersionID) return version;
    return std::nullopt;
}

// The unanswered note stands above the ordinary line, on a line of its own, so later messages can
// change m_status without hiding it.
std::optional<QString> PreFlightPublishModel::status() const {
    if (!m_unansweredNote) return m_status;
    return m_status ? *m_unansweredNote + QLatin1Char('\n') + *m_status : *m_unansweredNote;
}

bool PreFlightPublishModel::isSubmittable() const {
    const auto version = selectedVersion();
    return version && AppStoreVersionInfo::isEditableState(version->state);
}

// Blocks a second submission of a version whose listed state hasn't caught up. After a submission
// the record waits for one reload, takes the state read there, and blocks until a later list shows
// a different one. If that first reload still says the old editable state, canSubmit() stays false
// even though the version looks submittable.
bool PreFlightPublishModel::awaitsStateChange() const {
    const auto version = selectedVersion();
    if (!version || !m_submitted || version->id != m_submitted->versionID) return false;
    return m_submitted->awaitingReload || version->state == m_submitted->state;
}

// The one gate for submitting: prepareSubmission() asks it before and after its wait, and
// publish() asks again, because any of these conditions can change in between. When it holds, a
// version is selected.
bool PreFlightPublishModel::canSubmit() const {
    return m_failures() == 0 && !m_isPublishing && !m_isPreparing && isSubmittable() && m_credentials.credentials().isComplete() &&
           !awaitsStateChange();
}

QString PreFlightPublishModel::selectedAppName() const {
    return m_selectedAppID ? nameOf(m_apps, *m_selectedAppID) : QString();
}

// The text from alongsideText() goes in before the full stop, so it has to read on from "to
// Apple".
std::optional<QString> PreFlightPublishModel::confirmationMessage() const {
    const auto version = selectedVersion();
    if (!version) return std::nullopt;
    const QString name = selectedAppName();
    const QString appName = name.isEmpty() ? QStringLiteral("your app") : name;
    return QStringLiteral("Submits v") + version->versionString + QStringLiteral(" of ") + appName + QStringLiteral(" to Apple") +
           m_submission->alongsideText(version->id) +
           QStringLiteral(". Once submitted you can't make further metadata changes until reviewed or rejected.");
}

// Calls may overlap: each takes a new generation and only the newest may store its apps or its
// error. m_appsLoadsRunning covers the app list alone, m_loadsRunning the whole call with the
// versions. Each exit with the model still alive has to lower both, or the model would look busy
// for good.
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
        // Checked before anything else, since the model may have been destroyed during the wait
        // and finish() writes to its members.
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
    // An earlier choice is kept, even when the new list doesn't hold it; only a model without a
    // choice takes the first app.
    if (!m_selectedAppID && !m_apps.isEmpty()) m_selectedAppID = m_apps.first().id;
    Q_EMIT changed();
    // Awaited, not just started, so this call's share of m_loadsRunning stays up until the
    // versions are in and the count doesn't touch zero between the two requests.
    if (m_selectedAppID && !m_selectedAppID->isEmpty()) co_await loadVersions();
    if (!self) co_return;
    finish();
}

// Choosing the app already chosen keeps its versions and status and only loads the versions again.
void PreFlightPublishModel::chooseApp(const QString &appID) {
    if (m_selectedAppID != appID) {
        // The old app's versions go at once; their late answers are dropped.
        ++m_versionsGeneration;
        m_versions.clear();
        m_selectedVersionID.reset();
        m_unansweredNote.reset();
        m_status.reset();   // what the last submission said belongs to the app it was sent for
    }
    // Has to be set before loadVersions() starts, which takes the app to ask about from here.
    m_selectedAppID = appID;
    Q_EMIT changed();
    QCoro::connect(loadVersions(), this, [] {});
}

// The identifier isn't checked against the list; one that isn't there leaves selectedVersion()
// empty and canSubmit() false.
void PreFlightPublishModel::chooseVersion(const QString &versionID) {
    if (m_selectedVersionID == versionID) return;
    m_selectedVersionID = versionID;
    Q_EMIT changed();
}

QCoro::Task<> PreFlightPublishModel::loadVersions() { co_await readVersions(); }

// True only when this call's answer became the shown list; a failed, overtaken or impossible read
// gives false.
QCoro::Task<bool> PreFlightPublishModel::readVersions() {
    if (!m_selectedAppID || m_selectedAppID->isEmpty()) co_return false;
    QPointer self(this);
    const QString appID = *m_selectedAppID;
    const int generation = ++m_versionsGeneration;
    // The pointer is tested first, so the members are read only while the model exists. The other
    // two tests drop an answer overtaken by a newer load or by a different app.
    const auto current = [&] { return self && generation == m_versionsGeneration && m_selectedAppID == appID; };
    ++m_loadsRunning;
    Q_EMIT changed();
    // Empty means the request failed, which leaves the old versions in place. An answer with no
    // versions is a value and does clear the list.
    std::optional<QList<AppStoreVersionInfo>> versions;
    try {
        versions = co_await m_service->fetchVersions(appID, m_credentials.credentials(), versionLimit);
    } catch (const ASCError &error) {
        if (current()) m_status = error.description();
    }
    if (!self) co_return false;
    const bool applied = versions && current();
    if (applied) applyVersions(std::move(*versions));
    // Lowered for overtaken answers too, and after the list is stored, so changed() announces the
    // new versions and the end of this load together.
    --m_loadsRunning;
    Q_EMIT changed();
    // The app's submissions that went unanswered are said on every visit, until they are confirmed;
    // one the versions now show submitted is said found.
    if (applied) {
        sayFound();
        sayHeld();
    }
    co_return applied;
}

// Takes in a new list in two steps: first the record of the last submission, then the selection.
// readVersions() and the state reader both come through here, so a state read during a submission
// moves the screen the same way as a reload.
void PreFlightPublishModel::applyVersions(QList<AppStoreVersionInfo> versions) {
    m_versions = std::move(versions);
    if (m_versions.size() > versionLimit) m_versions.resize(versionLimit);   // a longer answer than asked for is cut
    if (m_submitted) {
        for (const auto &version : std::as_const(m_versions)) {
            if (version.id != m_submitted->versionID) continue;
            // The first list after the submission only sets the state to compare with; a later,
            // different state ends the block. A list without the version leaves the record as it
            // is.
            if (m_submitted->awaitingReload) {
                m_submitted->state = version.state;
                m_submitted->awaitingReload = false;
            } else if (version.state != m_submitted->state) {
                m_submitted.reset();
            }
            break;
        }
    }
    // A selection that is still listed stays, even when its state can't be edited any more.
    // Otherwise the first editable version is taken, then simply the first, and an empty list
    // leaves none. For a released version followed by two editable ones, the second entry is
    // chosen.
    if (m_selectedVersionID && selectedVersion()) return;
    m_selectedVersionID.reset();
    for (const auto &version : std::as_const(m_versions))
        if (AppStoreVersionInfo::isEditableState(version.state)) {
            m_selectedVersionID = version.id;
            return;
        }
    if (!m_versions.isEmpty()) m_selectedVersionID = m_versions.first().id;
}

// A platform that is empty or just a dash is submitted as "IOS".
VersionSubmission::Target PreFlightPublishModel::target(const AppStoreVersionInfo &version) const {
    QString platform = version.platform;
    if (platform.isEmpty() || platform == QStringLiteral("\u2014")) platform = QStringLiteral("IOS");
    // The versions are always the chosen app's.
    return {m_selectedAppID.value_or(QString()), version.id, version.versionString, platform, selectedAppName()};
}

// The returned function is itself a coroutine, and its captures live in the function object, not
// in the coroutine's frame. Whoever calls it must keep that object until the task ends. The
// credentials are a copy, so the reads use the ones the submission started with.
VersionSubmission::ReadState PreFlightPublishModel::stateReader(QString appID, QString versionID, ASCCredentials credentials) {
    return [this, self = QPointer(this), appID, versionID, credentials]() -> QCoro::Task<VersionSubmission::StateRead> {
        QList<AppStoreVersionInfo> versions;
        try {
            versions = co_await m_service->fetchVersions(appID, credentials, versionLimit);
        } catch (const ASCError &error) {
            co_return VersionSubmission::StateRead{std::nullopt, error.description()};
        }
        if (!self) co_return VersionSubmission::StateRead{};
        // Only the screen's update depends on the app still being chosen; the state is reported to
        // the submission either way.
        if (m_selectedAppID == appID) {
            ++m_versionsGeneration;   // an older load still on its way shows no earlier state
            applyVersions(versions);
            Q_EMIT changed();
        }
        // Searches the answer itself, since applyVersions() was given a copy and may have cut that
        // one short.
        for (const auto &version : std::as_const(versions))
            if (version.id == versionID) co_return VersionSubmission::StateRead{version.state, std::nullopt};
        // No longer among the newest: the version itself tells its state.
        std::optional<AppStoreVersionInfo> version;
        try {
            version = co_await m_service->fetchVersion(appID, versionID, credentials);
        } catch (const ASCError &error) {
            co_return VersionSubmission::StateRead{std::nullopt, error.description()};
        }
        // No state and no error: the version wasn't found. The model isn't touched after the
        // second await, so the pointer needs no further check.
        if (!version) co_return VersionSubmission::StateRead{};
        co_return VersionSubmission::StateRead{version->state, std::nullopt};
    };
}

// Tells whether to go on to the confirmation. A true result needs three things: nothing stopped
// the preparation, the same version is still selected, and canSubmit() holds again after the wait.
QCoro::Task<bool> PreFlightPublishModel::prepareSubmission() {
    if (!canSubmit()) co_return false;
    QPointer self(this);
    const AppStoreVersionInfo version = *selectedVersion();
    const QString appID = m_selectedAppID.value_or(QString());
    const int account = m_accountGeneration;
    const ASCCredentials credentials = m_credentials.credentials();
    // Kept because the reading text covers it; it comes back when nothing stands in the way, so a
    // preparation without findings leaves the status as it was.
    const auto before = m_status;
    m_isPreparing = true;
    m_status = VersionSubmission::readingText();
    Q_EMIT changed();
    // Arguments made before the co_await: temporaries in its expression aren't left to the compiler.
    auto submitted = target(version);
    auto readState = stateReader(appID, version.id, credentials);
    const auto stop = co_await m_submission->prepare(std::move(submitted), credentials, std::move(readState));
    if (!self) co_return false;
    // Must be lowered before the final canSubmit(), which is false while it is set.
    m_isPreparing = false;
    // The status isn't restored here: switching the app or clearing the account has already reset
    // it, and the old line belongs to neither.
    if (account != m_accountGeneration || m_selectedAppID != appID) {
        Q_EMIT changed();
        co_return false;
    }
    if (stop) {
        m_unansweredNote.reset();
        m_status = stop->line;
    } else {
        m_status = before;
    }
    Q_EMIT changed();
    co_return !stop && m_selectedVersionID == version.id && canSubmit();
}

// Checks canSubmit() itself and doesn't rely on prepareSubmission() having run. The flag is raised
// before the first await, so a second call during the submission returns at once.
QCoro::Task<> PreFlightPublishModel::publish() {
    if (!canSubmit()) co_return;
    QPointer self(this);
    const AppStoreVersionInfo version = *selectedVersion();
    const QString appID = m_selectedAppID.value_or(QString());
    const int account = m_accountGeneration;
    const ASCCredentials credentials = m_credentials.credentials();
    m_isPublishing = true;
    m_status.reset();
    m_unansweredNote.reset();
    Q_EMIT changed();
    // What the submission said belongs to the app it was sent for, and to the credentials it went with.
    std::function<bool()> shown = [this, self, account, appID] { return self && account == m_accountGeneration && m_selectedAppID == appID; };
    // Handed to the submission for its progress lines. Once another app or account is shown the
    // lines are dropped, while the submission itself goes on.
    std::function<void(const QString &)> say = [this, shown](const QString &line) {
        if (!shown()) return;
        m_status = line;
        Q_EMIT changed();
    };
    auto submitted = target(version);
    auto readState = stateReader(appID, version.id, credentials);
    const auto outcome = co_await m_submission->submit(std::move(submitted), credentials, std::move(readState), std::move(say), shown);
    if (!self) co_return;
    using Result = VersionSubmission::Result;
    // Only a submitted result without a line counts as a plain success. One that brings a line
    // falls to the last branch below, where that line is shown, and leaves no record in
    // m_submitted.
    const bool answered = outcome.result == Result::submitted && outcome.line.isEmpty();
    // A submission that went through is known, also after another app was chosen.
    if (answered && account == m_accountGeneration) m_submitted = Submitted{version.id, version.state, true};
    if (!shown()) {
        m_isPublishing = false;
        Q_EMIT changed();
        co_return;
    }
    if (answered) {
        // Set before the reload, during which m_isPublishing is still up. That keeps sayFound()
        // and sayHeld() from replacing it and canSubmit() false until the new states are in; only
        // a failed reload puts its error here.
        m_status = successText();
        Q_EMIT changed();
        co_await loadVersions();
        if (!self) co_return;
    } else if (outcome.result == Result::unknown) {
        // Kept above any later line until the next submission, another app or other credentials.
        m_unansweredNote = outcome.line;
        // Removes the last progress line, which status() would otherwise show beneath the note.
        m_status.reset();
    } else {
        m_status = outcome.line;
    }
    m_isPublishing = false;
    Q_EMIT changed();
}

// Raising the three generations makes answers still on their way count as overtaken. The running
// counters and flags are left alone on purpose: the coroutines in flight lower them when they
// finish, and a reset here would take the counters below zero.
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
    m_submission->forget();
    Q_EMIT changed();
}
