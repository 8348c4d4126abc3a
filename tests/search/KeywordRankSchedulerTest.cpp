/*
 * Runs rank passes against a local fake of the store search and checks what each leaves in the
 * database, the defaults, the live counter and the notifications. A pass reads the saved keywords,
 * searches for each one, compares the position with the newest earlier snapshot of the same term,
 * country and app, and stores the new ones. The daily pass also records and notifies its changes,
 * while a pass started by a screen only ranks. Time comes from a clock the tests move by hand, and
 * gates hold answers so that a store can close or a stop can arrive mid-pass. The last test checks
 * the result texts alone, without running a pass.
 */
#include "search/KeywordRankScheduler.h"
#include "search/KeywordResearchModel.h"

#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "platform/OffThread.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "support/AwaitSync.h"
#include "support/FakeReachability.h"
#include "support/FakeServer.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "support/Temp.h"
#include "support/WorkerHold.h"
#include "ui/LiveStatsModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The scheduler's fixed clock starts here, and the ages of earlier snapshots and the expected run
// times are all counted from this moment.
const QDateTime kNow(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC);

// A store search whose answer for a term puts the given bundle at a position (0: absent).
class FakeStore {
public:
    // The checks run in a fixed order: offline, failing, stalled, throttled, then a normal answer.
    // A failing or stalled term therefore doesn't use up one of the 429 answers. The setters take
    // the same lock as this handler, so a test can change the behaviour while a pass is running.
    FakeStore() {
        server.onHandler("GET", "/search", [this](const FakeServer::Request &request) {
            const QUrlQuery query(QString::fromLatin1(request.query));
            const auto term = query.queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded);
            std::lock_guard lock(mutex);
            FakeServer::Response response;
            // Delay and gate are set before any early return, so an error answer can be held too.
            // The test in which the store goes away relies on that: its last search waits at the
            // gate and then fails.
            response.delay = slow;
            response.gate = gate;
            if (offline) {
                // No answer gets through: the connection drops before the body.
                response.body = "{}";
                response.cutAfter = 0;
                return response;
            }
            if (failing.contains(term)) {
                response.status = failing.value(term);
                return response;
            }
            if (stalled.contains(term)) {
                // This replaces the shared gate, so opening that one doesn't release a stalled
                // term.
                response.gate = stall;
                return response;
            }
            if (throttled > 0) {
                // Each 429 uses up one of the count, and after that the searches get normal
                // answers. With a count of 1, five keywords take six requests, because the refused
                // one is asked again.
                --throttled;
                response.status = 429;
                if (!retryAfter.isEmpty()) response.headers.append({"Retry-After", retryAfter});
                return response;
            }
            QJsonArray results;
            for (int i = 1; i <= 50; ++i) {
                // A term that was not placed yields 0 here, and i starts at 1, so no result
                // carries the tracked bundle and the app counts as absent. Placed at 8, it is the
                // eighth of the fifty results.
                const bool mine = positions.value(term) == i;
                results.append(QJsonObject{{"trackId", i}, {"trackName", QStringLiteral("App %1").arg(i)},
                                           {"bundleId", mine ? QStringLiteral("com.me.app") : QStringLiteral("com.other.%1").arg(i)}});
            }
            response.body = QJsonDocument(QJsonObject{{"results", results}}).toJson();
            return response;
        });
    }
    void place(const QString &term, int position) {
        std::lock_guard lock(mutex);
        positions.insert(term, position);
    }
    // Marks a term to be answered with an error status, or clears the mark when failing_ is false.
    // The status can be chosen because the tests use both 503 and 500.
    void fail(const QString &term, bool failing_ = true, int status = 503) {
        std::lock_guard lock(mutex);
        if (failing_) failing.insert(term, status);
        else failing.remove(term);
    }
    // Holds the answers for the term until the store goes away.
    void stallTerm(const QString &term) {
        std::lock_guard lock(mutex);
        stalled.insert(term);
    }
    void delay(std::chrono::milliseconds wait) {
        std::lock_guard lock(mutex);
        slow = wait;
    }
    // The next `answers` searches answer 429, with this Retry-After (none when empty).
    void throttle(int answers, QByteArray after) {
        std::lock_guard lock(mutex);
        throttled = answers;
        retryAfter = std::move(after);
    }
    // Holds every answer until the gate opens.
    void hold(std::shared_ptr<FakeServer::Gate> answers) {
        std::lock_guard lock(mutex);
        gate = std::move(answers);
    }
    // Every search from now on goes unanswered, as when the network is gone.
    void goOffline() {
        std::lock_guard lock(mutex);
        offline = true;
    }

    FakeServer server;

private:
    std::mutex mutex;
    QHash<QString, int> positions;
    QHash<QString, int> failing;   // term → status
    QSet<QString> stalled;
    const std::shared_ptr<FakeServer::Gate> stall = std::make_shared<FakeServer::Gate>();
    std::chrono::milliseconds slow{0};
    std::shared_ptr<FakeServer::Gate> gate;
    int throttled = 0;
    QByteArray retryAfter;
    bool offline = false;
};

// Wires a scheduler to real defaults and a real database in a temporary folder, with the fake
// store search and a private notification bus. The scheduler is declared last because it holds
// pointers to the defaults, notifier, clock and live counter: members are destroyed in reverse
// order, so it goes before they do. The same holds for the notifier and its bus.
struct SchedulerFixture {
    SchedulerFixture() : defaults(folder.path(QStringLiteral("defaults.json"))), clock(kNow), liveStats(&defaults) {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value());
        scheduler.setContainer(&store);
        scheduler.setSearchHosts(fake.server.url(), fake.server.url());
        // The blanks and the line feed are deliberate: snapshots use the plain "com.me.app", so a
        // pass finds its history only if it trims the setting first.
        defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("  com.me.app\n"));
    }

    // `count` keywords "term 0" … in one write, as a large account holds them.
    void saveKeywords(int count) {
        QList<SavedKeyword> keywords;
        for (int i = 0; i < count; ++i)
            keywords.append(SavedKeyword::create(QStringLiteral("term %1").arg(i), QStringLiteral("us"), 10, 90, 1, 20, 4.0, {}, {}));
        ASSERT_FALSE(store.insert(keywords).has_value());
    }
    void saveKeyword(const QString &term, const QString &country) {
        auto keyword = SavedKeyword::create(term, country, 10, 90, 1, 20, 4.0, {}, {});
        ASSERT_FALSE(store.insert(keyword).has_value());
    }
    // Stores an earlier observation taken the given number of hours before kNow. The capture time
    // is overwritten after create(), so the order of age is set by the test and not by the order
    // of insertion.
    void snapshot(const QString &term, const QString &country, const QString &bundle, int position, qint64 hoursAgo) {
        auto snap = KeywordRankSnapshot::create(term, country, bundle, position, 50);
        snap.capturedAt = kNow.addSecs(-hoursAgo * 3600);
        ASSERT_FALSE(store.insert(snap).has_value());
    }
    QList<KeywordRankSnapshot> snapshotsSince(const QDateTime &moment) const {
        QList<KeywordRankSnapshot> found;
        for (const auto &s : store.fetch<KeywordRankSnapshot>()) {
            // The comparison is strict: a snapshot taken exactly at the moment is left out.
            if (s.capturedAt > moment) found.append(s);
        }
        return found;
    }

    TempFolder folder;
    Defaults defaults;
    FixedClock clock;
    LiveStatsModel liveStats;
    ObjectStore store;
    FakeStore fake;
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier{bus.bus()};
    KeywordRankScheduler scheduler{&defaults, &notifier, &clock, &liveStats};
};

}

