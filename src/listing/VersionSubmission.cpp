#include "listing/VersionSubmission.h"

#include "platform/StoreWords.h"

#include "ui/ReadBackText.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>

using Held = UnansweredWrite::Held;

namespace {

Held held(const VersionSubmission::StateRead &read) {
    if (read.failure || !read.state) return Held::unread;
    if (AppStoreVersionInfo::isSubmittedState(*read.state)) return Held::made;
    if (AppStoreVersionInfo::isEditableState(*read.state)) return Held::notMade;
    return Held::unread;   // a state neither (Invalid Binary, Removed From Sale…) tells nothing of the submission
}

QString named(const VersionSubmission::Target &target) { return QStringLiteral("v") + target.versionString; }

// "shows it as Prepare For Submission", or "doesn't list v1.1 among the app's versions".
QString evidence(const VersionSubmission::Target &target, const VersionSubmission::StateRead &read) {
    if (!read.state) return QStringLiteral("doesn't list %1 among the app's versions").arg(named(target));
    return QStringLiteral("shows it as ") + VersionSubmission::stateWords(*read.state);
}

bool isTarget(const ASCService::ReviewSubmissionItem &item, const VersionSubmission::Target &target) {
    return item.relationship == QStringLiteral("appStoreVersion") && item.linkedID == target.versionID;
}

// After a submission not known to be made, a read that can't tell stops the next one.
// " Its state couldn't be read: …" after the line of a press whose read failed.
QString notRead(const VersionSubmission::StateRead &read) {
    return read.failure ? QStringLiteral(" Its state couldn't be read: ") + *read.failure : QString();
}

QString appNamed(const VersionSubmission::Target &target) {
    return target.appName.isEmpty() ? QStringLiteral("your app") : target.appName;
}
// "your submission of v1.1 of Focus", as the watch's lines name it.
QString watchedWhat(const VersionSubmission::Target &target) {
    return QStringLiteral("your submission of %1 of %2").arg(named(target), appNamed(target));
}
// "submit v1.1 of Focus for review", as the question and the quit box name it.
QString attempt(const VersionSubmission::Target &target) {
    return QStringLiteral("submit %1 of %2 for review").arg(named(target), appNamed(target));
}
// A second submission of a version App Store Connect took already asks for the same change again.
UnansweredWrite::Question question(const VersionSubmission::Target &target) {
    return UnansweredWrite::resendQuestion(attempt(target), UnansweredWrite::Repeat::changesNothing);
}

}

VersionSubmission::VersionSubmission(ASCService &service, QString trackText) : m_service(service), m_trackText(std::move(trackText)) {
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, &VersionSubmission::watchedChanged);
}

UnansweredWrite::Unsettled VersionSubmission::unsettled(const ASCCredentials &credentials) const {
    return UnansweredWrite::Unsettled(UnansweredWrite::accountOf(m_service.baseUrl(), credentials.accountID()));
}

void VersionSubmission::watch(const QUrl &baseUrl, const QString &account, const Target &target, const ASCCredentials &credentials) {
    // Read on with a service of its own, whatever becomes of the screen.
    auto service = std::make_shared<ASCService>(baseUrl);
    // Found, the app's versions kept since (Submissions, Home) show it unsubmitted: the next visit reads them anew.
    const UnansweredWrite::Read read = UnansweredWrite::forgettingKept([service, target, credentials]() -> QCoro::Task<Held> {
        co_return held(co_await readState(*service, target, credentials));
    }, baseUrl, credentials, target.appID);
    UnansweredWrite::Writes::instance().watch(account, key(target), read);
}

QCoro::Task<VersionSubmission::StateRead> VersionSubmission::readState(ASCService &service, Target target, ASCCredentials credentials) {
    std::optional<AppStoreVersionInfo> version;
    try {
        // The version itself, however many newer ones the app has by now.
        version = co_await service.fetchVersion(target.appID, target.versionID, credentials);
    } catch (const ASCError &error) {
        co_return StateRead{std::nullopt, error.description()};
    }
    if (!version) co_return StateRead{};
    co_return StateRead{version->state, std::nullopt};
}

