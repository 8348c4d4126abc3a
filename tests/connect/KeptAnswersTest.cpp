// Kept answers: those that never change, kept for the rest of the run (never
// stale, per account and lease, and no more of them than the bound), and
// what a write makes stale.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "connect/RateLimitWaits.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Kept past the bound, the one kept longest ago goes first (keeping one anew
// makes it the newest); however long ago one was kept, it stays until then;
// a revoked lease's are never handed out, another account's never are.
TEST(KeptAnswers, LastingAnswersStayUntilTheBoundOrTheirAccountGoes) {
    KeptAnswers::forgetAll();
    const QUrl base(QStringLiteral("https://asc.example"));
    ASCCredentials account = testCredentials();
    account.lease = AccountLease::issue();
    const auto key = [](int i) { return QStringLiteral("instance %1").arg(i); };
    for (int i = 0; i < KeptAnswers::lastingCapacity; ++i) KeptAnswers::keepLasting(base, account, key(i), i);
    KeptAnswers::keepLasting(base, account, key(0), 0);   // kept anew
    KeptAnswers::keepLasting(base, account, key(KeptAnswers::lastingCapacity), KeptAnswers::lastingCapacity);
    EXPECT_EQ(KeptAnswers::findLasting<int>(base, account, key(0)), 0);
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, account, key(1)));
    EXPECT_EQ(KeptAnswers::findLasting<int>(base, account, key(2)), 2);
    EXPECT_EQ(KeptAnswers::findLasting<int>(base, account, key(KeptAnswers::lastingCapacity)), KeptAnswers::lastingCapacity);

    auto other = account;
    other.keyID = QStringLiteral("7QW2ZK9P1M");
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, other, key(2)));
    EXPECT_FALSE(KeptAnswers::findLasting<int>(QUrl(QStringLiteral("https://other.example")), account, key(2)));

    account.lease.revoke();
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, account, key(2)));
    KeptAnswers::keepLasting(base, account, key(2), 2);   // answered after the account went
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, account, key(2)));
}

namespace {

// An account with a lease of its own, as the credentials store hands out.
ASCCredentials leasedAccount(QString keyID = {}) {
    ASCCredentials credentials = testCredentials();
    if (!keyID.isEmpty()) credentials.keyID = std::move(keyID);
    credentials.lease = AccountLease::issue();
    return credentials;
}

FakeServer::Response createdAnswer(const char *type, const char *id) {
    return FakeServer::json(QStringLiteral(R"({"data":{"type":"%1","id":"%2"}})").arg(QLatin1String(type), QLatin1String(id)).toUtf8(), 201);
}

}