// The delta is previous minus current, so a positive one is a rise, and position 0, absent, counts
// as 51: 9 to 0 gives 9 - 51 = -42 and 0 to 48 gives 3. A change is recorded from three places on,
// or when it crosses the edge of the top ten. So 12 to 10 and 10 to 11 count, while 5 to 7 and 11
// to 13 don't.
TEST(RankChange, FollowsTheChangeRule) {
    const struct { int previous, current, delta; bool recorded; } cases[] = {
        {12, 10, 2, true},  {10, 11, -1, true}, {9, 0, -42, true}, {5, 7, -2, false}, {20, 17, 3, true},
        {0, 48, 3, true},   {0, 49, 2, false},  {50, 0, -1, false}, {0, 0, 0, false}, {1, 3, -2, false},
        {11, 13, -2, false}, {30, 27, 3, true},
    };
    for (const auto &c : cases) {
        const auto change = RankChange::detect(QStringLiteral("t"), QStringLiteral("us"), c.previous, c.current);
        EXPECT_EQ(change.has_value(), c.recorded) << c.previous << " → " << c.current;
        if (change) {
            EXPECT_EQ(change->delta, c.delta);
            EXPECT_EQ(change->fromPosition, c.previous);
            EXPECT_EQ(change->toPosition, c.current);
        }
    }
}

// The arrow follows the sign of the delta, with a bullet for 0, and a dash stands for position 0.
// The country is shown in capitals although it is stored in lower case.
TEST(RankChange, SummariesAndNotificationTexts) {
    const RankChange up{"habit tracker", "us", 12, 8, 4};
    const RankChange out{"habit tracker", "us", 9, 0, -42};
    const RankChange in{"focus", "gb", 0, 48, 3};
    EXPECT_EQ(up.summary(), QStringLiteral("\u25B2 habit tracker (US) #12 \u2192 #8"));
    EXPECT_EQ(out.summary(), QStringLiteral("\u25BC habit tracker (US) #9 \u2192 \u2014"));
    EXPECT_EQ(in.summary(), QStringLiteral("\u25B2 focus (GB) \u2014 \u2192 #48"));
    EXPECT_EQ((RankChange{"x", "de", 4, 4, 0}).summary(), QStringLiteral("\u2022 x (DE) #4 \u2192 #4"));

    // A single change puts its term in the title and its summary in the body.
    const auto [oneTitle, oneBody] = KeywordRankScheduler::notificationText({up});
    EXPECT_EQ(oneTitle, QStringLiteral("Rank change: habit tracker"));
    EXPECT_EQ(oneBody, up.summary());

    const RankChange fourth{"d", "us", 30, 20, 10};
    const RankChange fifth{"e", "us", 20, 30, -10};
    const auto [title, body] = KeywordRankScheduler::notificationText({up, out, in, fourth, fifth});
    EXPECT_EQ(title, QStringLiteral("5 rank changes overnight"));
    // Only the first three summaries are spelled out. The title still counts all five, so the
    // fourth and fifth show up in the number alone.
    EXPECT_EQ(body, up.summary() + QStringLiteral(" \u00B7 ") + out.summary() + QStringLiteral(" \u00B7 ") + in.summary());

    // A default-constructed QLocale is the current default. It is kept and put back at the end
    // because setDefault acts on the whole process and would reach later tests.
    const QLocale before;
    const QList<RankChange> many(1234, fourth);
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(KeywordRankScheduler::notificationText(many).first, QStringLiteral("1,234 rank changes overnight")) << locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

TEST(KeywordRankScheduler, RanksEveryKeywordComparesWithItsOwnHistoryAndNotifies) {
    SchedulerFixture f;
    f.saveKeyword(QStringLiteral("habit tracker"), QStringLiteral("us"));
    f.saveKeyword(QStringLiteral("focus"), QStringLiteral("gb"));
    // A term of blanks only can't be searched for, yet it still gets a snapshot with position 0
    // and no results.
    f.saveKeyword(QStringLiteral("  "), QStringLiteral("us"));
    // The newest of the matching snapshots is the previous one; other apps and countries never count.
    f.snapshot(QStringLiteral("habit tracker"), QStringLiteral("us"), QStringLiteral("com.me.app"), 30, 48);
    // This is the snapshot to compare with: 12 to 8 is a change of 4. The three newer ones below
    // differ in app, country or capitals, so taking one of them would give another number in the
    // notification.
    f.snapshot(QStringLiteral("habit tracker"), QStringLiteral("us"), QStringLiteral("com.me.app"), 12, 24);
    f.snapshot(QStringLiteral("habit tracker"), QStringLiteral("us"), QStringLiteral("com.me.old"), 40, 1);
    f.snapshot(QStringLiteral("habit tracker"), QStringLiteral("gb"), QStringLiteral("com.me.app"), 45, 1);
    f.snapshot(QStringLiteral("Habit Tracker"), QStringLiteral("us"), QStringLiteral("com.me.app"), 1, 1);
    f.fake.place(QStringLiteral("habit tracker"), 8);
    f.fake.place(QStringLiteral("focus"), 2);   // first observation: no change whatever the place

    // New snapshots carry the real time, not that of the fixed clock, so the limit is taken from
    // the system clock. Going back one second keeps a snapshot taken at the same moment on the
    // right side of the strict comparison.
    const auto before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // refresh() resolves to the number of changes. Only "habit tracker" counts, since "focus" has
    // no earlier snapshot to compare with.
    EXPECT_EQ(awaitSync(f.scheduler.refresh()), 1);

    EXPECT_EQ(f.fake.server.count(), 2);   // the blank term needs no request
    for (const auto &request : f.fake.server.requests()) EXPECT_TRUE(request.query.endsWith("&entity=software&limit=50"));
    const auto taken = f.snapshotsSince(before);
    ASSERT_EQ(taken.size(), 3);
    // Indexing by term and country makes the checks independent of the order in which the pass
    // stored its snapshots.
    QHash<QString, KeywordRankSnapshot> byTerm;
    for (const auto &s : taken) byTerm.insert(s.term + QLatin1Char('|') + s.country, s);
    EXPECT_EQ(byTerm.value("habit tracker|us").position, 8);
    EXPECT_EQ(byTerm.value("habit tracker|us").totalResults, 50);
    EXPECT_EQ(byTerm.value("habit tracker|us").bundleID, QStringLiteral("com.me.app"));
    EXPECT_EQ(byTerm.value("focus|gb").position, 2);
    EXPECT_EQ(byTerm.value("  |us").position, 0);
    EXPECT_EQ(byTerm.value("  |us").totalResults, 0);

    EXPECT_EQ(f.scheduler.lastRunAt(), kNow);
    EXPECT_EQ(f.scheduler.lastChangeCount(), 1);
    EXPECT_EQ(f.liveStats.rankChangeCount(), 1);
    // The unread state is written to the defaults as well as held in the live model, so both are
    // checked.
    EXPECT_EQ(f.defaults.value(QStringLiteral("Tolvaren.MenuBar.UnreadCount")).toInt(), 1);
    EXPECT_EQ(f.defaults.value(QStringLiteral("Tolvaren.MenuBar.HasUnread")), QJsonValue(true));

    const auto notes = f.bus.notifyCalls();
    ASSERT_EQ(notes.size(), 1);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, timeout)
    EXPECT_EQ(notes[0].arguments.value(3).toString(), QStringLiteral("Rank change: habit tracker"));
    EXPECT_EQ(notes[0].arguments.value(4).toString(), QStringLiteral("\u25B2 habit tracker (US) #12 \u2192 #8"));

    // The next pass compares with the snapshots of this one: nothing moved.
    f.clock.advance(86'400);
    EXPECT_EQ(awaitSync(f.scheduler.refresh()), 0);
    EXPECT_EQ(f.scheduler.lastChangeCount(), 0);
    EXPECT_EQ(f.scheduler.lastRunAt(), kNow.addSecs(86'400));
    EXPECT_EQ(f.bus.notifyCalls().size(), 1);
    // A pass without changes resets its own last count but leaves the unread count on the live
    // model, which belongs to changes the user hasn't looked at yet.
    EXPECT_EQ(f.liveStats.rankChangeCount(), 1);
}

// Three reasons to end before the first search. Without keywords or a tracked app the run is still
// recorded with 0 changes; without a store neither the time nor the count is written.
TEST(KeywordRankScheduler, EarlyExitsRecordTheRunWithoutRequests) {
    {
        SchedulerFixture f;   // no keywords
        EXPECT_EQ(awaitSync(f.scheduler.refresh()), 0);
        EXPECT_EQ(f.scheduler.lastRunAt(), kNow);
        EXPECT_EQ(f.scheduler.lastChangeCount(), 0);
        EXPECT_EQ(f.fake.server.count(), 0);
    }
    {
        SchedulerFixture f;   // no tracked app
        f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
        // Trimmed, this setting is empty, which counts the same as no tracked app.
        f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral(" \n"));
        EXPECT_EQ(awaitSync(f.scheduler.refresh()), 0);
        EXPECT_EQ(f.scheduler.lastRunAt(), kNow);
        EXPECT_EQ(f.fake.server.count(), 0);
        EXPECT_TRUE(f.store.fetch<KeywordRankSnapshot>().isEmpty());
    }
    {
        SchedulerFixture f;   // no store: nothing at all is written
        f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
        f.scheduler.setContainer(nullptr);
        EXPECT_EQ(awaitSync(f.scheduler.refresh()), 0);
        EXPECT_FALSE(f.scheduler.lastRunAt().has_value());
        EXPECT_FALSE(f.defaults.contains(QStringLiteral("Tolvaren.Rank.LastChangeCount")));
    }
}

TEST(KeywordRankScheduler, APassWithoutAnyAnswerIsNotRecordedAsARun) {
    SchedulerFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.saveKeyword(QStringLiteral("focus"), QStringLiteral("us"));
    // An earlier rank makes sure the pass has something it could compare with; it must be the only
    // snapshot left after both searches fail.
    f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.app"), 3, 24);
    f.fake.fail(QStringLiteral("habit"));
    f.fake.fail(QStringLiteral("focus"));

    EXPECT_EQ(awaitSync(f.scheduler.refresh()), 0);
    EXPECT_FALSE(f.scheduler.lastRunAt().has_value());   // the next launch still catches up
    ASSERT_TRUE(f.scheduler.lastOutcome().has_value());
    EXPECT_FALSE(f.scheduler.lastOutcome()->recorded);
    EXPECT_EQ(f.scheduler.lastOutcome()->searchFailures, 2);
    EXPECT_FALSE(f.scheduler.lastOutcome()->failure.isEmpty());
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 1);

    // One answer is enough: the failed keyword is skipped and the run recorded.
    f.fake.fail(QStringLiteral("focus"), false);
    // "focus" now answers, but it isn't placed and has no history, so the pass stores one snapshot
    // and reports no change. "habit" still fails and keeps its earlier one, which makes two in
    // all.
    EXPECT_EQ(awaitSync(f.scheduler.refresh()), 0);
    EXPECT_EQ(f.scheduler.lastRunAt(), kNow);
    EXPECT_EQ(f.scheduler.lastOutcome()->searchFailures, 1);
    EXPECT_TRUE(f.scheduler.lastOutcome()->recorded);
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 2);
}

