// App Store Connect answering 429 "too many requests": the client waits as
// Retry-After asks (seconds or a date) or backs off, sends again a bounded
// number of times, and then stops with a message that says what happened.
// The waits are noted instead of slept, so nothing here depends on time.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/ConnectKeys.h"
#include "connect/RateLimitWaits.h"
#include "platform/Defaults.h"
#include "support/Settle.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

#include <memory>

using namespace std::chrono_literals;

namespace {

FakeServer::Response tooMany(QByteArray retryAfter = {}) { return tooManyRequests(std::move(retryAfter)); }

const QByteArray oneApp = R"({"data":[{"type":"apps","id":"a1","attributes":{"name":"Pocket Ledger","bundleId":"com.me.ledger"}}]})";

// "Sun, 17 May 2026 15:30:30 GMT": the HTTP date form.
QByteArray httpDate(const QDateTime &moment) {
    return QLocale::c().toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
}

}

TEST(RateLimit, WaitsAsAskedOrBacksOffThenStopsWithAClearMessage) {
    const FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc()));
    const QString refused = QStringLiteral("App Store Connect is receiving too many requests from this account (HTTP 429) and still refused "
                                           "after waiting. Try again in a few minutes.");
    const auto asked = rateLimitedText;
    struct Case {
        const char *name;
        QList<FakeServer::Response> answers;   // the last one stays
        QList<std::chrono::milliseconds> waits;
        int requests;
        QString message;                       // empty: the apps are listed
    };
    const Case cases[] = {
        {"Retry-After in seconds", {tooMany("7"), FakeServer::json(oneApp)}, {7000ms}, 2, {}},
        {"Retry-After as an HTTP date", {tooMany(httpDate(clock.now().addSecs(30))), FakeServer::json(oneApp)}, {30000ms}, 2, {}},
        {"a date already past sends again at once", {tooMany(httpDate(clock.now().addSecs(-5))), FakeServer::json(oneApp)}, {0ms}, 2, {}},
        {"no Retry-After: the backoff doubles", {tooMany(), tooMany(), FakeServer::json(oneApp)}, {2000ms, 4000ms}, 3, {}},
        {"an unreadable Retry-After backs off", {tooMany("soon"), FakeServer::json(oneApp)}, {2000ms}, 2, {}},
        {"always 429: three more tries, then it stops", {tooMany()}, {2000ms, 4000ms, 8000ms}, 4, refused},
        // Past the cap nothing is waited nor sent again, and the message says until when (up to the whole minute).
        {"a Retry-After past the cap stops at once", {tooMany("3600")}, {}, 1, asked("16:30")},
        {"a minute and a half ends on the next whole minute", {tooMany("90")}, {}, 1, asked("15:32")},
        {"just past the cap", {tooMany("61")}, {}, 1, asked("15:32")},
        {"an HTTP date past the cap", {tooMany(httpDate(clock.now().addSecs(2 * 3600 + 45)))}, {}, 1, asked("17:31")},
        {"past the cap after a wait", {tooMany("5"), tooMany("600")}, {5000ms}, 2, asked("15:40")},
        {"a wait into the next day", {tooMany("36000")}, {}, 1, asked("01:30 tomorrow")},
        {"a wait of days", {tooMany("172800")}, {}, 1, asked("15:30 on 19 May")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer api;
        api.on("GET", "/v1/apps", c.answers);
        ASCService service(api.url(), clock);
        QList<std::chrono::milliseconds> waits;
        service.setRateLimitWait([&waits](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waits.append(wait);
            co_return;
        });
        if (c.message.isEmpty()) {
            const auto apps = awaitSync(service.listApps(testCredentials()));
            ASSERT_EQ(apps.size(), 1);
            EXPECT_EQ(apps.first().name, QStringLiteral("Pocket Ledger"));
        } else {
            const ASCError error = expectASCError(service.listApps(testCredentials()));
            EXPECT_EQ(error.kind(), ASCError::Kind::http);
            EXPECT_EQ(error.status(), 429);
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(api.count(), c.requests);
    }
}

TEST(RateLimit, EveryKindOfRequestIsSentAgainUnchanged) {
    // A write refused with 429 was not carried out: the same request goes again.
    AscFakeServer api;
    api.on("POST", "/v1/betaTesters", {tooMany("1"), FakeServer::json(R"({"data":{"type":"betaTesters","id":"t1"}})", 201)});
    api.on("DELETE", "/v1/betaTesters/t9", {tooMany(), FakeServer::text({}, 204)});
    ASCService service(api.url());
    int waited = 0;
    service.setRateLimitWait([&waited](std::chrono::milliseconds) -> QCoro::Task<> {
        ++waited;
        co_return;
    });
    const auto created = awaitSync(service.createBetaTester(WriteClaim{}, QStringLiteral("ana@example.com"), QStringLiteral("Ana"), QStringLiteral("Lee"),
                                                            {QStringLiteral("g1")}, testCredentials()));
    EXPECT_EQ(created, std::optional<QString>(QStringLiteral("t1")));
    awaitSync(service.deleteBetaTester(WriteClaim{}, QStringLiteral("t9"), testCredentials()));
    EXPECT_EQ(waited, 2);
    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[1].method, QByteArray("POST"));
    EXPECT_EQ(requests[3].method, QByteArray("DELETE"));
    EXPECT_FALSE(requests[1].bearerToken().isEmpty());
}