void VersionSubmission::watchedChanged(const QString &account, const QString &key) {
    const auto found = m_watched.find(account + u'\n' + key);
    if (found == m_watched.end()) return;
    const UnansweredWrite::Watch watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    if (watch.pending()) return;
    const Target target = found.value();
    m_watched.erase(found);
    if (watch.state == UnansweredWrite::Watch::State::none) return;   // sent again and answered: that press says so
    const bool submitted = watch.state == UnansweredWrite::Watch::State::found;
    Q_EMIT watchEnded(target.versionID, submitted,
                      UnansweredWrite::watchText(watchedWhat(target), watch) + (submitted ? u' ' + m_trackText : QString()));
}

QString VersionSubmission::heldWhat(const QString &key, const QJsonObject &detail, const QString &appID) {
    const QString versionString = detail.value(QStringLiteral("versionString")).toString();
    if (appID.isEmpty() || versionString.isEmpty() || !key.startsWith(QStringLiteral("submit:") + appID + u'/')) return {};
    const QString what = UnansweredWrite::whatOf(detail);
    return what.isEmpty() ? watchedWhat(Target{appID, {}, versionString, {}, detail.value(QStringLiteral("appName")).toString()}) : what;
}

WriteClaim VersionSubmission::claimOf(const Target &target) {
    QJsonObject detail = UnansweredWrite::named(watchedWhat(target), target.appID);
    detail.insert(QStringLiteral("versionID"), target.versionID);
    detail.insert(QStringLiteral("versionString"), target.versionString);
    detail.insert(QStringLiteral("platform"), target.platform);
    detail.insert(QStringLiteral("appName"), target.appName);
    return WriteClaim{key(target), item(target.versionID), attempt(target), detail};
}

std::optional<QString> VersionSubmission::takeUpRead(const QString &account, const QString &appID,
                                                     const QList<AppStoreVersionInfo> &versions) {
    using State = UnansweredWrite::Watch::State;
    auto &writes = UnansweredWrite::Writes::instance();
    for (const auto &version : versions) {
        const QString held = key(appID, version.id);
        const UnansweredWrite::Watch watch = writes.watchOf(account, held);
        if (watch.state == State::found && watch.byWatch && AppStoreVersionInfo::isEditableState(version.state)) {
            // An earlier step (the review submission, its item) answered after its screen went: the version never went.
            writes.answered(account, held);
        }
    }
    // One out or settling is read back by the press that sent it.
    const auto counts = [](const UnansweredWrite::Watch &watch) { return watch.state == State::watching || watch.state == State::ranOut; };
    const auto made = [&](const QString &held, const QJsonObject &detail) -> QString {
        const bool submitted = std::any_of(versions.cbegin(), versions.cend(), [&](const AppStoreVersionInfo &version) {
            return key(appID, version.id) == held && AppStoreVersionInfo::isSubmittedState(version.state);
        });
        return submitted ? heldWhat(held, detail, appID) : QString();
    };
    const QStringList found = UnansweredWrite::foundByRead(account, made, counts, [this](const QString &, const QString &what, const UnansweredWrite::Watch &watch) {
        return UnansweredWrite::watchText(what, watch) + u' ' + m_trackText;
    });
    if (found.isEmpty()) return std::nullopt;
    return found.join(u'\n');
}

QString VersionSubmission::readingText() {
    return UnansweredWrite::waitingText(QStringLiteral("Reading what App Store Connect's open review submission holds"));
}

QString VersionSubmission::stateWords(const QString &state) { return StoreWords::state(state); }

void VersionSubmission::forget() {
    ++m_account;
    m_prepared.reset();
}

QString VersionSubmission::alongsideText(const QString &versionID) const {
    if (!m_prepared || m_prepared->versionID != versionID || m_prepared->alongside.isEmpty()) return {};
    return QStringLiteral(", together with what App Store Connect's open review submission already holds: ") +
           ASCService::reviewItemsText(m_prepared->alongside);
}

