// App Store Connect's hourly allowance, counted per address and key from the
// X-Rate-Limit header of each answer and the client's own count of what it
// sent, and the turn a walk over every app asks for before each app, against
// a fake that enforces the limit per rolling hour and key.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/RequestAllowance.h"
#include "support/FixedClock.h"

#include <QTimeZone>

#include <array>

namespace {

const QByteArray allowanceApp = R"({"data":[{"type":"apps","id":"a1","attributes":{"name":"Pocket Ledger","bundleId":"com.me.ledger"}}]})";

FakeServer::Response answerApps(const FakeServer::Request &) { return FakeServer::json(allowanceApp); }

QDateTime allowanceAt(int hour, int minute, int second = 0) { return QDateTime(QDate(2026, 5, 17), QTime(hour, minute, second), QTimeZone::utc()); }

ASCCredentials leasedCredentials(QString keyID = QStringLiteral("2X9R4HXF34")) {
    ASCCredentials credentials = testCredentials();
    credentials.keyID = std::move(keyID);
    credentials.lease = AccountLease::issue();
    return credentials;
}

void sendAppLists(ASCService &service, const ASCCredentials &credentials, int count) {
    for (int i = 0; i < count; ++i) EXPECT_EQ(awaitSync(service.listApps(credentials)).size(), 1);
}

RequestAllowance::Standing standingOf(const ASCService &service, const ASCCredentials &credentials, const QDateTime &now) {
    return RequestAllowance::shared().standing(service.baseUrl(), credentials.accountID(), credentials.lease, now);
}

}

TEST(RequestAllowance, HeaderValuesThatDontReadAreIgnored) {
    struct Case {
        const char *header;
        std::optional<std::pair<int, int>> told;
    };
    const Case cases[] = {
        {"user-hour-lim:3600;user-hour-rem:3512;", std::pair{3600, 3512}},
        {" user-hour-rem:0 ; user-hour-lim:60 ", std::pair{60, 0}},
        {"user-hour-lim:3600;user-hour-rem:3512;other:x;", std::pair{3600, 3512}},
        {"user-hour-lim:3600;", std::nullopt},
        {"user-hour-lim:3600;user-hour-rem:-5;", std::nullopt},
        {"user-hour-lim:3600;user-hour-rem:4000;", std::nullopt},
        {"user-hour-lim:0;user-hour-rem:0;", std::nullopt},
        {"user-hour-lim:36x0;user-hour-rem:12;", std::nullopt},
        {"user-hour-lim:99999999999;user-hour-rem:1;", std::nullopt},
        {"user-hour-lim:60;user-hour-rem:10;user-hour-rem:50;", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        const auto told = RequestAllowance::parseHeader(c.header);
        ASSERT_EQ(told.has_value(), c.told.has_value());
        if (told) {
            EXPECT_EQ(told->limit, c.told->first);
            EXPECT_EQ(told->remaining, c.told->second);
        }
    }
}

// The lower of what App Store Connect said (other tools spend the key too)
// and what this process sent; per key, per address, never another account's.
TEST(RequestAllowance, IsCountedPerKeyAndAddressFromTheLowerOfHeaderAndOwnCount) {
    FixedClock clock(allowanceAt(15, 0));
    HourlyLimitedAsc api(clock, 60, answerApps);
    ASCService service(api.url(), clock);
    const ASCCredentials mine = leasedCredentials();

    sendAppLists(service, mine, 10);
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, 50);
    EXPECT_EQ(standingOf(service, mine, clock.now()).limit, 60);

    // Another tool spends 20 of the same key: the next answer says so.
    api.spendElsewhere(mine.accountID(), 20);
    clock.advance(60);
    sendAppLists(service, mine, 1);
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, 29);

    // Another key of the same issuer, with a limit of its own; nothing of it counts for the first.
    const ASCCredentials other = leasedCredentials(QStringLiteral("7QK2M9XW11"));
    api.setLimit(other.accountID(), 100);
    EXPECT_EQ(standingOf(service, other, clock.now()).left, RequestAllowance::assumedHourLimit);
    sendAppLists(service, other, 3);
    EXPECT_EQ(standingOf(service, other, clock.now()).left, 97);
    EXPECT_EQ(standingOf(service, other, clock.now()).limit, 100);
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, 29);

    // Another App Store Connect address keeps its own count.
    HourlyLimitedAsc elsewhere(clock, 60, answerApps);
    ASCService there(elsewhere.url(), clock);
    EXPECT_EQ(standingOf(there, mine, clock.now()).left, RequestAllowance::assumedHourLimit);
    sendAppLists(there, mine, 1);
    EXPECT_EQ(standingOf(there, mine, clock.now()).left, 59);
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, 29);

    // Past the hour what was sent then no longer counts.
    clock.advance(3600);
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, 60);

    // The account's credentials replaced or cleared: its count goes with them.
    clock.set(allowanceAt(15, 2));
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, 29);
    ASCCredentials same = mine;
    same.lease = AccountLease::issue();
    EXPECT_EQ(standingOf(service, same, clock.now()).left, RequestAllowance::assumedHourLimit);
    mine.lease.revoke();
    EXPECT_EQ(standingOf(service, mine, clock.now()).left, RequestAllowance::assumedHourLimit);
    EXPECT_EQ(api.refused(), 0);
}