TEST(RateLimit, TheBuiltInWaitSendsAgainByItself) {
    AscFakeServer api;
    api.on("GET", "/v1/apps", {tooMany(), FakeServer::json(oneApp)});
    ASCService service(api.url());
    ASCService::Limits limits;
    limits.rateLimitBackoff = 1ms;
    service.setLimits(limits);
    EXPECT_EQ(awaitSync(service.listApps(testCredentials())).size(), 1);
    EXPECT_EQ(api.count(), 2);
}

TEST(RateLimit, AServiceGoneDuringTheWaitSendsNothingMore) {
    AscFakeServer api;
    api.on("GET", "/v1/apps", {tooMany("2"), FakeServer::json(oneApp)});
    auto service = std::make_unique<ASCService>(api.url());
    service->setRateLimitWait([&service](std::chrono::milliseconds) -> QCoro::Task<> {
        service.reset();
        co_return;
    });
    const ASCError error = expectASCError(service->listApps(testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
    EXPECT_EQ(api.count(), 1);
}

TEST(RateLimit, CredentialsReplacedDuringTheWaitSendNothingMore) {
    AscFakeServer api;
    api.on("GET", "/v1/apps", {tooMany("2"), FakeServer::json(oneApp)});
    ASCService service(api.url());
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    service.setRateLimitWait([lease = credentials.lease](std::chrono::milliseconds) -> QCoro::Task<> {
        lease.revoke();   // the user saved another account meanwhile
        co_return;
    });
    const ASCError error = expectASCError(service.listApps(credentials));
    EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
    EXPECT_EQ(error.description(), ASCError::accountReplaced().description());
    EXPECT_EQ(api.count(), 1);
}

TEST(RateLimit, AWaitIsNotedWhileItLastsAndGoneHoweverItEnds) {
    // The main window says so while a request waits: the wait is noted with its end, and no
    // longer once it ends, whether the request is then answered, refused again or dropped.
    const FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc()));
    const QDateTime in30s = clock.now().addSecs(30);
    using Seen = QList<std::optional<QDateTime>>;
    struct Case {
        const char *name;
        QList<FakeServer::Response> answers;   // the last one stays
        bool replaceCredentials;               // during the wait
        Seen seen;                             // the soonest end noted, looked at in each wait
        std::optional<ASCError::Kind> failure;
    };
    const Case cases[] = {
        {"sent again and answered", {tooMany("30"), FakeServer::json(oneApp)}, false, {in30s}, std::nullopt},
        {"refused to the end", {tooMany("30")}, false, {in30s, in30s, in30s}, ASCError::Kind::http},
        // Nothing is sent again with replaced credentials: the wait stops counting at once.
        {"credentials replaced during the wait", {tooMany("30"), FakeServer::json(oneApp)}, true, {in30s, std::nullopt},
         ASCError::Kind::cancelled},
    };
    RateLimitWaits &waits = RateLimitWaits::shared();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer api;
        api.on("GET", "/v1/apps", c.answers);
        ASCService service(api.url(), clock);
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        ASSERT_FALSE(waits.isWaiting());
        QSignalSpy changes(&waits, &RateLimitWaits::changed);
        Seen seen;
        service.setRateLimitWait([&](std::chrono::milliseconds) -> QCoro::Task<> {
            seen.append(waits.nextEnd());
            if (c.replaceCredentials) {
                credentials.lease.revoke();
                seen.append(waits.nextEnd());
            }
            co_return;
        });
        if (c.failure) EXPECT_EQ(expectASCError(service.listApps(credentials)).kind(), *c.failure);
        else EXPECT_EQ(awaitSync(service.listApps(credentials)).size(), 1);
        EXPECT_EQ(seen, c.seen);
        EXPECT_FALSE(waits.isWaiting());
        settleEvents();
        EXPECT_GE(changes.count(), 1);
    }
}