// Every write the client sends forgets the kept answers of the app it
// changes, whichever screen sent it, unless App Store Connect refused it;
// another app's answers stay, and so do another account's. A write that
// names no app (and was sent by no screen that said which app it shows)
// forgets every answer of its account. A read forgets nothing.
TEST(KeptAnswers, AWriteForgetsTheAnswersOfTheAppItChanges) {
    AscFakeServer asc;
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", FakeServer::json(R"({"data":[]})"));
    asc.on("POST", "/v1/reviewSubmissions", createdAnswer("reviewSubmissions", "sub1"));
    asc.on("POST", "/v1/reviewSubmissionItems", createdAnswer("reviewSubmissionItems", "item1"));
    asc.on("PATCH", "/v1/reviewSubmissions/sub1", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"sub1"}})"));
    asc.on("POST", "/v1/appEvents", createdAnswer("appEvents", "ev1"));
    asc.on("PATCH", "/v1/appEvents/ev1", FakeServer::json(R"({"data":{"type":"appEvents","id":"ev1"}})"));
    asc.on("PATCH", "/v1/appEvents/ev2", FakeServer::json(R"({"errors":[{"status":"409","code":"ENTITY_ERROR"}]})", 409));
    asc.on("DELETE", "/v1/appCustomProductPages/page1", FakeServer::json({}, 204));
    asc.on("POST", "/v1/customerReviewResponses", createdAnswer("customerReviewResponses", "resp1"));
    asc.on("POST", "/v1/betaTesters", createdAnswer("betaTesters", "u1"));
    asc.on("DELETE", "/v1/betaTesters/u1", FakeServer::json({}, 204));
    asc.on("PATCH", "/v1/appStoreVersionLocalizations/loc1",
           FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"loc1"}})"));
    asc.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json(R"({"data":[]})"));

    using Write = std::function<QCoro::Task<>(ASCService &, const ASCCredentials &)>;
    struct Case {
        const char *write;
        QString writesApp;   // what the screen says it shows
        Write send;
        QStringList forgotten;   // of the account's apps
    };
    const QStringList app1{QStringLiteral("app1")};
    const QStringList both{QStringLiteral("app1"), QStringLiteral("app2")};
    const QList<Case> cases{
        {"a submission for review (it names its app)", {},
         [](ASCService &s, const ASCCredentials &c) { return s.submitVersionForReview(WriteClaim{}, "app1", "v1", "IOS", c); }, app1},
        {"a new event (it names its app)", {},
         [](ASCService &s, const ASCCredentials &c) -> QCoro::Task<> {
             auto creating = s.createEvent(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("Cup"), QStringLiteral("LIVE_EVENT"), QStringLiteral("en-US"),
                                           QStringLiteral("NORMAL"), QStringLiteral("ATTRACT_NEW_USERS"), QStringLiteral("NO_COST_ASSOCIATED"),
                                           QString(), c);
             co_await std::move(creating);
         },
         app1},
        {"an event's change", "app1",
         [](ASCService &s, const ASCCredentials &c) { return s.updateEvent(WriteClaim{}, "ev1", QStringLiteral("Cup"), {}, {}, {}, {}, {}, c); }, app1},
        {"an event's change App Store Connect refused", "app1",
         [](ASCService &s, const ASCCredentials &c) -> QCoro::Task<> {
             try {
                 auto changing = s.updateEvent(WriteClaim{}, QStringLiteral("ev2"), QStringLiteral("Cup"), {}, {}, {}, {}, {}, c);
                 co_await std::move(changing);
                 ADD_FAILURE() << "the change was refused";
             } catch (const ASCError &) {
             }
         },
         {}},
        {"a custom product page deleted", "app1",
         [](ASCService &s, const ASCCredentials &c) { return s.deleteCustomProductPage(WriteClaim{}, "page1", c); }, app1},
        {"a reply to a review", "app1",
         [](ASCService &s, const ASCCredentials &c) { return s.saveReviewResponse(WriteClaim{}, "r1", "Thanks", c); }, app1},
        {"a tester invited", "app1",
         [](ASCService &s, const ASCCredentials &c) -> QCoro::Task<> {
             // Named, not a temporary in the co_await: GCC 12 mishandles those.
             auto inviting = s.createBetaTester(WriteClaim{}, QStringLiteral("bo@example.com"), QString(), QString(), QStringList{QStringLiteral("g1")}, c);
             co_await std::move(inviting);
         },
         app1},
        {"a listing pushed", "app1",
         [](ASCService &s, const ASCCredentials &c) { return s.updateVersionLocalization(WriteClaim{}, "loc1", QStringLiteral("New"), {}, {}, {}, c); }, app1},
        {"a write of no app in particular", {},
         [](ASCService &s, const ASCCredentials &c) { return s.deleteBetaTester(WriteClaim{}, "u1", c); }, both},
        {"a read", "app1",
         [](ASCService &s, const ASCCredentials &c) -> QCoro::Task<> {
             auto reading = s.fetchVersions(QStringLiteral("app1"), c, 10);
             co_await std::move(reading);
         }, {}},
    };
    const ASCCredentials account = leasedAccount();
    const ASCCredentials other = leasedAccount(QStringLiteral("7QW2ZK9P1M"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto keyOf = [](const char *app) { return KeptAnswers::Key(QStringLiteral("versions\n") + QLatin1String(app), QLatin1String(app)); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.write);
        KeptAnswers::forgetAll();
        for (const char *app : {"app1", "app2"}) KeptAnswers::keep(asc.url(), account, keyOf(app), QString::fromLatin1(app), now);
        KeptAnswers::keep(asc.url(), other, keyOf("app1"), QStringLiteral("other"), now);

        ASCService service(asc.url());
        service.setWritesApp(c.writesApp);
        awaitSync(c.send(service, account));

        for (const char *app : {"app1", "app2"}) {
            const bool kept = KeptAnswers::find<QString>(asc.url(), account, keyOf(app), now).has_value();
            EXPECT_EQ(kept, !c.forgotten.contains(QLatin1String(app))) << app;
        }
        EXPECT_EQ(KeptAnswers::find<QString>(asc.url(), other, keyOf("app1"), now), QStringLiteral("other"));
    }
}