TEST(KeywordRankScheduler, AFailedSaveIsNeitherRecordedNorNotified) {
    SchedulerFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.app"), 40, 24);
    // From 40 to 2 would be a change worth telling, so the missing notification below can only
    // come from the failed save.
    f.fake.place(QStringLiteral("habit"), 2);
    const auto answers = std::make_shared<FakeServer::Gate>();
    f.fake.hold(answers);
    auto pass = f.scheduler.refresh();
    // Waits until the search has reached the server. Closing the store before that would test a
    // pass that never got going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers->waiting() > 0; }, patientMs));
    f.store.close();   // the store goes away mid-pass
    answers->open();

    // The caller gets 0 even though a change was measured, because it couldn't be stored.
    EXPECT_EQ(awaitSync(std::move(pass)), 0);
    EXPECT_FALSE(f.scheduler.lastRunAt().has_value());
    EXPECT_FALSE(f.scheduler.lastOutcome()->recorded);
    EXPECT_TRUE(f.bus.notifyCalls().isEmpty());
    EXPECT_EQ(f.liveStats.rankChangeCount(), 0);
}

// A refresh asked for during a pass joins it and gets the same result. The delay keeps the first
// one under way long enough for the second call to arrive.
TEST(KeywordRankScheduler, PassesAreSingleFlight) {
    SchedulerFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.saveKeyword(QStringLiteral("focus"), QStringLiteral("us"));
    f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.app"), 40, 24);
    f.fake.place(QStringLiteral("habit"), 2);
    f.fake.delay(100ms);

    std::optional<int> second;
    auto first = f.scheduler.refresh();
    EXPECT_TRUE(f.scheduler.isRefreshing());
    // The second call is connected to a callback rather than awaited, so both are pending at once.
    // Its callback may come after the first await returns, which is why the test waits for it
    // separately.
    QCoro::connect(f.scheduler.refresh(), &f.scheduler, [&](int changes) { second = changes; });
    EXPECT_EQ(awaitSync(std::move(first)), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, patientMs));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, 1);
    EXPECT_FALSE(f.scheduler.isRefreshing());
    EXPECT_EQ(f.fake.server.count(), 2);
    // One earlier snapshot and one for each of the two keywords; a second pass would have left
    // five.
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 3);
    EXPECT_EQ(f.bus.notifyCalls().size(), 1);
}

