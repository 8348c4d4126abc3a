#pragma once

#include "connect/ASCService.h"
#include "connect/UnansweredWrite.h"

#include <QHash>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The submission of an App Store version for review as the push sheet and
// Pre-flight's Publish card make it, with what each says. The screen keeps
// its lines, flags and version list; this keeps the rule:
//
// - Before the confirmation (`prepare`) the app's open review submission is
//   read: one that holds another version stops the submission and says which
//   (App Store Connect takes one version a submission); its other items (an
//   in-app event an earlier attempt left there) are named in the
//   confirmation (`alongsideText`), and only those may go with the version.
// - A submission App Store Connect didn't answer settles through
//   UnansweredWrite: the version's state is read back ("isn't submitted yet"
//   while it shows no submission) until it shows Waiting For Review or the
//   quick reads run out; then the watch reads it on for minutes (`watchEnded`
//   tells the screen when it shows up or the watch gives up). While it
//   settles or is watched the version is busy (`item`), and the next press
//   reads the state first: it sends nothing when the version went after
//   all, and asks before it sends again when it still didn't.
// - A refusal (409) reads the state back: a version App Store Connect shows
//   submitted is said to be, and isn't offered again.
class VersionSubmission final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VersionSubmission)
public:
    struct Target {
        QString appID;
        QString versionID;
        QString versionString;
        QString platform;
    };
    // What a read of the app's versions showed of the target: its state; else
    // `failure` says why the read failed, or neither is set when it doesn't list it.
    struct StateRead {
        std::optional<QString> state;
        std::optional<QString> failure;
    };
    // Reads the app's versions (the screen shows what it read) and tells the target's state.
    using ReadState = std::function<QCoro::Task<StateRead>()>;

    enum class Result {
        submitted,      // answered, or App Store Connect shows it submitted (now, or already before)
        notSubmitted,   // refused, or read back as not made: Submit may go again
        unknown,        // unanswered, and its state couldn't be told (the watch reads on)
        watched,        // unanswered and not shown submitted after the quick reads: the watch reads on
        stopped,        // nothing was sent: the open submission holds what can't go with it, or a read failed
    };
    struct Outcome {
        Result result = Result::unknown;
        QString line;   // what the screen says; empty for an answered submission (the screen's own text)
                        // and when the screen moved on (another app or account)
    };

    // `trackText`: the sentence that follows a submission read back as made
    // ("Track progress in the Submissions tab.").
    VersionSubmission(ASCService &service, QString trackText);

    // Reads what the open review submission holds (and, after a submission not
    // known to be made, the version's state) before the confirmation shows.
    // Nothing: it may show. Else why not: the version went already, or the
    // open submission holds another version, or a read failed.
    QCoro::Task<std::optional<Outcome>> prepare(Target target, ASCCredentials credentials, ReadState readState);
    // What the confirmation adds for the version prepared last: ", together
    // with what App Store Connect's open review submission already holds: the
    // in-app event “Summer Sale”"; empty when it holds nothing else.
    QString alongsideText(const QString &versionID) const;

    // Submits the version; `say` shows the lines while it runs (the wait, "isn't
    // submitted yet"), `shown` tells whether the screen still shows its app.
    QCoro::Task<Outcome> submit(Target target, ASCCredentials credentials, ReadState readState, std::function<void(const QString &)> say,
                                std::function<bool()> shown);

    // Another account: a submission still under way for it says nothing more
    // (what the watch finds of it is still told). Its unanswered submissions stay the account's
    // (UnansweredWrite::Writes): switched back, a press reads first.
    void forget();

    // What a submission of `versionID` writes to, for UnansweredWrite::Writes::busy
    // (no push goes to the version while a submission of it settles or is watched).
    static QString item(const QString &versionID) { return QStringLiteral("version:") + versionID; }
    // How a screen of app `appID` names the account's write `key` (its
    // detail as kept) when it is a submission of one of the app's versions
    // ("your submission of v1.1", as the watch's lines do); else empty.
    static QString heldWhat(const QString &key, const QJsonObject &detail, const QString &appID);
    // Reads the target version itself with a service of the caller's and tells its state.
    static QCoro::Task<StateRead> readState(ASCService &service, Target target, ASCCredentials credentials);

    // The line while prepare() reads: "Reading what App Store Connect's open
    // review submission holds… App Store Connect may take up to 30 seconds to answer."
    static QString readingText();
    // "READY_FOR_SALE" → "Ready For Sale".
    static QString stateWords(const QString &state);

Q_SIGNALS:
    // A submission this object handed to the watch was found submitted, or
    // the watch stopped without seeing it; `line` says so. The screen shows
    // it when its version list holds the version (its account shown again).
    void watchEnded(const QString &versionID, bool submitted, const QString &line);

private:
    struct Prepared {
        QString versionID;
        QList<ASCService::ReviewSubmissionItem> alongside;
    };
    static QString key(const Target &target) { return QStringLiteral("submit:") + target.appID + u'/' + target.versionID; }
    UnansweredWrite::Unsettled unsettled(const ASCCredentials &credentials) const;
    // Hands an unanswered submission not shown after the quick reads to the watch.
    static void watch(const QUrl &baseUrl, const QString &account, const Target &target, const ASCCredentials &credentials);
    void watchedChanged(const QString &account, const QString &key);

    ASCService &m_service;
    QString m_trackText;
    QHash<QString, Target> m_watched;   // submissions this object handed to the watch, by account + '\n' + key()
    std::optional<Prepared> m_prepared;
    int m_account = 0;   // bumped by forget()
};
