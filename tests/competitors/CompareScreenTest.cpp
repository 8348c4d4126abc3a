/*
 * Drives the competitor comparison screen through its real widgets. Each test fills the store with
 * drafts, competitors and snapshots, shows the view, then clicks, presses keys or emits a signal
 * and reads back labels, chips, columns and the view's model. App Store lookups and AI replies
 * come from the fixture's appStore and fakeModel, so a reply is set up before the click that asks
 * for it. settle() comes between an action and the checks on the view, and results that arrive
 * over the network are first waited for with qWaitFor.
 */
#include "ScreensFixture.h"

#include "competitors/views/CompetitorViewKit.h"
#include "competitors/views/GapAnalysisCards.h"
#include "competitors/views/SideBySideCard.h"
#include "store/LocaleMetadata.h"
#include "support/Patience.h"

#include <QApplication>
#include <QComboBox>

using namespace CompetitorsTest;

namespace {

struct CompareScreen : ScreenFixture {
    // Stores a draft and returns the same value, so a test can use its id later. updatedAt is set
    // by hand because the picker's order and its first choice depend on it.
    MetadataDraft draft(const QString &name, const QString &appName, const QDateTime &updatedAt) {
        auto d = MetadataDraft::create(name);
        d.appName = appName;
        d.updatedAt = updatedAt;
        // insert() returns an error or nothing, so no value means success. EXPECT is used because
        // ASSERT would return without a value, which a function returning a draft can't do.
        EXPECT_FALSE(store.insert(d).has_value());
        return d;
    }
    // Looks the chip up by accessible name on each call, so tests hold no button pointer across a
    // click or a store change. The first match wins, so names within a test must differ.
    static QAbstractButton *chip(CompetitorCompareView &view, const QString &name) {
        for (auto *c : view.chips())
            if (c->accessibleName() == name) return c;
        return nullptr;
    }
};

// quickWins is empty on purpose: the analysis test looks for the "—" that stands in for an empty
// section. The other three lists hold one entry each.
const char *gapAnswer = R"({"gaps":["Widgets"],"differentiators":["No ads"],"quickWins":[],"risks":["Price war"],"positioning":"The calm one."})";

}

TEST_F(CompareScreen, NothingToPickFromShowsOnlyTheFrame) {
    auto view = screen<CompetitorCompareView>();
    EXPECT_FALSE(view->noDraftsLabel()->isHidden());
    EXPECT_TRUE(view->draftPicker()->isHidden());
    // isHidden() reports a widget that was itself hidden, not one inside a hidden parent. The
    // whole locale column is hidden here, so the check goes to the label's parent.
    EXPECT_TRUE(view->localesLabel()->parentWidget()->isHidden());
    EXPECT_EQ(view->pickedLabel()->text(), QStringLiteral("0 of 0 picked · max 4"));
    EXPECT_FALSE(view->noCompetitorsLabel()->isHidden());
    EXPECT_FALSE(view->showsPromptRow());
    EXPECT_FALSE(view->showsSideBySide());
    EXPECT_FALSE(view->showsParity());
    EXPECT_FALSE(view->showsResult());
    EXPECT_FALSE(view->model().selectedDraftID().has_value());
}

TEST_F(CompareScreen, DraftPickerFillsOnceAndNeverMovesToAnotherDraft) {
    // The older draft is inserted first, so finding the newer one at index 0 below shows that
    // updatedAt sets the order, not insertion.
    const auto older = draft(QStringLiteral("Old draft"), QString(), at(1));
    const auto newer = draft(QStringLiteral("Main"), QStringLiteral("Tide Pal"), at(5));
    for (const char *code : {"de-DE", "fr-FR"}) {
        LocaleMetadata locale;
        locale.locale = QString::fromLatin1(code);
        locale.draft = newer.id;
        ASSERT_FALSE(store.insert(locale).has_value());
    }
    auto view = screen<CompetitorCompareView>();
    auto *picker = view->draftPicker();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Tide Pal · Main"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("Old draft"));
    EXPECT_EQ(view->model().selectedDraftID(), newer.id);   // set when the screen was shown
    // The draft itself counts as one locale: two stored LocaleMetadata rows give "3 locales", and
    // the older draft, which has none, gives "1 locale" further down.
    EXPECT_EQ(view->localesLabel()->text(), QStringLiteral("3 locales"));

    // QComboBox sends activated for a user's choice and not for setCurrentIndex(), so the signal
    // is emitted by hand to stand for a pick from the list.
    Q_EMIT picker->activated(1);
    settle();
    EXPECT_EQ(view->model().selectedDraftID(), older.id);
    EXPECT_EQ(view->localesLabel()->text(), QStringLiteral("1 locale"));

    // The picked draft deleted: nothing chosen, no locale column, and the choice stays.
    ASSERT_FALSE(store.remove(older).has_value());
    settle();
    // The newer draft is still in the list, yet the picker shows no entry. Jumping to it would
    // compare against a draft the user did not choose.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_TRUE(view->localesLabel()->parentWidget()->isHidden());
    EXPECT_EQ(view->model().selectedDraftID(), older.id);
    // The model keeps the id of the deleted draft, but the id no longer leads to a stored record,
    // so selectedDraft() is empty while selectedDraftID() is not.
    EXPECT_FALSE(view->selectedDraft().has_value());
}

