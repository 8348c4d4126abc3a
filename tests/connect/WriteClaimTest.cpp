// Every write to App Store Connect is on disk before its request leaves, under
// what its screen told the client (WriteClaim), and only an answer that proves
// its outcome ends the record: a quit, a kill, a closed screen or a 5xx while
// it is out leave it to be read first.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/UnansweredWrite.h"
#include "connect/WriteRecords.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/UnansweredWaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <signal.h>

using namespace std::chrono_literals;
using State = UnansweredWrite::Watch::State;

namespace {

const WriteClaim replyClaim{QStringLiteral("reply:rev1"), QStringLiteral("review:rev1"),
                            QStringLiteral("post your reply to \u201cGreat app\u201d by sam in Pebble Journal"),
                            QJsonObject{{QStringLiteral("what"), QStringLiteral("your reply")}}};

QByteArray fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Writing {
    UnansweredWaits waits;
    AscFakeServer asc;
    ASCCredentials credentials = testCredentials();
    QString account() const { return UnansweredWrite::accountOf(asc.url(), credentials.accountID()); }
    UnansweredWrite::Watch watch() const { return UnansweredWrite::Writes::instance().watchOf(account(), replyClaim.key); }
    QCoro::Task<> reply(ASCService &service) {
        co_await service.saveReviewResponse(replyClaim, QStringLiteral("rev1"), QStringLiteral("Thanks!"), credentials);
    }
    // The reply's POST held until the returned gate opens, then answered `answer`.
    std::shared_ptr<FakeServer::Gate> holdReply(FakeServer::Response answer) {
        auto gate = std::make_shared<FakeServer::Gate>();
        answer.gate = gate;
        asc.on("POST", "/v1/customerReviewResponses", answer);
        return gate;
    }
    // The reply's record as the next start reads it: remembered, out when the app closed.
    UnansweredWrite::Watch afterAStart() const {
        EXPECT_TRUE(relaunchWrites().isEmpty());
        const auto back = watch();
        EXPECT_EQ(back.state, State::ranOut);
        EXPECT_TRUE(back.remembered);
        EXPECT_TRUE(back.sentAtClose);
        EXPECT_EQ(back.attempt, replyClaim.attempt);
        return back;
    }
    int posts() const {
        int sent = 0;
        for (const auto &request : asc.requests()) sent += request.method == "POST" ? 1 : 0;
        return sent;
    }
};

// Runs the event loop until `done`, at most patientMs.
bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, patientMs); }

}   // namespace