QCoro::Task<std::optional<VersionSubmission::Outcome>> VersionSubmission::prepare(Target target, ASCCredentials credentials,
                                                                                  ReadState readState) {
    QPointer self(this);
    const int account = m_account;
    m_prepared.reset();
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    if (writes.contains(key(target))) {
        // The last submission of this version went unanswered: whether it went is read before anything is asked.
        const StateRead read = co_await readState();
        if (!self || account != m_account) co_return Outcome{};
        switch (held(read)) {
        case Held::made:
            writes.remove(key(target));
            co_return Outcome{Result::submitted, QStringLiteral("%1 is already submitted for review: App Store Connect shows it as %2. %3")
                                                     .arg(named(target), stateWords(*read.state), m_trackText)};
        case Held::unread:   // not known: the press asks so before it sends (submit)
        case Held::notMade:
        case Held::declined:
            break;
        }
    }

    std::optional<ASCService::OpenReviewSubmission> open;
    std::optional<QString> failure;
    try {
        open = co_await m_service.fetchOpenReviewSubmission(target.appID, target.platform, credentials);
    } catch (const ASCError &error) {
        failure = error.description();
    }
    if (!self || account != m_account) co_return Outcome{};
    if (failure)
        co_return Outcome{Result::stopped, QStringLiteral("Couldn't read App Store Connect's open review submission, so nothing was sent: ") +
                                               *failure};
    Prepared prepared{target.versionID, {}};
    for (const auto &item : open ? open->items : QList<ASCService::ReviewSubmissionItem>()) {
        if (isTarget(item, target)) continue;   // an earlier attempt's: it goes on from there
        if (item.relationship == QStringLiteral("appStoreVersion")) {
            // App Store Connect takes one version a submission: this one can't join it.
            const QString other = item.name.isEmpty() ? QStringLiteral("another version") : QStringLiteral("v") + item.name;
            co_return Outcome{Result::stopped,
                              QStringLiteral("%1 can't be submitted now: App Store Connect's open review submission already holds %2, and a "
                                             "submission takes one version. Submit %3, or remove it from that submission in App Store "
                                             "Connect first.")
                                  .arg(named(target), other, item.name.isEmpty() ? QStringLiteral("that version") : other)};
        }
        prepared.alongside.append(item);
    }
    m_prepared = std::move(prepared);
    co_return std::nullopt;
}

