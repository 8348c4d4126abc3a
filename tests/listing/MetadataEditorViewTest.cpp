/*
 * Drives a real editor window over a seeded store: tests click, type and use shortcuts, then check
 * both the widgets and the stored records. Drafts and locales come from the fixture, a view is
 * built over the same store, and edits travel from widget to model to store and back to the chips,
 * form and picker. The store, navigation and clock belong to the fixture and are shared with the
 * view. Work that Qt defers needs a pass of the event loop before it can be checked, and
 * translation needs a timed wait.
 */
#include "ai/AIKeys.h"
#include "ai/FakeModel.h"
#include "listing/views/ListingSyncSheets.h"
#include "listing/views/AddLocaleSheet.h"
#include "listing/views/KeywordDuplicateCard.h"
#include "ui/views/WrappingLabel.h"
#include "listing/views/ListingFieldForm.h"
#include "listing/views/LocaleStrip.h"
#include "listing/views/MetadataEditorView.h"
#include "listing/views/TranslateSheet.h"
#include "ListingFixture.h"
#include "platform/Defaults.h"
#include "support/Patience.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/SidebarSelectionStore.h"
#include "support/Screenshot.h"
#include "ui/views/StatusLine.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

struct EditorView : ListingFixture {
    // GoogleTest builds a new fixture object for each test, so a selection made in one test does
    // not reach the next.
    SidebarSelectionStore navigation;

    // The view has to be shown and its events processed, because the tests ask for visibility,
    // geometry and focus, which a hidden widget can't answer properly. The caller holds the view
    // in a local of the test body, so it is destroyed before the store, navigation and clock of
    // the fixture.
    std::unique_ptr<MetadataEditorView> makeView() {
        auto view = std::make_unique<MetadataEditorView>(store, navigation, clock);
        view->resize(1000, 900);
        view->show();
        QApplication::processEvents();
        return view;
    }

    // Keeps the strip's own order, so comparing the whole list checks which chips exist and where
    // they stand.
    static QStringList chipTexts(MetadataEditorView &view) {
        QStringList texts;
        for (auto *chip : view.localeStrip()->chips()) texts.append(chip->text());
        return texts;
    }
};

}

