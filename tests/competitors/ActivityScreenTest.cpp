/*
 * Tests the competitor activity screen against stored data, a fake language model and a fake app
 * store. A test puts competitors and snapshots into the store first and then builds the view,
 * which derives its change rows from neighbouring snapshots that differ. Answers that must arrive
 * late are held behind a gate or a delay, so the state in between can be seen before the result.
 * After a click the tests wait on the model and then call settle() before they read the widgets
 * again. Rows are fetched anew after each such step instead of being kept.
 */
#include "ScreensFixture.h"

#include "competitors/CompetitorHistory.h"
#include "competitors/views/WeeklyDigestCard.h"
#include "support/Patience.h"

#include <QPointer>
#include <QToolButton>

using namespace CompetitorsTest;

namespace {

// Adds a shortcut for the common starting point to the shared fixture: one competitor with two
// changes on record.
struct ActivityScreen : ScreenFixture {
    // A competitor whose two newest snapshots differ in version and price, captured `hoursAgo` ago.
    TrackedCompetitor changed(qint64 id, const QString &name, const QDateTime &added, int hoursAgo) {
        auto competitor = track(id, name, added);
        const auto now = QDateTime::currentDateTimeUtc();
        // The older snapshot lies a day before the newer one: with hoursAgo = 2 they are 26 and 2
        // hours old. Version and price both differ, so one pair of snapshots yields two change
        // rows.
        snap(competitor, listing(QStringLiteral("1.0"), 0.99), now.addSecs(-3600 * (hoursAgo + 24)));
        snap(competitor, listing(QStringLiteral("1.1"), 1.99), now.addSecs(-3600 * hoursAgo));
        return competitor;
    }
};

}

TEST_F(ActivityScreen, NothingTracked) {
    auto view = screen<CompetitorActivityView>();
    EXPECT_EQ(view->trackingLabel()->text(), QStringLiteral("Tracking 0 competitors"));
    // With no competitor on record there is nothing a check could ask for.
    EXPECT_FALSE(view->checkButton()->isEnabled());
    EXPECT_TRUE(view->showsNoCompetitors());
    EXPECT_TRUE(view->showsNoChanges());
    EXPECT_FALSE(view->showsDigest());
    EXPECT_FALSE(view->showsStatus());
}

TEST_F(ActivityScreen, RowsNewestAddedFirstAndChangesWithTheirSummaryCards) {
    track(1, QStringLiteral("Never"), at(1));
    auto once = track(2, QStringLiteral("Once"), at(2));
    // Only the local copy changes here; it has to be saved again before the view is built, or the
    // row would read as never checked.
    once.lastCheckedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
    ASSERT_FALSE(store.save(once).has_value());
    // A single snapshot has nothing to be compared with, so this competitor adds no change row.
    snap(once, listing(), at(2));
    changed(3, QStringLiteral("Repriced"), at(3), 2);

    auto view = screen<CompetitorActivityView>();
    // The adding dates are at(1), at(2) and at(3), so the rows read Repriced, Once, Never.
    const auto rows = view->trackedRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(texts(rows[0]).contains(QStringLiteral("Repriced")));
    EXPECT_TRUE(texts(rows[2]).contains(QStringLiteral("Never")));
    EXPECT_EQ(rows[2]->findChild<QLabel *>(QStringLiteral("checkedLabel"))->text(), QStringLiteral("Never checked"));
    EXPECT_EQ(rows[2]->findChild<QLabel *>(QStringLiteral("snapshotLabel"))->text(), QStringLiteral("0 snapshots"));
    // Only the start is compared, since the rest of the label depends on the time that has passed.
    EXPECT_TRUE(rows[1]->findChild<QLabel *>(QStringLiteral("checkedLabel"))->text().startsWith(QStringLiteral("Checked ")));
    EXPECT_EQ(view->trackingLabel()->text(), QStringLiteral("Tracking 3 competitors"));

    // One competitor changed twice: two rows in kind order, each with the same summary card.
    const auto changes = view->changeRows();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(view->shownChanges()[0].field, QStringLiteral("version"));
    EXPECT_EQ(view->shownChanges()[1].field, QStringLiteral("price"));
    EXPECT_EQ(changes[0]->findChild<QLabel *>(QStringLiteral("oldValue"))->text(), QStringLiteral("1.0"));
    EXPECT_TRUE(changes[1]->findChild<QLabel *>(QStringLiteral("oldValue"))->font().strikeOut());
    for (auto *row : changes) ASSERT_TRUE(row->findChild<QPushButton *>(QStringLiteral("summarizeButton")));
    EXPECT_TRUE(view->showsDigest());

    // Asking on one row puts every row of that competitor into the generating state, then shows the answer.
    const auto answer = std::make_shared<FakeServer::Gate>();
    // The lambda is called on the spot and its result is registered as the answer. The gate holds
    // that answer back, so the generating state lasts until the test opens it.
    fakeModel.server.on("POST", "/v1/chat/completions", [&answer] {
        // The answer has blanks in front and a line break behind; the rows must show it trimmed.
        auto response = FakeServer::json(FakeModel::completion(QStringLiteral("  A price rise for the pro tier.\n")));
        response.gate = answer;
        return response;
    }());
    QTest::mouseClick(changes[1]->findChild<QPushButton *>(QStringLiteral("summarizeButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The rows are fetched again on every poll, because the view may have replaced its
        // widgets. The size is tested first so that both index accesses are valid.
        const auto now = view->changeRows();
        return now.size() == 2 && texts(now[0]).contains(QStringLiteral("Analyzing the change…")) &&
               texts(now[1]).contains(QStringLiteral("Analyzing the change…"));
    }, patientMs));
    answer->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isBusy(); }, patientMs));
    settle();
    for (auto *row : view->changeRows())
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("summaryText"))->text(), QStringLiteral("A price rise for the pro tier."));
}

