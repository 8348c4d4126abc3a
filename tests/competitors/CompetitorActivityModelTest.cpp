/*
 * Runs the activity model against a fake App Store and a fake chat model, and checks what it
 * writes to the store, what prompts it sends and what status it leaves. Work that runs in the
 * background is driven to its end with awaitSync(); one test instead holds a lookup at a gate to
 * delete a competitor halfway. Competitors and snapshots held by a test are copies, so the model's
 * writes are seen by reading the store again by id. The status line, field comparison, digest
 * window and conversion from a listing are also called directly with built values.
 */
#include "CompetitorsFixture.h"
#include "support/DefaultLocale.h"

#include "competitors/CompetitorActivityModel.h"

#include "ai/AIService.h"
#include "ai/FakeModel.h"
#include "search/AppResult.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"

#include <QTest>

using namespace CompetitorsTest;

namespace {

// Adds store reads to the model fixture. reread() is meant for a competitor that is still stored,
// as it dereferences the result unchecked; the test's own copy doesn't receive a new
// lastCheckedAt.
struct ActivityTest : ModelFixture<CompetitorActivityModel> {
    QList<CompetitorSnapshot> snapshotsOf(const TrackedCompetitor &c) { return store.children<CompetitorSnapshot>(c.id); }
    TrackedCompetitor reread(const TrackedCompetitor &c) { return *store.fetch<TrackedCompetitor>(c.id); }
};

// Builds a change without any snapshots behind it. The competitor gets a name and is not stored,
// which is enough for the digest, whose lines show name, field and both values.
CompetitorChange change(const QString &name, const QString &field, const QString &from, const QString &to, const QDateTime &when) {
    CompetitorChange c;
    c.competitor.name = name;
    c.field = field;
    c.oldValue = from;
    c.newValue = to;
    c.detectedAt = when;
    return c;
}

}

// The noun follows the first number; "had updates" stays the same for any count.
TEST(CompetitorActivityTexts, CheckedStatusCountsInSingularAndPlural) {
    EXPECT_EQ(CompetitorActivityModel::checkedStatus(1, 0), QStringLiteral("Checked 1 competitor. 0 had updates."));
    EXPECT_EQ(CompetitorActivityModel::checkedStatus(3, 1), QStringLiteral("Checked 3 competitors. 1 had updates."));
    EXPECT_EQ(CompetitorActivityModel::checkedStatus(0, 0), QStringLiteral("Checked 0 competitors. 0 had updates."));
}

TEST_F(ActivityTest, CheckNowWithNothingTrackedOnlySaysSo) {
    awaitSync(model->checkNow({}));
    EXPECT_EQ(model->status(), CompetitorActivityModel::noCompetitorsStatus);
    EXPECT_FALSE(model->isRefreshing());
    // An empty list ends before any request is sent.
    EXPECT_EQ(appStore.server.count(), 0);
}

