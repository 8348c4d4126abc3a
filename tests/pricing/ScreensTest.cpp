// The calculator and the promo-code tracker as a user sees them, rendered offscreen.
#include "pricing/views/PriceMultipliersView.h"
#include "pricing/views/PromoCodesView.h"

#include "store/ObjectStore.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Temp.h"
#include "support/DefaultLocale.h"
#include "support/Settle.h"
#include "ui/ProjectPickerBar.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace PM = PriceMultipliers;

// Drives the calculator and tracker widgets and compares what they show with what they write or
// store. The calculator tests set inputs directly or by typed keys, then read the row texts, the
// status message and the exported bytes. The tracker tests share a fixture with a store file and a
// fixed clock, and edit through the widgets or through the view's model. There settleEvents stands
// between an edit and the reading of the widgets. The default locale is process-wide and shapes
// the texts, so it is set before a view is built.
TEST(PriceMultipliersView, ShowsTheTableAndExportsTheFile) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TempFolder folder;
    PriceMultipliersView view;
    view.resize(1200, 1600);
    // Nothing has been entered yet, so this row shows the view's starting base price of 9.99.
    const auto us = view.rowTexts(0);
    EXPECT_EQ(us.territory, QStringLiteral("United States"));
    EXPECT_EQ(us.multiplier, QStringLiteral("1.00x"));
    EXPECT_EQ(us.localPrice, QStringLiteral("$9.99"));
    EXPECT_EQ(us.usd, QStringLiteral("$9.99"));
    EXPECT_EQ(us.tier, QStringLiteral("Tier 10"));
    EXPECT_EQ(view.rowTexts(27).tier, QStringLiteral("Tier 3"));   // Vietnam
    const QImage image = Screenshot::capture(view, QStringLiteral("price-multipliers"));
    // A blank or barely painted image would have only a few colours, so this catches a view that
    // failed to render without comparing pixels.
    EXPECT_GT(Screenshot::colourCount(image), 40);

    view.setInputs({9.99, PM::Strategy::ppp, true});
    EXPECT_EQ(view.rowTexts(2).usd, QStringLiteral("$11.99"));      // Germany with VAT

    QString proposed;
    const QString target = folder.path(QStringLiteral("prices.csv"));
    // Takes the place of the file dialog: the view hands over the name it proposes and writes to
    // the path it gets back. An empty path means the user cancelled.
    view.setSavePanel([&](const QString &name) {
        proposed = name;
        return target;
    });
    view.exportCSV();
    EXPECT_EQ(proposed, QStringLiteral("Tolvaren-Price-Multipliers-ppp.csv"));
    EXPECT_EQ(view.statusMessage(), QStringLiteral("Exported prices.csv"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares with the CSV for the same three inputs, so the file must follow what the view was
    // set to, not its starting values.
    EXPECT_EQ(file.readAll(), PM::csv({9.99, PM::Strategy::ppp, true}));
    // The message goes away by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.statusMessage().isEmpty(); }, patientMs));

    // Cancelled: nothing written, the status stays; a failed write says so, without the success mark.
    view.setSavePanel([](const QString &) { return QString(); });
    view.exportCSV();
    EXPECT_TRUE(view.statusMessage().isEmpty());
    // The folders in this path were never created, so the file cannot be opened for writing.
    view.setSavePanel([&](const QString &) { return folder.path(QStringLiteral("missing/folder/prices.csv")); });
    view.exportCSV();
    EXPECT_EQ(view.statusMessage(), QStringLiteral("Export failed"));
    EXPECT_TRUE(view.statusIsFailure());
    Screenshot::capture(view, QStringLiteral("price-multipliers-failed"));
    QLocale::setDefault(QLocale::c());
}

TEST(PriceMultipliersView, WithoutAFullLocaleEveryPriceKeepsItsCodeApartFromTheAmount) {
    QLocale::setDefault(QLocale::c());   // what LANG=C.UTF-8 gives
    PriceMultipliersView view;
    // Three capitals, one space, then the amount: "USD 9.99" matches and "USD9.99" does not. The
    // decimals are optional, so an amount without them passes too.
    const QRegularExpression spaced(QStringLiteral("^[A-Z]{3} [0-9][0-9,]*(\\.[0-9]{2})?$"));
    const auto count = int(PM::territories().size());
    for (int row = 0; row < count; ++row) {
        const auto texts = view.rowTexts(row);
        EXPECT_TRUE(spaced.match(texts.localPrice).hasMatch()) << texts.territory.toStdString() << ": " << texts.localPrice.toStdString();
    }
    EXPECT_EQ(view.rowTexts(0).localPrice, QStringLiteral("USD 9.99"));
}

// The base price as a user types it (select all, the text, Tab), in five regions:
// "12.50" and "12,50" are $12.50 everywhere, never 1250, and the table's figures
// read alike while the file keeps the format its readers take.
TEST(PriceMultipliersView, ATypedBasePriceIsReadAsTypedInEveryRegion) {
    for (const char *region : {"en_US", "de_DE", "fr_FR", "de_CH", "hi_IN"}) {
        // Declared before the view, so that the view is built under this region's formats.
        const DefaultLocale locale(region);
        PriceMultipliersView view;
        view.resize(1200, 900);
        view.show();
        view.activateWindow();
        // The field commits its value when Tab moves the focus away, and focus only works normally
        // in an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        QAbstractSpinBox *field = nullptr;
        for (auto *spin : view.findChildren<QAbstractSpinBox *>()) {
            if (spin->accessibleName() == QStringLiteral("Base price (USD)")) field = spin;
        }
        ASSERT_NE(field, nullptr);
        // The order matters: "12a" is refused and leaves the previous value, so "1234" has to come
        // right before it.
        for (const QString typed : {"12.50", "12,50", "$12.50", "1234", "12a"}) {
            field->setFocus();
            // Selecting everything first makes the typed text replace the old price instead of
            // being added to it.
            field->selectAll();
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Tab);
            const double expected = typed == u"1234" || typed == u"12a" ? 1234 : 12.5;   // "12a" leaves the 1234 before it
            EXPECT_DOUBLE_EQ(view.inputs().baseUSD, expected) << region << " " << typed.toStdString();
        }
        const auto refused = view.findChildren<QLabel *>(QString());
        EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [](QLabel *label) {
            // Visibility is checked along with the text, so a hidden label holding the message
            // would not count.
            return label->isVisibleTo(label->window()) && label->text() == QStringLiteral("\u201C" "12a\u201D isn't a number.");
        })) << region;

        field->setFocus();
        field->selectAll();
        // Replaces the refused "12a", so the row and file checks below work from 12.50.
        QTest::keyClicks(field, QStringLiteral("12.50"));
        QTest::keyClick(field, Qt::Key_Tab);
        const auto us = view.rowTexts(0);
        EXPECT_EQ(us.usd, us.localPrice) << region;   // one way of writing dollars on the screen
        // The multiplier follows the region's decimal sign, for example "1,00x" under de_DE.
        EXPECT_EQ(us.multiplier, QLocale().toString(1.0, 'f', 2) + u'x') << region;
        const QList<QByteArray> lines = PM::csv(view.inputs()).split('\n');
        EXPECT_EQ(lines.at(1), "United States,US,USD,1.00,12.99,12.99,15") << region;
        if (QByteArray(region) == "de_DE") Screenshot::capture(view, QStringLiteral("price-multipliers-de-typed"));
    }
}