// Without a header that reads, the own count is held against 3,600.
TEST(RequestAllowance, WithoutAHeaderItsOwnCountGoesAgainstTheUsualLimit) {
    for (const auto telling : {HourlyLimitedAsc::Telling::silent, HourlyLimitedAsc::Telling::malformed}) {
        SCOPED_TRACE(int(telling));
        RequestAllowance::shared().forgetAll();
        FixedClock clock(allowanceAt(15, 0));
        HourlyLimitedAsc api(clock, 60, answerApps, telling);
        ASCService service(api.url(), clock);
        const ASCCredentials mine = leasedCredentials();
        sendAppLists(service, mine, 4);
        EXPECT_EQ(standingOf(service, mine, clock.now()).left, RequestAllowance::assumedHourLimit - 4);
        EXPECT_EQ(standingOf(service, mine, clock.now()).limit, RequestAllowance::assumedHourLimit);
    }

    // The screen in front's walk stops at a quarter of it, and goes on as the oldest requests leave the hour.
    const QUrl address(QStringLiteral("http://127.0.0.1:9"));
    const ASCCredentials mine = leasedCredentials();
    auto &allowance = RequestAllowance::shared();
    const auto turnAt = [&](const QDateTime &now) {
        return allowance.walkTurn(address, mine.accountID(), mine.lease, now, 1, RequestAllowance::Priority::foreground);
    };
    for (int i = 0; i < 1000; ++i) allowance.noteSent(address, mine.accountID(), mine.lease, allowanceAt(15, 0));
    for (int i = 0; i < 1699; ++i) allowance.noteSent(address, mine.accountID(), mine.lease, allowanceAt(15, 20, 30));
    EXPECT_TRUE(turnAt(allowanceAt(15, 30)));
    allowance.noteSent(address, mine.accountID(), mine.lease, allowanceAt(15, 30));
    const auto turn = turnAt(allowanceAt(15, 30));
    EXPECT_FALSE(turn);
    EXPECT_EQ(turn.left, 900);
    EXPECT_EQ(turn.from, allowanceAt(16, 0));
    EXPECT_TRUE(turnAt(allowanceAt(16, 0)));
}

