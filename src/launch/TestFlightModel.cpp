#include "launch/TestFlightModel.h"
#include "platform/CountText.h"

#include "connect/KeptAnswers.h"
#include "launch/TestFlightTexts.h"
#include "ui/ReadBackText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// The watch found a write made: what was read of its app since (and kept) shows it
// unmade, so the next read of the app reads anew, whichever screen is open then.
void forgetFound(const ASCService &service, const ASCCredentials &credentials, const QString &appID) {
    KeptAnswers::forgetWritten(service.baseUrl(), credentials.accountID(), credentials.lease, appID);
}

// The answer of a request, or an empty one with the failure in `failure`.
template <class T> QCoro::Task<T> answerOf(QCoro::Task<T> request, std::optional<ASCError> &failure) {
    try {
        co_return co_await std::move(request);
    } catch (const ASCError &error) {
        failure = error;
    }
    co_return T{};
}

}

QString TestFlightModel::credentialsHint() {
    return QStringLiteral("Add App Store Connect API credentials in Settings (Ctrl+,).");
}

TestFlightModel::TestFlightModel(QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this,
            [this](const QString &account, const QString &key) {
                takeUpWatched(account, key);
                // A tester whose other write settles or is watched isn't offered for removal meanwhile.
                Q_EMIT removingChanged();
            });
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows
    // it; the chosen app stays chosen, as on a Refresh, even when it is no longer listed.
    m_service->followAppLists(this, [this] { return m_apps.isEmpty() ? std::nullopt : m_credentials; },
                              [this](const QList<ASCApp> &apps) {
                                  if (apps == m_apps) return;
                                  m_apps = apps;
                                  Q_EMIT appsChanged();
                              });
}

TestFlightModel::~TestFlightModel() = default;

std::optional<TestFlightModel::ASCBetaGroup> TestFlightModel::selectedGroup() const {
    if (!m_selectedGroupID) return std::nullopt;
    for (const auto &group : m_groups)
        if (group.id == *m_selectedGroupID) return group;
    return std::nullopt;
}

void TestFlightModel::setStatus(std::optional<QString> status) {
    if (status == m_status && !m_loadFailed) return;
    m_status = std::move(status);
    m_loadFailed = false;
    Q_EMIT statusChanged();
}

std::optional<QString> TestFlightModel::status() const {
    std::optional<QString> line = m_status;
    if (line && m_loadFailed) *line += m_failedAgain.note(m_clock.timeZone());
    if (!m_writeNote) return line;
    return line ? *m_writeNote + QLatin1Char('\n') + *line : *m_writeNote;
}

void TestFlightModel::setWriteNote(std::optional<QString> note) {
    m_waitingNote = false;
    m_heldNote = false;
    if (note == m_writeNote) return;
    m_writeNote = std::move(note);
    Q_EMIT statusChanged();
}

void TestFlightModel::setFailure(const ASCError &error) {
    const auto shown = status();
    const bool failed = m_loadFailed;
    m_failedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
    m_status = error.description();
    m_loadFailed = true;
    if (!failed || status() != shown) Q_EMIT statusChanged();
}

QStringList TestFlightModel::currentGroupIDs(const QSet<QString> &ticked) const {
    QStringList ids;
    for (const auto &group : m_groups)
        if (ticked.contains(group.id) && !ids.contains(group.id)) ids.append(group.id);
    return ids;
}

void TestFlightModel::setSelectedAppID(std::optional<QString> id) {
    if (id == m_selectedAppID) return;
    m_selectedAppID = std::move(id);
    // Its writes (promote, invite, removal) make the app's kept answers stale.
    m_service->setWritesApp(m_selectedAppID.value_or(QString()));
    Q_EMIT selectedAppChanged();
}

void TestFlightModel::setSelectedGroupID(std::optional<QString> id) {
    if (id == m_selectedGroupID) return;
    // The testers shown belong to the group left: they go at once, and a read of them
    // still on its way lands nowhere, so no write can act on them under the new group.
    ++m_testersGeneration;
    m_testersLoaded = false;
    m_testersLoading = false;
    m_testersFailure.reset();
    setTesters({});
    m_selectedGroupID = std::move(id);
    Q_EMIT selectedGroupChanged();
}

void TestFlightModel::setTesters(QList<ASCBetaTester> testers, bool cut) {
    if (testers == m_testers && cut == m_testersCut) return;
    m_testers = std::move(testers);
    m_testersCut = cut;
    Q_EMIT testersChanged();
}

void TestFlightModel::setTestersLoading(bool loading, std::optional<QString> failure) {
    if (loading == m_testersLoading && failure == m_testersFailure) return;
    m_testersLoading = loading;
    m_testersFailure = std::move(failure);
    Q_EMIT testersChanged();
}

KeptAnswers::Key TestFlightModel::keptKey(const char *kind, const QString &id, const QString &appID) {
    return KeptAnswers::Key(QString::fromLatin1(kind) + QLatin1Char('\n') + id, appID);
}

void TestFlightModel::beginLoad() {
    if (m_runningLoads++ == 0) Q_EMIT loadingChanged();
}

void TestFlightModel::endLoad() {
    if (--m_runningLoads == 0) Q_EMIT loadingChanged();
}

// ---- Loads --------------------------------------------------------------------------------

QCoro::Task<> TestFlightModel::loadApps(ASCCredentials credentials, bool readAnew) {
    if (!credentials.isComplete()) {
        setStatus(credentialsHint());
        co_return;
    }
    QPointer self(this);
    const int generation = ++m_appsGeneration;
    // Another try of a failed load (or one asked while such a try runs).
    m_failedAgain.start(m_loadFailed || (isLoading() && m_failedAgain.isRetrying()));
    beginLoad();
    setStatus(std::nullopt);
    std::optional<ASCError> failure;
    auto listing = m_service->listAppsReusing(credentials, readAnew);
    auto apps = co_await answerOf(std::move(listing), failure);
    if (!self) co_return;
    if (generation != m_appsGeneration) {   // a newer Refresh carries on
        endLoad();
        co_return;
    }
    if (failure) {
        setFailure(*failure);
        endLoad();
        co_return;
    }
    if (apps != m_apps) {
        m_apps = std::move(apps);
        Q_EMIT appsChanged();
    }
    if (!m_selectedAppID && !m_apps.isEmpty()) setSelectedAppID(m_apps.first().id);
    if (m_selectedAppID) {
        co_await loadDetails(*m_selectedAppID, credentials, readAnew);
        if (!self) co_return;
    }
    if (generation == m_appsGeneration && !m_loadFailed) m_failedAgain.reset();
    endLoad();
}

void TestFlightModel::clear() {
    ++m_accountGeneration;
    m_credentials.reset();
    ++m_appsGeneration;
    ++m_detailsGeneration;
    ++m_testersGeneration;
    if (!m_apps.isEmpty()) {
        m_apps.clear();
        Q_EMIT appsChanged();
    }
    setSelectedAppID(std::nullopt);
    clearDetails();
    m_failedAgain.reset();
    setWriteNote(std::nullopt);
    m_foundLines.clear();
    setStatus(std::nullopt);
}