// While the request is out the write is on disk and pending, named as its
// screen told; each answer ends the record only when it proves the outcome.
TEST(WriteClaims, AWriteIsRecordedBeforeItLeavesAndOnlyAProvingAnswerEndsIt) {
    struct Case {
        const char *name;
        FakeServer::Response answer;
        State after;          // once the answer is in and no screen took it up
        bool outcomeUnknown;  // what the caller is told
    };
    const Case cases[] = {
        {"created", FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp1"}})", 201), State::none, false},
        {"refused on arrival", FakeServer::json(R"({"errors":[{"code":"STATE_ERROR"}]})", 409), State::none, false},
        {"forbidden", FakeServer::json(R"({"errors":[{"code":"FORBIDDEN_ERROR"}]})", 403), State::none, false},
        {"an internal error", FakeServer::json(R"({"errors":[{"code":"INTERNAL"}]})", 500), State::ranOut, true},
        {"a bad gateway", FakeServer::text("<html>bad gateway</html>", 502, "text/html"), State::ranOut, true},
        {"unavailable", FakeServer::text("", 503), State::ranOut, true},
        {"a gateway timeout", FakeServer::text("", 504), State::ranOut, true},
        {"a request timeout", FakeServer::text("", 408), State::ranOut, true},
        {"applied, then the line dropped", FakeServer::hungUp(), State::ranOut, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Writing w;
        const auto gate = w.holdReply(c.answer);
        ASCService service(w.asc.url());
        auto sending = w.reply(service);

        // Out, not answered: pending, on disk, named by its claim.
        ASSERT_TRUE(waitFor([&] { return gate->waiting() == 1; }));
        EXPECT_EQ(w.watch().state, State::sending);
        EXPECT_EQ(w.watch().item, replyClaim.item);
        const QByteArray kept = fileText(WriteRecords::fileOf(w.account()));
        EXPECT_TRUE(kept.contains("post your reply to \\u201cGreat app\\u201d by sam in Pebble Journal") ||
                    QString::fromUtf8(kept).contains(replyClaim.attempt))
            << kept.toStdString();
        EXPECT_TRUE(kept.contains("\"sending\": true"));
        ASSERT_EQ(UnansweredWrite::Writes::instance().pendingWrites().size(), 1);
        EXPECT_EQ(UnansweredWrite::Writes::instance().pendingWrites().first().attempt, replyClaim.attempt);

        gate->open();
        try {
            awaitSync(std::move(sending));
            EXPECT_FALSE(c.outcomeUnknown);
        } catch (const ASCError &error) {
            EXPECT_EQ(error.outcomeUnknown(), c.outcomeUnknown) << error.description().toStdString();
            if (c.outcomeUnknown) {
                EXPECT_TRUE(error.description().contains(QStringLiteral("isn't known whether the change was made")));
            }
        }
        // No screen took an unknown one up: unconfirmed and unread, still on disk.
        ASSERT_TRUE(waitFor([&] { return w.watch().state != State::sending; }));
        EXPECT_EQ(w.watch().state, c.after);
        EXPECT_EQ(QFile::exists(WriteRecords::fileOf(w.account())), c.after != State::none);
        if (c.after == State::ranOut) {
            EXPECT_TRUE(w.watch().left);
            EXPECT_EQ(UnansweredWrite::watchText(QStringLiteral("your reply"), w.watch()),
                      QStringLiteral("App Store Connect didn't confirm your reply before its screen closed; the next press reads first and "
                                     "asks before sending it again."));
        }
        EXPECT_EQ(w.posts(), 1);   // never sent twice by the client
    }
}

// A quit or a kill while the request is out: the next start still has it, and
// says it was out when the app closed.
TEST(WriteClaims, AWriteOutWhenTheAppEndsIsReadFirstAfterTheNextStart) {
    Writing w;
    const auto gate = w.holdReply(FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp1"}})", 201));
    auto service = std::make_unique<ASCService>(w.asc.url());
    auto sending = w.reply(*service);
    ASSERT_TRUE(waitFor([&] { return gate->waiting() == 1; }));

    // What a start after a kill sees: the file as it was while the request was out.
    const auto back = w.afterAStart();
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(w.account(), replyClaim.key));
    EXPECT_EQ(UnansweredWrite::watchText(QStringLiteral("your reply"), back),
              QStringLiteral("Tolvaren hadn't heard from App Store Connect about your reply when it last closed; the next press reads first and asks "
                             "before sending it again."));
    gate->open();
    try {
        awaitSync(std::move(sending));
    } catch (const ASCError &) {
    }
}

// The screen that sent it goes while it is out: its answer still comes, and
// says what became of it; the caller only learns that its service went.
TEST(WriteClaims, AWriteWhoseScreenWentStillTakesItsAnswer) {
    struct Case {
        const char *name;
        FakeServer::Response answer;
        State after;
    };
    const Case cases[] = {
        {"made", FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp1"}})", 201), State::found},
        {"refused", FakeServer::json(R"({"errors":[{"code":"STATE_ERROR"}]})", 409), State::none},
        {"a bad gateway", FakeServer::text("", 502), State::ranOut},
        {"dropped", FakeServer::hungUp(), State::ranOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Writing w;
        const auto gate = w.holdReply(c.answer);
        auto service = std::make_unique<ASCService>(w.asc.url());
        auto sending = w.reply(*service);
        ASSERT_TRUE(waitFor([&] { return gate->waiting() == 1; }));
        service.reset();   // the screen closed
        gate->open();
        const ASCError error = expectASCError(std::move(sending));
        EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
        ASSERT_TRUE(waitFor([&] { return w.watch().state != State::sending; }));
        EXPECT_EQ(w.watch().state, c.after);
        if (c.after == State::found) {
            EXPECT_TRUE(w.watch().byWatch);   // a screen shown later reads anew
        }
        if (c.after == State::ranOut) {
            EXPECT_TRUE(w.watch().left);
        }
        EXPECT_EQ(w.posts(), 1);
        // Its session goes once the answer is in.
        EXPECT_TRUE(waitFor([] { return ASCService::sessionsKeptForWrites() == 0; }));
    }
}