TEST_F(ActivityScreen, ChangeRowReadsNameKindThenTimeAndDashesAnEmptySide) {
    const auto competitor = track(4, QStringLiteral("Notes"), at(1));
    // Clears the notes on a copy of the usual listing. The older side of the change is therefore
    // empty and shown as a dash, while the newer one has the default notes.
    snap(competitor, [] { auto s = listing(); s.releaseNotes.clear(); return s; }(), at(2));
    snap(competitor, listing(), at(3));
    auto view = screen<CompetitorActivityView>(1100);
    settle();
    const auto rows = view->changeRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("oldValue"))->text(), QStringLiteral("—"));
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("newValue"))->text(), QStringLiteral("Bug fixes."));

    // The kind sits right after the name; the free space lies between it and the time.
    const QLabel *name = nullptr, *kind = nullptr;
    // Neither label is looked up by object name here, so they are picked by their exact text.
    for (auto *label : rows[0]->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Notes")) name = label;
        if (label->text() == QStringLiteral("· what's new")) kind = label;
    }
    ASSERT_TRUE(name && kind);
    // The gap runs from the right edge of the name to the left edge of the kind and may be 12
    // pixels at most.
    EXPECT_LE(kind->x() - (name->x() + name->width()), 12);
    // The kind must also end in the left half of the row, which leaves the free space to its
    // right.
    EXPECT_LT(kind->x() + kind->width(), rows[0]->width() / 2);
}

TEST_F(ActivityScreen, ThirtyNewestChangesAndDeletingFreesAPlace) {
    QList<TrackedCompetitor> all;
    for (int i = 0; i < 31; ++i) {
        auto competitor = track(100 + i, QStringLiteral("C%1").arg(i), at(1));
        snap(competitor, listing(QStringLiteral("1")), at(1, 0));
        // Each competitor changes one minute after the one before: C0 at at(2), C30 half an hour
        // later. Newest first, the limit of 30 keeps C30 down to C1 and leaves C0 out.
        snap(competitor, listing(QStringLiteral("2")), at(2).addSecs(60 * i));   // C30 changed last
        all.append(competitor);
    }
    auto view = screen<CompetitorActivityView>();
    ASSERT_EQ(view->changeRows().size(), 30);
    EXPECT_EQ(view->shownChanges().first().competitor.name, QStringLiteral("C30"));
    EXPECT_EQ(view->shownChanges().last().competitor.name, QStringLiteral("C1"));

    // The delete button removes the competitor and its snapshots at once; the 31st change moves up.
    QToolButton *remove = nullptr;
    // No other competitor's name contains "C30", so exactly the row meant here is found; a search
    // for "C3" would also have hit this one.
    for (auto *row : view->trackedRows())
        if (texts(row).contains(QStringLiteral("C30"))) remove = row->findChild<QToolButton *>(QStringLiteral("deleteButton"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    // The record and its snapshots are both checked, so no history stays behind for a competitor
    // that is gone.
    EXPECT_FALSE(store.fetch<TrackedCompetitor>(all[30].id).has_value());
    EXPECT_EQ(CompetitorHistory::count(store, all[30].id), 0);
    EXPECT_EQ(view->trackedRows().size(), 30);
    // Still 30 of them: C30's change is gone and C0, until now the 31st, fills the last place.
    ASSERT_EQ(view->changeRows().size(), 30);
    EXPECT_EQ(view->shownChanges().last().competitor.name, QStringLiteral("C0"));
}

TEST_F(ActivityScreen, CheckNowFromTheButtonShowsProgressThenTheResult) {
    const auto competitor = track(7, QStringLiteral("Acme"));
    snap(competitor, listing(QStringLiteral("1.0")), at(1));
    // The app store now reports 1.1 while the newest snapshot says 1.0, so the check has one
    // update to find.
    appStore.set(7, lookupItem(7, QStringLiteral("1.1")));
    const auto answer = std::make_shared<FakeServer::Gate>();
    // As long as the gate is shut the check cannot finish, which makes the progress state below
    // independent of timing.
    appStore.gates[7] = answer;
    auto view = screen<CompetitorActivityView>();
    ASSERT_TRUE(view->checkButton()->isEnabled());
    EXPECT_TRUE(view->changeRows().isEmpty());

    QTest::mouseClick(view->checkButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->model().isRefreshing());
    EXPECT_FALSE(view->checkButton()->isEnabled());
    EXPECT_TRUE(view->checkButton()->text().isEmpty());   // the progress bar stands in for the label
    answer->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isRefreshing(); }, patientMs));
    settle();
    EXPECT_TRUE(view->showsStatus());
    // The wording for a single competitor is the singular one.
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Checked 1 competitor. 1 had updates."));
    EXPECT_EQ(view->checkButton()->text(), QStringLiteral("Check now"));
    ASSERT_EQ(view->changeRows().size(), 1);
    // One snapshot was stored by the test and the second was written by the check.
    EXPECT_EQ(view->trackedRows()[0]->findChild<QLabel *>(QStringLiteral("snapshotLabel"))->text(), QStringLiteral("2 snapshots"));
}