TEST(KeywordRankScheduler, EveryRankPassAskedForWhileOneRunsJoinsIt) {
    // Two research screens and the daily refresh, in either order: one pass, one snapshot per keyword.
    for (const bool scheduledFirst : {true, false}) {
        SCOPED_TRACE(scheduledFirst ? "the daily refresh first" : "a screen first");
        SchedulerFixture f;
        f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
        f.saveKeyword(QStringLiteral("focus"), QStringLiteral("us"));
        f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.app"), 40, 24);
        f.fake.place(QStringLiteral("habit"), 2);
        f.fake.delay(100ms);
        // All three service addresses point at the fake server, so its request count covers
        // whatever the screens ask for.
        KeywordResearchModel::Options options;
        options.searchBase = f.fake.server.url();
        options.hintsBase = f.fake.server.url();
        options.ascBase = f.fake.server.url();
        options.defaults = &f.defaults;
        options.scheduler = &f.scheduler;
        // This screen is held by pointer because it is destroyed mid-pass, while the second one
        // lives on to report the result.
        auto first = std::make_unique<KeywordResearchModel>(options);
        KeywordResearchModel second(options);
        const auto keywords = f.store.fetch<SavedKeyword>();

        std::optional<int> changes;
        // The daily refresh is wrapped so that it can start before or after the screens' passes.
        // Its callback hangs on the scheduler, which outlives the closed screen.
        const auto daily = [&] { QCoro::connect(f.scheduler.refresh(), &f.scheduler, [&](int count) { changes = count; }); };
        if (scheduledFirst) daily();
        QCoro::connect(first->refreshRanksNow(&f.store, keywords), &f.scheduler, [] {});
        QCoro::connect(second.refreshRanksNow(&f.store, keywords), &f.scheduler, [] {});
        if (!scheduledFirst) daily();
        // The pass belongs to the scheduler, so closing the screen that asked for it must neither
        // end it nor lose the result for the others who joined.
        first.reset();   // a screen closed while its refresh runs

        // The daily caller and the second screen resume separately, so both have to be finished
        // before the counts are read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.has_value() && !second.isRefreshingRanks(); }, patientMs));
        EXPECT_EQ(f.fake.server.count(), 2);
        // The limit of one hour before kNow leaves out the earlier snapshot, which is a day old,
        // and counts only what this pass stored.
        EXPECT_EQ(f.snapshotsSince(kNow.addSecs(-3600)).size(), 2);
        EXPECT_EQ(second.rankRefreshStatus(), QStringLiteral("Done. Ranked in 1 keyword, outside top 50 in 1."));
        // The daily refresh is recorded and notified once, whoever started the pass.
        EXPECT_EQ(*changes, 1);
        EXPECT_EQ(f.scheduler.lastChangeCount(), 1);
        EXPECT_TRUE(f.scheduler.lastRunAt().has_value());
        EXPECT_EQ(f.liveStats.rankChangeCount(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.bus.notifyCalls().size() == 1; }, patientMs));
        EXPECT_FALSE(f.scheduler.isRefreshing());
    }
}

// The screen's pass reached the store: the last-run line says when and what it found (the
// rank moved from 40 to 2), while notifying the change and counting it on Home stay the daily pass's.
TEST(KeywordRankScheduler, AScreensPassIsTheLastRunButTellsNoChange) {
    SchedulerFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.app"), 40, 24);
    f.fake.place(QStringLiteral("habit"), 2);
    // The request names its own store, keywords and app instead of taking them from the
    // scheduler's settings, as a screen does.
    const auto outcome = awaitSync(f.scheduler.rankNow(RankPassRequest{&f.store, f.store.fetch<SavedKeyword>(), QStringLiteral("com.me.app"), {}, {}}));
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.ranked, 1);
    // recorded stands for the daily pass's own bookkeeping. It stays false here although saved is
    // true and the last-run time is set, so the two flags must not be used for one another.
    EXPECT_FALSE(outcome.recorded);
    EXPECT_EQ(f.scheduler.lastRunAt(), kNow);
    EXPECT_EQ(f.scheduler.lastChangeCount(), 1);
    EXPECT_EQ(f.liveStats.rankChangeCount(), 0);
    EXPECT_TRUE(f.bus.notifyCalls().isEmpty());
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 2);
}