void TestFlightModel::clearDetails() {
    m_builds.clear();
    m_buildsLoaded = false;
    m_groupsLoaded = false;
    m_testersLoaded = false;
    Q_EMIT buildsChanged();
    if (!m_groups.isEmpty()) {
        m_groups.clear();
        Q_EMIT groupsChanged();
    }
    setSelectedGroupID(std::nullopt);
    setTesters({});
}

QCoro::Task<> TestFlightModel::selectApp(QString appID, ASCCredentials credentials) {
    // Picking the chosen app again tries its details again, as Retry does.
    // Another app is no Retry: a failure shown stays, no longer saying it failed again.
    const bool noted = m_loadFailed && m_failedAgain.at();
    m_failedAgain.start(appID == m_selectedAppID && (m_loadFailed || (isLoading() && m_failedAgain.isRetrying())));
    if (noted) Q_EMIT statusChanged();
    if (appID != m_selectedAppID) {
        setSelectedAppID(appID);
        // Nothing of the previous app stays on screen, nor arrives later.
        ++m_detailsGeneration;
        ++m_testersGeneration;
        clearDetails();
        setWriteNote(std::nullopt);
    }
    co_await loadDetails(std::move(appID), std::move(credentials));
}

QCoro::Task<> TestFlightModel::loadDetails(QString appID, ASCCredentials credentials, bool readAnew) {
    QPointer self(this);
    m_credentials = credentials;
    const int generation = ++m_detailsGeneration;
    // What an earlier visit found was said by it; this one says what it finds.
    m_foundLines.clear();
    beginLoad();
    // Ends the load when another load or another app took over, or the request failed.
    const auto stops = [&](const std::optional<ASCError> &failure) {
        const bool superseded = generation != m_detailsGeneration || appID != m_selectedAppID;
        if (!superseded && failure) setFailure(*failure);
        if (superseded || failure) endLoad();
        return superseded || failure;
    };

    // Both requests start now; the builds are applied first. When they fail,
    // the groups request runs on unobserved and its answer is dropped.
    // A visit or a pick takes the lists read a moment ago.
    ASCService &service = *m_service;
    auto buildsTask = KeptAnswers::reading<QList<ASCBuild>>(service.baseUrl(), credentials, keptKey("betaBuilds", appID, appID), readAnew, m_clock,
                                                            [&service, appID, credentials] { return service.fetchBuilds(appID, credentials, buildLimit); });
    auto groupsTask = KeptAnswers::reading<QList<ASCBetaGroup>>(service.baseUrl(), credentials, keptKey("betaGroups", appID, appID), readAnew, m_clock,
                                                                [&service, appID, credentials] { return service.fetchBetaGroups(appID, credentials); });

    std::optional<ASCError> failure;
    auto builds = co_await answerOf(std::move(buildsTask), failure);
    if (!self || stops(failure)) co_return;
    // Only the newest builds were asked for; a longer answer is cut to them.
    if (builds.size() > buildLimit) builds.resize(buildLimit);
    m_builds = std::move(builds);
    m_buildsLoaded = true;
    Q_EMIT buildsChanged();

    auto groups = co_await answerOf(std::move(groupsTask), failure);
    if (!self || stops(failure)) co_return;
    if (groups.size() > groupLimit) groups.resize(groupLimit);
    const bool firstRead = !m_groupsLoaded;
    m_groupsLoaded = true;
    if (groups != m_groups || firstRead) {
        m_groups = std::move(groups);
        Q_EMIT groupsChanged();
    }
    if (!selectedGroup()) setSelectedGroupID(m_groups.isEmpty() ? std::nullopt : std::optional(m_groups.first().id));

    co_await loadTesters(credentials, readAnew);
    if (!self) co_return;
    // With nothing else to say, the app's writes that went unanswered are said on every visit;
    // those this visit's reads show made are said found, once.
    const auto saysHeld = [&] { return (!m_writeNote || m_heldNote) && generation == m_detailsGeneration && appID == m_selectedAppID; };
    if (saysHeld()) {
        // Named: a temporary inside a co_await expression is destroyed twice by the compiler.
        const std::function<bool()> current = [self, saysHeld] { return self && saysHeld(); };
        co_await findHeldPromotions(appID, credentials, current);
        if (!self) co_return;
    }
    if (saysHeld()) {
        findListedTesters(appID, credentials);
        setWriteNote(heldWritesNote(appID, credentials));
        m_heldNote = m_writeNote.has_value();
    }
    endLoad();
}

void TestFlightModel::findListedTesters(const QString &appID, const ASCCredentials &credentials) {
    // The testers of the group shown, as just read, settle a remembered invitation to it or removal from it.
    const auto group = selectedGroup();
    if (!group || !m_testersLoaded || m_testersLoading || m_testersFailure) return;
    const QString account = UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID());
    m_foundLines += UnansweredWrite::foundByRead(account, [&](const QString &key, const QJsonObject &detail) -> QString {
        if (UnansweredWrite::appOf(detail) != appID) return {};
        const auto listed = [&](const ASCBetaTester &tester) {
            return key.startsWith(QLatin1String("remove:")) ? tester.id == detail.value(QStringLiteral("testerID")).toString()
                                                            : tester.email && tester.email->compare(detail.value(QStringLiteral("email")).toString(),
                                                                                                    Qt::CaseInsensitive) == 0;
        };
        const bool lists = std::any_of(m_testers.cbegin(), m_testers.cend(), listed);
        const bool invitedHere = key.startsWith(QLatin1String("invite:")) &&
                                 detail.value(QStringLiteral("groupIDs")).toVariant().toStringList().contains(group->id);
        const bool removedHere = key.startsWith(QLatin1String("remove:")) && detail.value(QStringLiteral("groupID")).toString() == group->id;
        // A list cut short may list them past what was read.
        return (invitedHere && lists) || (removedHere && !lists && !m_testersCut) ? heldWhat(key, detail) : QString();
    });
}

std::optional<QString> TestFlightModel::heldWritesNote(const QString &appID, const ASCCredentials &credentials, const QString &except) const {
    const QString account = UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID());
    return UnansweredWrite::heldLines(
        account,
        [this, &appID, &except](const QString &key, const QJsonObject &detail) {
            // Only this screen's writes of the app shown: events, pages and other screens' writes are theirs to say.
            return ownsKey(key) && key != except && UnansweredWrite::appOf(detail) == appID ? heldWhat(key, detail) : QString();
        },
        {}, m_foundLines);
}

void TestFlightModel::sayFound(const QString &account, const QString &key) {
    m_foundLines += UnansweredWrite::foundByRead(
        account, [this, &key](const QString &held, const QJsonObject &detail) { return held == key ? heldWhat(held, detail) : QString(); });
}