TEST_F(EditorView, TypingUpdatesCountersAndTheKeywordCheck) {
    auto draft = addDraft(QStringLiteral("Acme"));
    draft.appName = QStringLiteral("Photo Editor Pro");
    // A true result of save stands for an error, so ASSERT_FALSE means the write went through. The
    // draft has to be in the store before makeView for the form to open with this name: 16
    // characters, hence "16 / 30".
    ASSERT_FALSE(store.save(draft));
    auto view = makeView();
    auto *form = view->form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->objectName(), QStringLiteral("primaryLocaleForm"));
    EXPECT_EQ(form->counterText(ListingField::appName), QStringLiteral("16 / 30"));
    EXPECT_EQ(form->counterText(ListingField::appDescription), QStringLiteral("0 / 4000"));

    auto *name = form->lineEdit(ListingField::appName);
    name->setFocus();
    // Key clicks insert at the cursor, so it goes to the end first; false leaves nothing selected
    // that typing would replace.
    name->end(false);
    // These 23 characters bring the name from 16 to 39. The field lets typing run past its limit
    // of 30 and reports the excess instead of cutting the text.
    QTest::keyClicks(name, QStringLiteral(" for Teams and Families"));
    EXPECT_EQ(form->counterText(ListingField::appName), QStringLiteral("39 / 30"));
    EXPECT_TRUE(form->counterIsOver(ListingField::appName));
    EXPECT_EQ(view->form(), form);   // the form stays; the cursor stays in the field
    EXPECT_EQ(name->cursorPosition(), name->text().size());

    auto *keywords = form->lineEdit(ListingField::keywords);
    // The comma and the space both count: 5 + 1 + 1 + 6 = 13. The name typed above already holds
    // "Photo", so the check ignores case, and the waste shown equals the five letters of that
    // word.
    QTest::keyClicks(keywords, QStringLiteral("photo, filter"));
    auto *card = form->keywordCard();
    EXPECT_EQ(card->counterText(), QStringLiteral("13 / 100"));
    EXPECT_EQ(card->summaryText(), QStringLiteral("1 issue to fix"));
    EXPECT_EQ(card->wastedText(), QStringLiteral("~5 wasted chars"));
    ASSERT_EQ(card->findingMessages().size(), 1);
    EXPECT_TRUE(card->findingMessages().first().startsWith(QStringLiteral("'photo' is already in your app name.")));

    // 101 is one over the limit and gives the singular "character"; overLimitText(2) covers the
    // plural. Exactly 100 is still allowed, so the banner goes away.
    keywords->setText(QStringLiteral("k").repeated(101));
    EXPECT_EQ(card->bannerText(), KeywordDuplicateCard::overLimitText(1));
    EXPECT_TRUE(card->bannerText().startsWith(QStringLiteral("Keywords field is 1 character over")));
    EXPECT_EQ(KeywordDuplicateCard::overLimitText(2).left(33), QStringLiteral("Keywords field is 2 characters ov"));
    keywords->setText(QStringLiteral("k").repeated(100));
    EXPECT_TRUE(card->bannerText().isEmpty());
    keywords->clear();
    EXPECT_EQ(card->summaryText(), KeywordDuplicateCard::allClearText());

    // The rows shown are the findings, in order, as they change: a row is
    // kept while a finding stands at its place, and the all-clear line
    // stands alone.
    const auto shownRows = [&] {
        // Lets rows that were just added to the layout become visible, or they would be left out
        // of the list.
        QApplication::processEvents();
        QList<WrappingLabel *> rows;
        // The finding rows: not the all-clear line's text.
        for (auto *label : card->findChildren<WrappingLabel *>())
            if (label->isVisibleTo(card) && label->parentWidget()->objectName() != QStringLiteral("allClear")) rows.append(label);
        // findChildren follows the object tree, not the screen, so the rows are sorted by their
        // height within the card before they are compared with the findings in order.
        std::sort(rows.begin(), rows.end(), [card](QWidget *a, QWidget *b) { return a->mapTo(card, QPoint()).y() < b->mapTo(card, QPoint()).y(); });
        return rows;
    };
    const auto texts = [](const QList<WrappingLabel *> &rows) {
        QStringList all;
        for (auto *row : rows) all.append(row->text());
        return all;
    };
    const auto allClearShown = [&] {
        // A widget added to a shown layout is shown on the next pass of the event loop.
        QApplication::processEvents();
        // The line may not exist at all while there are findings, so a null result counts as not
        // shown.
        auto *clear = card->findChild<QWidget *>(QStringLiteral("allClear"));
        return clear && clear->isVisibleTo(card);
    };
    // Three findings: photo and editor repeat words of the app name, and fun stands twice. The
    // name is still the one typed above, so changing that text changes this count.
    keywords->setText(QStringLiteral("photo,editor,fun,fun"));
    const auto three = shownRows();
    ASSERT_EQ(card->findingMessages().size(), 3);
    EXPECT_EQ(texts(three), card->findingMessages());
    EXPECT_FALSE(allClearShown());
    keywords->setText(QStringLiteral("photo"));
    const auto one = shownRows();
    EXPECT_EQ(texts(one), card->findingMessages());
    ASSERT_EQ(one.size(), 1);
    // Compares the pointers, not the texts: an equal text in a new widget would fail. The other
    // rows in three may be gone by now, so their pointers must not be followed.
    EXPECT_EQ(one.first(), three.first()) << "the row of the finding that stands was made anew";
    keywords->setText(QStringLiteral("calm"));
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_TRUE(allClearShown());
    keywords->setText(QStringLiteral("editor,photo"));
    EXPECT_EQ(texts(shownRows()), card->findingMessages());
    EXPECT_EQ(card->findingMessages().size(), 2);
    EXPECT_FALSE(allClearShown());

    view.reset();   // what was typed is saved when the screen goes
    EXPECT_EQ(stored(draft).appName, QStringLiteral("Photo Editor Pro for Teams and Families"));
}