// A new attempt that never left (no connection, a wait asked for, 429s to the
// end) leaves the attempt before it as it was: still to be read first.
TEST(WriteClaims, AResendThatNeverLeftKeepsTheFirstAttemptUnconfirmed) {
    Writing w;
    auto &writes = UnansweredWrite::Writes::instance();
    writes.unanswered(w.account(), replyClaim.key, replyClaim.item, replyClaim.attempt, replyClaim.detail);
    const QDateTime firstSince = w.watch().since;

    // No server on the port: refused before a byte went out.
    QUrl gone;
    {
        AscFakeServer closing;
        gone = closing.url();
    }
    ASCService nowhere(gone);
    const QString goneAccount = UnansweredWrite::accountOf(gone, w.credentials.accountID());
    writes.unanswered(goneAccount, replyClaim.key, replyClaim.item, replyClaim.attempt, replyClaim.detail);
    const ASCError unreachable =
        expectASCError(nowhere.saveReviewResponse(replyClaim, QStringLiteral("rev1"), QStringLiteral("Thanks!"), w.credentials));
    EXPECT_FALSE(unreachable.outcomeUnknown());
    EXPECT_TRUE(writes.unconfirmed(goneAccount, replyClaim.key));
    EXPECT_EQ(writes.watchOf(goneAccount, replyClaim.key).attempt, replyClaim.attempt);

    // Refused 429 after every try: nothing applied.
    w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"errors":[{"code":"RATE_LIMIT_EXCEEDED"}]})", 429));
    ASCService service(w.asc.url());
    ASCService::Limits limits;
    limits.rateLimitRetries = 0;
    service.setLimits(limits);
    const ASCError limited = expectASCError(service.saveReviewResponse(replyClaim, QStringLiteral("rev1"), QStringLiteral("Thanks!"), w.credentials));
    EXPECT_TRUE(limited.isRateLimited());
    EXPECT_EQ(w.watch().state, State::ranOut);
    EXPECT_EQ(w.watch().since, firstSince);
    EXPECT_TRUE(writes.unconfirmed(w.account(), replyClaim.key));

    // Made on arrival: the first attempt is settled with it.
    w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"r"}})", 201));
    awaitSync(service.saveReviewResponse(replyClaim, QStringLiteral("rev1"), QStringLiteral("Thanks!"), w.credentials));
    EXPECT_EQ(w.watch().state, State::none);
}

// An answer that began but can't be read (too large, not HTTP) proves nothing of a write: its error says
// so, as its record does.
TEST(WriteClaims, AWritesAnswerThatCantBeReadIsAnUnknownOutcome) {
    Writing w;
    w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(QByteArray(64 * 1024, ' ') + "{}", 201));
    ASCService service(w.asc.url());
    ASCService::Limits limits;
    limits.answerBytes = 1024;
    service.setLimits(limits);
    const ASCError error = expectASCError(w.reply(service));
    EXPECT_TRUE(error.outcomeUnknown()) << error.description().toStdString();
    ASSERT_TRUE(waitFor([&] { return w.watch().state != State::sending; }));
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(w.account(), replyClaim.key));
}