namespace {

// The folder is declared first and so destroyed last, after the store whose file it holds. If the
// store fails to open, GoogleTest skips the test body.
struct TrackerFixture : ::testing::Test {
    TempFolder folder;
    ObjectStore store;
    FixedClock clock{QDateTime(QDate(2026, 3, 20), QTime(10, 0), QTimeZone::utc())};
    void SetUp() override { ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite")))); }
};

}

TEST_F(TrackerFixture, TheFirstShowCreatesABatchAndPastedCodesFillIt) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PromoCodesView view(store, clock);
    view.resize(1100, 1500);
    view.show();
    settleEvents();
    ASSERT_EQ(store.fetch<PromoCodeBatch>().size(), 1);
    EXPECT_EQ(view.pickerBar()->menuLabelText(), QStringLiteral("Batch 1"));
    EXPECT_TRUE(view.showsNoCodes());
    EXPECT_EQ(view.codesHeader(), QStringLiteral("Codes (0)"));
    // With no codes there is no unused one to copy, so the button is hidden.
    EXPECT_FALSE(view.copyNextButton()->isVisibleTo(&view));
    // The tiles are all codes, redeemed, unused and the time to expiry; a batch made now has 28
    // days left.
    EXPECT_EQ(view.tileValues(), (QStringList{"0", "0", "0", "28d"}));