TEST_F(ActivityTest, CheckNowStoresChangedListingsSkipsMissingOnesAndStampsTheRest) {
    // Three outcomes in one run: a listing that differs in its rating alone, one the store no
    // longer returns, and one with a new price.
    const auto unchanged = track(1, QStringLiteral("Same"));
    const auto gone = track(2, QStringLiteral("Gone"));
    const auto repriced = track(3, QStringLiteral("Repriced"));
    // The stored snapshots date from at(1), so a snapshot taken by the check is newer and
    // latestSnapshot() below picks it.
    for (const auto &c : {unchanged, gone, repriced}) snap(c, listing(QStringLiteral("1.0"), 0, 5), at(1));
    auto ratingOnly = lookupItem(1, QStringLiteral("1.0"));
    // A new rating is not counted as an update: no second snapshot is stored for this competitor,
    // but its check time is still set.
    ratingOnly.insert(QStringLiteral("averageUserRating"), 4.8);
    appStore.set(1, ratingOnly);
    appStore.set(3, lookupItem(3, QStringLiteral("1.0"), 2.99, 3, 2));   // 3 + 2 screenshots = 5, price differs

    awaitSync(model->checkNow({unchanged, gone, repriced}));

    // The first number is how many competitors were passed in, including the one without a
    // listing; the second is how many got a new snapshot.
    EXPECT_EQ(model->status(), QStringLiteral("Checked 3 competitors. 1 had updates."));
    EXPECT_FALSE(model->isRefreshing());
    EXPECT_EQ(appStore.lookedUp(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(snapshotsOf(unchanged).size(), 1);
    EXPECT_TRUE(reread(unchanged).lastCheckedAt.has_value());
    // Without a listing the check time stays empty, so a missing app can be told from one that was
    // checked and found unchanged.
    EXPECT_FALSE(reread(gone).lastCheckedAt.has_value());
    ASSERT_EQ(snapshotsOf(repriced).size(), 2);
    const auto newest = *TrackedCompetitor::latestSnapshot(snapshotsOf(repriced));
    EXPECT_EQ(newest.price, 2.99);
    // Phone and tablet sets are added, 3 + 2 = 5, the same as in the stored snapshot, so the price
    // alone caused the new one.
    EXPECT_EQ(newest.screenshotCount, 5);
    EXPECT_TRUE(reread(repriced).lastCheckedAt.has_value());
}

TEST_F(ActivityTest, CheckNowOfflineWritesNothing) {
    const auto a = track(1, QStringLiteral("A"));
    const auto b = track(2, QStringLiteral("B"));
    appStore.failing = {1, 2};
    awaitSync(model->checkNow({a, b}));
    // Failed lookups count as checked in the status line, but they leave neither a check time nor
    // a snapshot behind.
    EXPECT_EQ(model->status(), QStringLiteral("Checked 2 competitors. 0 had updates."));
    EXPECT_FALSE(reread(a).lastCheckedAt.has_value());
    EXPECT_TRUE(snapshotsOf(b).isEmpty());
}

TEST_F(ActivityTest, CheckNowPassesOverACompetitorDeletedWhileItRuns) {
    const auto kept = track(1, QStringLiteral("Kept"));
    const auto deleted = track(2, QStringLiteral("Deleted"));
    appStore.set(1, lookupItem(1, QStringLiteral("2.0")));
    appStore.set(2, lookupItem(2, QStringLiteral("2.0")));
    const auto answer = std::make_shared<FakeServer::Gate>();
    // Holds the answer for Kept, so the check can't finish before the test has deleted the other
    // competitor.
    appStore.gates[1] = answer;
    auto running = model->checkNow({kept, deleted});
    // Waits until the check is under way. Asking for at least one request holds whether or not the
    // second lookup has been sent too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appStore.server.count() >= 1; }, patientMs));
    ASSERT_FALSE(store.remove(deleted).has_value());
    answer->open();
    // The gate must be open before this wait, or the held lookup would keep the check from ending.
    awaitSync(std::move(running));

    // The total comes from the list passed in, so it stays 2 after the deletion. Kept had no
    // snapshot before, and its first one counts as an update.
    EXPECT_EQ(model->status(), QStringLiteral("Checked 2 competitors. 1 had updates."));
    EXPECT_FALSE(store.fetch<TrackedCompetitor>(deleted.id).has_value());
    EXPECT_TRUE(store.fetch<CompetitorSnapshot>().size() == 1);   // the first check of Kept, nothing orphaned
    EXPECT_EQ(snapshotsOf(kept).size(), 1);
}

TEST_F(ActivityTest, HasChangedComparesTheListingFieldsOnly) {
    const auto base = listing();
    // With nothing to compare against, any listing counts as changed, which is how a competitor
    // gets its first snapshot.
    EXPECT_TRUE(CompetitorActivityModel::hasChanged(std::nullopt, base));
    // Each edit is applied to a fresh copy, so every one of the six fields has to be enough by
    // itself. Emptied release notes count here, so they lead to a new snapshot, even though
    // CompetitorChange lists no change for them.
    const std::function<void(CompetitorSnapshot &)> edits[] = {
        [](auto &s) { s.version = "1.1"; }, [](auto &s) { s.trackName = "X"; },
        [](auto &s) { s.appDescription = "Y"; }, [](auto &s) { s.releaseNotes = ""; },
        [](auto &s) { s.price = 0.99; }, [](auto &s) { s.screenshotCount = 4; }};
    for (const auto &edit : edits) {
        auto changed = base;
        edit(changed);
        EXPECT_TRUE(CompetitorActivityModel::hasChanged(base, changed));
    }
    // Rating, seller and file size may all differ at once without counting as a change.
    auto same = base;
    same.averageRating = 1;
    same.sellerName = "Z";
    same.fileSizeBytes = 9;
    EXPECT_FALSE(CompetitorActivityModel::hasChanged(base, same));
}

TEST_F(ActivityTest, SummaryPromptAndStoredAnswer) {
    const auto competitor = track(1, QStringLiteral("Acme"));
    // Two cases for the prompt: empty release notes become a dash, and the description of 900
    // characters is cut to 800 without an ellipsis.
    auto before = listing(QStringLiteral("2.3"), 0, 6);
    before.releaseNotes.clear();
    before.appDescription = QString(900, QLatin1Char('d'));
    const auto previous = snap(competitor, before, at(2));
    const auto current = snap(competitor, listing(QStringLiteral("2.4"), 12, 10), at(3));
    fakeModel.answer(QStringLiteral("\n  They now charge for pro features.  \n"));

    // The newer snapshot is passed first, though the prompt prints the previous one first, under
    // BEFORE. Both have the same type, so swapping them would compile and turn the comparison
    // round.
    awaitSync(model->summarize(competitor, current, previous));

    EXPECT_EQ(fakeModel.system(), CompetitorActivityModel::summaryInstructions);
    // Pins the length of the instructions, so an edit that changes it must be made here as well.
    EXPECT_EQ(CompetitorActivityModel::summaryInstructions.size(), 271);
    EXPECT_EQ(fakeModel.user(), QStringLiteral("Competitor: Acme\n\nBEFORE\nVersion: 2.3 · Name: Acme Notes · Price: $0.0 · "
                                               "Screenshots: 6\nDescription (excerpt): ") +
                                    QString(800, QLatin1Char('d')) +
                                    QStringLiteral("\nRelease notes: —\n\nAFTER\nVersion: 2.4 · Name: Acme Notes · Price: $12.0 · "
                                                   "Screenshots: 10\nDescription (excerpt): Notes for everyone.\nRelease notes: Bug fixes."));
    // The summary is read from the store, because current is a copy taken before it was written.
    // The blanks and line breaks around the answer have been trimmed.
    EXPECT_EQ(store.fetch<CompetitorSnapshot>(current.id)->aiSummary, QStringLiteral("They now charge for pro features."));
    EXPECT_FALSE(model->generatingSummaryForSnapshot().has_value());
    // Prices in the prompt use the shortest decimal form with at least one decimal, so 0 and 12
    // appear above as $0.0 and $12.0, and 12.5 stays 12.5.
    EXPECT_EQ(CompetitorActivityModel::priceLiteral(0.99), QStringLiteral("0.99"));
    EXPECT_EQ(CompetitorActivityModel::priceLiteral(12.5), QStringLiteral("12.5"));
    // The prompt keeps plain digits, whatever the region writes.
    auto many = current;
    // Four digits are needed to show grouping: a German format would write 1.234. The prompt must
    // come out the same in every region tried here.
    many.screenshotCount = 1234;
    const QString prompt = CompetitorActivityModel::summaryPrompt(competitor, many, previous);
    EXPECT_TRUE(prompt.contains(QStringLiteral("Screenshots: 1234\n"))) << prompt.toStdString();
    for (const char *region : {"ar_EG", "de_DE", "fr_FR"}) {
        const DefaultLocale locale(region);
        EXPECT_EQ(CompetitorActivityModel::summaryPrompt(competitor, many, previous), prompt) << region;
    }

    fakeModel.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    // The failed second run sets a status and leaves the summary from the first run in the store.
    awaitSync(model->summarize(competitor, current, previous));
    EXPECT_TRUE(model->status()->startsWith(QStringLiteral("AI summary failed: ")));
    EXPECT_EQ(store.fetch<CompetitorSnapshot>(current.id)->aiSummary, QStringLiteral("They now charge for pro features."));
}

TEST(CompetitorActivityDigest, WindowIncludesTheCutoffAndLinesCutAt80) {
    const QDateTime now = at(20);
    // A change exactly seven days old is kept and one a second older is dropped, so the cutoff
    // itself belongs to the window.
    const auto edge = change("A", "version", "1", "2", now.addDays(-7));
    const auto older = change("B", "version", "1", "2", now.addDays(-7).addSecs(-1));
    const auto window = CompetitorActivityModel::digestWindow({edge, older}, now);
    ASSERT_EQ(window.size(), 1);
    EXPECT_EQ(window[0].competitor.name, QStringLiteral("A"));

    EXPECT_EQ(CompetitorActivityModel::digestLine(change("Acme Notes", "version", "2.3", "2.4", now)),
              QStringLiteral("- [Acme Notes] version: was “2.3” → now “2.4”"));
    // Old and new value are each cut to 80 on their own, from 120, and no ellipsis marks the cut.
    const auto longLine = CompetitorActivityModel::digestLine(change("X", "description", QString(120, 'o'), QString(120, 'n'), now));
    EXPECT_EQ(longLine, QStringLiteral("- [X] description: was “") + QString(80, 'o') + QStringLiteral("” → now “") +
                            QString(80, 'n') + QStringLiteral("”"));
}

TEST(CompetitorActivityDigest, WindowCountsCalendarDaysAcrossAClockChange) {
    // Berlin moved its clocks forward on 29 March 2026: a week back from noon on
    // 1 April is noon on 25 March, 11:00 UTC rather than 10:00.
    const QTimeZone berlin("Europe/Berlin");
    // Stops here if the system has no data for this zone, as the dates below would mean nothing
    // without it.
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now(QDate(2026, 4, 1), QTime(12, 0), berlin);
    const QDateTime cutoff(QDate(2026, 3, 25), QTime(11, 0), QTimeZone::utc());
    // Counting back 7 × 24 hours from noon, 10:00 UTC, would give 10:00 UTC on 25 March and keep
    // both changes, as "out" lies at 10:59:59 UTC. Counting calendar days puts the cutoff at 11:00
    // UTC, so "in" alone remains.
    const auto kept = CompetitorActivityModel::digestWindow(
        {change("in", "version", "1", "2", cutoff), change("out", "version", "1", "2", cutoff.addSecs(-1))}, now);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].competitor.name, QStringLiteral("in"));
}

