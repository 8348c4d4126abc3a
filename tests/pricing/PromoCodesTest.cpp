// The paste parser, the import into a batch, the batch actions and the
// expiry tile, on a real store file.
#include "pricing/PromoCodesModel.h"

#include "store/ObjectStore.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Runs the paste parser, the batch model and its expiry tile against a store file in a temporary
// folder. The parser cases are a plain table, while the other tests build on a fixture that opens
// the store and then creates the model over it. Actions go through the model, and results are read
// back through the model or straight from the store. The fixture's clock stands still until a test
// advances it, so timestamps can be compared exactly and edits get an order.
struct PromoFixture : ::testing::Test {
    // Members are destroyed in reverse order: the model goes before the clock and store it was
    // built with, and the folder goes last, after the store whose file lies in it.
    TempFolder folder;
    ObjectStore store;
    FixedClock clock{QDateTime(QDate(2026, 3, 20), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<PromoCodesModel> model;

    void SetUp() override {
        // open returns something that tests false on success. A failure here ends SetUp before the
        // model exists, and GoogleTest then skips the test body, so no test meets a null model.
        ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        model = std::make_unique<PromoCodesModel>(store, clock);
    }
    // Keeps the order in which the model lists the codes, and needs a current batch, since it
    // dereferences it.
    QStringList storedCodes() const {
        QStringList codes;
        for (const auto &code : model->codes(model->currentBatch()->id)) codes.append(code.code);
        return codes;
    }
};

}

TEST(PastedCodes, LinesBecomeCodesOnlyWhenTheyLookLikeOne) {
    const QString forty(40, QLatin1Char('A')), fortyOne(41, QLatin1Char('A'));
    // rejected counts non-blank lines that gave no code. In the third case WXYZ1234 loses its
    // surrounding blanks, the no-break space included, the empty line is not counted, and the two
    // lines with inner whitespace make 2. A repeated code is neither listed again nor counted as
    // rejected.
    struct Case {
        QString text;
        QStringList codes;
        int rejected;
    } cases[] = {
        {QStringLiteral("ABCDEF\nABCDE"), {QStringLiteral("ABCDEF")}, 1},                     // 6 taken, 5 dropped
        {forty + QLatin1Char('\n') + fortyOne, {forty}, 1},                                  // 40 taken, 41 dropped
        {QStringLiteral("  \tWXYZ1234 \u00A0\n\nAB CD EF\nAB\tCDEFG"), {QStringLiteral("WXYZ1234")}, 2},
        {QStringLiteral("CODE1234,2024-01-01,Unused\n\"QUOTED12\""), {}, 2},                 // CSV records and quotes
        {QStringLiteral("PromoCodes\nCode"), {QStringLiteral("PromoCodes")}, 1},             // a header is just a word
        {QStringLiteral("AAAAAA1\r\nBBBBBB2\rCCCCCC3\fDDDDDD4\u2028EEEEEE5\u2029FFFFFF6\u0085GGGGGG7\vHHHHHH8\r\n\r\n"),
         {"AAAAAA1", "BBBBBB2", "CCCCCC3", "DDDDDD4", "EEEEEE5", "FFFFFF6", "GGGGGG7", "HHHHHH8"}, 0},
        {QStringLiteral("lower123\nLOWER123"), {QStringLiteral("lower123"), QStringLiteral("LOWER123")}, 0},
        {QStringLiteral("TWICE123\nTWICE123"), {QStringLiteral("TWICE123")}, 0},             // never twice from one paste
        {QString::fromUtf8("\u041A\u041E\u0414\u0031\u0032\u0033\n\u0663\u0664\u0665\u0666\u0667\u0668\nCODE\U0001F600X1"),
         {QString::fromUtf8("\u041A\u041E\u0414\u0031\u0032\u0033"), QString::fromUtf8("\u0663\u0664\u0665\u0666\u0667\u0668")}, 1},
        {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")}, 0},
        {QString(), {}, 0},
        {QString(100'000, QLatin1Char('X')), {}, 1},                                          // one huge line
    };
    for (const auto &c : cases) {
        const auto parsed = PastedCodes::parse(c.text);
        // The text is cut to 60 characters because one case is 100,000 characters long and would
        // flood the failure message.
        EXPECT_EQ(parsed.codes, c.codes) << c.text.left(60).toStdString();
        EXPECT_EQ(parsed.rejected, c.rejected) << c.text.left(60).toStdString();
    }
}

TEST_F(PromoFixture, ImportAddsNewCodesInPasteOrderAndNeverADuplicate) {
    model->ensureSelection();
    ASSERT_EQ(model->batches().size(), 1);
    EXPECT_EQ(model->currentBatch()->name, QStringLiteral("Batch 1"));

    // "short" has five characters, one below the minimum of six, so three lines give 2.
    EXPECT_EQ(model->importCodes(QStringLiteral("ZZZZZZ01\nAAAAAA02\nshort\n")), 2);
    clock.advance(60);
    // Codes already held, repeats and a case variant: only the new texts are added, after the earlier ones.
    EXPECT_EQ(model->importCodes(QStringLiteral("AAAAAA02\nMMMMMM03\nMMMMMM03\nzzzzzz01")), 2);
    // ZZZZZZ01 stays ahead of AAAAAA02, which a sorted list would turn round.
    EXPECT_EQ(storedCodes(), (QStringList{"ZZZZZZ01", "AAAAAA02", "MMMMMM03", "zzzzzz01"}));

    // A paste of codes the batch holds adds nothing but still marks the batch edited.
    clock.advance(60);
    EXPECT_EQ(model->importCodes(QStringLiteral("ZZZZZZ01")), 0);
    // The clock moved 60 seconds after the previous import, so the times match only if this import
    // wrote its own.
    EXPECT_EQ(model->currentBatch()->updatedAt, clock.now());
    // Counts the codes of the whole store, 2 + 2 + 0, so a duplicate kept outside the batch would
    // show too.
    EXPECT_EQ(store.fetch<PromoCode>().size(), 4);
}

TEST_F(PromoFixture, BatchActionsNameSelectAndDeleteAsTheTrackerDoes) {
    model->ensureSelection();
    model->setAppName(QStringLiteral("Focus"));
    model->setBundleId(QStringLiteral("com.example.focus"));
    model->setNotes(QStringLiteral("launch week"));
    model->importCodes(QStringLiteral("CODE0001"));
    // Batches are listed by latest edit, so each step gets its own time; equal times would leave
    // the order open.
    clock.advance(10);
    model->newBatch();
    EXPECT_EQ(model->currentBatch()->name, QStringLiteral("Batch 2"));
    clock.advance(10);
    model->newBatch();
    EXPECT_EQ(model->currentBatch()->name, QStringLiteral("Batch 3"));

    // Editing a batch further down the list moves it to the top and keeps it selected.
    const auto first = model->batches().last();
    // The last batch in the list is the one edited longest ago, Batch 1, which holds CODE0001 and
    // the texts set above.
    model->select(first.id);
    clock.advance(10);
    model->duplicateCurrent();
    // A copy by value, because its id is still needed after the batch itself has been deleted.
    const auto copy = *model->currentBatch();
    EXPECT_EQ(copy.name, QStringLiteral("Batch 1 copy"));
    EXPECT_EQ(copy.appName, QStringLiteral("Focus"));
    EXPECT_EQ(copy.bundleId, QStringLiteral("com.example.focus"));
    EXPECT_EQ(copy.notes, QStringLiteral("launch week"));
    // The texts are duplicated but the codes are not: CODE0001 stays with the original alone.
    EXPECT_TRUE(store.children<PromoCode>(copy.id).isEmpty());
    EXPECT_EQ(model->batches().first().id, copy.id);

    model->select(first.id);
    clock.advance(10);
    model->renameCurrent(QStringLiteral("  Spaced  "));
    EXPECT_EQ(model->batches().first().name, QStringLiteral("  Spaced  "));
    EXPECT_EQ(model->currentBatch()->id, first.id);

    // Deleting the selected batch takes its codes and selects the next one.
    model->deleteCurrent();
    // CODE0001 was the only code in the store, so an empty result means it went with its batch.
    EXPECT_TRUE(store.fetch<PromoCode>().isEmpty());
    EXPECT_EQ(model->currentBatch()->id, copy.id);
    while (model->currentBatch()) model->deleteCurrent();
    EXPECT_FALSE(model->selectedID());
    model->newBatch();
    // With no batches left the numbering starts again at 1.
    EXPECT_EQ(model->currentBatch()->name, QStringLiteral("Batch 1"));

    // A selection that names no batch shows the newest one.
    model->select(copy.id);
    EXPECT_EQ(model->currentBatch()->name, QStringLiteral("Batch 1"));
}

TEST_F(PromoFixture, CodesAreTickedNotedAndRemovedWithTheBatchMarkedEdited) {
    model->ensureSelection();
    model->importCodes(QStringLiteral("FIRST001\nSECOND02\nTHIRD003"));
    const auto batch = *model->currentBatch();
    // A snapshot in stored order: its ids stay usable, but later edits show only in a fresh read.
    const auto codes = model->codes(batch.id);
    ASSERT_EQ(codes.size(), 3);
    EXPECT_EQ(model->nextUnused(batch.id)->code, QStringLiteral("FIRST001"));

    clock.advance(30);
    model->setRedeemed(codes[0].id, true);
    auto ticked = *store.fetch<PromoCode>(codes[0].id);
    EXPECT_TRUE(ticked.isRedeemed);
    EXPECT_EQ(ticked.redeemedAt, clock.now());
    EXPECT_EQ(model->currentBatch()->updatedAt, clock.now());
    EXPECT_EQ(model->nextUnused(batch.id)->code, QStringLiteral("SECOND02"));

    model->setRedeemed(codes[0].id, false);
    // Unticking clears the time, so ticking again 30 seconds later records the new moment and not
    // the first one.
    EXPECT_FALSE(store.fetch<PromoCode>(codes[0].id)->redeemedAt);
    clock.advance(30);
    model->setRedeemed(codes[0].id, true);
    EXPECT_EQ(store.fetch<PromoCode>(codes[0].id)->redeemedAt, clock.now());

    model->setRecipient(codes[1].id, QStringLiteral("ana@example.com"));
    model->setNote(codes[1].id, QStringLiteral("podcast"));
    const auto noted = *store.fetch<PromoCode>(codes[1].id);
    EXPECT_EQ(noted.recipient, QStringLiteral("ana@example.com"));
    EXPECT_EQ(noted.note, QStringLiteral("podcast"));

    // Without this step the batch would already carry the current time from the edits above, and
    // the check after the removal would prove nothing.
    clock.advance(30);
    model->removeCode(codes[2].id);
    EXPECT_EQ(model->codes(batch.id).size(), 2);
    EXPECT_EQ(model->currentBatch()->updatedAt, clock.now());
}

TEST_F(PromoFixture, TheExpiryTileCountsCalendarDaysAcrossADaylightSavingChange) {
    // Europe/Berlin moves its clocks forward on 29 March 2026: that week has a 23-hour day.
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // The clock carries the Berlin zone as well as the time, since the day count depends on where
    // midnight falls.
    FixedClock local(QDateTime(QDate(2026, 3, 26), QTime(12, 0), berlin), berlin);
    PromoCodesModel tiles(store, local);
    auto batch = PromoCodeBatch::create(QStringLiteral("B"), local);
    const auto at = [&](QDate day, QTime time) { return QDateTime(day, time, berlin).toUTC(); };
    // Noon on 26 March is 11:00 UTC and noon on 2 April is 10:00 UTC, so 167 hours lie between
    // them. Dividing by 24 would give 6, while calendar days give 7. The tint is green from 7
    // days, orange from 0 to 6, and red once the moment has passed.
    struct Case {
        QDateTime expires;
        const char *value;
        PromoCodesModel::ExpiryTint tint;
    } cases[] = {
        {local.now().addSecs(1), "0d", PromoCodesModel::ExpiryTint::orange},
        {at(QDate(2026, 4, 2), QTime(0, 0)), "6d", PromoCodesModel::ExpiryTint::orange},   // six and a half days
        {at(QDate(2026, 4, 2), QTime(12, 0)), "7d", PromoCodesModel::ExpiryTint::green},   // 7 calendar days, 167 hours
        {at(QDate(2026, 4, 2), QTime(11, 59)), "6d", PromoCodesModel::ExpiryTint::orange},
        {at(QDate(2026, 4, 3), QTime(0, 0)), "7d", PromoCodesModel::ExpiryTint::green},    // seven and a half days
        {local.now().addSecs(-1), "Expired", PromoCodesModel::ExpiryTint::red},
        {at(QDate(2025, 1, 1), QTime(0, 0)), "Expired", PromoCodesModel::ExpiryTint::red},
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto &c : cases) {
        batch.expiresAt = c.expires;
        const auto tile = tiles.expiryTile(batch);
        EXPECT_EQ(tile.value, QLatin1String(c.value)) << c.expires.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(tile.tint, c.tint) << c.expires.toString(Qt::ISODate).toStdString();
    }
    // Half past midnight in Berlin is still 22:30 on 1 April in UTC, so the caption must take its
    // date in the clock's zone.
    batch.expiresAt = at(QDate(2026, 4, 2), QTime(0, 30));
    EXPECT_EQ(tiles.expiryTile(batch).caption, QStringLiteral("Apr 2, 2026"));
    // The default locale is shared by the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}