// The records are the team's: a write sent with one key is there for the next key of the same issuer.
TEST(WriteClaims, ANewKeyOfTheSameTeamSeesTheRecords) {
    Writing w;
    w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    ASCService service(w.asc.url());
    EXPECT_TRUE(expectASCError(w.reply(service)).outcomeUnknown());
    ASCCredentials newKey = w.credentials;
    newKey.keyID = QStringLiteral("NEWKEY0001");
    const QString sameTeam = UnansweredWrite::accountOf(w.asc.url(), newKey.accountID());
    EXPECT_EQ(sameTeam, w.account());
    ASCCredentials typedOtherwise = w.credentials;   // the issuer's UUID in capitals
    typedOtherwise.issuerID = typedOtherwise.issuerID.toUpper();
    EXPECT_EQ(UnansweredWrite::accountOf(w.asc.url(), typedOtherwise.accountID()), w.account());
    ASSERT_TRUE(waitFor([&] { return w.watch().state == State::ranOut; }));
    relaunchWrites();
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(sameTeam, replyClaim.key));
    ASCCredentials otherTeam = w.credentials;
    otherTeam.issuerID = QStringLiteral("00000000-0000-0000-0000-0000000000ff");
    EXPECT_FALSE(UnansweredWrite::Writes::instance().unconfirmed(UnansweredWrite::accountOf(w.asc.url(), otherTeam.accountID()), replyClaim.key));
}

// Killed while the request is out (kill -9: nothing of the app runs after):
// the record was on disk before the request left, so the next start reads it first.
TEST(WriteClaims, AKillWhileTheRequestIsOutLeavesItsRecord) {
    Writing w;
    const auto gate = w.holdReply(FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp1"}})", 201));
    QProcess app;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVAREN_TEST_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
    // A killed life leaves its temporary home behind: in a folder of this test's, which goes with it.
    TempFolder childTemp;
    environment.insert(QStringLiteral("TMPDIR"), childTemp.path());
    environment.insert(QStringLiteral("TOLVAREN_TEST_ASC"), w.asc.url().toString());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=WriteClaimsApp.DISABLED_SendsAReply")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs)) << app.readAll().toStdString();
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGKILL), 0);
    ASSERT_TRUE(app.waitForFinished(patientMs));
    EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);

    const auto back = w.afterAStart();
    EXPECT_EQ(w.posts(), 1);
    gate->open();
}

// A file where the data folder should be, so no record can be made below it; the folder comes
// back at putBack() or when it ends.
struct DataFolderBlocked {
    const QString data = QFileInfo(WriteRecords::folder()).path();
    const QString away = data + QStringLiteral(".away");
    bool blocked = false;
    DataFolderBlocked() {
        if (QFileInfo::exists(data) && !QDir().rename(data, away)) return;
        QFile file(data);
        blocked = file.open(QIODevice::WriteOnly);
    }
    ~DataFolderBlocked() { putBack(); }
    void putBack() {
        QFile::remove(data);
        if (QFileInfo::exists(away)) QDir().rename(away, data);
    }
    DataFolderBlocked(const DataFolderBlocked &) = delete;
    DataFolderBlocked &operator=(const DataFolderBlocked &) = delete;
};