// However narrow the editor, every chip shows whole, its remove button included.
TEST_F(EditorView, EveryLocaleChipShowsWholeAtAnyWidth) {
    // The three further locales plus the primary make four chips, enough to press on the narrower
    // widths.
    auto draft = addDraft(QStringLiteral("Acme"));
    for (const auto *code : {"de-DE", "es-ES", "fr-FR"}) addLocale(draft, QString::fromLatin1(code), QStringLiteral("Name"));
    auto view = makeView();
    for (const int width : {1000, 740, 560}) {
        SCOPED_TRACE(width);
        view->resize(width, 900);
        QApplication::processEvents();
        auto *strip = view->localeStrip();
        const auto chips = strip->chips();
        // Locales show in the order they were added, so finding fr-FR last confirms that the strip
        // is filled before its chips are measured.
        ASSERT_EQ(chipTexts(*view).last(), QStringLiteral("\U0001F1EB\U0001F1F7 fr-FR"));
        for (auto *chip : chips) {
            SCOPED_TRACE(chip->text().toStdString());
            // A chip narrower than its size hint would have to cut its text or squeeze its
            // buttons.
            EXPECT_GE(chip->width(), chip->sizeHint().width());
            // Both buttons are cast to QWidget * because a braced list needs one element type; a
            // null remove button stays null through the cast.
            for (QWidget *part : {static_cast<QWidget *>(chip->selectButton()), static_cast<QWidget *>(chip->removeButton())}) {
                if (!part) continue;   // the primary chip has no remove button
                EXPECT_TRUE(part->isVisible());
                // visibleRegion leaves out what the parents clip, so it equals the full rect just
                // when no part is cut off. isVisible alone would still be true for a button that
                // is half hidden.
                EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect());
                const QRect inStrip(part->mapTo(strip, QPoint(0, 0)), part->size());
                EXPECT_TRUE(strip->rect().contains(inStrip));
            }
        }
        Screenshot::capture(*strip, QStringLiteral("locale-chips-%1").arg(width));
    }
}

// Translating needs a target besides the primary locale, so the button is off with en-US alone and
// comes on once further locales exist.
TEST_F(EditorView, ChipsSwitchTheFormAndTranslateNeedsAFurtherLocale) {
    auto draft = addDraft(QStringLiteral("Acme"));
    auto view = makeView();
    EXPECT_EQ(chipTexts(*view), (QStringList{QStringLiteral("\U0001F1FA\U0001F1F8 en-US")}));
    EXPECT_FALSE(view->localeStrip()->translateButton()->isEnabled());

    // Added after the view is shown, and checked without a pass of the event loop: the strip has
    // to follow changes in the store at once.
    addLocale(draft, QStringLiteral("ja"), QStringLiteral("Akume"));
    // A code with no known flag is shown bare, without a gap in front.
    addLocale(draft, QStringLiteral("xx-XX"));
    EXPECT_EQ(chipTexts(*view), (QStringList{QStringLiteral("\U0001F1FA\U0001F1F8 en-US"), QStringLiteral("\U0001F1EF\U0001F1F5 ja"),
                                             QStringLiteral("xx-XX")}));
    EXPECT_TRUE(view->localeStrip()->translateButton()->isEnabled());
    EXPECT_FALSE(view->localeStrip()->chips().first()->removeButton());   // the primary chip can't be removed

    QTest::mouseClick(view->localeStrip()->chips()[1]->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(view->form());
    EXPECT_EQ(view->form()->objectName(), QStringLiteral("additionalLocaleForm"));
    EXPECT_EQ(view->form()->headerText(), QStringLiteral("Editing \U0001F1EF\U0001F1F5 ja"));
    EXPECT_EQ(view->form()->updatedText(), QStringLiteral("Updated now"));
    EXPECT_EQ(view->form()->lineEdit(ListingField::appName)->text(), QStringLiteral("Akume"));
    EXPECT_TRUE(view->localeStrip()->chips()[1]->isActive());
    EXPECT_FALSE(view->localeStrip()->chips()[0]->isActive());
}

// An empty locale goes at once, while one that holds texts is removed after the user confirms. The
// chips are fetched anew for every click, since a removal shifts them: index 1 is de-DE first and
// ja afterwards.
TEST_F(EditorView, RemovingALocaleWithTextsAsksFirst) {
    auto draft = addDraft(QStringLiteral("Acme"));
    addLocale(draft, QStringLiteral("de-DE"));
    addLocale(draft, QStringLiteral("ja"), QStringLiteral("Akume"));
    auto view = makeView();

    QTest::mouseClick(view->localeStrip()->chips()[1]->removeButton(), Qt::LeftButton);   // de-DE, empty: at once
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 1);

    QTest::mouseClick(view->localeStrip()->chips()[1]->removeButton(), Qt::LeftButton);   // ja has texts
    // The box is found after mouseClick returns, so the question must be opened without blocking.
    // A nested event loop would hold the test at the click.
    auto *box = view->findChild<QMessageBox *>(QStringLiteral("confirmRemoveLocale"));
    ASSERT_TRUE(box);
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 1);
    box->button(QMessageBox::Cancel)->click();
    QApplication::processEvents();
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 1);

    QTest::mouseClick(view->localeStrip()->chips()[1]->removeButton(), Qt::LeftButton);
    box = view->findChild<QMessageBox *>(QStringLiteral("confirmRemoveLocale"));
    ASSERT_TRUE(box);
    // The confirming button is found by its role, so a new wording does not break the test.
    for (auto *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    EXPECT_TRUE(store.children<LocaleMetadata>(draft.id).isEmpty());
}