QCoro::Task<> TestFlightModel::findHeldPromotions(QString appID, ASCCredentials credentials, std::function<bool()> current) {
    using State = UnansweredWrite::Watch::State;
    auto &writes = UnansweredWrite::Writes::instance();
    const QString account = unsettled(credentials).account();
    const auto remembered = [&](const QString &key) {
        return key.startsWith(QLatin1String("promote:")) && writes.watchOf(account, key).state == State::ranOut &&
               UnansweredWrite::appOf(writes.detailOf(account, key)) == appID;
    };
    for (const QString &key : writes.keys(account)) {
        const QString buildID = key.mid(promotionKey(QString()).size());
        const QStringList groupIDs = writes.detailOf(account, key).value(QStringLiteral("groupIDs")).toVariant().toStringList();
        // Only a build the screen lists: the groups of one past the newest aren't worth a read of each visit.
        if (!remembered(key) || groupIDs.isEmpty() ||
            std::none_of(m_builds.cbegin(), m_builds.cend(), [&buildID](const ASCBuild &build) { return build.id == buildID; }))
            continue;
        QList<ASCBetaGroup> holding;
        bool read = true;
        try {
            const std::optional<QString> ofBuild = buildID;
            holding = co_await m_service->fetchBetaGroups(appID, credentials, ofBuild);
        } catch (const ASCError &) {
            read = false;   // not known: its line stays as it was
        }
        if (!current()) co_return;
        // A press or the watch may have taken it up meanwhile.
        if (!read || !remembered(key)) continue;
        const bool all = std::all_of(groupIDs.cbegin(), groupIDs.cend(), [&holding](const QString &id) {
            return std::any_of(holding.cbegin(), holding.cend(), [&id](const ASCBetaGroup &group) { return group.id == id; });
        });
        if (all) sayFound(account, key);
    }
}

std::optional<QString> TestFlightModel::withHeld(std::optional<QString> line, const QString &except) {
    // A write's own line takes over: what the visit found was said.
    m_foundLines.clear();
    if (!m_credentials || !m_selectedAppID) return line;
    const auto held = heldWritesNote(*m_selectedAppID, *m_credentials, except);
    if (!held) return line;
    return line ? *line + QLatin1Char('\n') + *held : *held;
}

std::optional<QString> TestFlightModel::heldLineOf(const QString &key) const {
    using State = UnansweredWrite::Watch::State;
    if (!m_credentials || !m_selectedAppID) return std::nullopt;
    const auto &writes = UnansweredWrite::Writes::instance();
    const QString account = unsettled(*m_credentials).account();
    const auto watch = writes.watchOf(account, key);
    const QJsonObject detail = writes.detailOf(account, key);
    if (UnansweredWrite::appOf(detail) != *m_selectedAppID || UnansweredWrite::whatOf(detail).isEmpty()) return std::nullopt;
    if (!watch.unconfirmed() && !(watch.state == State::found && watch.byWatch)) return std::nullopt;
    return UnansweredWrite::watchText(heldWhat(key, detail), watch);
}

QString TestFlightModel::heldWhat(const QString &key, const QJsonObject &detail) const {
    const QString what = UnansweredWrite::whatOf(detail);
    const QString app = appName(UnansweredWrite::appOf(detail));
    const QString groups = QStringLiteral(" in its groups");
    if (key.startsWith(QLatin1String("promote:")) && what.endsWith(groups))
        return what.chopped(groups.size()) + QStringLiteral(" of ") + app + groups;
    return what + QStringLiteral(" in ") + app;
}

QCoro::Task<> TestFlightModel::selectGroup(QString groupID, ASCCredentials credentials) {
    QPointer self(this);
    setSelectedGroupID(std::move(groupID));
    co_await loadTesters(credentials);
    // The group's testers as read may show a remembered invitation to it, or removal from it, made:
    // over nothing or the held lines, those lines say it.
    if (!self || !m_selectedAppID || (m_writeNote && !m_heldNote)) co_return;
    findListedTesters(*m_selectedAppID, credentials);
    setWriteNote(heldWritesNote(*m_selectedAppID, credentials));
    m_heldNote = m_writeNote.has_value();
}

QCoro::Task<> TestFlightModel::loadTesters(ASCCredentials credentials, bool readAnew) {
    const int generation = ++m_testersGeneration;
    m_credentials = credentials;
    if (!m_selectedGroupID) {
        m_testersLoaded = false;
        setTestersLoading(false);
        setTesters({});
        co_return;
    }
    QPointer self(this);
    const QString groupID = *m_selectedGroupID;
    const QString appID = m_selectedAppID.value_or(QString());   // the group's
    const auto current = [&] { return self && generation == m_testersGeneration && groupID == m_selectedGroupID; };
    // Another try while the group's failure shows (or while such a try runs).
    m_testersFailedAgain.start(m_testersFailure.has_value() || (m_testersLoading && m_testersFailedAgain.isRetrying()));
    setTestersLoading(true);
    // The testers and whether their list was cut, kept together.
    using Testers = std::pair<QList<ASCBetaTester>, bool>;
    ASCService &service = *m_service;
    try {
        auto reading = KeptAnswers::reading<Testers>(service.baseUrl(), credentials, keptKey("betaTesters", groupID, appID), readAnew, m_clock,
                                                     [&service, groupID, credentials]() -> QCoro::Task<Testers> {
            bool cut = false;   // in this frame: it outlives the fetch it is handed to
            auto testers = co_await service.fetchBetaTesters(groupID, credentials, &cut);
            co_return Testers{std::move(testers), cut};
        });
        auto [testers, cut] = co_await std::move(reading);
        if (!current()) co_return;
        m_testersFailedAgain.reset();
        const bool firstRead = !m_testersLoaded;
        m_testersLoaded = true;
        setTesters(std::move(testers), cut);
        setTestersLoading(false);
        if (firstRead) Q_EMIT testersChanged();
    } catch (const ASCError &error) {
        if (!current()) co_return;
        // The group's card says it; testers read before stay.
        m_testersFailedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
        setTestersLoading(false, error.description() + m_testersFailedAgain.note(m_clock.timeZone()));
    }
}

// ---- Writes -------------------------------------------------------------------------------

void TestFlightModel::sayUnanswered(const QString &mayHave, const ASCError &error) {
    setStatus(std::nullopt);
    setWriteNote(TestFlightTexts::unansweredText(mayHave, UnansweredWrite::noAnswerText(error)));
}

void TestFlightModel::sayWaiting(const QString &what) {
    // A write asked again while its waiting line shows keeps the line it replaced.
    if (!m_waitingNote) m_noteBeforeWaiting = m_writeNote;
    setWriteNote(UnansweredWrite::waitingText(what));
    m_waitingNote = true;
}

void TestFlightModel::sayReading(const QString &key, const QString &whether) {
    // Said in place of a waiting line: what it replaced comes back as after one.
    if (!m_waitingNote) m_noteBeforeWaiting = m_writeNote;
    m_readingFirst.insert(key);
    const bool same = m_writeNote == UnansweredWrite::readingText(whether);
    setWriteNote(UnansweredWrite::readingText(whether));
    m_waitingNote = true;
    if (same) Q_EMIT statusChanged();
}