TEST_F(ActivityScreen, WithoutTheModelNoDigestAndNoSummaryCards) {
    // Comes before the view is built, so the screen starts out without the model.
    makeModelUnavailable();
    changed(3, QStringLiteral("Repriced"), at(3), 2);
    auto view = screen<CompetitorActivityView>();
    // Changes come from the stored snapshots alone, so both rows appear even when no summary can
    // be generated.
    ASSERT_EQ(view->changeRows().size(), 2);
    EXPECT_FALSE(view->showsDigest());
    for (auto *row : view->changeRows()) EXPECT_FALSE(row->findChild<QWidget *>(QStringLiteral("summaryCard")));
}

TEST_F(ActivityScreen, DigestButtonSendsTheScreensChangesAndShowsFourEntries) {
    changed(3, QStringLiteral("Repriced"), at(3), 2);
    // Six actions and an empty watch list: enough to see both the cut after four entries and the
    // dash for an empty list.
    fakeModel.answer(QStringLiteral(R"({"overview":"Prices rise.","actions":["a1","a2","a3","a4","a5","a6"],"watchlist":[]})"));
    auto view = screen<CompetitorActivityView>();
    ASSERT_TRUE(view->showsDigest());
    auto *digest = view->digestCard();
    EXPECT_EQ(digest->generateButton()->text(), QStringLiteral("Generate"));
    QTest::mouseClick(digest->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().weeklyDigest().has_value(); }, patientMs));
    settle();
    EXPECT_EQ(digest->generateButton()->text(), QStringLiteral("Regenerate"));
    // Looks at the prompt that was sent: a change is written there as competitor, kind, old value
    // and new value.
    EXPECT_TRUE(fakeModel.user().contains(QStringLiteral("- [Repriced] version: was “1.0” → now “1.1”")));
    const auto shown = texts(digest->digestArea());
    // Of the six actions only a1 to a4 are listed.
    EXPECT_TRUE(shown.contains(QStringLiteral("• a1\n• a2\n• a3\n• a4")));
    EXPECT_TRUE(shown.contains(QStringLiteral("—")));   // the empty watch list
    EXPECT_TRUE(digest->explanation()->isHidden());
}

TEST_F(ActivityScreen, ACheckStillRunningWhenTheScreenGoesIsWritten) {
    const auto competitor = track(7, QStringLiteral("Acme"));
    snap(competitor, listing(QStringLiteral("1.0")), at(1));
    appStore.set(7, lookupItem(7, QStringLiteral("2.0")));
    // Keeps the answer on its way while the view is destroyed below.
    appStore.delays[7] = 300;
    auto view = screen<CompetitorActivityView>();
    QTest::mouseClick(view->checkButton(), Qt::LeftButton);
    // A QPointer does not own the model and turns null when it is destroyed, so the test can watch
    // its lifetime after the view is gone.
    QPointer<CompetitorActivityModel> model(&view->model());
    // Destroys the view in the middle of the check, without giving the events time to settle
    // first.
    view.reset();
    // The second snapshot can only come from the running check, so the model has to outlive its
    // view until the result is stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CompetitorHistory::count(store, competitor.id) == 2; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.isNull(); }, patientMs));   // and its model went once it was idle
}