TEST_F(CompareScreen, ChipsStopAtFourAndColumnsFollowTheListOrder) {
    QList<TrackedCompetitor> tracked;
    for (int i = 0; i < 6; ++i) {
        // tracked[i] is the competitor named C followed by i, added later as i grows, and its
        // snapshot has version i.0. The version therefore tells later which competitor a column
        // belongs to.
        tracked.append(track(i + 1, QStringLiteral("C%1").arg(i), at(1 + i)));
        snap(tracked.last(), listing(QStringLiteral("%1.0").arg(i)), at(10));
    }
    auto view = screen<CompetitorCompareView>();
    ASSERT_EQ(view->chips().size(), 6);
    EXPECT_EQ(view->chips().first()->accessibleName(), QStringLiteral("C5"));   // most recently added first
    // The picking order C1, C4, C0, C2 matches neither the list order nor its reverse, so the
    // column check below can't pass by accident.
    for (const char *name : {"C1", "C4", "C0", "C2"}) {
        QTest::mouseClick(chip(*view, QString::fromLatin1(name)), Qt::LeftButton);
        settle();
    }
    EXPECT_EQ(view->pickedLabel()->text(), QStringLiteral("4 of 6 picked · max 4"));
    // From the keyboard: Space on a focused chip toggles it, and the focus stays on that competitor.
    chip(*view, QStringLiteral("C2"))->setFocus();
    QTest::keyClick(chip(*view, QStringLiteral("C2")), Qt::Key_Space);
    settle();
    EXPECT_FALSE(view->model().isPicked(tracked[2].id));
    // The chip is found again by name, so this holds whether or not the button object was replaced
    // by the update.
    EXPECT_EQ(QApplication::focusWidget(), chip(*view, QStringLiteral("C2")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_TRUE(view->model().isPicked(tracked[2].id));
    // At the limit of four, an unpicked chip is disabled while a picked one stays enabled, since
    // it must still be possible to unpick it.
    EXPECT_FALSE(chip(*view, QStringLiteral("C3"))->isEnabled());
    EXPECT_TRUE(chip(*view, QStringLiteral("C1"))->isEnabled());
    QTest::mouseClick(chip(*view, QStringLiteral("C3")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view->model().isPicked(tracked[3].id));

    // You first, then the picked ones in list order, whatever the order of picking.
    ASSERT_TRUE(view->showsSideBySide());
    const auto columns = view->sideBySide()->columns();
    // One column for the user's own app plus four picked competitors.
    ASSERT_EQ(columns.size(), 5);
    QStringList order;
    for (const auto &c : view->selectedCompetitors()) order.append(c.name);
    EXPECT_EQ(order, (QStringList{"C4", "C2", "C1", "C0"}));
    EXPECT_EQ(columns[0]->objectName(), QStringLiteral("youColumn"));
    // Cells are found by object name, "value:" plus the row label. The label must match exactly,
    // because findChild() returns null for an unknown name and the result is used at once.
    const auto value = [](QWidget *column, const char *label) {
        return column->findChild<CompetitorViewKit::ElidedLabel *>(QStringLiteral("value:") + QLatin1String(label))->fullText();
    };
    // Column 1 is C4 and column 4 is C0, so their versions 4.0 and 0.0 show that the cells follow
    // the same order as the names.
    EXPECT_EQ(value(columns[1], "Version"), QStringLiteral("4.0"));
    EXPECT_EQ(value(columns[4], "Version"), QStringLiteral("0.0"));
    EXPECT_EQ(value(columns[0], "Keywords"), QStringLiteral("—"));   // no draft

    // A picked competitor deleted elsewhere frees its place.
    ASSERT_FALSE(store.remove(tracked[4]).has_value());
    settle();
    // C4 was one of the four picked, so both numbers drop by one, and C3 can be picked again.
    EXPECT_EQ(view->pickedLabel()->text(), QStringLiteral("3 of 5 picked · max 4"));
    EXPECT_TRUE(chip(*view, QStringLiteral("C3"))->isEnabled());
}

TEST_F(CompareScreen, AnalysesRunFromTheirButtonsAndShowTheirResults) {
    const auto first = track(1, QStringLiteral("First"), at(2));
    track(2, QStringLiteral("Second"), at(1));
    snap(first, listing(QStringLiteral("2.0"), 2.99), at(3));
    appStore.set(1, lookupItem(1, QStringLiteral("2.0"), 0, 0));
    appStore.set(2, lookupItem(2, QStringLiteral("1.0"), 0, 0));
    appStore.delays[1] = 300;   // the first column's lookup ends last
    auto view = screen<CompetitorCompareView>();
    QTest::mouseClick(chip(*view, QStringLiteral("First")), Qt::LeftButton);
    QTest::mouseClick(chip(*view, QStringLiteral("Second")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->showsPromptRow());
    ASSERT_TRUE(view->showsParity());
    auto *run = view->promptRow()->runButton();
    EXPECT_EQ(run->text(), QStringLiteral("Run analysis"));
    auto *parity = view->parityCard();
    EXPECT_TRUE(parity->showsExplanation());
    EXPECT_EQ(parity->buildButton()->text(), QStringLiteral("Build matrix"));

    fakeModel.answer(QString::fromUtf8(gapAnswer));
    QTest::mouseClick(run, Qt::LeftButton);
    // The wait is on the model's result; settle() then lets the view catch up before its texts are
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().analysis().has_value(); }, patientMs));
    settle();
    EXPECT_EQ(run->text(), QStringLiteral("Re-analyze"));
    ASSERT_TRUE(view->showsResult());
    auto *quickWins = view->resultCard()->findChild<QWidget *>(QStringLiteral("Quick wins · ship this week"));
    ASSERT_TRUE(quickWins);
    EXPECT_TRUE(texts(quickWins).contains(QStringLiteral("—")));
    EXPECT_TRUE(fakeModel.user().contains(QStringLiteral("First")));
    EXPECT_FALSE(fakeModel.user().contains(QStringLiteral("Second")));   // no snapshot, left out

    // The answer waits until the building state has been seen.
    auto gate = std::make_shared<FakeServer::Gate>();
    // Indices count from 1, so 1 means First, while 3 points past the two picked competitors. The
    // row still counts, which is why rowCount() is 1 below.
    auto held = FakeServer::json(FakeModel::completion(QStringLiteral(R"({"rows":[{"name":"Sync","competitorIndices":[1,3],"inMyApp":true}],"insight":"Close."})")));
    held.gate = gate;
    fakeModel.server.on("POST", "/v1/chat/completions", held);
    QTest::mouseClick(parity->buildButton(), Qt::LeftButton);
    // Once the request is waiting at the gate, the building state can't end before the checks have
    // read it. Opening the gate earlier would make them race with the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    settle();
    EXPECT_FALSE(parity->buildButton()->isEnabled());
    EXPECT_EQ(parity->buildButton()->text(), QStringLiteral("Building…"));
    EXPECT_FALSE(parity->showsExplanation());
    EXPECT_TRUE(parity->showsProgress());
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().parity().has_value(); }, patientMs));
    settle();
    EXPECT_FALSE(parity->showsProgress());
    EXPECT_TRUE(parity->showsMatrix());
    EXPECT_EQ(parity->buildButton()->text(), QStringLiteral("Rebuild"));
    EXPECT_EQ(parity->matrix()->rowCount(), 1);
    // First's lookup is delayed by 300 and ends after Second's, yet First stays in front: the
    // order follows the columns, not the arrival of answers.
    EXPECT_EQ(view->model().parityCompetitorOrder(), (QStringList{"First", "Second"}));

    // A failed run shows its error line above the cards; the earlier results stay.
    fakeModel.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    QTest::mouseClick(run, Qt::LeftButton);
    // The result can't be waited for here, because the one from the first run is still set. The
    // wait needs isAnalyzing() to be true once the click returns, or it would end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isAnalyzing(); }, patientMs));
    settle();
    ASSERT_TRUE(view->showsError());
    // Just the prefix is compared, as the rest depends on the failure reported.
    EXPECT_TRUE(view->errorLabel()->text().startsWith(QStringLiteral("AI failed: ")));
    EXPECT_TRUE(view->showsResult());
}

TEST_F(CompareScreen, WithoutTheModelOnlyTheTableShows) {
    // Called before the view is created, so the screen starts without a model.
    makeModelUnavailable();
    track(1, QStringLiteral("Only"));
    auto view = screen<CompetitorCompareView>();
    QTest::mouseClick(chip(*view, QStringLiteral("Only")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->showsSideBySide());
    EXPECT_FALSE(view->showsPromptRow());
    EXPECT_FALSE(view->showsParity());
    // No snapshot: the column's placeholders, and no draft: the You column's.
    const auto columns = view->sideBySide()->columns();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_TRUE(texts(columns[0]).contains(QStringLiteral("—")));
    // Without a snapshot there is nothing to preview, so the competitor's column has no preview
    // label at all rather than an empty one.
    EXPECT_FALSE(columns[1]->findChild<QLabel *>(QStringLiteral("preview")));
}
