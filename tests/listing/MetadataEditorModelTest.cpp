#include "listing/MetadataEditorModel.h"
#include "ListingFixture.h"
#include "ui/SidebarSelectionStore.h"
#include "support/Patience.h"

#include <QTest>

namespace {

struct MetadataEditor : ListingFixture {
    SidebarSelectionStore navigation;

    std::unique_ptr<MetadataEditorModel> makeModel() {
        auto model = std::make_unique<MetadataEditorModel>(store, navigation, clock);
        model->adoptInitialSelection();
        return model;
    }

    static QStringList slotCodes(const QList<LocaleSlot> &chips) {
        QStringList codes;
        for (const auto &slot : chips) codes.append(slot.id);
        return codes;
    }
    static QStringList names(const QList<MetadataDraft> &drafts) {
        QStringList result;
        for (const auto &draft : drafts) result.append(draft.name);
        return result;
    }
};

}

TEST_F(MetadataEditor, LocaleStripShowsPrimaryFirstThenCodesInCodePointOrder) {
    auto draft = addDraft(QStringLiteral("Acme"));
    const auto ja = addLocale(draft, QStringLiteral("ja"), QStringLiteral("Akume"));
    addLocale(draft, QStringLiteral("fr-FR"));
    addLocale(draft, QStringLiteral("de-DE"));
    auto model = makeModel();

    const auto chips = model->localeSlots();
    EXPECT_EQ(slotCodes(chips), (QStringList{QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("fr-FR"), QStringLiteral("ja")}));
    EXPECT_TRUE(chips[0].isPrimary);
    EXPECT_FALSE(chips[0].localeID);
    EXPECT_EQ(chips[3].localeID, ja.id);

    // The screen starts on the primary form; a chip shows its locale's record.
    EXPECT_FALSE(model->activeLocale());
    EXPECT_EQ(model->formKind(), MetadataEditorModel::FormKind::primary);
    model->setActiveLocale(QStringLiteral("ja"));
    ASSERT_EQ(model->formKind(), MetadataEditorModel::FormKind::additional);
    EXPECT_EQ(model->formLocale()->appName, QStringLiteral("Akume"));
    model->setActiveLocale(QStringLiteral("it-IT"));
    EXPECT_EQ(model->formKind(), MetadataEditorModel::FormKind::none);

    // A primary code sorts nowhere: it always comes first.
    auto french = addDraft(QStringLiteral("Fr"), 10, QStringLiteral("fr-FR"));
    addLocale(french, QStringLiteral("en-US"));
    addLocale(french, QStringLiteral("de-DE"));
    model->select(french.id);
    EXPECT_EQ(slotCodes(model->localeSlots()), (QStringList{QStringLiteral("fr-FR"), QStringLiteral("de-DE"), QStringLiteral("en-US")}));
}

TEST_F(MetadataEditor, BlankDraftsAreNumberedByCount) {
    auto model = makeModel();
    EXPECT_TRUE(model->drafts().isEmpty());
    EXPECT_FALSE(model->selectedDraft());
    EXPECT_FALSE(model->canTranslate());

    model->createDraft();
    ASSERT_EQ(model->drafts().size(), 1);
    EXPECT_EQ(model->selectedDraft()->name, QStringLiteral("Draft 1"));
    EXPECT_EQ(model->selectedID(), model->drafts().first().id);
    EXPECT_EQ(model->activeLocale(), QStringLiteral("en-US"));
    EXPECT_EQ(model->localeSlots(), (QList<LocaleSlot>{{QStringLiteral("en-US"), true, std::nullopt}}));
    EXPECT_EQ(store.fetch<MetadataDraft>().size(), 1);   // saved, not only shown
    EXPECT_FALSE(model->canTranslate());

    // With three drafts, New makes Draft 4, even when that name is taken.
    model->renameDraft(model->drafts().first().id, QStringLiteral("Draft 4"));
    clock.advance(60);
    model->createDraft();
    clock.advance(60);
    model->createDraft();
    EXPECT_EQ(names(model->drafts()), (QStringList{QStringLiteral("Draft 3"), QStringLiteral("Draft 2"), QStringLiteral("Draft 4")}));
    clock.advance(60);
    model->createDraft();
    EXPECT_EQ(model->selectedDraft()->name, QStringLiteral("Draft 4"));
    EXPECT_EQ(model->drafts().size(), 4);
}