TEST(KeywordRankScheduler, TheDailyActivityFollowsTheAutoRefreshSetting) {
    SchedulerFixture f;
    EXPECT_TRUE(f.scheduler.autoRefresh());   // absent counts as on
    // The value is the text "false", not a JSON boolean. Only a real boolean can switch the
    // setting off.
    f.defaults.setValue(QStringLiteral("Tolvaren.Rank.AutoRefresh"), QStringLiteral("false"));
    EXPECT_TRUE(f.scheduler.autoRefresh());   // not a Bool: on
    EXPECT_EQ(f.scheduler.activity(), nullptr);

    // The activity exists only after start() and while the setting is on, so the pointer has to be
    // fetched again after each change of the setting.
    f.scheduler.start();
    auto *activity = f.scheduler.activity();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->identifier(), QStringLiteral("com.ulmora.Tolvaren.RankRefresh"));
    EXPECT_EQ(activity->intervalSeconds, 86'400);
    EXPECT_EQ(activity->toleranceSeconds, 21'600);
    EXPECT_TRUE(activity->repeats);
    EXPECT_TRUE(activity->isScheduled());

    // Switching off writes the setting and drops the activity at once; switching on creates a new
    // one. The clock hasn't moved, so the new one still counts its time from kNow.
    f.scheduler.setAutoRefresh(false);
    EXPECT_EQ(f.defaults.value(QStringLiteral("Tolvaren.Rank.AutoRefresh")), QJsonValue(false));
    EXPECT_FALSE(f.scheduler.autoRefresh());
    EXPECT_EQ(f.scheduler.activity(), nullptr);
    f.scheduler.setAutoRefresh(true);
    EXPECT_NE(f.scheduler.activity(), nullptr);

    // When the activity comes due it runs one pass, and waits again only once that pass ends.
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    // The activity comes due at the interval less the tolerance, 24 h - 6 h = 18 h. One second
    // short of that, check() must do nothing.
    f.clock.advance(18 * 3600 - 1);
    f.scheduler.activity()->check();
    EXPECT_FALSE(f.scheduler.isRefreshing());
    f.clock.advance(1);
    // check() is called by hand since the fixed clock doesn't move by itself. It starts the pass
    // and returns while the pass is still running.
    f.scheduler.activity()->check();
    EXPECT_TRUE(f.scheduler.isRefreshing());
    EXPECT_TRUE(f.scheduler.activity()->isRunning());
    QEventLoop loop;
    // The loop runs until the scheduler reports the end of the pass, because the searches and the
    // write need a turning event loop.
    QObject::connect(&f.scheduler, &KeywordRankScheduler::passFinished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(f.scheduler.activity()->isRunning());
    EXPECT_EQ(f.scheduler.lastRunAt(), kNow.addSecs(18 * 3600));
    // The next wait starts when the pass ends, at 18 h on the fixed clock, and takes another 18 h,
    // which makes 36 h from kNow.
    EXPECT_EQ(f.scheduler.activity()->nextRunAt(), kNow.addSecs(36 * 3600));
}

// On a 429 the pass waits once and then asks again; a second 429, or a wait that is too long, ends
// it. With five keywords that gives 1 + 5 = 6 requests when the second try succeeds, 2 when it is
// refused again, and 1 when the pass doesn't wait at all.
TEST(KeywordRankScheduler, ASlowDownAnswerIsWaitedOutOnceThenEndsThePass) {
    struct Case {
        const char *name;
        QByteArray retryAfter;
        int throttledAnswers;       // answers of 429 in a row from the first search on
        qint64 wait;                // seconds the pass waits first (0: none)
        int requests;               // searches sent in all
        bool throttled;
    };
    // A server may send Retry-After as a date instead of seconds. This one lies a minute after the
    // fixed clock, so the same case has to come out as a wait of 60 s.
    const QByteArray inAMinute = "Wed, 05 Mar 2025 09:01:00 GMT";   // kNow + 60 s
    const Case cases[] = {
        {"Retry-After in seconds, then answers", "20", 1, 20, 6, false},
        {"an HTTP date, then answers", inAMinute, 1, 60, 6, false},
        {"no Retry-After, still slow down", {}, 2, KeywordRankScheduler::kDefaultBackOffSeconds, 2, true},
        {"a wait too long to sit out", "3600", 1, 0, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerFixture f;
        f.saveKeywords(5);
        f.fake.throttle(c.throttledAnswers, c.retryAfter);

        std::optional<int> changes;
        // The result goes to a callback so that the test stays in control during the wait;
        // awaiting here would block before the clock could be moved.
        QCoro::connect(f.scheduler.refresh(), &f.scheduler, [&](int count) { changes = count; });
        if (c.wait > 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.scheduler.progress().waitingUntil.has_value(); }, patientMs));
            // The end of the wait is given on the scheduler's clock, so it can be compared
            // exactly, without allowing for the time the test itself takes.
            EXPECT_EQ(*f.scheduler.progress().waitingUntil, kNow.addSecs(c.wait));
            EXPECT_EQ(f.scheduler.progressText(),
                      QStringLiteral("Checked 0 of 5 \u00B7 the App Store asked to slow down, waiting %1 s").arg(c.wait));
            EXPECT_EQ(f.fake.server.count(), 1);   // nothing more is asked while it waits
            // Moving the clock by just the expected wait is enough for the pass to go on; a longer
            // wait would leave it pending and fail the check below.
            f.clock.advance(c.wait);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.has_value(); }, patientMs));
        EXPECT_EQ(f.fake.server.count(), c.requests);
        // A missing outcome turns into an empty one, so the checks below fail with a message
        // instead of reading an empty optional.
        const auto outcome = f.scheduler.lastOutcome().value_or(RankPassOutcome{});
        EXPECT_EQ(outcome.throttled, c.throttled);
        if (c.throttled) {
            EXPECT_EQ(outcome.failure, KeywordRankScheduler::kThrottledText);
            EXPECT_FALSE(outcome.recorded);
            EXPECT_FALSE(f.scheduler.lastRunAt().has_value());
            EXPECT_EQ(KeywordResearchModel::rankOutcomeText(outcome),
                      QStringLiteral("The App Store asked to slow down: stopped after 0 of 5 keywords. Try again later."));
        } else {
            EXPECT_EQ(outcome.checked, 5);
            EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 5);
            EXPECT_TRUE(outcome.recorded);
        }
        EXPECT_EQ(f.scheduler.progress().total, 0);   // no pass runs
    }
}

TEST(KeywordRankScheduler, AStoppedPassKeepsWhatItMeasuredAndRecordsNoRun) {
    // Stopped from a screen, or by switching the daily refresh off: a pass no
    // screen asked for stops with the switch, a screen's pass runs on.
    enum class How { stopButton, switchOffDaily, switchOffScreensPass };
    for (const How how : {How::stopButton, How::switchOffDaily, How::switchOffScreensPass}) {
        SCOPED_TRACE(static_cast<int>(how));
        SchedulerFixture f;
        // Far more keywords than are checked before the stop, so a pass that ignored it would show
        // up clearly in the request count.
        f.saveKeywords(300);
        f.fake.place(QStringLiteral("term 1"), 4);
        QStringList progress;
        QObject::connect(&f.scheduler, &KeywordRankScheduler::progressChanged, &f.scheduler, [&] {
            const auto now = f.scheduler.progress();
            // A total of 0 means that no pass is running. The signal is also sent at the end of a
            // pass, and its text would otherwise become the last entry in the list.
            if (now.total == 0) return;
            progress.append(f.scheduler.progressText());
            // Acts at exactly two checked keywords, from inside the signal, so the stop falls
            // between the second answer and the third search.
            if (now.checked != 2) return;
            if (how == How::stopButton) f.scheduler.stop();
            else f.scheduler.setAutoRefresh(false);
        });
        std::optional<RankPassOutcome> outcome;
        if (how == How::switchOffScreensPass) {
            // Four keywords are enough for the pass that must run to its end. It goes through
            // rankNow(), which marks it as asked for by a screen.
            QCoro::connect(f.scheduler.rankNow(RankPassRequest{&f.store, f.store.fetch<SavedKeyword>().mid(0, 4), QStringLiteral("com.me.app"), {}, {}}),
                           &f.scheduler, [&](RankPassOutcome o) { outcome = o; });
        } else {
            // The daily call yields only the number of changes, so the outcome is read from the
            // scheduler when the callback arrives.
            QCoro::connect(f.scheduler.refresh(), &f.scheduler, [&](int) { outcome = f.scheduler.lastOutcome(); });
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, patientMs));
        if (how == How::switchOffScreensPass) {
            EXPECT_FALSE(outcome->stopped);
            EXPECT_EQ(outcome->checked, 4);
            EXPECT_EQ(f.fake.server.count(), 4);
            EXPECT_EQ(progress.last(), QStringLiteral("Checked 4 of 4"));
            continue;
        }
        EXPECT_EQ(progress.first(), QStringLiteral("Checked 0 of 300"));
        EXPECT_EQ(progress.last(), QStringLiteral("Checked 2 of 300"));
        EXPECT_TRUE(outcome->stopped);
        EXPECT_EQ(outcome->checked, 2);
        EXPECT_EQ(f.fake.server.count(), 2);   // not one search after the stop
        EXPECT_TRUE(outcome->saved);
        // A stop doesn't throw away the measured ranks: "term 0" and "term 1" are stored, the
        // first as absent and the second at 4, which gives the counts in the text below.
        EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 2);
        EXPECT_FALSE(outcome->recorded);
        EXPECT_FALSE(f.scheduler.lastRunAt().has_value());
        EXPECT_EQ(KeywordResearchModel::rankOutcomeText(*outcome),
                  QStringLiteral("Stopped after 2 of 300 keywords. Ranked in 1 keyword, outside top 50 in 1."));
    }
}

