#include "listing/LocalizationGridModel.h"
#include "ListingFixture.h"
#include "support/Patience.h"

#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// The status line once the timers due within `due` from now have fired, read
// before any timer due later: the event loop fires timers in the order of
// their deadlines, however late it gets to them.
QString statusOnceDue(const LocalizationGridModel &grid, std::chrono::milliseconds due) {
    std::optional<QString> seen;
    QTimer::singleShot(due + std::chrono::milliseconds(1), Qt::PreciseTimer, [&] { seen = grid.statusMessage(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, patientMs));
    return seen.value_or(QString());
}

struct LocalizationGrid : ListingFixture {
    std::unique_ptr<LocalizationGridModel> makeGrid() {
        auto grid = std::make_unique<LocalizationGridModel>(store, clock);
        grid->onAppear();
        return grid;
    }
    static QStringList codes(const QList<LocalizationGridModel::LocaleRow> &rows) {
        QStringList result;
        for (const auto &row : rows) result.append(row.locale);
        return result;
    }
};

}

TEST_F(LocalizationGrid, RowsArePrimaryFirstThenFurtherLocalesByCode) {
    auto draft = addDraft(QStringLiteral("A"));
    addLocale(draft, QStringLiteral("ja"));
    addLocale(draft, QStringLiteral("de-DE"));
    addLocale(draft, QStringLiteral("fr-FR"));
    addLocale(draft, QStringLiteral("de-DE"), QStringLiteral("second"));
    auto grid = makeGrid();

    const auto rows = grid->rows();
    EXPECT_EQ(codes(rows), (QStringList{QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("de-DE"), QStringLiteral("fr-FR"),
                                        QStringLiteral("ja")}));
    EXPECT_TRUE(rows[0].isPrimary());
    EXPECT_TRUE(rows[1].entry->appName.isEmpty());              // equal codes keep their stored order
    EXPECT_EQ(rows[2].entry->appName, QStringLiteral("second"));
    EXPECT_EQ(grid->localeCount(), 5);
    EXPECT_EQ(LocalizationGridModel::cellKey(rows[1], ListingField::keywords), QStringLiteral("de-DE.keywords"));
    EXPECT_EQ(LocalizationGridModel::rowHeight(), 84);
}

TEST_F(LocalizationGrid, ShowsTheChosenDraftOrTheNewest) {
    auto older = addDraft(QStringLiteral("Older"), 60);
    auto newer = addDraft(QStringLiteral("Newer"), 5);
    auto grid = makeGrid();
    EXPECT_EQ(grid->selectedDraftIDString(), newer.id.toString());
    grid->setSelectedDraftIDString(older.id.toString());
    EXPECT_EQ(grid->selectedDraft()->id, older.id);

    // A draft deleted elsewhere: the grid falls back to the newest and keeps the text.
    ASSERT_FALSE(store.remove(older.id));
    EXPECT_EQ(grid->selectedDraft()->id, newer.id);
    EXPECT_EQ(grid->selectedDraftIDString(), older.id.toString());

    ASSERT_FALSE(store.remove(newer.id));
    EXPECT_FALSE(grid->selectedDraft());
    EXPECT_TRUE(grid->rows().isEmpty());
}

TEST_F(LocalizationGrid, TilesCountOverBudgetCellsAndRepeatedKeywordWords) {
    auto draft = addDraft(QStringLiteral("A"));
    draft.appName = QStringLiteral("Photo Editor Pro");
    draft.keywords = QStringLiteral("photo,editor");
    ASSERT_FALSE(store.save(draft));
    auto ja = addLocale(draft, QStringLiteral("ja"));
    ja.appName = QStringLiteral("n").repeated(31);
    ja.subtitle = QStringLiteral("\U0001F1EF\U0001F1F5").repeated(31);
    ja.keywords = QStringLiteral("ai");
    ASSERT_FALSE(store.save(ja));
    auto grid = makeGrid();

    EXPECT_EQ(grid->overBudgetCount(), 2);
    EXPECT_EQ(grid->wastedKeywordWords(), 2);
    const auto rows = grid->rows();
    EXPECT_TRUE(grid->isOverLimit(ListingField::subtitle, rows[1]));
    EXPECT_FALSE(grid->isOverLimit(ListingField::subtitle, rows[0]));
    EXPECT_EQ(grid->wastedKeywordCount(rows[0]), 2);
    EXPECT_EQ(grid->wastedKeywordCount(rows[1]), 0);
}