TEST_F(MetadataEditor, DuplicateCopiesFiveFieldsPerLocaleAndSelectsTheCopy) {
    auto source = addDraft(QStringLiteral("Acme"), 30, QStringLiteral("de-DE"));
    source.appName = QStringLiteral("Acme");
    source.subtitle = QStringLiteral("Sub");
    source.promoText = QStringLiteral("Promo");
    source.keywords = QStringLiteral("a,b");
    source.appDescription = QStringLiteral("Desc");
    source.whatsNew = QStringLiteral("Fixes");
    source.cachedBundleID = QStringLiteral("com.acme.app");
    ASSERT_FALSE(store.save(source));
    for (const auto &code : {QStringLiteral("ja"), QStringLiteral("fr-FR")}) {
        auto locale = addLocale(source, code, QStringLiteral("Name ") + code);
        locale.subtitle = QStringLiteral("S ") + code;
        locale.whatsNew = QStringLiteral("W ") + code;
        ASSERT_FALSE(store.save(locale));
    }
    addDraft(QStringLiteral("Newer"), 5);
    auto model = makeModel();
    model->select(source.id);

    model->duplicateSelectedDraft();
    const auto copy = *model->selectedDraft();
    EXPECT_EQ(copy.name, QStringLiteral("Acme copy"));
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(model->drafts().first().id, copy.id);   // the newest heads the picker
    EXPECT_EQ(copy.locale, QStringLiteral("de-DE"));
    EXPECT_EQ(model->activeLocale(), QStringLiteral("de-DE"));
    EXPECT_EQ(copy.appName, source.appName);
    EXPECT_EQ(copy.subtitle, source.subtitle);
    EXPECT_EQ(copy.promoText, source.promoText);
    EXPECT_EQ(copy.keywords, source.keywords);
    EXPECT_EQ(copy.appDescription, source.appDescription);
    EXPECT_TRUE(copy.whatsNew.isEmpty());
    EXPECT_FALSE(copy.cachedBundleID);
    EXPECT_EQ(copy.createdAt, clock.now());

    const auto locales = store.children<LocaleMetadata>(copy.id);
    ASSERT_EQ(locales.size(), 2);
    EXPECT_EQ(locales[0].locale, QStringLiteral("ja"));   // stored order kept
    EXPECT_EQ(locales[1].appName, QStringLiteral("Name fr-FR"));
    EXPECT_EQ(locales[1].subtitle, QStringLiteral("S fr-FR"));
    EXPECT_TRUE(locales[0].whatsNew.isEmpty());
    EXPECT_TRUE(locales[1].whatsNew.isEmpty());
    EXPECT_EQ(store.children<LocaleMetadata>(source.id).size(), 2);   // the source is untouched
    EXPECT_EQ(stored(source).whatsNew, QStringLiteral("Fixes"));
}

TEST_F(MetadataEditor, RenameStampsTheDraftAndKeepsTheSelection) {
    auto older = addDraft(QStringLiteral("Older"), 60);
    addDraft(QStringLiteral("Newer"), 5);
    auto model = makeModel();
    model->select(older.id);

    model->renameDraft(older.id, QStringLiteral("  Renamed "));
    EXPECT_EQ(model->drafts().first().id, older.id);
    EXPECT_EQ(model->selectedDraft()->id, older.id);
    EXPECT_EQ(stored(older).name, QStringLiteral("  Renamed "));   // exactly as typed
    EXPECT_EQ(stored(older).updatedAt, clock.now());
}

TEST_F(MetadataEditor, DeletingSelectsTheNewestRemainingDraftAndTakesItsLocales) {
    auto a = addDraft(QStringLiteral("A"), 30, QStringLiteral("ja"));
    auto b = addDraft(QStringLiteral("B"), 20);
    auto c = addDraft(QStringLiteral("C"), 10);
    addLocale(b, QStringLiteral("fr-FR"));
    auto model = makeModel();
    model->select(b.id);
    model->setActiveLocale(QStringLiteral("fr-FR"));

    model->deleteDraft(b.id);
    EXPECT_EQ(model->selectedDraft()->id, c.id);
    EXPECT_EQ(model->activeLocale(), QStringLiteral("en-US"));
    EXPECT_TRUE(store.fetch<LocaleMetadata>().isEmpty());   // cascaded
    EXPECT_TRUE(model->saveError().isEmpty());

    model->deleteDraft(c.id);
    EXPECT_EQ(model->selectedDraft()->id, a.id);
    EXPECT_EQ(model->activeLocale(), QStringLiteral("ja"));
    model->deleteDraft(a.id);
    EXPECT_FALSE(model->selectedDraft());
    EXPECT_FALSE(model->activeLocale());
    EXPECT_TRUE(store.fetch<MetadataDraft>().isEmpty());
}