// Quitting mid-pass ends the event loop, so the pass never resumes: the ranks
// measured so far are written before the quit goes on, and the last-run line
// says the pass after the last whole run was partial, after a restart too,
// until a pass goes through every keyword. A pass stopped from the screen says
// the same.
TEST(KeywordRankScheduler, QuittingOrStoppingMidPassKeepsWhatWasMeasuredAndSaysItWasPartial) {
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "stopped");
        SchedulerFixture f;
        f.saveKeywords(12);
        // An earlier whole run with 0 changes, a minute before kNow. The partial pass must leave
        // both values alone and only add its note to the line.
        f.defaults.setDate(QStringLiteral("Tolvaren.Rank.LastRunAt"), kNow.addSecs(-60));
        f.defaults.setValue(QStringLiteral("Tolvaren.Rank.LastChangeCount"), 0);
        QObject::connect(&f.scheduler, &KeywordRankScheduler::progressChanged, &f.scheduler, [&] {
            if (f.scheduler.progress().checked != 5) return;
            // quit() only posts the request to the event loop, whereas stop() acts on the pass
            // directly. That is why the request counts of the two ways differ further down.
            if (quit) QCoreApplication::quit();
            else f.scheduler.stop();
        });
        std::optional<int> ended;
        QCoro::connect(f.scheduler.refresh(), &f.scheduler, [&](int changes) { ended = changes; });
        if (quit) {
            // quit() has an effect only on a running exec(), so the pass has to be driven by the
            // application's own loop here, not by the waiting helper.
            QCoreApplication::exec();   // until the quit: what a quitting app runs last
            EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 5);   // written before exec() returned
        }
        // After exec() has returned, the helper turns the loop again so that the pass can finish.
        // The count after it shows that the ranks written on quitting are not stored a second
        // time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, patientMs));
        EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 5);   // once
        // A stop ends the pass at once; a quit is an event, so the next search
        // may be under way before it arrives, and its answer isn't taken.
        if (quit) {
            EXPECT_GE(f.fake.server.count(), 5);
            EXPECT_LE(f.fake.server.count(), 6);
        } else {
            EXPECT_EQ(f.fake.server.count(), 5);
        }
        const QString partial = QStringLiteral("Last run 1 minute ago \u00B7 0 changes \u00B7 partial: 5 of 12 keywords");
        EXPECT_EQ(f.scheduler.lastRunLine(kNow), partial);

        // The next launch says it too; a whole pass ends it.
        Defaults reread(f.folder.path(QStringLiteral("defaults.json")));
        KeywordRankScheduler again{&reread, &f.notifier, &f.clock, &f.liveStats};
        again.setContainer(&f.store);
        again.setSearchHosts(f.fake.server.url(), f.fake.server.url());
        EXPECT_EQ(again.lastRunLine(kNow), partial);
        // The new scheduler goes through all 12 keywords. None is placed, and the five with
        // history were absent before, so there are 0 changes.
        ASSERT_EQ(QCoro::waitFor(again.refresh()), 0);
        EXPECT_EQ(again.lastRunLine(kNow), QStringLiteral("Last run now \u00B7 0 changes"));
    }
}

TEST(KeywordRankScheduler, APassWithSomeFailedSearchesNamesTheKeywordsItCouldntCheck) {
    SchedulerFixture f;
    f.saveKeywords(6);
    // Only "term 2" has an earlier rank. "term 4" fails as well but has no snapshot to mark, which
    // shows that a failure alone doesn't create one.
    f.snapshot(QStringLiteral("term 2"), QStringLiteral("us"), QStringLiteral("com.me.app"), 7, 24);
    f.fake.fail(QStringLiteral("term 2"));
    f.fake.fail(QStringLiteral("term 4"));
    f.fake.place(QStringLiteral("term 1"), 3);

    awaitSync(f.scheduler.refresh());
    const auto outcome = f.scheduler.lastOutcome().value_or(RankPassOutcome{});
    EXPECT_EQ(outcome.searchFailures, 2);
    // The entries are composite keys of term and country, not bare terms, since one term can be
    // saved for several countries.
    EXPECT_EQ(outcome.unchecked, (QStringList{QStringLiteral("term 2|us"), QStringLiteral("term 4|us")}));
    EXPECT_EQ(outcome.bundleID, QStringLiteral("com.me.app"));
    // The ranks that were measured are stored and the run counts; the failed keywords keep their earlier snapshot.
    EXPECT_TRUE(outcome.recorded);
    const auto stored = f.store.fetch<KeywordRankSnapshot>();
    // One earlier snapshot and four new ones: two of the six keywords failed.
    EXPECT_EQ(stored.size(), 5);
    // The earlier rank it couldn't refresh is marked so in the store; the ranks it measured aren't.
    for (const auto &snapshot : stored) EXPECT_EQ(snapshot.notRefreshed, snapshot.term == QStringLiteral("term 2")) << snapshot.term.toStdString();
    EXPECT_EQ(KeywordResearchModel::rankOutcomeText(outcome),
              QStringLiteral("Done. Ranked in 1 keyword, outside top 50 in 3. Couldn't check 2 keywords: their ranks weren't refreshed."));
}

// A pass of thousands of keywords writes its ranks and marks on a worker,
// through a connection of its own, while the window's event loop turns; the
// store's listeners then hear of them as of any write of the store.
TEST(KeywordRankScheduler, APassWritesItsRanksOffTheUiThread) {
    SchedulerFixture f;
    f.saveKeywords(3);
    f.snapshot(QStringLiteral("term 1"), QStringLiteral("us"), QStringLiteral("com.me.app"), 7, 24);
    // The failure makes the pass do both kinds of write at once, two new snapshots and a mark on
    // the earlier one.
    f.fake.fail(QStringLiteral("term 1"));
    // Collects what the store announces about rank snapshots; changes to other types are filtered
    // out so that the count below is exact.
    QList<StoreChange> heard;
    QObject::connect(&f.store, &ObjectStore::changedRecords, &f.store, [&](ModelType type, const StoreChange &change) {
        if (type == ModelType::KeywordRankSnapshot) heard.append(change);
    });
    // The id is taken before the pass, while the earlier snapshot is the only one stored.
    const auto marked = f.store.fetch<KeywordRankSnapshot>().constFirst().id;

    {
        // Holds the named write job on its worker until the event loop has turned. The scope ends
        // the hold before the results are read.
        OffThreadHold hold(WorkerHold::Release::whenUiTurns, KeywordRankScheduler::kWritingRanksJob);
        awaitSync(f.scheduler.refresh());
        EXPECT_TRUE(hold.ranOnWorker());
        EXPECT_TRUE(hold.uiTurnedWhileHeld());
    }
    ASSERT_TRUE(f.scheduler.lastOutcome().has_value());
    EXPECT_TRUE(f.scheduler.lastOutcome()->saved);
    EXPECT_TRUE(f.scheduler.lastOutcome()->recorded);
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 3);
    EXPECT_TRUE(f.store.fetch<KeywordRankSnapshot>(marked)->notRefreshed);
    // The inserts and the mark arrive as a single change, so a listener hears once per pass and
    // not once per keyword.
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard[0].insertedOrRemoved);
    EXPECT_EQ(heard[0].updated, QList<PersistentId>{marked});
}