QCoro::Task<VersionSubmission::Outcome> VersionSubmission::submit(Target target, ASCCredentials credentials, ReadState readState,
                                                                   std::function<void(const QString &)> say, std::function<bool()> shown) {
    QPointer self(this);
    const int account = m_account;
    const auto alive = [&] { return self && account == m_account; };
    QStringList alongside;
    if (m_prepared && m_prepared->versionID == target.versionID)
        for (const auto &item : std::as_const(m_prepared->alongside)) alongside.append(item.id);
    m_prepared.reset();
    // The reads and the send are named functions, not temporaries of the co_await expressions that take them.
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    // One not known to be made is read first: until it is sent again (if it is), the line says it reads.
    const bool readsFirst = writes.contains(key(target));
    const QString waiting = UnansweredWrite::waitingText(QStringLiteral("Submitting %1 of %2 for review").arg(named(target), appNamed(target)));
    m_reading = readsFirst;
    say(readsFirst ? UnansweredWrite::readingText(QStringLiteral("%1 is submitted for review already").arg(named(target))) : waiting);

    const QUrl baseUrl = m_service.baseUrl();
    std::optional<ASCError> failure;
    const std::function<QCoro::Task<>()> send = [&]() -> QCoro::Task<> {
        if (self) m_reading = false;
        if (readsFirst) say(waiting);
        try {
            // Each of its steps is recorded under this claim before it leaves.
            co_await m_service.submitVersionForReview(claimOf(target), target.appID, target.versionID, target.platform, credentials, alongside);
        } catch (const ASCError &error) {
            failure = error;
        }
        // Made, or refused on arrival: nothing of an earlier attempt is left unconfirmed; unanswered (or
        // answered 5xx), this one is, as its claim named it. Anything else (a wait asked for, no
        // connection, another account) leaves an earlier one as it was.
        const WriteClaim claim = claimOf(target);
        if (failure && failure->outcomeUnknown())
            writes.add(claim.key, claim.item, claim.attempt, claim.detail);
        else if (!failure || UnansweredWrite::refusedOnArrival(*failure))
            writes.answered(key(target));
    };
    // The screen moved on (another account) while the write went: one left unanswered is watched all the same.
    const auto leftUnanswered = [&] {
        if (failure && failure->outcomeUnknown()) watch(baseUrl, writes.account(), target, credentials);
        return Outcome{};
    };
    StateRead last;
    const std::function<QCoro::Task<Held>()> read = [&]() -> QCoro::Task<Held> {
        last = co_await readState();
        co_return held(last);
    };

    if (readsFirst) {
        // The last one went unanswered and wasn't seen to go: read first, and ask before sending again when it didn't.
        // A read that can't tell asks too (unread is left only by another account since).
        const std::function<bool()> current = [&] { return alive(); };
        const Held before = co_await UnansweredWrite::readThenSend(read, send, question(target), current);
        if (self) m_reading = false;
        if (before == Held::made) writes.remove(key(target));
        if (!alive()) co_return leftUnanswered();
        if (before == Held::made) {
            co_return Outcome{Result::submitted,
                              QStringLiteral("%1 is already submitted for review: App Store Connect shows it as %2, so nothing was sent. %3")
                                  .arg(named(target), stateWords(*last.state), m_trackText)};
        }
        if (before == Held::declined)
            co_return Outcome{Result::stopped, UnansweredWrite::notSentAgainText(attempt(target)) + notRead(last)};
    } else {
        co_await send();
        if (!alive()) co_return leftUnanswered();
    }
    if (!failure) co_return Outcome{Result::submitted, {}};

    if (failure->outcomeUnknown()) {
        // App Store Connect may still be making it: its state, read again a few times, tells.
        const QString noAnswer = UnansweredWrite::noAnswerText(*failure);
        const ASCError unknown = *failure;
        const std::function<void(std::chrono::milliseconds)> notYet = [&](std::chrono::milliseconds wait) {
            if (alive() && shown())
                say(UnansweredWrite::notThereYetText(named(target) + QStringLiteral(" isn't submitted yet"), evidence(target, last), unknown,
                                                     wait));
        };
        const std::function<bool()> current = [&] { return alive() && shown(); };
        const Held settled = co_await UnansweredWrite::settle(read, notYet, current);
        if (settled == Held::made) {
            writes.remove(key(target));
        } else {
            watch(baseUrl, writes.account(), target, credentials);
            // The screen hears when it shows up (it shows the line when it still lists the version).
            if (self) m_watched.insert(writes.account() + u'\n' + key(target), target);
        }
        if (!alive()) co_return Outcome{};
        if (settled == Held::made)
            co_return Outcome{Result::submitted, readBackText(named(target) + QStringLiteral(" was submitted for review"), true,
                                                              QStringLiteral("now shows it as ") + stateWords(*last.state), noAnswer) +
                                                     u' ' + m_trackText};
        if (!shown()) co_return Outcome{};
        // Not shown submitted yet: it may still go, so it isn't said not to have gone.
        if (settled == Held::notMade)
            co_return Outcome{Result::watched, UnansweredWrite::watchText(watchedWhat(target), writes.watch(key(target)))};
        const QString mayHave = named(target) + QStringLiteral(" may have been submitted for review: ") + noAnswer + u'.';
        co_return Outcome{Result::unknown,
                          mayHave + (last.failure  ? QStringLiteral(" Couldn't read its state back: ") + *last.failure
                                     : !last.state ? QStringLiteral(" Read back, App Store Connect doesn't list %1 among the app's versions.")
                                                         .arg(named(target))
                                                   : QStringLiteral(" Read back, App Store Connect shows %1 as %2.")
                                                         .arg(named(target), stateWords(*last.state)))};
    }

    const QString refused = QStringLiteral("Submit failed: ") + failure->description();
    if (failure->kind() != ASCError::Kind::http || failure->status() != 409) co_return Outcome{Result::notSubmitted, refused};
    // A conflict may say it is there already ("… is already submitted for review."): the state tells.
    last = co_await readState();
    if (!alive()) co_return Outcome{};
    if (held(last) == Held::made)
        co_return Outcome{Result::submitted,
                          QStringLiteral("%1 is already submitted for review: App Store Connect refused to submit it again and shows it as %2. %3")
                              .arg(named(target), stateWords(*last.state), m_trackText)};
    co_return Outcome{Result::notSubmitted,
                      refused + (last.state ? QStringLiteral("\nApp Store Connect shows %1 as %2.").arg(named(target), stateWords(*last.state))
                                            : QString())};
}