TEST_F(MetadataEditor, RemovingALocaleFallsBackToThePrimaryOnlyWhenItWasActive) {
    auto draft = addDraft(QStringLiteral("A"), 30);
    const auto fr = addLocale(draft, QStringLiteral("fr-FR"));
    const auto ja = addLocale(draft, QStringLiteral("ja"));
    auto model = makeModel();
    model->setActiveLocale(QStringLiteral("fr-FR"));

    model->removeLocale(ja.id);
    EXPECT_EQ(model->activeLocale(), QStringLiteral("fr-FR"));
    EXPECT_EQ(model->formKind(), MetadataEditorModel::FormKind::additional);
    EXPECT_EQ(stored(draft).updatedAt, clock.now());

    model->removeLocale(fr.id);
    EXPECT_EQ(model->activeLocale(), QStringLiteral("en-US"));
    EXPECT_EQ(model->formKind(), MetadataEditorModel::FormKind::primary);
    EXPECT_TRUE(store.children<LocaleMetadata>(draft.id).isEmpty());
    EXPECT_FALSE(model->canTranslate());
}

TEST_F(MetadataEditor, APendingDraftIsSelectedOnceAndConsumed) {
    auto older = addDraft(QStringLiteral("Older"), 60, QStringLiteral("de-DE"));
    auto newer = addDraft(QStringLiteral("Newer"), 5);
    navigation.setPendingDraftID(older.id.toString());

    auto first = makeModel();
    EXPECT_EQ(first->selectedDraft()->id, older.id);
    EXPECT_FALSE(first->activeLocale());   // the first selection shows the primary form without setting it
    EXPECT_EQ(first->currentLocaleCode(), QStringLiteral("de-DE"));
    EXPECT_FALSE(navigation.pendingDraftID());

    // A second visit without a new request shows the newest draft.
    first.reset();
    auto second = makeModel();
    EXPECT_EQ(second->selectedDraft()->id, newer.id);

    // A request that names no draft is dropped.
    second.reset();
    navigation.setPendingDraftID(QStringLiteral("MetadataDraft/00000000-0000-0000-0000-000000000001"));
    auto third = makeModel();
    EXPECT_EQ(third->selectedDraft()->id, newer.id);
    EXPECT_FALSE(navigation.pendingDraftID());

    // Picking another draft shows its primary locale.
    third->select(older.id);
    EXPECT_EQ(third->activeLocale(), QStringLiteral("de-DE"));
}

TEST_F(MetadataEditor, TypingIsShownAtOnceAndSavedAfterAPause) {
    auto older = addDraft(QStringLiteral("Older"), 60);
    addDraft(QStringLiteral("Newer"), 5);
    const auto fr = addLocale(older, QStringLiteral("fr-FR"));
    auto model = makeModel();
    model->edits().setDelay(std::chrono::milliseconds(30));
    model->select(older.id);
    model->setActiveLocale(QStringLiteral("fr-FR"));
    clock.advance(120);

    model->setLocaleField(fr.id, ListingField::subtitle, QStringLiteral("Sous-titre"));
    EXPECT_EQ(model->formLocale()->subtitle, QStringLiteral("Sous-titre"));
    EXPECT_EQ(model->formLocale()->updatedAt, clock.now());
    EXPECT_EQ(model->drafts().first().id, older.id);   // the draft is stamped too
    EXPECT_TRUE(store.fetch<LocaleMetadata>(fr.id)->subtitle.isEmpty());   // not yet saved
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.fetch<LocaleMetadata>(fr.id)->subtitle == QLatin1String("Sous-titre"); }, patientMs));
    EXPECT_EQ(store.fetch<LocaleMetadata>(fr.id)->updatedAt, clock.now());
    EXPECT_EQ(stored(older).updatedAt, clock.now());

    // Primary fields too; whatever is still buffered is saved when the screen goes.
    model->edits().setDelay(std::chrono::hours(1));
    model->setPrimaryField(ListingField::appName, QStringLiteral("Acme"));
    EXPECT_EQ(model->primaryValue(ListingField::appName), QStringLiteral("Acme"));
    model.reset();
    EXPECT_EQ(stored(older).appName, QStringLiteral("Acme"));
}