TEST_F(ActivityTest, DigestSendsTheWindowAndKeepsAnEarlierDigestOnFailure) {
    const QDateTime now = at(20);
    awaitSync(model->generateDigest({}, now));
    // No changes at all ends without a status, whereas changes that all lie outside the window, as
    // in the next call, give emptyWindowStatus.
    EXPECT_FALSE(model->status().has_value());

    awaitSync(model->generateDigest({change("Old", "version", "1", "2", now.addDays(-8))}, now));
    EXPECT_EQ(model->status(), CompetitorActivityModel::emptyWindowStatus);
    EXPECT_FALSE(model->isGeneratingDigest());
    // An empty window must not cost a request to the model.
    EXPECT_TRUE(fakeModel.chats().isEmpty());

    fakeModel.answer(QStringLiteral(R"({"overview":"Prices rise.","actions":["a","b","c","d","e","f"],"watchlist":[]})"));
    const QList<CompetitorChange> changes{change("A", "version", "1", "2", now.addDays(-1)),
                                          change("B", "price", "$0.99", "$1.99", now.addDays(-2))};
    awaitSync(model->generateDigest(changes, now));
    ASSERT_TRUE(model->weeklyDigest().has_value());
    EXPECT_EQ(model->weeklyDigest()->overview, QStringLiteral("Prices rise."));
    // The lines keep the order in which the changes were passed in and are joined by single line
    // breaks, with none after the last.
    EXPECT_EQ(fakeModel.user(), QStringLiteral("Last 7 days of competitor changes:\n\n- [A] version: was “1” → now “2”\n"
                                               "- [B] price: was “$0.99” → now “$1.99”"));

    fakeModel.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    awaitSync(model->generateDigest(changes, now));
    EXPECT_TRUE(model->status()->startsWith(QStringLiteral("Digest failed: ")));
    // The failed run reports its error in the status but doesn't clear the earlier digest, so
    // there is still something to show.
    EXPECT_EQ(model->weeklyDigest()->overview, QStringLiteral("Prices rise."));
    EXPECT_FALSE(model->isGeneratingDigest());
}