TEST_F(LocalizationGrid, EditsStampOnlyTheirRecordAndAreSaved) {
    auto older = addDraft(QStringLiteral("Older"), 60);
    auto newer = addDraft(QStringLiteral("Newer"), 5);
    const auto fr = addLocale(older, QStringLiteral("fr-FR"));
    auto grid = makeGrid();
    grid->edits().setDelay(std::chrono::milliseconds(0));
    grid->setSelectedDraftIDString(older.id.toString());
    clock.advance(120);

    const auto frRow = grid->rows()[1];
    grid->setValue(ListingField::keywords, frRow, QStringLiteral("marée,surf"));
    EXPECT_EQ(grid->value(ListingField::keywords, frRow), QStringLiteral("marée,surf"));
    EXPECT_EQ(grid->drafts().first().id, newer.id);   // a further locale's edit leaves the draft's place
    grid->flush();
    EXPECT_EQ(store.fetch<LocaleMetadata>(fr.id)->keywords, QStringLiteral("marée,surf"));
    EXPECT_EQ(store.fetch<LocaleMetadata>(fr.id)->updatedAt, clock.now());
    EXPECT_EQ(stored(older).updatedAt, older.updatedAt);

    grid->setValue(ListingField::appName, grid->rows()[0], QStringLiteral("Tide"));
    EXPECT_EQ(grid->drafts().first().id, older.id);   // a primary edit moves the draft to the top
    grid->flush();
    EXPECT_EQ(stored(older).appName, QStringLiteral("Tide"));
    EXPECT_EQ(stored(older).updatedAt, clock.now());
}

TEST_F(LocalizationGrid, AddingALocaleShowsAStatusThatClearsItself) {
    auto draft = addDraft(QStringLiteral("A"), 30);
    addLocale(draft, QStringLiteral("fr-FR"));
    auto grid = makeGrid();
    grid->setStatusDuration(std::chrono::milliseconds(10));
    EXPECT_TRUE(grid->hasLocale(QStringLiteral("fr-FR")));
    EXPECT_TRUE(grid->hasLocale(QStringLiteral("en-US")));

    grid->addLocale(QStringLiteral("fr-FR"));   // held already: nothing, not even a message
    EXPECT_TRUE(grid->statusMessage().isEmpty());
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 1);

    grid->addLocale(QStringLiteral("it-IT"));
    EXPECT_EQ(grid->statusMessage(), QStringLiteral("Added it-IT"));
    EXPECT_FALSE(grid->statusIsError());
    EXPECT_TRUE(grid->hasLocale(QStringLiteral("it-IT")));
    EXPECT_EQ(codes(grid->rows()), (QStringList{QStringLiteral("en-US"), QStringLiteral("fr-FR"), QStringLiteral("it-IT")}));
    EXPECT_EQ(stored(draft).updatedAt, draft.updatedAt);   // the draft keeps its place

    // A second message within the first one's time stays for its own full time: the first
    // one's timer (still pending, no event loop has run) fires while the second one shows.
    grid->setStatusDuration(std::chrono::seconds(2));
    grid->addLocale(QStringLiteral("ja"));
    EXPECT_EQ(statusOnceDue(*grid, std::chrono::milliseconds(10)), QStringLiteral("Added ja"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->statusMessage().isEmpty(); }, patientMs));
}

TEST_F(LocalizationGrid, AFailedSaveStaysOnScreenUntilASaveSucceeds) {
    addDraft(QStringLiteral("A"), 30);
    auto grid = makeGrid();
    grid->setStatusDuration(std::chrono::milliseconds(10));
    failWritesOf(QStringLiteral("MetadataDraft"), true);
    grid->setValue(ListingField::subtitle, grid->rows()[0], QStringLiteral("Sub"));
    grid->flush();
    EXPECT_TRUE(grid->statusIsError());
    EXPECT_TRUE(grid->statusMessage().startsWith(QStringLiteral("Couldn't save your changes: "))) << grid->statusMessage();
    EXPECT_FALSE(statusOnceDue(*grid, std::chrono::milliseconds(10)).isEmpty());

    failWritesOf(QStringLiteral("MetadataDraft"), false);
    grid->flush();
    EXPECT_TRUE(grid->statusMessage().isEmpty());
    EXPECT_EQ(grid->value(ListingField::subtitle, grid->rows()[0]), QStringLiteral("Sub"));
}