    view.openPasteSheet();
    auto *sheet = view.pasteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->editor()->toPlainText().isEmpty());
    EXPECT_EQ(sheet->countText(), QStringLiteral("Nothing detected yet"));
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    EXPECT_EQ(sheet->importButton()->text(), QStringLiteral("Import 0 codes"));
    // Eight lines: "Code" is too short and "bad line" has a space, which makes 2 skipped. The
    // empty line counts as neither, and 5 codes remain.
    sheet->editor()->setPlainText(QStringLiteral("Code\nWXYZ7K2LMN9Q\n\nA7HK2M4PQ9XL\nbad line\nR2D2C3POBB8X\nTTTT5555RRRR\nQQQQ1111ZZZZ"));
    EXPECT_EQ(sheet->countText(), QStringLiteral("5 codes detected \u00B7 2 lines skipped"));
    Screenshot::capture(*sheet, QStringLiteral("promo-codes-paste"));
    sheet->importButton()->click();
    settleEvents();
    EXPECT_EQ(view.codeTexts(), (QStringList{"WXYZ7K2LMN9Q", "A7HK2M4PQ9XL", "R2D2C3POBB8X", "TTTT5555RRRR", "QQQQ1111ZZZZ"}));
    EXPECT_EQ(view.codesHeader(), QStringLiteral("Codes (5)"));

    const auto codes = view.model().codes(view.model().currentBatch()->id);
    // Ticking the first and third codes leaves the second, A7HK2M4PQ9XL, as the first unused one,
    // and turns the tiles into 5, 2 and 3.
    view.model().setRedeemed(codes[0].id, true);
    view.model().setRedeemed(codes[2].id, true);
    view.model().setRecipient(codes[0].id, QStringLiteral("Ana (podcast)"));
    view.model().setAppName(QStringLiteral("Focus Timer"));
    settleEvents();
    EXPECT_EQ(view.tileValues(), (QStringList{"5", "2", "3", "28d"}));
    EXPECT_EQ(view.appNameField()->text(), QStringLiteral("Focus Timer"));

    // Copy next unused: the first open code in stored order, again and again.
    view.copyNextButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A7HK2M4PQ9XL"));
    view.copyNextButton()->click();
    // Copying does not tick the code, so a second press gives the same one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A7HK2M4PQ9XL"));
    const QImage image = Screenshot::capture(view, QStringLiteral("promo-codes"));
    EXPECT_GT(Screenshot::colourCount(image), 40);

    // Deleting the only batch shows the no-batches card.
    view.model().deleteCurrent();
    settleEvents();
    EXPECT_TRUE(view.showsNoBatches());
    Screenshot::capture(view, QStringLiteral("promo-codes-empty"));
    QLocale::setDefault(QLocale::c());
}

