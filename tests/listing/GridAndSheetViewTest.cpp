/*
 * Drives the localization grid and the translation sheet as real widgets, over a store the fixture
 * supplies. The grid tests save a draft and its locales first, then build the view, and check
 * counters, tones, tiles and rows before and after input. One of them follows a typed edit through
 * the cell and the model's flush back into the store. The sheet test runs a translation against a
 * fake model server whose delayed answer leaves time to look at the sheet mid-run.
 */
#include "listing/views/LocalizationGridView.h"
#include "listing/views/TranslateSheet.h"
#include "ListingFixture.h"
#include "ai/FakeModel.h"
#include "support/Patience.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

struct GridView : ListingFixture {
    // The view is shown and pending events are handled before it is returned, because isVisible()
    // on a child is true only once its window is shown. The caller owns the view, so it is
    // destroyed before the fixture's store and clock.
    std::unique_ptr<LocalizationGridView> makeView() {
        auto view = std::make_unique<LocalizationGridView>(store, clock);
        view->resize(1400, 1000);
        view->show();
        QApplication::processEvents();
        return view;
    }
};

}

TEST_F(GridView, CellsShowCountersTintsAndTheTiles) {
    auto draft = addDraft(QStringLiteral("Acme"));
    draft.appName = QStringLiteral("Photo Editor Pro");
    draft.keywords = QStringLiteral("photo,editor");
    draft.subtitle = QStringLiteral("s").repeated(26);
    // save() returns something that tests true on failure, hence the inverted assertion.
    ASSERT_FALSE(store.save(draft));
    auto ja = addLocale(draft, QStringLiteral("ja"));
    // 31 characters, one past the name's limit of 30, which puts this cell in the over tone.
    ja.appName = QStringLiteral("n").repeated(31);
    ASSERT_FALSE(store.save(ja));
    // Added after ja on purpose: the grid sorts de-DE into row 1 and ja into row 2, while the
    // store's children keep the order they were added.
    addLocale(draft, QStringLiteral("de-DE"));
    auto view = makeView();

    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->draftPicker()->currentText(), QStringLiteral("Photo Editor Pro"));
    EXPECT_EQ(view->tile(0)->value(), 3);
    EXPECT_EQ(view->tile(1)->value(), 1);
    EXPECT_EQ(view->tile(2)->value(), 2);

    // Both keywords already occur in the name "Photo Editor Pro", whatever their case, so they
    // count as wasted. The comma counts too: 5 + 1 + 6 = 12 of 100.
    auto *keywords = view->cell(0, ListingField::keywords);
    EXPECT_TRUE(keywords->isWasted());
    EXPECT_TRUE(keywords->toolTip().endsWith(QStringLiteral("so they're wasting budget.")));
    EXPECT_TRUE(keywords->toolTip().startsWith(QStringLiteral("12 / 100 chars \u00b7 ")));
    EXPECT_EQ(view->cell(0, ListingField::subtitle)->counterText(), QStringLiteral("26/30"));
    EXPECT_EQ(view->cell(0, ListingField::subtitle)->tone(), LocalizationGridModel::CounterTone::warning);
    auto *overName = view->cell(2, ListingField::appName);   // ja sorts after de-DE
    EXPECT_EQ(overName->counterText(), QStringLiteral("31/30"));
    EXPECT_EQ(overName->tone(), LocalizationGridModel::CounterTone::over);
    // Taken before the click, since focus changes the background it is compared with.
    const QColor overTint = overName->background();

    // Focus hides the warning tint, never the counter colour.
    QTest::mouseClick(overName, Qt::LeftButton, {}, QPoint(5, 60));
    QApplication::processEvents();
    EXPECT_TRUE(overName->isFocused());
    EXPECT_NE(overName->background(), overTint);
    EXPECT_EQ(overName->tone(), LocalizationGridModel::CounterTone::over);

    // Typing in a cell updates its counter and the tiles; the draft keeps its place.
    auto *line = qobject_cast<QLineEdit *>(view->cell(1, ListingField::appName)->editor());
    ASSERT_TRUE(line);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("Fotobearbeitung und mehr Fotos!"));
    // The typed name has 31 characters and is not cut at 30. With ja's it makes two names over the
    // limit, so the second tile goes from 1 to 2.
    EXPECT_EQ(view->cell(1, ListingField::appName)->counterText(), QStringLiteral("31/30"));
    EXPECT_EQ(view->tile(1)->value(), 2);
    // Writes the pending edit out, so that the store can be read right after.
    view->model().flush();
    // Index 1 is de-DE here because it was the second locale added, not because it is row 1 of the
    // grid.
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id)[1].appName, QStringLiteral("Fotobearbeitung und mehr Fotos!"));
    EXPECT_EQ(stored(draft).updatedAt, draft.updatedAt);
}