TEST_F(MetadataEditor, SavesWriteOnlyTheEditedFieldsOverWhatOthersSaved) {
    auto draft = addDraft(QStringLiteral("A"));
    auto model = makeModel();
    model->edits().setDelay(std::chrono::hours(1));
    model->setPrimaryField(ListingField::subtitle, QStringLiteral("Typed here"));

    // Another screen (the assistant card) writes the app name meanwhile.
    auto other = stored(draft);
    other.appName = QStringLiteral("From the card");
    ASSERT_FALSE(store.save(other));
    EXPECT_EQ(model->primaryValue(ListingField::appName), QStringLiteral("From the card"));
    EXPECT_EQ(model->primaryValue(ListingField::subtitle), QStringLiteral("Typed here"));

    model->flush();
    EXPECT_EQ(stored(draft).appName, QStringLiteral("From the card"));
    EXPECT_EQ(stored(draft).subtitle, QStringLiteral("Typed here"));
}

// An edit moves its draft to its place in the newest-first list without
// sorting the list again: ahead of every older draft and, among drafts of the
// same moment, where it stood before. The list is the same once saved, and the
// same as a fresh read of the store.
TEST_F(MetadataEditor, AnEditedDraftTakesItsPlaceInTheNewestFirstList) {
    const auto order = [](const char *names) { return QString::fromUtf8(names).split(QLatin1Char(',')); };
    struct Case {
        const char *edited;
        int stampMinutesAgo;
        const char *expected;
    };
    const Case cases[] = {
        {"Oldest", 0, "Oldest,New,Tie 1,Tie 2,Tie 3"},
        {"Oldest", 10, "New,Tie 1,Tie 2,Tie 3,Oldest"},   // after the drafts of that moment, as it stood after them
        {"New", 10, "New,Tie 1,Tie 2,Tie 3,Oldest"},      // before them, as it stood before them
        {"Tie 2", 10, "New,Tie 1,Tie 2,Tie 3,Oldest"},
        {"Tie 1", 20, "New,Tie 2,Tie 3,Tie 1,Oldest"},
        {"Tie 3", 5, "New,Tie 3,Tie 1,Tie 2,Oldest"},
        {"New", 40, "Tie 1,Tie 2,Tie 3,Oldest,New"},
    };
    const QDateTime start = clock.now();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.edited) + " stamped " + std::to_string(c.stampMinutesAgo) + " minutes ago");
        for (const auto &draft : store.fetch<MetadataDraft>()) ASSERT_FALSE(store.remove(draft.id));
        clock.set(start);
        QHash<QString, PersistentId> ids;
        for (const auto &[name, minutesAgo] : {std::pair{"New", 5}, {"Tie 1", 10}, {"Tie 2", 10}, {"Tie 3", 10}, {"Oldest", 30}})
            ids.insert(QString::fromUtf8(name), addDraft(QString::fromUtf8(name), minutesAgo).id);
        auto model = makeModel();
        model->edits().setDelay(std::chrono::hours(1));
        ASSERT_EQ(names(model->drafts()), order("New,Tie 1,Tie 2,Tie 3,Oldest"));

        const PersistentId edited = ids.value(QString::fromUtf8(c.edited));
        model->select(edited);
        clock.set(start.addSecs(-60 * c.stampMinutesAgo));
        model->setPrimaryField(ListingField::subtitle, QStringLiteral("Edited"));
        EXPECT_EQ(names(model->drafts()), order(c.expected));
        model->flush();   // the store's change notice reads the saved draft again
        EXPECT_EQ(store.fetch<MetadataDraft>(edited)->subtitle, QStringLiteral("Edited"));
        EXPECT_EQ(names(model->drafts()), order(c.expected));
        EXPECT_EQ(names(makeModel()->drafts()), order(c.expected));

        // A save from another screen moves its draft the same way.
        auto oldest = *store.fetch<MetadataDraft>(ids.value(QStringLiteral("Oldest")));
        oldest.updatedAt = start.addSecs(60);
        ASSERT_FALSE(store.save(oldest));
        EXPECT_EQ(names(model->drafts()).first(), QStringLiteral("Oldest"));
        EXPECT_EQ(names(model->drafts()), names(makeModel()->drafts()));
    }
}