// A year of weekly batches and one paste of 2,000 codes: the list shows the
// paste in its order, and typing a recipient, ticking a code or removing one
// changes those rows alone, so the fields (and the cursor in one) stay.
TEST_F(TrackerFixture, AYearOfBatchesAndALargePasteKeepTheRowsAcrossEdits) {
    const DefaultLocale us("en_US");   // counts are grouped as the region groups them
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A separate model fills the store before the view exists, so the view meets the year of
    // batches as stored data.
    PromoCodesModel seed(store, clock);
    for (int week = 0; week < 52; ++week) {
        seed.newBatch();
        // One arg call fills all three %1 markers, padded to two digits: week 3 gives WEEK03A1,
        // WEEK03B2 and WEEK03C3.
        seed.importCodes(QStringLiteral("WEEK%1A1\nWEEK%1B2\nWEEK%1C3").arg(week, 2, 10, QLatin1Char('0')));
        // A week between batches gives each its own edit time, so the 52nd is clearly the newest.
        clock.advance(7 * 86'400);
    }
    QStringList pasted;
    // Padding to five digits gives BIG00000X to BIG01999X, all different and nine characters long,
    // within the parser's limits of 6 and 40.
    for (int i = 0; i < 2000; ++i) pasted.append(QStringLiteral("BIG%1X").arg(i, 5, 10, QLatin1Char('0')));

    PromoCodesView view(store, clock);
    view.resize(1100, 1500);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, patientMs));
    EXPECT_EQ(view.codesHeader(), QStringLiteral("Codes (3)"));   // the newest week
    // The paste goes into a batch of its own, which makes 53 with the 52 weekly ones.
    view.model().newBatch();
    view.openPasteSheet();
    view.pasteSheet()->editor()->setPlainText(pasted.join(QLatin1Char('\n')));
    EXPECT_EQ(view.pasteSheet()->countText(), QStringLiteral("2,000 codes detected"));
    view.pasteSheet()->importButton()->click();
    settleEvents();
    // The paste sheet may have taken the activation, and the focus checks below need this window
    // to be the active one.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, patientMs));
    EXPECT_EQ(view.codesHeader(), QStringLiteral("Codes (2,000)"));
    EXPECT_EQ(view.codeTexts(), pasted);
    EXPECT_EQ(view.pickerBar()->items().size(), 53);

    QList<QLineEdit *> recipients;
    for (auto *field : view.findChildren<QLineEdit *>()) {
        if (field->placeholderText().startsWith(QStringLiteral("Recipient"))) recipients.append(field);
    }
    ASSERT_EQ(recipients.size(), 2000);
    // A QPointer becomes null when its widget is destroyed, so a rebuilt list is noticed here
    // instead of leaving a dangling pointer.
    const QPointer<QLineEdit> last = recipients.last();
    const auto codeLabel = [&view](const QString &code) {
        for (auto *label : view.findChildren<QLabel *>()) {
            if (label->text() == code) return label;
        }
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires. Null means no label shows that code.
        return static_cast<QLabel *>(nullptr);
    };
    last->setFocus();
    QTest::keyClicks(last, QStringLiteral("Ana"));
    settleEvents();
    auto codes = view.model().codes(view.model().currentBatch()->id);
    EXPECT_EQ(codes.last().recipient, QStringLiteral("Ana"));

    // A tick elsewhere while the field is being typed in.
    view.model().setRedeemed(codes[1000].id, true);
    settleEvents();
    // Only the first three tiles are compared, which leaves the expiry out: 2,000 codes are 1
    // redeemed and 1,999 open.
    EXPECT_EQ(view.tileValues().mid(0, 3), (QStringList{"2,000", "1", "1,999"}));
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->hasFocus());
    ASSERT_TRUE(codeLabel(codes[1000].code));
    EXPECT_TRUE(codeLabel(codes[1000].code)->font().strikeOut());
    EXPECT_EQ(last->text(), QStringLiteral("Ana"));

    view.model().removeCode(codes[5].id);
    settleEvents();
    EXPECT_EQ(view.codeTexts().size(), 1999);
    EXPECT_FALSE(view.codeTexts().contains(codes[5].code));
    QList<QLineEdit *> remaining;
    for (auto *field : view.findChildren<QLineEdit *>()) {
        if (field->placeholderText().startsWith(QStringLiteral("Recipient"))) remaining.append(field);
    }
    // Takes the removed row's pointer out of the old list before comparing. The lists compare by
    // address, so equality means the other 1,999 fields are the same widgets in the same order,
    // not new ones with equal contents.
    recipients.removeAt(5);
    EXPECT_EQ(remaining, recipients);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->hasFocus());

    // Unticking brings the row back to open, also in the list's look.
    view.model().setRedeemed(codes[1000].id, false);
    settleEvents();
    // One code was removed and the only tick undone, so all 1,999 that remain are open.
    EXPECT_EQ(view.tileValues().mid(0, 3), (QStringList{"1,999", "0", "1,999"}));
    EXPECT_FALSE(codeLabel(codes[1000].code)->font().strikeOut());
    QLocale::setDefault(QLocale::c());
}