TEST(CompetitorSnapshotFromDetail, CopiesTheListingAndCountsBothScreenshotSets) {
    AppDetail detail;
    // Name, price, rating count and description come from the detail's base part; version, notes,
    // size and screenshots from the detail itself.
    detail.base.trackName = QStringLiteral("Acme");
    detail.base.price = 4.99;
    detail.base.ratingCount = 7;
    detail.base.description = QStringLiteral("Desc");
    detail.version = QStringLiteral("3.1");
    detail.releaseNotes = QStringLiteral("Notes");
    detail.fileSizeBytes = 1234;
    detail.screenshotURLs = QList<QUrl>(6, QUrl(QStringLiteral("https://a/1.png")));
    detail.ipadScreenshotURLs = QList<QUrl>(4, QUrl(QStringLiteral("https://a/2.png")));
    const auto snapshot = CompetitorActivityModel::makeSnapshot(detail);
    // 6 + 4 = 10. The URLs repeat within each set, so entries are counted, not distinct addresses.
    EXPECT_EQ(snapshot.screenshotCount, 10);
    EXPECT_EQ(snapshot.version, QStringLiteral("3.1"));
    EXPECT_EQ(snapshot.appDescription, QStringLiteral("Desc"));
    EXPECT_EQ(snapshot.releaseNotes, QStringLiteral("Notes"));
    EXPECT_EQ(snapshot.price, 4.99);
    EXPECT_EQ(snapshot.fileSizeBytes, 1234);
    // A listing knows neither a summary nor which tracked competitor it belongs to, so both are
    // left unset by the conversion.
    EXPECT_TRUE(snapshot.aiSummary.isEmpty());
    EXPECT_FALSE(snapshot.competitor.has_value());
}