TEST_F(EditorView, TheAddLocaleSheetStartsAtFrenchAndAddsTheChosenLocale) {
    auto draft = addDraft(QStringLiteral("Acme"));
    auto view = makeView();
    view->showAddLocale();
    auto *sheet = qobject_cast<AddLocaleSheet *>(view->openSheet());
    ASSERT_TRUE(sheet);
    // The picker leaves out locales the draft already has: the primary locale menu lists 39, and
    // without en-US 38 remain. That is also why en-GB comes first here.
    EXPECT_EQ(sheet->picker()->count(), 38);
    EXPECT_EQ(sheet->picker()->itemData(0).toString(), QStringLiteral("en-GB"));
    EXPECT_EQ(sheet->selectedCode(), QStringLiteral("fr-FR"));
    EXPECT_EQ(sheet->picker()->currentText(), QStringLiteral("\U0001F1EB\U0001F1F7  French (France) (fr-FR)"));
    // Looks the entry up by the code in its data, so the test depends on neither its position nor
    // its label.
    sheet->picker()->setCurrentIndex(sheet->picker()->findData(QStringLiteral("it-IT")));
    sheet->addButton()->click();
    QApplication::processEvents();

    EXPECT_FALSE(view->openSheet());
    ASSERT_EQ(store.children<LocaleMetadata>(draft.id).size(), 1);
    // The locale just added becomes the active one, so the form moves to it straight away.
    EXPECT_EQ(view->model().activeLocale(), QStringLiteral("it-IT"));
    EXPECT_EQ(view->form()->objectName(), QStringLiteral("additionalLocaleForm"));

    // With fr-FR held, nothing is chosen at first and Add waits for a choice.
    addLocale(draft, QStringLiteral("fr-FR"));
    view->showAddLocale();
    sheet = qobject_cast<AddLocaleSheet *>(view->openSheet());
    ASSERT_TRUE(sheet);
    // it-IT and fr-FR are both held now, so 38 - 2 = 36 are left.
    EXPECT_EQ(sheet->picker()->count(), 36);
    EXPECT_TRUE(sheet->selectedCode().isEmpty());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    sheet->cancelButton()->click();
    QApplication::processEvents();
    // it-IT and the fr-FR added directly to the store; cancelling adds no third record and leaves
    // the active locale alone.
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 2);
    EXPECT_EQ(view->model().activeLocale(), QStringLiteral("it-IT"));
}