// The screen's store goes away while a search is under way: whichever way the
// pass then ends (its last search failed, every search failed, or Stop), it
// writes nothing and says why.
TEST(KeywordRankScheduler, AStoreThatGoesAwayDuringAPassGetsNoWrite) {
    enum class End { lastSearchFails, everySearchFails, stopped };
    for (const End end : {End::lastSearchFails, End::everySearchFails, End::stopped}) {
        SCOPED_TRACE(static_cast<int>(end));
        SchedulerFixture f;
        // Allocated on the heap because it must be destroyed while the pass is still using it. It
        // has its own file, apart from the fixture's store.
        auto *screenStore = new ObjectStore;
        ASSERT_FALSE(screenStore->open(f.folder.path(QStringLiteral("screen.sqlite"))).has_value());
        // With one keyword, its failure means that every search failed. The other two ways need a
        // first search that succeeds, so that there is a measured rank the pass would want to
        // write.
        const int count = end == End::everySearchFails ? 1 : 2;
        for (int i = 0; i < count; ++i) {
            const auto term = QStringLiteral("term %1").arg(i);
            auto keyword = SavedKeyword::create(term, QStringLiteral("us"), 10, 90, 1, 20, 4.0, {}, {});
            ASSERT_FALSE(screenStore->insert(keyword).has_value());
            // An earlier rank for each keyword gives the failing searches something to mark, so
            // the pass would have a write to do even without a new snapshot.
            auto earlier = KeywordRankSnapshot::create(term, QStringLiteral("us"), QStringLiteral("com.me.app"), 9, 50);
            earlier.capturedAt = kNow.addDays(-1);
            ASSERT_FALSE(screenStore->insert(earlier).has_value());
        }
        // The last search is held at the store search (and fails, unless the pass is stopped).
        const auto held = std::make_shared<FakeServer::Gate>();
        // Holds the searches from now on and, unless the pass will be stopped, makes them fail
        // once released. The gate comes first because an error answer waits at it too.
        const auto holdTheRest = [&] {
            f.fake.hold(held);
            if (end == End::stopped) return;
            for (int i = 0; i < count; ++i) f.fake.fail(QStringLiteral("term %1").arg(i));
        };
        if (count == 1) holdTheRest();
        else
            QObject::connect(&f.scheduler, &KeywordRankScheduler::progressChanged, &f.scheduler, [&] {
                // After the first answer the next search runs into the gate, so the pass has one
                // result in hand when its store disappears.
                if (f.scheduler.progress().checked == 1) holdTheRest();
            });
        std::optional<RankPassOutcome> outcome;
        QCoro::connect(f.scheduler.rankNow(RankPassRequest{screenStore, screenStore->fetch<SavedKeyword>(), QStringLiteral("com.me.app"), {}, {}}),
                       &f.scheduler, [&](RankPassOutcome o) { outcome = o; });
        // Exactly one held request shows that the pass is waiting for its last search and not
        // working with the store.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1; }, patientMs));
        // The order matters: the store goes first, then the stop, and only then is the answer
        // released. Opening the gate earlier would let the pass write before the store is gone.
        delete screenStore;
        if (end == End::stopped) f.scheduler.stop();
        held->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, patientMs));
        // The reason is the closed store in all three ways, even where a search failed or the pass
        // was stopped too.
        EXPECT_EQ(outcome->failure, QStringLiteral("The store closed during the rank refresh."));
        EXPECT_FALSE(outcome->saved);
        EXPECT_FALSE(f.scheduler.isRefreshing());
    }
}