TEST(RateLimit, WaitsOfSeveralRequestsEndOneByOne) {
    const QDateTime now(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc());
    RateLimitWaits &waits = RateLimitWaits::shared();
    const AccountLease replaced = AccountLease::issue();
    {
        auto later = waits.hold(now.addSecs(40), {});
        {
            auto sooner = waits.hold(now.addSecs(10), {AccountLease::issue()});
            auto dropped = waits.hold(now.addSecs(5), {replaced});
            replaced.revoke();
            EXPECT_EQ(waits.nextEnd(), now.addSecs(10));
        }
        EXPECT_EQ(waits.nextEnd(), now.addSecs(40));
        RateLimitWaits::Hold moved = std::move(later);
        EXPECT_EQ(waits.nextEnd(), now.addSecs(40));
    }
    EXPECT_FALSE(waits.isWaiting());
}

// A wait past the cap is remembered for the account until it ends: no request
// of it goes out before then, whichever service instance (screen) makes it,
// each refused with the same sentence; other accounts and the account's
// replacement start without it.
TEST(RateLimit, ALongWaitHoldsEveryRequestOfTheAccountUntilItEnds) {
    FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(15, 30, 20), QTimeZone::utc()), QTimeZone(3600));
    AscFakeServer api;
    api.on("GET", "/v1/apps", {tooMany("3600"), FakeServer::json(oneApp)});
    api.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(R"({"data":[]})"));
    api.on("POST", "/v1/betaTesters", FakeServer::json(R"({"data":{"type":"betaTesters","id":"t1"}})", 201));
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    const QString told = rateLimitedText("17:31");   // 16:30:20 UTC, up to the minute, in UTC+1

    ASCService home(api.url(), clock);
    const ASCError first = expectASCError(home.listApps(credentials));
    EXPECT_EQ(first.description(), told);
    EXPECT_TRUE(first.isRateLimited());
    ASSERT_EQ(api.count(), 1);

    // Other screens' services, reads and writes, a narrowed lease of the same account (the live refresh's run).
    ASCService other(api.url(), clock);
    ASCCredentials run = credentials;
    run.lease = credentials.lease.narrowed();
    const auto refusedLocally = [&](const char *name, auto task) {
        SCOPED_TRACE(name);
        const ASCError error = expectASCError(std::move(task));
        EXPECT_EQ(error.description(), told);
        EXPECT_TRUE(error.isRateLimited());
    };
    refusedLocally("the apps again", other.listApps(credentials));
    refusedLocally("versions", other.fetchVersions(QStringLiteral("a1"), run, 10));
    refusedLocally("a write", other.createBetaTester(WriteClaim{}, QStringLiteral("ana@example.com"), QStringLiteral("Ana"), QStringLiteral("Lee"),
                                                     {QStringLiteral("g1")}, credentials));
    clock.set(QDateTime(QDate(2026, 5, 17), QTime(16, 30, 59), QTimeZone::utc()));
    refusedLocally("a second before the end", home.listApps(credentials));
    EXPECT_EQ(api.count(), 1);

    // No wait is remembered for another App Store Connect, nor for the account's replacement.
    AscFakeServer elsewhere;
    elsewhere.on("GET", "/v1/apps", FakeServer::json(oneApp));
    EXPECT_EQ(awaitSync(ASCService(elsewhere.url(), clock).listApps(credentials)).size(), 1);
    ASCCredentials replaced = testCredentials();
    replaced.lease = AccountLease::issue();
    EXPECT_EQ(awaitSync(other.listApps(replaced)).size(), 1);
    EXPECT_EQ(api.count(), 2);

    // At the end the account sends again.
    clock.advance(1);
    EXPECT_EQ(awaitSync(home.listApps(credentials)).size(), 1);
    EXPECT_EQ(awaitSync(other.fetchVersions(QStringLiteral("a1"), run, 10)).size(), 0);
    EXPECT_EQ(api.count(), 4);

    // Revoked with the credentials (cleared or replaced): forgotten.
    AscFakeServer again;
    again.on("GET", "/v1/apps", {tooMany("3600"), FakeServer::json(oneApp)});
    ASCCredentials next = testCredentials();
    next.lease = AccountLease::issue();
    EXPECT_EQ(expectASCError(ASCService(again.url(), clock).listApps(next)).description(), rateLimitedText("18:31"));
    EXPECT_TRUE(RateLimitWaits::shared().askedWaitEnd(clock.now()).has_value());
    next.lease.revoke();
    EXPECT_FALSE(RateLimitWaits::shared().askedWaitEnd(clock.now()).has_value());
}