void TestFlightModel::readingDone(const QString &key) {
    if (m_readingFirst.remove(key)) Q_EMIT statusChanged();
}

std::function<bool()> TestFlightModel::stillShown(std::optional<QString> appID) const {
    QPointer self(this);
    const int account = m_accountGeneration;
    return [self, account, appID] { return self && account == self->m_accountGeneration && appID == self->m_selectedAppID; };
}

QCoro::Task<UnansweredWrite::Held> TestFlightModel::readTesterListed(QString groupID, QString testerID, QString email, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const auto held = co_await readBackTesters(groupID, credentials);
    if (!self || !held) co_return Held::unread;
    const bool listed = std::any_of(held->first.cbegin(), held->first.cend(), [&](const ASCBetaTester &tester) {
        return testerID.isEmpty() ? tester.email && tester.email->compare(email, Qt::CaseInsensitive) == 0 : tester.id == testerID;
    });
    if (listed) co_return Held::made;
    // A list cut short may list them past what was read.
    co_return held->second ? Held::unread : Held::notMade;
}

QCoro::Task<> TestFlightModel::removeTester(ASCBetaTester tester, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    if (!m_selectedGroupID || isRemoving(tester.id)) co_return;
    // Only a tester listed for the chosen group, never one of a group or app left since.
    if (std::none_of(m_testers.cbegin(), m_testers.cend(), [&tester](const ASCBetaTester &shown) { return shown.id == tester.id; })) co_return;
    QPointer self(this);
    const QString groupID = *m_selectedGroupID;
    const auto group = selectedGroup();
    const QString email = tester.email.value_or(QStringLiteral("The tester"));
    const QString groupName = group ? group->name : QStringLiteral("the group");
    const QString key = removalKey(groupID, tester.id);
    const auto shown = stillShown(m_selectedAppID);
    m_removing.insert(tester.id);
    Q_EMIT removingChanged();
    // Settled, the tester's button is theirs again.
    const auto done = [self, id = tester.id] {
        if (!self) return;
        self->m_removing.remove(id);
        Q_EMIT self->removingChanged();
    };
    if (!unsettled(credentials).contains(key)) {
        co_await sendRemoval(tester, groupID, groupName, credentials);
        done();
        co_return;
    }
    // An earlier removal went unanswered and wasn't found made: the group is read first.
    const std::function<QCoro::Task<Held>()> read = [this, groupID, tester, credentials]() -> QCoro::Task<Held> {
        const Held listed = co_await readTesterListed(groupID, tester.id, QString(), credentials);
        co_return listed == Held::made ? Held::notMade : listed == Held::notMade ? Held::made : Held::unread;
    };
    const std::function<QCoro::Task<>()> send = [this, key, tester, groupID, groupName, credentials]() -> QCoro::Task<> {
        readingDone(key);
        co_await sendRemoval(tester, groupID, groupName, credentials);
    };
    sayReading(key, email + QStringLiteral(" is still in ") + quotedHeld(groupName));
    const QString attempt = removalAttempt(email, groupName, m_selectedAppID.value_or(QString()));
    // A second removal finds them gone already.
    const std::optional<UnansweredWrite::Question> question = UnansweredWrite::resendQuestion(attempt, UnansweredWrite::Repeat::findsItGone);
    // A read that can't tell asks too (unread is left only by another app or account since).
    const Held held = co_await UnansweredWrite::readThenSend(read, send, question, shown);
    if (self) readingDone(key);
    done();
    if (!shown()) co_return;
    if (held == Held::made) {
        unsettled(credentials).remove(key);
        setWriteNote(withHeld(TestFlightTexts::removedReadBack(email, groupName, true, TestFlightTexts::neverConfirmedText()), key));
    } else if (held == Held::declined) {
        reportWriteFailure(UnansweredWrite::notSentAgainText(attempt), true, true, key);
    }
}