TEST_F(EditorView, EmptyStateLeadsToABlankDraftOrAnImport) {
    auto view = makeView();
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->form());
    EXPECT_FALSE(view->pullButton()->isEnabled());   // no sync sheets in this build of the test

    // One click has to do it all: store a draft, select it, hide the empty state and show its
    // primary locale as the active chip.
    view->blankDraftButton()->click();
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_EQ(view->pickerBar()->menuLabelText(), QStringLiteral("Draft 1"));
    ASSERT_EQ(view->localeStrip()->chips().size(), 1);
    EXPECT_TRUE(view->localeStrip()->chips().first()->isActive());
    EXPECT_EQ(view->localeStrip()->chips().first()->localeSlot(), (LocaleSlot{QStringLiteral("en-US"), true, std::nullopt}));
}

TEST_F(EditorView, CtrlNMakesANewDraft) {
    addDraft(QStringLiteral("Acme"));
    auto view = makeView();
    // Qt delivers shortcuts to the active window, so the keys would be lost if they were sent
    // before activation is confirmed.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), patientMs));
    QTest::keySequence(view.get(), QKeySequence::New);
    // The second press checks that the shortcut still works after the first has switched drafts.
    // One seeded draft plus two new ones gives three, and the picker has to show the latest.
    QTest::keySequence(view.get(), QKeySequence::New);
    const auto drafts = store.fetch<MetadataDraft>();
    ASSERT_EQ(drafts.size(), 3);
    EXPECT_EQ(view->pickerBar()->menuLabelText(), drafts.last().name);
}

TEST_F(EditorView, TheImportSheetHookHandsBackTheNewDraft) {
    addDraft(QStringLiteral("Old"));
    // The hook is set before the view is built; without one the pull button is disabled, as the
    // empty state test expects.
    ListingSyncSheets::shared().pullSheet = [this](QWidget *parent, ObjectStore &, const Clock &, std::function<void(const PersistentId &)> done) {
        auto *sheet = new QDialog(parent);
        sheet->setObjectName(QStringLiteral("fakePullSheet"));
        auto imported = addDraft(QStringLiteral("Imported"), 120, QStringLiteral("ja"));
        // Calls done before the sheet is returned, so the editor has to accept the new draft while
        // it does not yet hold the sheet's pointer.
        done(imported.id);
        return sheet;
    };
    auto view = makeView();
    ASSERT_TRUE(view->pullButton()->isEnabled());
    view->pullButton()->click();
    // The hook lives in a shared object that outlasts this test, and its lambda captures the
    // fixture. Left in place, it would point to a destroyed fixture and enable the button in later
    // tests.
    ListingSyncSheets::shared().pullSheet = nullptr;
    ASSERT_TRUE(view->openSheet());
    EXPECT_EQ(view->openSheet()->objectName(), QStringLiteral("fakePullSheet"));
    EXPECT_EQ(view->model().selectedDraft()->name, QStringLiteral("Imported"));
    EXPECT_EQ(view->model().activeLocale(), QStringLiteral("ja"));
    EXPECT_EQ(view->pickerBar()->menuLabelText(), QStringLiteral("Imported"));
}

// The sheets the editor opens take its clock: a translation made through the
// editor is stamped with the editor's "now", never the computer's.
TEST_F(EditorView, TheTranslateSheetStampsByTheEditorsClock) {
    auto draft = addDraft(QStringLiteral("Acme"), 30);
    draft.appName = QStringLiteral("Tide Chart");
    ASSERT_FALSE(store.save(draft));
    const auto french = addLocale(draft, QStringLiteral("fr-FR"));
    FakeModel model;
    model.answer(QStringLiteral(
        R"({"appName":"Marées","subtitle":"B","promoText":"C","keywords":"d","appDescription":"E","whatsNew":"F"})"));
    // The sheet reads the model's address from the settings, as in the app.
    auto &settings = Defaults::shared();
    // Puts the address back through a destructor because a failed ASSERT returns from the test
    // early. It is declared after the model and before the view, so the view goes first, then the
    // setting is restored, then the model ends.
    struct Restore {
        Defaults &settings;
        QString address;
        ~Restore() { settings.setValue(AIKeys::endpoint.name, address); }
    } restore{settings, settings.read(AIKeys::endpoint)};
    settings.setValue(AIKeys::endpoint.name, model.endpoint().baseUrl.toString());
    // A fixed moment in the past can't match a stamp taken from the computer's clock, so the
    // comparisons below tell the two apart.
    clock.set(QDateTime(QDate(2025, 3, 1), QTime(23, 30), QTimeZone::utc()));

    auto view = makeView();
    view->showTranslate();
    auto *sheet = qobject_cast<TranslateSheet *>(view->openSheet());
    ASSERT_TRUE(sheet);
    // Availability is checked asynchronously, so the test waits for the answer before it chooses a
    // locale and starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().ai().isAvailabilityChecked(); }, patientMs));
    ASSERT_TRUE(sheet->checkBox(QStringLiteral("fr-FR")));
    sheet->checkBox(QStringLiteral("fr-FR"))->click();
    sheet->translateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->model().isRunning(); }, patientMs));
    ASSERT_EQ(sheet->statusText(), QStringLiteral("Done. Translated 1 locale."));

    const auto stamped = store.fetch<LocaleMetadata>(french.id);
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->appName, QStringLiteral("Marées"));
    EXPECT_EQ(stamped->updatedAt, clock.now());
    // Translating a locale also stamps the draft it belongs to, by the same clock.
    EXPECT_EQ(stored(draft).updatedAt, clock.now());
}