TEST(KeywordRankScheduler, AStoreThatCantBeReachedEndsThePassAndEveryKeywordLeftKeepsItsEarlierRank) {
    // The store unreachable from the first search (nothing listens on the port,
    // or the system reports no network) or from the third on, against a store
    // that was reached but held two answers past the deadline or answered them
    // with an error: those fail one keyword each and the pass goes on.
    enum class Peer { refused, offline, offlineAfterTwo, slow, erroring };
    // The expected numbers belong together: unchecked keywords are 6 less the measured ones. When
    // the network goes after two keywords, the store receives a third search, two count as
    // checked, and 6 - 2 = 4 are reported as not checked.
    const struct {
        const char *name;
        Peer peer;
        int requests;      // searches the store received (one the network then drops counts)
        int checked;       // keywords asked about before the pass ended
        int measured;      // new snapshots
        bool recorded;
        QString failure;
        QString text;
    } cases[] = {
        {"nothing listens on the port", Peer::refused, 0, 0, 0, false, QStringLiteral("Couldn't reach the App Store for any keyword."),
         QStringLiteral("Couldn't reach the App Store. No ranks were refreshed.")},
        {"no network from the start", Peer::offline, 1, 0, 0, false, QStringLiteral("Couldn't reach the App Store for any keyword."),
         QStringLiteral("Couldn't reach the App Store. No ranks were refreshed.")},
        {"the network goes after two keywords", Peer::offlineAfterTwo, 3, 2, 2, false, KeywordRankScheduler::kUnreachableText,
         QStringLiteral("Couldn't reach the App Store: stopped after 2 of 6 keywords. Ranked in 1 keyword, outside top 50 in 1. "
                        "Couldn't check 4 keywords: their ranks weren't refreshed.")},
        {"two answers held past the deadline", Peer::slow, 6, 6, 4, true, QString(),
         QStringLiteral("Done. Ranked in 1 keyword, outside top 50 in 3. Couldn't check 2 keywords: their ranks weren't refreshed.")},
        {"two answers of HTTP 500", Peer::erroring, 6, 6, 4, true, QString(),
         QStringLiteral("Done. Ranked in 1 keyword, outside top 50 in 3. Couldn't check 2 keywords: their ranks weren't refreshed.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerFixture f;
        f.saveKeywords(6);
        // Each keyword was measured yesterday; only "term 0" moves (#7 → #3), told only for a recorded run.
        for (int i = 0; i < 6; ++i)
            f.snapshot(QStringLiteral("term %1").arg(i), QStringLiteral("us"), QStringLiteral("com.me.app"), i == 0 ? 7 : 0, 24);
        f.fake.place(QStringLiteral("term 0"), 3);
        // Offline means two things here: the system reports no network, and the fake drops what is
        // sent anyway. Both are set, since the search still tries once after its wait.
        FakeReachability reachability(c.peer == Peer::offline);
        if (c.peer == Peer::offline) f.fake.goOffline();
        iTunesSearchService::Limits limits;
        // Shortened so that the offline cases don't hold up the test for long.
        limits.networkWait = 300ms;   // how long a search waits for the network to come back
        // Only the slow case gets a short deadline; the others keep the default, so a slow machine
        // can't turn their answers into timeouts.
        if (c.peer == Peer::slow) limits.requestDeadline = 1000ms;
        f.scheduler.setSearchNetwork(&reachability, limits);
        // Replaces the fixture's addresses with a port nothing listens on, so the fake server must
        // end up with no requests.
        if (c.peer == Peer::refused) f.scheduler.setSearchHosts(QUrl(QStringLiteral("http://127.0.0.1:1")), QUrl(QStringLiteral("http://127.0.0.1:1")));
        for (const auto *term : {"term 2", "term 4"}) {
            if (c.peer == Peer::slow) f.fake.stallTerm(QString::fromLatin1(term));
            if (c.peer == Peer::erroring) f.fake.fail(QString::fromLatin1(term), true, 500);
        }
        // Keeps the highest count ever shown, because the progress is reset when the pass ends and
        // couldn't be read afterwards.
        int furthest = 0;
        QObject::connect(&f.scheduler, &KeywordRankScheduler::progressChanged, &f.scheduler, [&] {
            furthest = std::max(furthest, f.scheduler.progress().checked);
            // Cutting the network from the progress signal places it after the second answer and
            // before the third search.
            if (c.peer == Peer::offlineAfterTwo && f.scheduler.progress().checked == 2) {
                // The system says so, and the search it still tries after its wait goes unanswered.
                f.fake.goOffline();
                reachability.setDown(true);
            }
        });

        awaitSync(f.scheduler.refresh());
        const auto outcome = f.scheduler.lastOutcome().value_or(RankPassOutcome{});
        EXPECT_EQ(f.fake.server.count(), c.requests);
        EXPECT_EQ(outcome.checked, c.checked);
        EXPECT_EQ(furthest, c.checked);   // no progress past the keyword that found the store unreachable
        EXPECT_EQ(outcome.unreachable, c.recorded == false);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(KeywordResearchModel::rankOutcomeText(outcome), c.text);

        // Every keyword without a new rank is named, and its earlier one stays the latest.
        QStringList unchecked;
        const auto taken = f.snapshotsSince(kNow.addSecs(-3600));
        QSet<QString> measured;
        for (const auto &snapshot : taken) measured.insert(SavedKeyword::makeCompositeKey(snapshot.term, snapshot.country));
        for (const auto &keyword : f.store.fetch<SavedKeyword>()) {
            if (!measured.contains(keyword.compositeKey)) unchecked.append(keyword.compositeKey);
        }
        EXPECT_EQ(taken.size(), c.measured);
        // Keywords the pass did not get to are counted as failures too, not only those whose
        // search was sent.
        EXPECT_EQ(outcome.searchFailures, 6 - c.measured);
        EXPECT_EQ(QSet<QString>(outcome.unchecked.begin(), outcome.unchecked.end()), QSet<QString>(unchecked.begin(), unchecked.end()));
        EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 6 + c.measured);

        // A pass that couldn't reach the store is no run: the next launch catches up, and nothing is told.
        EXPECT_EQ(outcome.recorded, c.recorded);
        EXPECT_EQ(f.scheduler.lastRunAt().has_value(), c.recorded);
        // When the network goes after two keywords, "term 0" has already moved and its rank is
        // stored, but nothing is counted or notified because the run isn't recorded.
        EXPECT_EQ(f.liveStats.rankChangeCount(), c.recorded ? 1 : 0);
        EXPECT_EQ(f.bus.notifyCalls().size(), c.recorded ? 1 : 0);
    }
}

TEST(KeywordResearchModel, PassTextsGroupDigitsAsTheLocaleDoesAndCountTheUncheckedKeywords) {
    // The loop sets the process-wide default locale, so the current one is kept here and restored
    // at the end.
    const QLocale before;
    struct Case {
        const char *name;
        QLocale locale;
        RankPassOutcome outcome;
        QString text;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    // Builds an outcome whose ranks were saved; the two helpers below change that for the cases
    // that need it. The counts are taken as given and not checked against each other.
    auto outcome = [](int keywords, int checked, int ranked, int outside, int failures, bool stopped) {
        RankPassOutcome o;
        o.keywords = keywords;
        o.checked = checked;
        o.ranked = ranked;
        o.outside = outside;
        o.searchFailures = failures;
        o.stopped = stopped;
        o.saved = true;
        return o;
    };
    // Takes the saved flag separately because the text depends on it: with saved ranks it says how
    // far the pass got, without any it says that none were refreshed.
    auto unreachable = [](RankPassOutcome o, bool saved) {
        o.unreachable = true;
        o.saved = saved;
        return o;
    };
    // The pass's ranks weren't kept: the store went away under it.
    auto storeClosed = [](RankPassOutcome o) {
        o.saved = false;
        o.failure = QStringLiteral("The store closed during the rank refresh.");
        return o;
    };
    // Parts with a count of 0 are left out, and the singular also changes the ending: one failure
    // reads "its rank wasn't refreshed". In the unreachable case 1,200 + 60 were measured and 767
    // were not, which makes up all 2,027 keywords.
    const Case cases[] = {
        {"every search answered", english, outcome(600, 600, 453, 147, 0, false), "Done. Ranked in 453 keywords, outside top 50 in 147."},
        {"63 of 600 failed", english, outcome(600, 600, 453, 84, 63, false),
         "Done. Ranked in 453 keywords, outside top 50 in 84. Couldn't check 63 keywords: their ranks weren't refreshed."},
        {"one failed", english, outcome(3, 3, 2, 0, 1, false), "Done. Ranked in 2 keywords. Couldn't check 1 keyword: its rank wasn't refreshed."},
        {"stopped in a large pass", english, outcome(2027, 1274, 1200, 60, 14, true),
         "Stopped after 1,274 of 2,027 keywords. Ranked in 1,200 keywords, outside top 50 in 60. Couldn't check 14 keywords: their ranks weren't refreshed."},
        {"German grouping", german, outcome(2027, 1274, 1200, 74, 0, true),
         "Stopped after 1.274 of 2.027 keywords. Ranked in 1.200 keywords, outside top 50 in 74."},
        // The C locale (LANG=C.UTF-8) omits grouping by default; counts are grouped all the same.
        {"C locale grouping", QLocale::c(), outcome(2027, 1274, 1200, 74, 1063, true),
         "Stopped after 1,274 of 2,027 keywords. Ranked in 1,200 keywords, outside top 50 in 74. "
         "Couldn't check 1,063 keywords: their ranks weren't refreshed."},
        {"the store unreachable after 1,274 keywords", english, unreachable(outcome(2027, 1274, 1200, 60, 767, false), true),
         "Couldn't reach the App Store: stopped after 1,274 of 2,027 keywords. Ranked in 1,200 keywords, outside top 50 in 60. "
         "Couldn't check 767 keywords: their ranks weren't refreshed."},
        {"unreachable from the first keyword", english, unreachable(outcome(2027, 0, 0, 0, 2027, false), false),
         "Couldn't reach the App Store. No ranks were refreshed."},
        {"stopped as the store closed", english, storeClosed(outcome(600, 12, 10, 0, 0, true)),
         "Stopped after 12 of 600 keywords. The store closed during the rank refresh."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because the texts are built from the default locale at the time
        // of the call.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(KeywordResearchModel::rankOutcomeText(c.outcome), c.text);
        // The progress line has to group its numbers in the same way. With no wait set, the time
        // passed in leaves no trace in the text.
        EXPECT_EQ((RankProgress{274, 2027, std::nullopt}.text(kNow)),
                  c.locale == german ? QStringLiteral("Checked 274 of 2.027") : QStringLiteral("Checked 274 of 2,027"));
    }
    QLocale::setDefault(before);
}