// What the settings hold of a long wait is obeyed at the next start only when
// it can be right: a value that isn't a full date, a wait already over, or one
// ending more than a day on (a clock that ran ahead when it was written, an
// edited file) is dropped from the settings and holds nothing back.
TEST(RateLimit, AWaitReadBackFromTheSettingsIsObeyedOnlyWhenItCanBeRight) {
    const FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(17, 4), QTimeZone::utc()));
    RateLimitWaits &waits = RateLimitWaits::shared();
    const auto inMemoryOnly = qScopeGuard([&] { waits.keepIn(nullptr, clock.now()); });
    const QString account = testCredentials().accountID();
    const auto at = [&](qint64 seconds) { return QJsonValue(Defaults::dateText(clock.now().addSecs(seconds))); };
    struct Case {
        const char *name;
        QJsonValue end;        // under the fake's address and the account
        bool obeyed;
    };
    const Case cases[] = {
        {"an hour on", at(3600), true},
        {"a day on, to the second", at(RateLimitWaits::longestStoredWait), true},
        {"with another zone's offset", QStringLiteral("2026-05-17T20:04:00.000+02:00"), true},
        {"over a moment ago", at(-1), false},
        {"ending now", at(0), false},
        {"a second past a day on", at(RateLimitWaits::longestStoredWait + 1), false},
        {"years on", QStringLiteral("2099-01-01T00:00:00.000Z"), false},
        {"not a date", QStringLiteral("soon"), false},
        {"a day without a time", QStringLiteral("2026-05-18"), false},
        {"a time without a zone", QStringLiteral("2026-05-17T18:04:00"), false},
        {"a number", 1779040000, false},
        {"an object", QJsonObject{{QStringLiteral("until"), at(3600)}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer api;
        api.on("GET", "/v1/apps", FakeServer::json(oneApp));
        TempFolder folder;
        Defaults defaults(folder.path(QStringLiteral("defaults.json")));
        defaults.setValue(ConnectKeys::askedWaits, QJsonObject{{api.url().toString(), QJsonObject{{account, c.end}}}});
        waits.keepIn(&defaults, clock.now());
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        ASCService service(api.url(), clock);
        if (c.obeyed) {
            const ASCError error = expectASCError(service.listApps(credentials));
            EXPECT_TRUE(error.isRateLimited());
            EXPECT_TRUE(error.refusedBeforeSending());
            EXPECT_EQ(api.count(), 0);
            EXPECT_TRUE(defaults.contains(ConnectKeys::askedWaits));
        } else {
            EXPECT_EQ(awaitSync(service.listApps(credentials)).size(), 1);
            EXPECT_EQ(api.count(), 1);
            EXPECT_FALSE(defaults.contains(ConnectKeys::askedWaits));
        }
        credentials.lease.revoke();
    }

    // A settings value of another shape holds nothing back and goes.
    AscFakeServer api;
    api.on("GET", "/v1/apps", FakeServer::json(oneApp));
    const QJsonValue shapes[] = {
        QStringLiteral("2026-05-17T18:04:00.000Z"),
        QJsonArray{QJsonObject{{account, at(3600)}}},
        QJsonObject{{QStringLiteral("not an address"), QJsonObject{{account, at(3600)}}}},
        QJsonObject{{api.url().toString() + QStringLiteral("/v1/apps"), QJsonObject{{account, at(3600)}}}},
        QJsonObject{{api.url().toString(), QJsonObject{{QString(), at(3600)}}}},
    };
    for (const QJsonValue &shape : shapes) {
        SCOPED_TRACE(QJsonDocument(QJsonObject{{QStringLiteral("stored"), shape}}).toJson(QJsonDocument::Compact).toStdString());
        TempFolder folder;
        Defaults defaults(folder.path(QStringLiteral("defaults.json")));
        defaults.setValue(ConnectKeys::askedWaits, shape);
        waits.keepIn(&defaults, clock.now());
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        const int before = api.count();
        EXPECT_EQ(awaitSync(ASCService(api.url(), clock).listApps(credentials)).size(), 1);
        EXPECT_EQ(api.count(), before + 1);
        EXPECT_FALSE(defaults.contains(ConnectKeys::askedWaits));
        credentials.lease.revoke();
    }
}

// The settings keep each account's wait under each address apart: read back,
// every one holds its own account at its own address until its own end, and
// a wait asked later is written beside them, the others left as they were.
TEST(RateLimit, WaitsOfSeveralAddressesAndAccountsAreKeptEachApart) {
    const FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(17, 4), QTimeZone::utc()));
    RateLimitWaits &waits = RateLimitWaits::shared();
    const auto inMemoryOnly = qScopeGuard([&] { waits.keepIn(nullptr, clock.now()); });
    const QString first = QStringLiteral("https://one.example"), second = QStringLiteral("http://127.0.0.1:8443");
    const QString ana = QStringLiteral("issuer-a/KEYA"), ben = QStringLiteral("issuer-b/KEYB"), cy = QStringLiteral("issuer-c/KEYC");
    const auto at = [&](qint64 minutes) { return Defaults::dateText(clock.now().addSecs(minutes * 60)); };
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    const QJsonObject kept{{first, QJsonObject{{ana, at(60)}, {ben, at(120)}}}, {second, QJsonObject{{ana, at(180)}, {cy, at(10)}}}};
    QJsonObject stored = kept;
    QJsonObject withOver = stored.value(second).toObject();
    withOver.insert(QStringLiteral("issuer-d/KEYD"), at(-1));   // over: dropped
    stored.insert(second, withOver);
    defaults.setValue(ConnectKeys::askedWaits, stored);

    waits.keepIn(&defaults, clock.now());
    EXPECT_EQ(defaults.objectValue(ConnectKeys::askedWaits), kept);
    const AccountLease lease = AccountLease::issue();
    const auto end = [&](const QString &address, const QString &account) { return waits.askedWaitEnd(QUrl(address), account, lease, clock.now()); };
    EXPECT_EQ(end(first, ana), clock.now().addSecs(3600));
    EXPECT_EQ(end(first, ben), clock.now().addSecs(7200));
    EXPECT_EQ(end(second, ana), clock.now().addSecs(10800));
    EXPECT_EQ(end(second, cy), clock.now().addSecs(600));
    EXPECT_FALSE(end(first, cy));
    EXPECT_FALSE(end(second, ben));

    // Cy is asked again at the second address, for longer: only that end changes.
    waits.rememberAskedWait(QUrl(second + QStringLiteral("/v1/apps")), cy, lease, clock.now().addSecs(1200));
    QJsonObject expected = kept;
    QJsonObject secondAccounts = expected.value(second).toObject();
    secondAccounts.insert(cy, at(20));
    expected.insert(second, secondAccounts);
    EXPECT_EQ(defaults.objectValue(ConnectKeys::askedWaits), expected);
    EXPECT_EQ(end(second, cy), clock.now().addSecs(1200));
}