// The screen in front's walk stops before it is refused, with the reserve
// left for the user's own requests, and may go on once the window frees up.
TEST(RequestAllowance, AWalkStopsAtTheReserveAndGoesOnWhenTheHourFreesUp) {
    FixedClock clock(allowanceAt(15, 0, 10), QTimeZone(3600));
    HourlyLimitedAsc api(clock, 60, answerApps);
    ASCService service(api.url(), clock);
    const ASCCredentials mine = leasedCredentials();
    constexpr auto inFront = RequestAllowance::Priority::foreground;

    int walked = 0;
    const auto walk = [&] {
        while (service.walkTurn(mine, 1, inFront)) {
            sendAppLists(service, mine, 1);
            ++walked;
            clock.advance(20);
        }
    };
    walk();
    EXPECT_EQ(walked, 45);
    const auto turn = service.walkTurn(mine, 1, inFront);
    EXPECT_EQ(turn.left, 15);
    EXPECT_EQ(turn.limit, 60);
    // The first request leaves the hour allowanceAt 16:00:10: from 16:01, up to the minute (17:01 in UTC+1).
    EXPECT_EQ(turn.from, allowanceAt(16, 1));
    EXPECT_EQ(service.walkPausedText(45, 57, turn.from),
              QStringLiteral("Read 45 of 57 apps. The other 12 are read from 17:01, so that App Store Connect stays open for your other screens."));
    EXPECT_EQ(service.walkPausedText(56, 57, turn.from),
              QStringLiteral("Read 56 of 57 apps. The other one is read from 17:01, so that App Store Connect stays open for your other screens."));
    EXPECT_EQ(service.walkPausedText(0, 1, turn.from),
              QStringLiteral("Read 0 of 1 app. The other one is read from 17:01, so that App Store Connect stays open for your other screens."));
    // A step that costs more waits for more to leave.
    EXPECT_GT(service.walkTurn(mine, 5, inFront).from, turn.from);

    // The user's own request still goes out.
    sendAppLists(service, mine, 1);
    EXPECT_EQ(api.refused(), 0);

    clock.set(turn.from);
    EXPECT_TRUE(service.walkTurn(mine, 1, inFront));
    walk();
    EXPECT_EQ(api.refused(), 0);
    EXPECT_GE(service.walkTurn(mine, 1, inFront).left, 14);
}

// Walks share the hour by what the user looks at: a backfill (another
// screen's older data) stops with the reserve and room for the screen in
// front left, so the first read of a screen opened then still goes out, down
// to the reserve; each says from when it may go on.
TEST(RequestAllowance, ABackfillLeavesRoomForTheScreenInFront) {
    RequestAllowance::shared().forgetAll();
    FixedClock clock(allowanceAt(15, 0));
    HourlyLimitedAsc api(clock, 60, answerApps);
    ASCService service(api.url(), clock);
    const ASCCredentials mine = leasedCredentials();
    const auto walkAs = [&](RequestAllowance::Priority priority) {
        int walked = 0;
        while (service.walkTurn(mine, 1, priority)) {
            sendAppLists(service, mine, 1);
            ++walked;
            clock.advance(30);
        }
        return walked;
    };
    // The default is a backfill: it stops with 30 of 60 left (the reserve of 15, and 15 more).
    EXPECT_EQ(RequestAllowance::marginOf(60, RequestAllowance::Priority::backfill), 30);
    EXPECT_EQ(walkAs(RequestAllowance::Priority::backfill), 30);
    const auto backfill = service.walkTurn(mine);
    EXPECT_FALSE(backfill);
    EXPECT_EQ(backfill.left, 30);
    EXPECT_EQ(backfill.from, allowanceAt(16, 0));
    // The screen in front reads on where the backfill waits, down to the reserve.
    EXPECT_EQ(walkAs(RequestAllowance::Priority::foreground), 15);
    const auto inFront = service.walkTurn(mine, 1, RequestAllowance::Priority::foreground);
    EXPECT_FALSE(inFront);
    EXPECT_EQ(inFront.left, 15);
    // The backfill waits for more of the hour to free up than the screen in front.
    EXPECT_GT(service.walkTurn(mine).from, inFront.from);
    // The user's own requests still go out, and nothing is refused.
    sendAppLists(service, mine, 1);
    EXPECT_EQ(api.refused(), 0);
}

// What only a header says (other tools spent the key) frees up an hour after it was said.
TEST(RequestAllowance, WhatOnlyTheHeaderSaidIsAwaitedAnHourFromIt) {
    FixedClock clock(allowanceAt(15, 0));
    HourlyLimitedAsc api(clock, 60, answerApps);
    ASCService service(api.url(), clock);
    const ASCCredentials mine = leasedCredentials();
    api.spendElsewhere(mine.accountID(), 44);
    clock.advance(300);
    constexpr auto inFront = RequestAllowance::Priority::foreground;
    EXPECT_TRUE(service.walkTurn(mine, 1, inFront));
    sendAppLists(service, mine, 1);
    const auto turn = service.walkTurn(mine, 1, inFront);
    EXPECT_FALSE(turn);
    EXPECT_EQ(turn.left, 15);
    EXPECT_EQ(turn.from, allowanceAt(16, 5));

    // Another account's count is never used for it.
    const ASCCredentials other = leasedCredentials(QStringLiteral("7QK2M9XW11"));
    EXPECT_TRUE(service.walkTurn(other));
}