QCoro::Task<> TestFlightModel::sendRemoval(ASCBetaTester tester, QString groupID, QString groupName, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const std::optional<QString> shownApp = m_selectedAppID;
    const auto shown = stillShown(shownApp);
    const QString email = tester.email.value_or(QStringLiteral("The tester"));
    const QString key = removalKey(groupID, tester.id);
    const QUrl base = m_service->baseUrl();
    const QString watchAccount = UnansweredWrite::accountOf(base, credentials.accountID());
    const QString appID = shownApp.value_or(QString());
    const QString what = email + QStringLiteral(" as removed from ") + quotedHeld(groupName);
    sayWaiting(QStringLiteral("Removing ") + email + QStringLiteral(" from ") + quotedHeld(groupName));
    std::optional<ASCError> failure;
    const QStringList testerIDs{tester.id};
    QJsonObject detail = UnansweredWrite::named(what, appID);
    detail.insert(QStringLiteral("testerID"), tester.id);
    detail.insert(QStringLiteral("groupID"), groupID);
    try {
        // Recorded under the claim before it leaves: a quit, a crash or the screen left while it is out leaves it to be read first.
        const WriteClaim claim{key, testerItem(appID, tester.email.value_or(tester.id)), removalAttempt(email, groupName, appID), detail};
        co_await m_service->removeBetaTestersFromGroup(claim, groupID, testerIDs, credentials);
    } catch (const ASCError &error) {
        failure = error;
    }
    // The watch reads the group with a service of its own: the screen may be left by then.
    const UnansweredWrite::Read watchRead = [service = std::make_shared<ASCService>(base), appID = shownApp.value_or(QString()), groupID,
                                             testerID = tester.id, credentials]() -> QCoro::Task<Held> {
        try {
            bool cut = false;
            const auto testers = co_await service->fetchBetaTesters(groupID, credentials, &cut);
            if (std::any_of(testers.cbegin(), testers.cend(), [&testerID](const ASCBetaTester &tester) { return tester.id == testerID; }))
                co_return Held::notMade;
            if (cut) co_return Held::unread;
            forgetFound(*service, credentials, appID);
            co_return Held::made;
        } catch (const ASCError &) {
        }
        co_return Held::unread;
    };
    // Recorded before anything else: another account or app picked meanwhile leaves it unconfirmed and watched.
    if (!recordAnswer(watchAccount, key, failure) && !shown()) {
        watchUnshown(watchAccount, key, Held::unread, watchRead);
        co_return;
    }
    // Another account, or another app picked meanwhile: the removal was of what is no longer shown.
    if (!shown()) co_return;
    if (failure && !failure->outcomeUnknown()) {
        // An earlier press's note is over: this removal's refusal is what the line says, under the other writes held.
        setWriteNote(withHeld(std::nullopt, key));
        setStatus(TestFlightTexts::removeFailedText(email, groupName, failure->description()));
        co_return;
    }
    if (!failure) {
        // Said where the user looks, as a promotion is: the row goes with the reload. The line
        // takes the place of the waiting note, never leaving the screen without one between.
        setStatus(email + QStringLiteral(" was removed from ") + quotedHeld(groupName) + QLatin1Char('.'));
        setWriteNote(withHeld(std::nullopt, key));
        co_await loadTesters(credentials, true);
        co_return;
    }
    const ASCError answer = *failure;
    sayUnanswered(email + QStringLiteral(" may have been removed from ") + quotedHeld(groupName), *failure);
    const QString mayHave = *m_writeNote;
    // The group read back says whether the tester is still in it; while it does, it is read again.
    const std::function<QCoro::Task<Held>()> read = [this, groupID, tester, credentials]() -> QCoro::Task<Held> {
        const Held listed = co_await readTesterListed(groupID, tester.id, QString(), credentials);
        co_return listed == Held::made ? Held::notMade : listed == Held::notMade ? Held::made : Held::unread;
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [this, email, groupName, answer](std::chrono::milliseconds wait) {
        setWriteNote(TestFlightTexts::removedNotYetText(email, groupName, answer, wait));
    };
    const Held held = co_await UnansweredWrite::settle(read, notYet, shown);
    const QString watched = watchUnshown(watchAccount, key, held, watchRead, &answer);
    if (!self || !shown()) co_return;
    if (held == Held::unread) setWriteNote(mayHave);
    else if (held == Held::made) setWriteNote(withHeld(TestFlightTexts::removedReadBack(email, groupName, true, UnansweredWrite::noAnswerText(answer)), key));
    else setWriteNote(watched);
}

bool TestFlightModel::listsGroups(const QStringList &groupIDs) const {
    const auto listed = [this](const QString &id) {
        return std::any_of(m_groups.cbegin(), m_groups.cend(), [&id](const ASCBetaGroup &group) { return group.id == id; });
    };
    return !groupIDs.isEmpty() && std::all_of(groupIDs.cbegin(), groupIDs.cend(), listed);
}

void TestFlightModel::reportWriteFailure(const QString &failure, bool sameAccount, bool note, const QString &key) {
    m_writeFailureSaid = false;
    Q_EMIT writeFailed(failure, note);
    if (!std::exchange(m_writeFailureSaid, false) && sameAccount) {
        // The lines of the app's other writes held stay over it.
        setWriteNote(withHeld(std::nullopt, key));
        setStatus(failure);
    } else if (sameAccount && m_waitingNote) {
        // Said by the sheet: the screen's line is what it was before the write.
        setWriteNote(m_noteBeforeWaiting);
    }
}

QCoro::Task<UnansweredWrite::Held> TestFlightModel::readBuildGroups(QString appID, QString buildID, QStringList groupIDs, QStringList *holds,
                                                                    QStringList *lacks, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    QList<ASCBetaGroup> holding;
    const std::optional<QString> ofBuild = buildID;
    try {
        holding = co_await m_service->fetchBetaGroups(appID, credentials, ofBuild);
    } catch (const ASCError &error) {
        if (self && error.kind() != ASCError::Kind::cancelled && appID == m_selectedAppID) setStatus(error.description());
        co_return Held::unread;
    }
    if (!self) co_return Held::unread;
    holds->clear();
    lacks->clear();
    for (const QString &id : groupIDs) {
        const bool held = std::any_of(holding.cbegin(), holding.cend(), [&id](const ASCBetaGroup &group) { return group.id == id; });
        (held ? holds : lacks)->append(held ? groupName(id, holding) : id);
    }
    co_return lacks->isEmpty() ? Held::made : Held::notMade;
}

QCoro::Task<bool> TestFlightModel::promoteBuild(ASCBuild build, QStringList groupIDs, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    // Only a build and groups the screen lists for the chosen app: never those of an app left since.
    const bool listed = std::any_of(m_builds.cbegin(), m_builds.cend(), [&build](const ASCBuild &shown) { return shown.id == build.id; });
    if (!listed || !listsGroups(groupIDs)) co_return false;
    const QString key = promotionKey(build.id);
    if (!unsettled(credentials).contains(key)) co_return co_await sendPromotion(build, groupIDs, credentials);
    // An earlier promotion went unanswered and wasn't found made: the groups
    // that hold the build are read first, and it goes only to those that don't.
    QPointer self(this);
    const QString appID = m_selectedAppID.value_or(QString());
    const auto shown = stillShown(m_selectedAppID);
    QStringList holds, lacks;
    bool accepted = false;
    const std::function<QCoro::Task<Held>()> read = [this, appID, build, groupIDs, &holds, &lacks, credentials] {
        return readBuildGroups(appID, build.id, groupIDs, &holds, &lacks, credentials);
    };
    const std::function<QCoro::Task<>()> send = [this, key, build, &lacks, &accepted, credentials]() -> QCoro::Task<> {
        readingDone(key);
        accepted = co_await sendPromotion(build, lacks, credentials);
    };
    const QString version = TestFlightTexts::buildVersionName(build);
    sayReading(key, QStringLiteral("build v") + version + QStringLiteral(" is in the groups already"));
    const QString attempt = promotionAttempt(version, groupIDs, appID);
    // A second promotion to the same groups changes nothing.
    const std::optional<UnansweredWrite::Question> question = UnansweredWrite::resendQuestion(attempt, UnansweredWrite::Repeat::changesNothing);
    // A read that can't tell asks too (unread is left only by another app or account since).
    const Held held = co_await UnansweredWrite::readThenSend(read, send, question, shown);
    if (self) readingDone(key);
    if (!self || !shown()) co_return held != Held::unread && (held == Held::made || accepted);
    if (held == Held::made) {
        unsettled(credentials).remove(key);
        setWriteNote(withHeld(TestFlightTexts::promotedReadBack(version, groupIDs.size(), holds, true, TestFlightTexts::neverConfirmedText()), key));
        co_return true;
    }
    if (held == Held::declined) {
        reportWriteFailure(UnansweredWrite::notSentAgainText(attempt), true, true, key);
        co_return false;
    }
    co_return accepted;
}

QCoro::Task<bool> TestFlightModel::sendPromotion(ASCBuild build, QStringList groupIDs, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const QString appID = m_selectedAppID.value_or(QString());   // the builds' app
    const int account = m_accountGeneration;
    const auto shown = stillShown(m_selectedAppID);
    const QString key = promotionKey(build.id);
    const QString version = TestFlightTexts::buildVersionName(build);
    const QString promoted = QStringLiteral("Build v") + version;
    const QString groups = QStringLiteral(" to ") + CountText::counted(groupIDs.size(), QStringLiteral("group"), QStringLiteral("groups"));
    const QUrl base = m_service->baseUrl();
    const QString watchAccount = UnansweredWrite::accountOf(base, credentials.accountID());
    const QString what = QStringLiteral("build v") + version + QStringLiteral(" in its groups");
    sayWaiting(QStringLiteral("Promoting build v") + version + groups);
    std::optional<ASCError> failure;
    QJsonObject detail = UnansweredWrite::named(what, appID);
    detail.insert(QStringLiteral("groupIDs"), QJsonArray::fromStringList(groupIDs));
    try {
        // Recorded under the claim before it leaves: a quit, a crash or the screen left while it is out leaves it to be read first.
        const WriteClaim claim{key, buildItem(build.id), promotionAttempt(version, groupIDs, appID), detail};
        co_await m_service->addBuildToBetaGroups(claim, build.id, groupIDs, credentials);
    } catch (const ASCError &error) {
        failure = error;
    }
    // The watch reads the build's groups with a service of its own: the screen may be left by then.
    const UnansweredWrite::Read watchRead = [service = std::make_shared<ASCService>(base), appID, buildID = build.id, groupIDs,
                                             credentials]() -> QCoro::Task<Held> {
        try {
            const std::optional<QString> ofBuild = buildID;
            const auto holding = co_await service->fetchBetaGroups(appID, credentials, ofBuild);
            const bool all = std::all_of(groupIDs.cbegin(), groupIDs.cend(), [&holding](const QString &id) {
                return std::any_of(holding.cbegin(), holding.cend(), [&id](const ASCBetaGroup &group) { return group.id == id; });
            });
            if (!all) co_return Held::notMade;
            forgetFound(*service, credentials, appID);
            co_return Held::made;
        } catch (const ASCError &) {
        }
        co_return Held::unread;
    };
    // Recorded before anything else: the screen gone or another account leaves it unconfirmed and watched.
    const bool answered = recordAnswer(watchAccount, key, failure);
    if (!self || account != m_accountGeneration) {
        if (!answered) watchUnshown(watchAccount, key, Held::unread, watchRead);
        if (!self) co_return false;
    }
    const bool sameAccount = account == m_accountGeneration;
    if (failure && !failure->outcomeUnknown()) {
        reportWriteFailure(QStringLiteral("Promote failed: ") + failure->description(), sameAccount, false, key);
        co_return false;
    }
    if (!sameAccount) co_return true;
    if (!failure) {
        setWriteNote(withHeld(std::nullopt, key));
        setStatus(promoted + QStringLiteral(" promoted") + groups + QLatin1Char('.'));
        co_return true;
    }
    const ASCError answer = *failure;
    sayUnanswered(promoted + QStringLiteral(" may have been promoted") + groups, *failure);
    const QString mayHave = *m_writeNote;
    // What the build's groups hold shows in its beta review state: the app's lists are read anew.
    if (!shown()) {
        watchUnshown(watchAccount, key, Held::unread, watchRead);
        co_return true;
    }
    co_await loadDetails(appID, credentials, true);
    // A failed read leaves "may have been" with the failure under it.
    if (!self || !shown() || m_loadFailed) {
        watchUnshown(watchAccount, key, Held::unread, watchRead);
        co_return true;
    }
    // The groups that hold the build say whether it went to them; while some don't, they are read again.
    QStringList holds, lacks;
    const std::function<QCoro::Task<Held>()> read = [this, appID, build, groupIDs, &holds, &lacks, credentials] {
        return readBuildGroups(appID, build.id, groupIDs, &holds, &lacks, credentials);
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [this, version, &lacks, answer](std::chrono::milliseconds wait) {
        QStringList names;
        for (const auto &id : std::as_const(lacks)) names.append(groupName(id));
        setWriteNote(TestFlightTexts::promotedNotYetText(version, names, answer, wait));
    };
    const Held held = co_await UnansweredWrite::settle(read, notYet, shown);
    const QString watched = watchUnshown(watchAccount, key, held, watchRead, &answer);
    if (!self) co_return true;
    // Another app chosen since took the note away: nothing of this one is said now.
    if (!shown()) co_return true;
    if (held == Held::unread) {
        setWriteNote(mayHave);
        co_return true;
    }
    if (held == Held::made) {
        setWriteNote(withHeld(TestFlightTexts::promotedReadBack(version, groupIDs.size(), holds, true, UnansweredWrite::noAnswerText(answer)), key));
        co_return true;
    }
    // Not shown yet: watched; the sheet stays open, and a press reads first and asks.
    sayWatched(key, watched);
    co_return false;
}

QString TestFlightModel::groupName(const QString &groupID, const QList<ASCBetaGroup> &alsoIn) const {
    for (const auto *list : {&m_groups, &alsoIn})
        for (const auto &group : *list)
            if (group.id == groupID) return group.name;
    return QStringLiteral("the group");
}

void TestFlightModel::sayWatched(const QString &key, const QString &text) {
    setStatus(std::nullopt);
    setWriteNote(text);
    // The sheet that sent it, left open, says it too.
    Q_EMIT writeWatched(key, text);
}

QCoro::Task<std::optional<std::pair<QList<TestFlightModel::ASCBetaTester>, bool>>>
TestFlightModel::readBackTesters(QString groupID, ASCCredentials credentials) {
    QPointer self(this);
    using Read = std::pair<QList<ASCBetaTester>, bool>;
    if (groupID == m_selectedGroupID) {
        // The group shown: its card shows what is read, and a failure of the read.
        co_await loadTesters(credentials, true);
        if (!self || groupID != m_selectedGroupID || !m_testersLoaded || m_testersLoading || m_testersFailure) co_return std::nullopt;
        co_return Read{m_testers, m_testersCut};
    }
    bool cut = false;   // in this frame: it outlives the fetch it is handed to
    try {
        auto testers = co_await m_service->fetchBetaTesters(groupID, credentials, &cut);
        co_return Read{std::move(testers), cut};
    } catch (const ASCError &error) {
        if (self && error.kind() != ASCError::Kind::cancelled) setStatus(error.description());
    }
    co_return std::nullopt;
}

QCoro::Task<UnansweredWrite::Held> TestFlightModel::readTesterGroups(QString appID, QString email, QStringList *groups,
                                                                     std::optional<QString> *failure, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    // The address as typed and in lower case: App Store Connect may match it either way.
    QStringList spellings{email};
    if (email.toLower() != email) spellings.append(email.toLower());
    QList<ASCService::BetaTesterInGroups> found;
    try {
        found = co_await m_service->fetchAppBetaTesters(appID, spellings, credentials);
    } catch (const ASCError &error) {
        if (self) *failure = error.description();
        co_return Held::unread;
    }
    if (!self) co_return Held::unread;
    groups->clear();
    for (const auto &entry : std::as_const(found)) {
        if (!entry.tester.email || entry.tester.email->compare(email, Qt::CaseInsensitive) != 0) continue;
        // The groups of this app (a tester's groups of other apps are theirs).
        for (const auto &group : std::as_const(m_groups))
            if (entry.groupIDs.contains(group.id) && !groups->contains(group.name)) groups->append(group.name);
    }
    co_return groups->isEmpty() ? Held::notMade : Held::made;
}

QCoro::Task<bool> TestFlightModel::addTester(QString email, QString firstName, QString lastName, QStringList groupIDs,
                                             ASCCredentials credentials) {
    using UnansweredWrite::Held;
    if (!listsGroups(groupIDs)) co_return false;
    // An address the group shown lists (as read, or read back after an earlier invitation) is a tester already: nothing is sent.
    const auto shownGroup = selectedGroup();
    const auto sameAddress = [&email](const ASCBetaTester &tester) { return tester.email && tester.email->compare(email, Qt::CaseInsensitive) == 0; };
    if (shownGroup && m_testersLoaded && std::any_of(m_testers.cbegin(), m_testers.cend(), sameAddress)) {
        reportWriteFailure(TestFlightTexts::alreadyTesterText(email, {shownGroup->name}), true, false, inviteKey(m_selectedAppID.value_or(QString()), email));
        co_return false;
    }
    QPointer self(this);
    const QString appID = m_selectedAppID.value_or(QString());
    const auto shown = stillShown(m_selectedAppID);
    const QString key = inviteKey(appID, email);
    const bool wasUnsettled = unsettled(credentials).contains(key);
    // Any group of the app that lists the address makes it a tester already: the app's testers of that address are read first.
    QStringList listedIn;
    std::optional<QString> readFailure;
    bool accepted = false;
    const std::function<QCoro::Task<Held>()> read = [this, appID, email, &listedIn, &readFailure, credentials] {
        return readTesterGroups(appID, email, &listedIn, &readFailure, credentials);
    };
    const std::function<QCoro::Task<>()> send = [this, key, email, firstName, lastName, groupIDs, &accepted, credentials]() -> QCoro::Task<> {
        readingDone(key);
        accepted = co_await sendInvitation(email, firstName, lastName, groupIDs, credentials);
    };
    // Not a write left unsettled: a read that fails doesn't stop it (App Store Connect refuses an address it holds).
    const std::function<QCoro::Task<Held>()> readOrSend = [read, wasUnsettled]() -> QCoro::Task<Held> {
        const Held held = co_await read();
        co_return held == Held::unread && !wasUnsettled ? Held::notMade : held;
    };
    sayReading(key, email + QStringLiteral(" is a tester already"));
    // Asked only before an invitation that went unanswered is sent again.
    const std::optional<UnansweredWrite::Question> question =
        wasUnsettled ? std::optional(UnansweredWrite::resendQuestion(inviteAttempt(email, appID), UnansweredWrite::Repeat::changesNothing)) : std::nullopt;
    // A read that can't tell asks too (unread is left only by another app or account since).
    const Held held = co_await UnansweredWrite::readThenSend(readOrSend, send, question, shown);
    if (!self) co_return accepted;
    readingDone(key);
    if (held == Held::notMade) co_return accepted;
    if (!shown() || held == Held::unread) co_return false;
    if (held == Held::declined) {
        reportWriteFailure(UnansweredWrite::notSentAgainText(inviteAttempt(email, appID)), true, true, key);
        co_return false;
    }
    if (wasUnsettled) {
        // The invitation that went unanswered was made after all: nothing more is sent, and the sheet is done.
        unsettled(credentials).remove(key);
        setStatus(std::nullopt);
        setWriteNote(withHeld(TestFlightTexts::invitedReadBack(email, listedIn.first(), true, TestFlightTexts::neverConfirmedText()), key));
        co_await loadTesters(credentials, true);
        co_return true;
    }
    reportWriteFailure(TestFlightTexts::alreadyTesterText(email, listedIn), true, false, key);
    co_return false;
}

QCoro::Task<bool> TestFlightModel::sendInvitation(QString email, QString firstName, QString lastName, QStringList groupIDs,
                                                  ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const int account = m_accountGeneration;
    const std::optional<QString> shownApp = m_selectedAppID;
    const auto shown = stillShown(shownApp);
    const QString appID = shownApp.value_or(QString());
    const QString key = inviteKey(appID, email);
    const QUrl base = m_service->baseUrl();
    const QString watchAccount = UnansweredWrite::accountOf(base, credentials.accountID());
    const QString what = email + QStringLiteral(" as a tester");
    sayWaiting(QStringLiteral("Inviting ") + email);
    std::optional<ASCError> failure;
    QJsonObject detail = UnansweredWrite::named(what, appID);
    detail.insert(QStringLiteral("email"), email);
    detail.insert(QStringLiteral("groupIDs"), QJsonArray::fromStringList(groupIDs));
    try {
        // Recorded under the claim before it leaves: a quit, a crash or the screen left while it is out leaves it to be read first.
        const WriteClaim claim{key, testerItem(appID, email), inviteAttempt(email, appID), detail};
        co_await m_service->createBetaTester(claim, email, firstName, lastName, groupIDs, credentials);
    } catch (const ASCError &error) {
        failure = error;
    }
    // The watch reads the app's testers of the address with a service of its own: the screen may be left by then.
    const UnansweredWrite::Read watchRead = [service = std::make_shared<ASCService>(base), appID = shownApp.value_or(QString()), email, groupIDs,
                                             credentials]() -> QCoro::Task<Held> {
        try {
            QStringList spellings{email};
            if (email.toLower() != email) spellings.append(email.toLower());
            const auto found = co_await service->fetchAppBetaTesters(appID, spellings, credentials);
            const bool listed = std::any_of(found.cbegin(), found.cend(), [&](const ASCService::BetaTesterInGroups &entry) {
                return entry.tester.email && entry.tester.email->compare(email, Qt::CaseInsensitive) == 0 &&
                       std::any_of(groupIDs.cbegin(), groupIDs.cend(), [&entry](const QString &id) { return entry.groupIDs.contains(id); });
            });
            if (!listed) co_return Held::notMade;
            forgetFound(*service, credentials, appID);
            co_return Held::made;
        } catch (const ASCError &) {
        }
        co_return Held::unread;
    };
    // Recorded before anything else: the screen gone or another account leaves it unconfirmed and watched.
    const bool answered = recordAnswer(watchAccount, key, failure);
    if (!self || account != m_accountGeneration) {
        if (!answered) watchUnshown(watchAccount, key, Held::unread, watchRead);
        if (!self) co_return false;
    }
    const bool sameAccount = account == m_accountGeneration;
    if (failure && !failure->outcomeUnknown()) {
        reportWriteFailure(QStringLiteral("Add failed: ") + failure->description(), sameAccount, false, key);
        co_return false;
    }
    if (!sameAccount) co_return true;
    if (!failure) {
        setWriteNote(withHeld(std::nullopt, key));
        // The chosen group's testers as App Store Connect lists them now: the invited tester among them.
        co_await loadTesters(credentials, true);
        co_return true;
    }
    const ASCError answer = *failure;
    sayUnanswered(email + QStringLiteral(" may have been invited as a tester"), *failure);
    const QString mayHave = *m_writeNote;
    // A group it went to, read back (the one shown when it is among them), says whether it was made; while it doesn't list them, it is read again.
    const QString readGroup = m_selectedGroupID && groupIDs.contains(*m_selectedGroupID) ? *m_selectedGroupID : groupIDs.first();
    const QString readName = groupName(readGroup);
    const std::function<QCoro::Task<Held>()> read = [this, readGroup, email, credentials] {
        return readTesterListed(readGroup, QString(), email, credentials);
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [this, email, readName, answer](std::chrono::milliseconds wait) {
        setWriteNote(TestFlightTexts::invitedNotYetText(email, readName, answer, wait));
    };
    const Held held = co_await UnansweredWrite::settle(read, notYet, shown);
    const QString watched = watchUnshown(watchAccount, key, held, watchRead, &answer);
    if (!self) co_return true;
    if (!shown()) co_return true;
    if (held == Held::made) {
        setWriteNote(withHeld(TestFlightTexts::invitedReadBack(email, readName, true, UnansweredWrite::noAnswerText(answer)), key));
        co_return true;
    }
    if (held == Held::unread) {
        setWriteNote(mayHave);
        co_return true;
    }
    // Not shown yet: watched; the sheet stays open, and a press reads first and asks.
    sayWatched(key, watched);
    co_return false;
}

QString TestFlightModel::removalKey(const QString &groupID, const QString &testerID) {
    return QStringLiteral("remove:") + groupID + QLatin1Char(':') + testerID;
}
QString TestFlightModel::inviteKey(const QString &appID, const QString &email) {
    return QStringLiteral("invite:") + appID + QLatin1Char(':') + email.toLower();
}
QString TestFlightModel::promotionKey(const QString &buildID) { return QStringLiteral("promote:") + buildID; }
QString TestFlightModel::testerItem(const QString &appID, const QString &email) {
    return QStringLiteral("tester:") + appID + QLatin1Char(':') + email.toLower();
}
bool TestFlightModel::ownsKey(const QString &key) {
    return key.startsWith(QLatin1String("invite:")) || key.startsWith(QLatin1String("remove:")) || key.startsWith(QLatin1String("promote:"));
}

QString TestFlightModel::appName(const QString &appID) const {
    return nameOf(m_apps, appID, QStringLiteral("the app"));
}

QString TestFlightModel::inviteAttempt(const QString &email, const QString &appID) const {
    return QStringLiteral("invite ") + email + QStringLiteral(" to ") + appName(appID);
}

QString TestFlightModel::removalAttempt(const QString &email, const QString &groupName, const QString &appID) const {
    return QStringLiteral("remove ") + email + QStringLiteral(" from ") + quotedHeld(groupName) + QStringLiteral(" in ") + appName(appID);
}

QString TestFlightModel::promotionAttempt(const QString &version, const QStringList &groupIDs, const QString &appID) const {
    QStringList names;
    for (const QString &id : groupIDs) names.append(groupName(id));
    return QStringLiteral("promote build v") + version + QStringLiteral(" to ") + TestFlightTexts::groupNames(names) + QStringLiteral(" in ") +
           appName(appID);
}
QString TestFlightModel::buildItem(const QString &buildID) { return QStringLiteral("build:") + buildID; }

bool TestFlightModel::recordAnswer(const QString &account, const QString &key, const std::optional<ASCError> &failure) {
    auto &writes = UnansweredWrite::Writes::instance();
    if (!failure) writes.answered(account, key);
    else if (failure->outcomeUnknown()) {
        // Settling until a read finds it made, under what its claim named it by, so a start during its quick reads still says it.
        writes.unanswered(account, key);
        return false;
    }
    return true;
}

bool TestFlightModel::isRemoving(const QString &testerID) const {
    if (m_removing.contains(testerID)) return true;
    if (!m_credentials || !m_selectedGroupID) return false;
    // Nor is a tester removed while another write of them (their invitation) settles or is watched.
    const auto tester = std::find_if(m_testers.cbegin(), m_testers.cend(), [&testerID](const ASCBetaTester &shown) { return shown.id == testerID; });
    return tester != m_testers.cend() &&
           unsettled(*m_credentials).busy(testerItem(m_selectedAppID.value_or(QString()), tester->email.value_or(testerID)),
                                          removalKey(*m_selectedGroupID, testerID));
}

bool TestFlightModel::invitationBusy(const QString &email) const {
    const QString appID = m_selectedAppID.value_or(QString());
    return m_credentials && unsettled(*m_credentials).busy(testerItem(appID, email), inviteKey(appID, email));
}

UnansweredWrite::Unsettled TestFlightModel::unsettled(const ASCCredentials &credentials) const {
    return UnansweredWrite::Unsettled(UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID()));
}

QString TestFlightModel::watchUnshown(const QString &account, const QString &key, UnansweredWrite::Held held, UnansweredWrite::Read watchRead,
                                      const ASCError *failure) {
    auto &writes = UnansweredWrite::Writes::instance();
    if (held == UnansweredWrite::Held::made) {
        writes.found(account, key);
        return {};
    }
    writes.watch(account, key, std::move(watchRead));
    const QString what = UnansweredWrite::whatOf(writes.detailOf(account, key));
    const auto watch = writes.watchOf(account, key);
    return failure ? UnansweredWrite::watchText(what, watch, *failure) : UnansweredWrite::watchText(what, watch);
}

void TestFlightModel::takeUpWatched(const QString &account, const QString &key) {
    using State = UnansweredWrite::Watch::State;
    if (!m_credentials || !ownsKey(key) || account != UnansweredWrite::accountOf(m_service->baseUrl(), m_credentials->accountID())) return;
    const QJsonObject detail = UnansweredWrite::Writes::instance().detailOf(account, key);
    // Of another app, it is nothing the screen shows: the line stays this app's.
    if (!m_selectedAppID || UnansweredWrite::appOf(detail) != *m_selectedAppID) return;
    const auto watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    // Found by the watch (or by its answer after the screen that sent it went: a screen shown before, or
    // another TestFlight screen), or ran out unread or by the watch; one a screen's own read found, that screen says.
    const bool unseen = watch.state == State::found ? watch.byWatch : watch.state == State::ranOut && (watch.byWatch || watch.left);
    if (!unseen) return;
    // Said some time after the press: named with its app, as the held lines are.
    const QString line = UnansweredWrite::watchText(heldWhat(key, detail), watch);
    // What an earlier press said of it is over. No press asked for this line: the page stays where it is.
    m_statusFromWatch = true;
    setStatus(std::nullopt);
    // Over the lines of the writes held, those lines say it among them.
    const bool held = !m_writeNote || m_heldNote;
    setWriteNote(held ? heldWritesNote(*m_selectedAppID, *m_credentials) : std::optional(line));
    m_heldNote = held && m_writeNote.has_value();
    m_statusFromWatch = false;
    Q_EMIT watchEnded(key, watch.state == State::found, line);
    // Found: the lists shown are read anew, so they show it.
    if (watch.state == State::found && m_selectedAppID) {
        if (key.startsWith(QLatin1String("promote:"))) QCoro::connect(loadDetails(*m_selectedAppID, *m_credentials, true), this, [] {});
        else QCoro::connect(loadTesters(*m_credentials, true), this, [] {});
    }
}