TEST_F(EditorView, AFailedSaveShowsInTheStatusLine) {
    addDraft(QStringLiteral("Acme"));
    auto view = makeView();
    EXPECT_FALSE(view->statusLine()->isVisible());
    // Makes writes of drafts fail from here on; the view is already open, so the edit below is
    // what meets the failure.
    failWritesOf(QStringLiteral("MetadataDraft"), true);
    view->form()->lineEdit(ListingField::subtitle)->setText(QStringLiteral("Sub"));
    // Has the pending edit saved now, so the test needs no wait.
    view->model().flush();
    EXPECT_TRUE(view->statusLine()->isVisible());
    EXPECT_EQ(view->statusLine()->kind(), StatusLine::Kind::failure);
    EXPECT_TRUE(view->statusLine()->text().startsWith(QStringLiteral("Couldn't save your changes: ")));
    failWritesOf(QStringLiteral("MetadataDraft"), false);
    // With writes working again, a further flush has to take the old failure off the screen
    // without a new edit.
    view->model().flush();
    EXPECT_FALSE(view->statusLine()->isVisible());
}

TEST_F(EditorView, PrimaryLocaleMenuMarksTheCurrentCodeAndRefusesFurtherLocales) {
    auto draft = addDraft(QStringLiteral("Acme"));
    addLocale(draft, QStringLiteral("ja"));
    auto view = makeView();
    auto *button = view->form()->primaryLocaleButton();
    ASSERT_TRUE(button);
    // Emits by hand the signal a menu sends before it opens, so handlers tied to opening run
    // without a popup on the screen.
    Q_EMIT button->menu()->aboutToShow();
    const auto actions = button->menu()->actions();
    ASSERT_EQ(actions.size(), 39);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("\U0001F1FA\U0001F1F8  English (United States) (en-US)"));
    EXPECT_FALSE(actions[0]->icon().isNull());   // the checkmark of the current primary locale
    EXPECT_TRUE(actions[1]->icon().isNull());
    const auto ja = std::find_if(actions.begin(), actions.end(), [](QAction *a) { return a->data().toString() == QLatin1String("ja"); });
    ASSERT_NE(ja, actions.end());
    // ja is already a further locale of this draft, so it stays listed but can't be chosen;
    // otherwise the draft would hold the same code twice.
    EXPECT_FALSE((*ja)->isEnabled());

    // Changing the primary code also moves the active locale from en-US to de-DE, so the editor
    // stays on the primary form instead of pointing to a code the draft no longer has.
    actions[8]->trigger();   // de-DE
    EXPECT_EQ(stored(draft).locale, QStringLiteral("de-DE"));
    EXPECT_EQ(view->model().activeLocale(), QStringLiteral("de-DE"));
    EXPECT_EQ(view->form()->objectName(), QStringLiteral("primaryLocaleForm"));
    EXPECT_EQ(view->localeStrip()->chips().first()->text(), QStringLiteral("\U0001F1E9\U0001F1EA de-DE"));
}