// App Store Connect may have made a write's change though its answer is an
// error of its own (5xx), never came (a dropped connection) or came too late
// (the deadline): such a write forgets the answers of its app as a success
// does. Only an answer that says the write was refused (a 4xx) and a write
// refused before it was sent (an asked wait) forget nothing.
TEST(KeptAnswers, AWriteForgetsUnlessItsAnswerSaysItWasRefused) {
    const auto failure = [](int status) {
        return FakeServer::json(QStringLiteral(R"({"errors":[{"status":"%1"}]})").arg(status).toUtf8(), status);
    };
    auto dropped = FakeServer::json(R"({"data":{"type":"appEvents","id":"ev1"}})");
    dropped.cutAfter = 0;
    auto late = FakeServer::json(R"({"data":{"type":"appEvents","id":"ev1"}})");
    late.delay = std::chrono::milliseconds(3000);
    struct Case {
        const char *answer;
        FakeServer::Response response;
        bool forgets;
    };
    const Case cases[] = {
        {"500", failure(500), true},          {"502", failure(502), true},   {"504", failure(504), true},
        {"no answer", dropped, true},         {"too late", late, true},      {"400", failure(400), false},
        {"403", failure(403), false},         {"404", failure(404), false},  {"409", failure(409), false},
        {"422", failure(422), false},
    };
    const auto keyOf = [] { return KeptAnswers::Key(QStringLiteral("versions\napp1"), QStringLiteral("app1")); };
    const auto write = [](ASCService &service, const ASCCredentials &account) {
        return expectASCError(service.updateEvent(WriteClaim{}, QStringLiteral("ev1"), QStringLiteral("Cup"), {}, {}, {}, {}, {}, account));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        AscFakeServer asc;
        asc.on("PATCH", "/v1/appEvents/ev1", c.response);
        const ASCCredentials account = leasedAccount();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        KeptAnswers::keep(asc.url(), account, keyOf(), QStringLiteral("kept"), now);
        ASCService service(asc.url());
        service.setWritesApp(QStringLiteral("app1"));
        if (c.response.delay.count() > 0) {
            // Ends long before the answer comes.
            ASCService::Limits limits;
            limits.writeDeadline = std::chrono::milliseconds(100);
            service.setLimits(limits);
        }
        write(service, account);
        EXPECT_EQ(asc.count(), 1);
        EXPECT_EQ(!KeptAnswers::find<QString>(asc.url(), account, keyOf(), now).has_value(), c.forgets);
    }

    // Refused before it was sent: App Store Connect asked the account to wait.
    AscFakeServer asc;
    asc.on("PATCH", "/v1/appEvents/ev1", FakeServer::json(R"({"data":{"type":"appEvents","id":"ev1"}})"));
    ASCCredentials account = leasedAccount(QStringLiteral("5WAIT0000X"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    KeptAnswers::keep(asc.url(), account, keyOf(), QStringLiteral("kept"), now);
    RateLimitWaits::shared().rememberAskedWait(asc.url(), account.accountID(), account.lease, now.addSecs(1200));
    ASCService service(asc.url());
    service.setWritesApp(QStringLiteral("app1"));
    EXPECT_TRUE(write(service, account).refusedBeforeSending());
    EXPECT_EQ(asc.count(), 0);
    EXPECT_EQ(KeptAnswers::find<QString>(asc.url(), account, keyOf(), now), QStringLiteral("kept"));
    RateLimitWaits::shared().forgetAskedWaits(account.accountID());
    account.lease.revoke();
}

// A read of the app that was under way while a write of it went out may show
// what the write replaced: it is handed to its reader but not kept. A read of
// another app meanwhile is kept.
TEST(KeptAnswers, AReadOvertakenByAWriteOfItsAppIsNotKept) {
    KeptAnswers::forgetAll();
    AscFakeServer asc;
    auto gate = std::make_shared<FakeServer::Gate>();
    for (const QByteArray app : {"app1", "app2"}) {
        auto versions = FakeServer::json(R"({"data":[{"type":"appStoreVersions","id":"v1","attributes":{"versionString":"1.0"}}]})");
        versions.gate = gate;
        asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", versions);
    }
    asc.on("POST", "/v1/customerReviewResponses", createdAnswer("customerReviewResponses", "resp1"));
    const ASCCredentials account = leasedAccount();
    ASCService reader(asc.url());
    auto first = reader.fetchVersionsReusing("app1", account);
    auto second = reader.fetchVersionsReusing("app2", account);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 2; }, patientMs));

    ASCService writer(asc.url());
    writer.setWritesApp(QStringLiteral("app1"));
    awaitSync(writer.saveReviewResponse(WriteClaim{}, "r1", "Thanks", account));
    gate->open();
    EXPECT_EQ(awaitSync(std::move(first)).size(), 1);
    EXPECT_EQ(awaitSync(std::move(second)).size(), 1);

    asc.clear();
    awaitSync(reader.fetchVersionsReusing("app1", account));
    awaitSync(reader.fetchVersionsReusing("app2", account));
    ASSERT_EQ(asc.count(), 1);
    EXPECT_EQ(asc.last().path, "/v1/apps/app1/appStoreVersions");
}