TEST_F(GridView, AddingALocaleFromTheFooter) {
    auto draft = addDraft(QStringLiteral("Acme"));
    addLocale(draft, QStringLiteral("fr-FR"));
    auto view = makeView();
    EXPECT_EQ(view->addLocalePicker()->count(), 39);
    // The picker also lists locales the draft already has. It starts on one of them, so there is
    // nothing to add yet.
    EXPECT_EQ(view->addLocalePicker()->currentData().toString(), QStringLiteral("fr-FR"));
    EXPECT_FALSE(view->addButton()->isEnabled());

    view->addLocalePicker()->setCurrentIndex(view->addLocalePicker()->findData(QStringLiteral("it-IT")));
    ASSERT_TRUE(view->addButton()->isEnabled());
    view->addButton()->click();
    EXPECT_EQ(view->statusText(), QStringLiteral("Added it-IT"));
    // it-IT is still selected but now exists, which disables the button again.
    EXPECT_FALSE(view->addButton()->isEnabled());
    EXPECT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->cell(2, ListingField::appName)->cellKey(), QStringLiteral("it-IT.appName"));
}

TEST_F(GridView, NoDraftShowsTheEmptyStateOnly) {
    auto view = makeView();
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->draftPicker()->isVisible());
    EXPECT_FALSE(view->matrixArea()->isVisible());
    EXPECT_FALSE(view->addButton()->isVisible());
    EXPECT_EQ(view->rowCount(), 0);
}

TEST_F(GridView, TranslateSheetShowsTheRunAndCannotBeClosedDuringIt) {
    auto draft = addDraft(QStringLiteral("Acme"));
    addLocale(draft, QStringLiteral("fr-FR"), QStringLiteral("Acmé"));
    addLocale(draft, QStringLiteral("de-DE"));
    // Declared before the sheet, so the server outlives the sheet that sends requests to it.
    FakeModel model;
    FakeServer::Response slow = FakeServer::json(FakeModel::completion(QStringLiteral(
        R"({"appName":"A","subtitle":"B","promoText":"C","keywords":"d","appDescription":"E","whatsNew":"F"})")));
    // Holds the answer back so the checks after the click see the run still going.
    slow.delay = std::chrono::milliseconds(300);
    model.server.on("POST", "/v1/chat/completions", slow);
    TranslateSheet sheet(store, draft.id, model.endpoint(), clock);
    sheet.show();
    // Availability is found out asynchronously; the texts and button states below are checked only
    // once that has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.model().ai().isAvailabilityChecked(); }, patientMs));

    EXPECT_TRUE(sheet.explanationText().contains(QStringLiteral("(<b>en-US</b>)")));
    EXPECT_TRUE(sheet.unavailableText().isEmpty());
    // No locale is ticked at first, not even de-DE, which has no texts yet.
    EXPECT_EQ(sheet.translateButton()->text(), QStringLiteral("Translate 0 locales"));
    EXPECT_FALSE(sheet.translateButton()->isEnabled());
    ASSERT_TRUE(sheet.checkBox(QStringLiteral("de-DE")));
    EXPECT_EQ(sheet.checkBox(QStringLiteral("de-DE"))->text(), QStringLiteral("\U0001F1E9\U0001F1EA German (Germany)"));
    sheet.checkBox(QStringLiteral("fr-FR"))->click();
    EXPECT_EQ(sheet.translateButton()->text(), QStringLiteral("Translate 1 locale"));
    ASSERT_TRUE(sheet.translateButton()->isEnabled());

    sheet.translateButton()->click();
    EXPECT_EQ(sheet.translateButton()->text(), QStringLiteral("Translating\u2026"));
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    EXPECT_EQ(sheet.progressText(), QStringLiteral("Translating fr-FR (1 / 1)\u2026"));
    sheet.reject();   // Escape during a run does nothing
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isRunning(); }, patientMs));
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Done. Translated 1 locale."));
    EXPECT_TRUE(sheet.progressText().isEmpty());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
}