TEST_F(MetadataEditor, AFailedSaveIsShownAndTheTypingKept) {
    auto draft = addDraft(QStringLiteral("A"));
    auto model = makeModel();
    model->edits().setDelay(std::chrono::hours(1));
    failWritesOf(QStringLiteral("MetadataDraft"), true);

    model->setPrimaryField(ListingField::keywords, QStringLiteral("tide,chart"));
    model->flush();
    EXPECT_TRUE(model->saveError().startsWith(QStringLiteral("Couldn't save your changes: "))) << model->saveError();
    EXPECT_TRUE(model->saveError().contains(QStringLiteral("disk is full"))) << model->saveError();
    EXPECT_EQ(model->primaryValue(ListingField::keywords), QStringLiteral("tide,chart"));
    EXPECT_TRUE(stored(draft).keywords.isEmpty());

    failWritesOf(QStringLiteral("MetadataDraft"), false);
    model->flush();
    EXPECT_TRUE(model->saveError().isEmpty());
    EXPECT_EQ(stored(draft).keywords, QStringLiteral("tide,chart"));
}

TEST_F(MetadataEditor, PrimaryLocaleMenuRefusesACodeHeldAsAFurtherLocale) {
    auto draft = addDraft(QStringLiteral("A"), 30);
    addLocale(draft, QStringLiteral("ja"));
    auto model = makeModel();

    EXPECT_FALSE(model->canChoosePrimaryLocale(QStringLiteral("ja")));
    EXPECT_FALSE(model->choosePrimaryLocale(QStringLiteral("ja")));
    EXPECT_EQ(stored(draft).locale, QStringLiteral("en-US"));
    EXPECT_EQ(stored(draft).updatedAt, draft.updatedAt);

    EXPECT_TRUE(model->choosePrimaryLocale(QStringLiteral("de-DE")));
    EXPECT_EQ(stored(draft).locale, QStringLiteral("de-DE"));
    EXPECT_EQ(stored(draft).updatedAt, clock.now());
    EXPECT_EQ(model->activeLocale(), QStringLiteral("de-DE"));
    EXPECT_EQ(model->formKind(), MetadataEditorModel::FormKind::primary);

    // Choosing the current primary locale again still stamps the draft.
    clock.advance(300);
    EXPECT_TRUE(model->choosePrimaryLocale(QStringLiteral("de-DE")));
    EXPECT_EQ(stored(draft).updatedAt, clock.now());
}

TEST_F(MetadataEditor, AddLocaleOffersTheRemainingStoreLocalesInTableOrder) {
    auto draft = addDraft(QStringLiteral("A"), 30);
    auto model = makeModel();
    auto available = model->availableLocales();
    ASSERT_EQ(available.size(), 38);
    EXPECT_EQ(available.first(), AppStoreLocale::enGB);
    EXPECT_EQ(available.last(), AppStoreLocale::hrHR);

    EXPECT_TRUE(model->addLocale(QStringLiteral("fr-FR")));
    const auto locales = store.children<LocaleMetadata>(draft.id);
    ASSERT_EQ(locales.size(), 1);
    EXPECT_EQ(locales[0].locale, QStringLiteral("fr-FR"));
    EXPECT_TRUE(locales[0].appName.isEmpty() && locales[0].whatsNew.isEmpty());
    EXPECT_EQ(locales[0].updatedAt, clock.now());
    EXPECT_EQ(stored(draft).updatedAt, clock.now());
    EXPECT_EQ(model->activeLocale(), QStringLiteral("fr-FR"));
    EXPECT_EQ(model->formKind(), MetadataEditorModel::FormKind::additional);
    EXPECT_TRUE(model->canTranslate());

    EXPECT_FALSE(model->addLocale(QStringLiteral("fr-FR")));   // never a second fr-FR
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 1);

    for (const auto locale : allCases<AppStoreLocale>()) model->addLocale(rawValue(locale));
    EXPECT_TRUE(model->availableLocales().isEmpty());
    EXPECT_EQ(store.children<LocaleMetadata>(draft.id).size(), 38);
}

TEST_F(MetadataEditor, AnOutsidePrimaryCodeExcludesNothingFromTheOffer) {
    addDraft(QStringLiteral("A"), 30, QStringLiteral("xx-XX"));
    auto model = makeModel();
    EXPECT_EQ(model->availableLocales().size(), 39);
    EXPECT_EQ(model->localeSlots().first().id, QStringLiteral("xx-XX"));
}

TEST_F(MetadataEditor, AnImportedDraftIsSelectedWithItsPrimaryLocale) {
    addDraft(QStringLiteral("Old"), 30);
    auto model = makeModel();
    auto imported = addDraft(QStringLiteral("Imported"), 60, QStringLiteral("ja"));
    model->selectImportedDraft(imported.id);
    EXPECT_EQ(model->selectedDraft()->id, imported.id);
    EXPECT_EQ(model->activeLocale(), QStringLiteral("ja"));
}