// One read of one address at a time serves every screen asking for it: a GET
// of an address another screen is reading for the account joins that read
// (its answer, or its failure, is the joiner's) and sends nothing. A read that
// a write started or ended beside, another account's, one whose sender went
// with its screen, or the screen's own (a Refresh over its load), is not taken
// for the joiner's.
TEST(KeptAnswers, AGetOfAnAddressUnderWayJoinsIt) {
    const QByteArray versions = "/v1/apps/app1/appStoreVersions";
    const auto countOf = [](const AscFakeServer &asc, const QByteArray &path) {
        const auto requests = asc.requests();
        return std::count_if(requests.cbegin(), requests.cend(), [&](const FakeServer::Request &r) { return r.path == path; });
    };
    struct Case {
        const char *name;
        int status;        // of the held answer
        bool write;        // a write of the account goes out while the first read is under way
        bool otherKey;     // the second screen reads with another account
        bool senderGoes;   // the first screen goes before the answer
        int requests;      // GETs of the address
        bool joinerGoes = false;   // the second screen goes before the answer: its read ends at once
        bool sameScreen = false;   // the first screen reads it again (a Refresh over its load)
    };
    const Case cases[] = {
        {"two screens at once", 200, false, false, false, 1},
        {"a failure is every joiner's", 500, false, false, false, 1},
        {"a write went beside it", 200, true, false, false, 2},
        {"another account", 200, false, true, false, 2},
        {"its sender's screen went", 200, false, false, true, 2},
        {"the joiner's screen went", 200, false, false, false, 1, true},
        {"the same screen reads it again", 200, false, false, false, 2, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeptAnswers::forgetAll();
        AscFakeServer asc;
        auto gate = std::make_shared<FakeServer::Gate>();
        auto held = c.status == 200 ? FakeServer::json(R"({"data":[{"type":"appStoreVersions","id":"v1","attributes":{"versionString":"1.0"}}]})")
                                    : FakeServer::json(R"({"errors":[{"status":"500","code":"UNEXPECTED_ERROR"}]})", 500);
        held.gate = gate;
        asc.on("GET", versions, held);
        asc.on("POST", "/v1/customerReviewResponses", createdAnswer("customerReviewResponses", "resp1"));
        const ASCCredentials account = leasedAccount();
        auto first = std::make_unique<ASCService>(asc.url());
        auto second = std::make_unique<ASCService>(asc.url());
        auto firstRead = first->fetchVersions(QStringLiteral("app1"), account, 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        if (c.write) {
            ASCService writer(asc.url());
            writer.setWritesApp(QStringLiteral("app2"));
            awaitSync(writer.saveReviewResponse(WriteClaim{}, "r1", "Thanks", account));
        }
        const quint64 joinedBefore = ASCService::readsJoined();
        auto secondRead = (c.sameScreen ? *first : *second).fetchVersions(QStringLiteral("app1"), c.otherKey ? leasedAccount(QStringLiteral("OTHERKEY99")) : account, 10);
        settleEvents();
        const bool joined = ASCService::readsJoined() > joinedBefore;
        EXPECT_EQ(joined, c.requests == 1 || c.senderGoes);
        if (c.senderGoes) first.reset();
        if (c.joinerGoes) {
            second.reset();
            settleEvents();
            ASSERT_TRUE(secondRead.isReady());
            EXPECT_EQ(expectASCError(std::move(secondRead)).kind(), ASCError::Kind::cancelled);
            gate->open();
            EXPECT_EQ(awaitSync(std::move(firstRead)).size(), 1);
            EXPECT_EQ(countOf(asc, versions), c.requests);
            continue;
        }
        gate->open();
        if (c.status == 200) {
            if (!c.senderGoes) EXPECT_EQ(awaitSync(std::move(firstRead)).size(), 1);
            else EXPECT_EQ(expectASCError(std::move(firstRead)).kind(), ASCError::Kind::cancelled);
            const auto read = awaitSync(std::move(secondRead));
            ASSERT_EQ(read.size(), 1);
            EXPECT_EQ(read.first().versionString, QStringLiteral("1.0"));
        } else {
            EXPECT_EQ(expectASCError(std::move(firstRead)).status(), 500);
            EXPECT_EQ(expectASCError(std::move(secondRead)).status(), 500);
        }
        EXPECT_EQ(countOf(asc, versions), c.requests);
    }
}