// A write whose record can't be kept on disk goes only on the user's yes: the
// promise that it is on disk before its request leaves doesn't hold for it.
TEST(WriteClaims, AWriteWhoseRecordCantBeKeptIsAskedAboutFirst) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "sent anyway" : "not sent");
        Writing w;
        w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp1"}})", 201));
        QList<UnansweredWrite::Question> asked;
        UnansweredWrite::setAskUnrecorded([&](UnansweredWrite::Question question) -> QCoro::Task<bool> {
            asked.append(question);
            co_return yes;
        });
        DataFolderBlocked blocked;
        ASSERT_TRUE(blocked.blocked);
        auto restore = qScopeGuard([&] { UnansweredWrite::setAskUnrecorded({}); });
        ASCService service(w.asc.url());
        try {
            awaitSync(w.reply(service));
            EXPECT_TRUE(yes);
        } catch (const ASCError &error) {
            EXPECT_FALSE(yes);
            EXPECT_EQ(error.description(), QStringLiteral("Nothing was sent: Tolvaren can't keep a record of this change on disk (couldn't make "
                                                          "the folder ") +
                                               QDir::toNativeSeparators(WriteRecords::folder()) + QStringLiteral(")."));
        }
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().title, QStringLiteral("Send anyway?"));
        EXPECT_EQ(asked.first().text, QStringLiteral("Tolvaren can't keep a record of this change on disk (couldn't make the folder ") +
                                          QDir::toNativeSeparators(WriteRecords::folder()) + QStringLiteral("). Send it anyway?"));
        EXPECT_EQ(w.posts(), yes ? 1 : 0);
        EXPECT_EQ(w.watch().state, State::none);   // answered, or never sent: nothing left unconfirmed

        // Once the record can be kept again, a write goes without a question.
        blocked.putBack();
        w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp2"}})", 201));
        awaitSync(w.reply(service));
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(w.posts(), yes ? 2 : 1);
    }
}

// A push of many locales while the record can't be kept: one yes holds for the writes that follow it
// under the same failure, until none went for a while; a no holds for none.
TEST(WriteClaims, AYesToSendingUnrecordedHoldsForTheWritesThatFollow) {
    qint64 passed = 0;
    UnansweredWrite::setElapsed([&] { return passed; });
    const auto ticking = qScopeGuard([] { UnansweredWrite::setElapsed({}); });
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "sent anyway" : "not sent");
        Writing w;
        w.asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"resp1"}})", 201));
        int asked = 0;
        UnansweredWrite::setAskUnrecorded([&](UnansweredWrite::Question) -> QCoro::Task<bool> {
            ++asked;
            co_return yes;
        });
        DataFolderBlocked blocked;
        ASSERT_TRUE(blocked.blocked);
        auto restore = qScopeGuard([&] { UnansweredWrite::setAskUnrecorded({}); });
        ASCService service(w.asc.url());
        const auto send = [&] {
            try {
                awaitSync(w.reply(service));
            } catch (const ASCError &) {
            }
        };
        send();
        passed += 30'000;
        send();
        EXPECT_EQ(asked, yes ? 1 : 2);
        passed += 60'000;   // a minute after the last write that went on the yes: asked again
        send();
        EXPECT_EQ(asked, yes ? 2 : 3);
        EXPECT_EQ(w.posts(), yes ? 3 : 0);
    }
}

// An operation held as one write that no screen named is named by its first request, as a single
// write is, never as an upload it may not be.
TEST(WriteClaims, AnUnnamedSubmissionIsNamedByItsRequest) {
    Writing w;
    w.asc.on("GET", "/v1/apps/app1/reviewSubmissions", FakeServer::json(R"({"data":[]})"));
    w.asc.on("POST", "/v1/reviewSubmissions", FakeServer::json(R"({"errors":[{"status":"502"}]})", 502));
    ASCService service(w.asc.url());
    EXPECT_THROW(awaitSync(service.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"),
                                                          w.credentials)),
                 ASCError);
    auto &writes = UnansweredWrite::Writes::instance();
    QStringList attempts;
    for (const QString &key : writes.keys(w.account())) attempts.append(writes.watchOf(w.account(), key).attempt);
    EXPECT_EQ(attempts, QStringList{QStringLiteral("send a change to App Store Connect (POST /v1/reviewSubmissions)")});
}

// The life of the app that the test above kills.
TEST(WriteClaimsApp, DISABLED_SendsAReply) {
    const QString asc = qEnvironmentVariable("TOLVAREN_TEST_ASC");
    if (asc.isEmpty()) GTEST_SKIP() << "run by AKillWhileTheRequestIsOutLeavesItsRecord";
    ASCService service{QUrl(asc)};
    auto sending = service.saveReviewResponse(replyClaim, QStringLiteral("rev1"), QStringLiteral("Thanks!"), testCredentials());
    QEventLoop untilKilled;
    untilKilled.exec();
}