namespace {

QByteArray toldHeader(int remaining) { return "user-hour-lim:60;user-hour-rem:" + QByteArray::number(remaining) + ';'; }

}

// Requests under way together reach App Store Connect, and their answers come
// back, in any order: once every answer is in, each request is counted once,
// and none is ever counted as left before it is.
TEST(RequestAllowance, AnswersThatComeBackInAnyOrderCountEachRequestOnce) {
    struct Case {
        const char *name;
        std::array<int, 4> taken;      // the order App Store Connect counted the four in
        std::array<int, 4> answered;   // the order their answers came back in
    };
    const Case cases[] = {
        {"taken and answered in the order sent", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"answered last first", {0, 1, 2, 3}, {3, 2, 1, 0}},
        {"taken last first, answered in the order sent", {3, 2, 1, 0}, {0, 1, 2, 3}},
        {"both mixed", {1, 3, 0, 2}, {2, 0, 3, 1}},
    };
    const QUrl address(QStringLiteral("http://127.0.0.1:9"));
    auto &allowance = RequestAllowance::shared();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ASCCredentials mine = leasedCredentials();
        const auto left = [&] { return allowance.standing(address, mine.accountID(), mine.lease, allowanceAt(15, 0)).left; };
        const auto send = [&] { return allowance.noteSent(address, mine.accountID(), mine.lease, allowanceAt(15, 0)); };
        // Other tools spent 9 of the key's 60; an answer says so.
        allowance.noteAnswer(address, mine.accountID(), mine.lease, send(), toldHeader(50), allowanceAt(15, 0));
        ASSERT_EQ(left(), 50);
        std::array<quint64, 4> sent{};
        for (quint64 &number : sent) number = send();
        std::array<int, 4> remaining{};
        for (int k = 0; k < 4; ++k) remaining[c.taken[k]] = 50 - (k + 1);
        for (const int request : c.answered) {
            allowance.noteAnswer(address, mine.accountID(), mine.lease, sent[request], toldHeader(remaining[request]), allowanceAt(15, 0));
            EXPECT_LE(left(), 46);
        }
        EXPECT_EQ(left(), 46);
        // One sent after those answers can't be in them.
        send();
        EXPECT_EQ(left(), 45);
    }
}

// An answer that tells less used than an earlier one shows that its request
// came first, unless this process's own requests leaving the hour in between
// account for it: those are counted as freed once, not twice.
TEST(RequestAllowance, ARequestIsTakenAsCountedOnlyWhenItsAnswerShowsIt) {
    const QUrl address(QStringLiteral("http://127.0.0.1:9"));
    auto &allowance = RequestAllowance::shared();
    const ASCCredentials mine = leasedCredentials();
    const QString account = mine.accountID();
    // Two requests at 15:00, then other tools spend 10 at 15:30, unseen here.
    for (const int remaining : {59, 58})
        allowance.noteAnswer(address, account, mine.lease, allowance.noteSent(address, account, mine.lease, allowanceAt(15, 0)),
                             toldHeader(remaining), allowanceAt(15, 0));
    // One request goes out at 15:59:58 and another at 15:59:59. App Store Connect counts the second at
    // once (the two of 15:00, the 10 and itself: 47 left) and the first at 16:00:01, after the two of
    // 15:00 left its hour (the 10, the second and itself: 48 left).
    const quint64 first = allowance.noteSent(address, account, mine.lease, allowanceAt(15, 59, 58));
    const quint64 second = allowance.noteSent(address, account, mine.lease, allowanceAt(15, 59, 59));
    allowance.noteAnswer(address, account, mine.lease, second, toldHeader(47), allowanceAt(15, 59, 59));
    EXPECT_EQ(allowance.standing(address, account, mine.lease, allowanceAt(15, 59, 59)).left, 46);
    allowance.noteAnswer(address, account, mine.lease, first, toldHeader(48), allowanceAt(16, 0, 1));
    EXPECT_EQ(allowance.standing(address, account, mine.lease, allowanceAt(16, 0, 1)).left, 48);
}
