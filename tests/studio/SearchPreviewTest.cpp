/*
 * Tests how stored drafts, icons and screenshots become the search preview: the field meters, the
 * model's selection, the picker, the rendered share card and its saving. The fixture tests seed a
 * temporary store with records of chosen ages, since what gets selected by default depends on
 * which record is newest. A model or view is then built over that same store, and later writes to
 * the store must show through it. The meter test and the card rendering test work on values built
 * by hand and never touch the stored records.
 */
#include "studio/SearchPreviewModel.h"

#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "studio/StudioFixture.h"
#include "studio/views/SearchPreviewView.h"
#include "support/Patience.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/StatusLine.h"

#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QFile>

namespace {

struct SearchPreview : StudioFixture {
    // The age goes in as minutes before now, so a smaller number is a newer draft. An omitted
    // `appName` stays empty, which is what makes labels and file names fall back to the draft's
    // own name.
    MetadataDraft addDraft(const QString &name, int minutesAgo, const QString &appName = {}) {
        auto draft = MetadataDraft::create(name);
        draft.appName = appName;
        draft.createdAt = draft.updatedAt = clockAt(-minutesAgo);
        // The store returns an error that is empty on success, hence EXPECT_FALSE. ASSERT can't be
        // used here, because it returns without a value and this helper returns the draft.
        EXPECT_FALSE(store.insert(draft));
        return draft;
    }
    // Without `withImage` the icon is stored with no master image, so it can be the newest icon
    // and still be left out of the readable ones.
    IconProject addIcon(const QString &name, int minutesAgo, bool withImage) {
        auto icon = IconProject::create(name);
        icon.updatedAt = clockAt(-minutesAgo);
        if (withImage) {
            EXPECT_TRUE(icon.setMasterImage(solidImage(Qt::blue, {64, 64})));
        }
        EXPECT_FALSE(store.insert(icon));
        return icon;
    }
};

}

// Counts are user-perceived characters of the whole stored text.
TEST(FieldMeters, CountGraphemesAgainstTheLimits) {
    struct Case {
        QString appName;
        int count;
        bool ok;
    };
    // The emoji row holds 28 + 4 + 8 = 40 UTF-16 units yet must count as 30, so `QString::size()`
    // would fail it. The empty name is not ok although it is under the limit, and three spaces
    // count as 3 because nothing is trimmed.
    const Case cases[] = {
        {QString(), 0, false},
        {QString(30, u'a'), 30, true},
        {QString(31, u'a'), 31, false},
        {QString(20, u'a'), 20, true},
        // 28 letters and two emoji (a flag and a family of four code points): 30.
        {QString(28, u'b') + QStringLiteral("\U0001F1EB\U0001F1F7\U0001F468\u200D\U0001F469\u200D\U0001F467"), 30, true},
        {QStringLiteral("   "), 3, true},
    };
    for (const auto &c : cases) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft"));
        draft.appName = c.appName;
        const auto meters = FieldMeter::of(draft);
        ASSERT_EQ(meters.size(), 3);
        EXPECT_EQ(meters[0].label, QStringLiteral("App name"));
        EXPECT_EQ(meters[0].count, c.count) << c.appName.toStdString();
        EXPECT_EQ(meters[0].ok(), c.ok) << c.appName.toStdString();
    }
    auto draft = MetadataDraft::create(QStringLiteral("Draft"));
    // 99 letters and a trailing comma make exactly 100, which still passes; the `x` added below
    // makes 101 and fails. Separators therefore use up the limit like any other character.
    draft.keywords = QString(99, u'k') + u',';
    EXPECT_TRUE(FieldMeter::of(draft)[2].ok());
    EXPECT_EQ(FieldMeter::of(draft)[2].counter(), QStringLiteral("100/100"));
    draft.keywords += u'x';
    EXPECT_FALSE(FieldMeter::of(draft)[2].ok());
    EXPECT_EQ(FieldMeter::of(draft)[1].counter(), QStringLiteral("0/30"));
}

TEST_F(SearchPreview, PendingDraftIsSelectedOnceThenTheNewest) {
    const auto older = addDraft(QStringLiteral("Older"), 60);
    const auto newest = addDraft(QStringLiteral("Untitled draft"), 5, QStringLiteral("Focus Timer"));
    SidebarSelectionStore navigation;
    // The pending ID lives in `navigation`, which outlives the models below. The first
    // `applyDefaultSelection` clears it, so the second model finds no request and takes the draft
    // from 5 minutes ago over the one from 60.
    navigation.setPendingDraftID(older.id.toString());
    {
        SearchPreviewModel model(store);
        model.applyDefaultSelection(navigation);
        EXPECT_EQ(model.selectedDraft()->id, older.id);
        EXPECT_FALSE(navigation.pendingDraftID());
    }
    SearchPreviewModel again(store);
    again.applyDefaultSelection(navigation);
    EXPECT_EQ(again.selectedDraft()->id, newest.id);
    EXPECT_EQ(SearchPreviewModel::draftLabel(*again.selectedDraft()), QStringLiteral("Focus Timer (Untitled draft)"));
    EXPECT_EQ(SearchPreviewModel::draftLabel(older), QStringLiteral("Older"));
    EXPECT_EQ(SearchPreviewModel::shareFileName(newest), QStringLiteral("App Store Preview Focus Timer.png"));
    EXPECT_EQ(SearchPreviewModel::shareFileName(older), QStringLiteral("App Store Preview Older.png"));

    // A request for a draft that is gone is used up and the newest shows.
    navigation.setPendingDraftID(QStringLiteral("MetadataDraft/00000000-0000-0000-0000-000000000000"));
    SearchPreviewModel third(store);
    third.applyDefaultSelection(navigation);
    EXPECT_EQ(third.selectedDraft()->id, newest.id);
    EXPECT_FALSE(navigation.pendingDraftID());

    // Deleting the chosen draft falls back to the newest remaining one.
    third.selectDraft(older.id);
    // The selection is by ID and the draft is removed behind the model's back. The next read must
    // notice this at once, as no event loop runs in between.
    ASSERT_FALSE(store.remove(older.id));
    EXPECT_EQ(third.selectedDraft()->id, newest.id);
    EXPECT_EQ(third.searchTerm(), QStringLiteral("todo"));
}

TEST_F(SearchPreview, IconsAndScreenshotsSkipUnreadableImages) {
    addDraft(QStringLiteral("Draft"), 1);
    const auto first = addIcon(QStringLiteral("Old icon"), 30, true);
    const auto second = addIcon(QStringLiteral("Mid icon"), 20, true);
    const auto blank = addIcon(QStringLiteral("New icon"), 10, false);
    // Shots 0 to 3 are 50, 40, 30 and 20 minutes old and have a screenshot; Shot 4 is 10 minutes
    // old and has none. Four could be shown, but the preview is expected to give three.
    for (int i = 0; i < 5; ++i) addProject(QStringLiteral("Shot %1").arg(i), 50 - i * 10, i != 4);   // the newest has none
    SearchPreviewModel model(store);
    const auto icons = model.readableIcons();
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0].id, second.id);
    EXPECT_EQ(model.selectedIcon()->id, second.id);
    // The two selections differ here: the picker stays on the newest icon, which has no image,
    // while the tile uses the newest readable one. Choosing a readable icon brings them together
    // and empties the explanation.
    EXPECT_EQ(model.iconPickerSelection(), blank.id);
    EXPECT_EQ(model.unlistedIconText(), QStringLiteral("\u201CNew icon\u201D has no master image"));
    model.selectIcon(first.id);
    EXPECT_EQ(model.selectedIcon()->id, first.id);
    EXPECT_EQ(model.unlistedIconText(), QString());
    EXPECT_EQ(model.previewScreenshots().size(), 3);

    const auto content = model.tileContent(Qt::red);
    // The draft has no app name, so the tile shows the draft's name.
    EXPECT_EQ(content.displayName, QStringLiteral("Draft"));
    ASSERT_TRUE(content.icon);
}

// No icon has a master image: the picker shows no entry as chosen, and says why.
TEST_F(SearchPreview, AnIconPickerWithNothingToShowSaysWhy) {
    addDraft(QStringLiteral("Draft"), 1);
    addIcon(QStringLiteral("Blank icon"), 10, false);
    SidebarSelectionStore navigation;
    SearchPreviewView view(store, navigation);
    view.show();
    // The picker is recognised by its first entry, as the view may hold other combo boxes.
    QComboBox *picker = nullptr;
    for (auto *combo : view.findChildren<QComboBox *>())
        if (combo->count() > 0 && combo->itemText(0) == QStringLiteral("\u2014 Auto \u2014")) picker = combo;
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->count(), 1);
    // A combo box shows its placeholder only while the index is -1, so both this and the text are
    // needed for the reason to be visible.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->placeholderText(), QStringLiteral("No icon has a master image yet"));

    // Once one has, it is listed and the words go.
    addIcon(QStringLiteral("Drawn icon"), 5, true);
    // The wait runs the event loop so that the view can follow the insert. Two entries are the
    // Auto one and the new icon; the blank icon stays unlisted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->count() == 2; }, patientMs));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Drawn icon"));
    EXPECT_EQ(picker->placeholderText(), QString());
}

// Typing a search term redraws the tile from the icon decoded before; a new
// master picture is decoded and shown.
TEST_F(SearchPreview, TypingATermKeepsTheDecodedIconUntilItsPictureChanges) {
    addDraft(QStringLiteral("Draft"), 1);
    auto icon = addIcon(QStringLiteral("Icon"), 10, true);
    SearchPreviewModel model(store);
    int termChanges = 0, otherChanges = 0;
    QObject::connect(&model, &SearchPreviewModel::searchTermChanged, [&] { ++termChanges; });
    QObject::connect(&model, &SearchPreviewModel::changed, [&] { ++otherChanges; });
    const auto before = model.tileContent(Qt::red).icon;
    ASSERT_TRUE(before);
    model.setSearchTerm(QStringLiteral("to-do lists"));
    const auto typed = model.tileContent(Qt::red);
    EXPECT_EQ(typed.searchTerm, QStringLiteral("to-do lists"));
    ASSERT_TRUE(typed.icon);
    // Copies of a QImage share a cache key, while a fresh decode gets a new one. Comparing pixels
    // would not tell the two apart.
    EXPECT_EQ(typed.icon->cacheKey(), before->cacheKey());
    EXPECT_EQ(termChanges, 1);
    EXPECT_EQ(otherChanges, 0);   // the pickers and meters stay as they are

    ASSERT_TRUE(icon.setMasterImage(solidImage(Qt::yellow, {64, 64})));
    // `icon` is a local value, so the new picture reaches the model only through this save.
    ASSERT_FALSE(store.save(icon));
    const auto replaced = model.tileContent(Qt::red).icon;
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->pixelColor(5, 5), QColor(Qt::yellow));
}

// The share card is 600 × 820 points drawn at scale 2, whatever it holds.
TEST_F(SearchPreview, ShareCardRendersAt1200By1640) {
    SearchTileContent content;
    content.displayName = QStringLiteral("Focus Timer: a name much too long for one line of the tile");
    content.subtitle = QStringLiteral("A subtitle that is long enough to wrap onto a second line and then some more words");
    // This is the emptiest card: no term, no icon and no screenshots, with texts long enough to
    // strain the layout. The size must not depend on any of it.
    content.searchTerm = QString();
    const QImage empty = SearchTile::renderShareCard(content);
    EXPECT_EQ(empty.size(), QSize(1200, 1640));
    // Near-white background at the corner, the white tile inside.
    EXPECT_EQ(QColor(empty.pixel(4, 4)).red(), 250);
    content.screenshots = {solidImage(Qt::red, {300, 650})};
    const QImage one = SearchTile::renderShareCard(content);
    EXPECT_EQ(one.size(), QSize(1200, 1640));
    EXPECT_NE(one, empty);
    EXPECT_GT(SearchTile::tileHeight(440), 70 + 200);
}

// "Save image…" says on the share card's status line what became of the file:
// a place that can't take it is a failure with the reason, never silence.
TEST_F(SearchPreview, SavingTheShareCardReportsEveryOutcome) {
    addDraft(QStringLiteral("Draft"), 1, QStringLiteral("Focus Timer"));
    SidebarSelectionStore navigation;
    SearchPreviewView view(store, navigation);
    // A directory takes the name, so writing an image file to that path has to fail.
    QDir().mkpath(folder.path(QStringLiteral("taken.png")));
    // The successful case comes last because the cancel check after the loop expects its status to
    // be still there. The long name is 304 characters, above the 255 that common file systems
    // allow.
    const struct {
        QString target;
        bool saved;
    } cases[] = {
        {folder.path(QStringLiteral("missing/folder/card.png")), false},   // no such folder
        {folder.path(QStringLiteral("taken.png")), false},                  // a folder of that name
        {folder.path(QString(300, u'x') + QStringLiteral(".png")), false},  // a name longer than a file system takes
        {folder.path(QStringLiteral("App Store Preview Focus Timer.png")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QString suggested;
        // Stands in for the file dialog and must answer before `saveCardImage` returns. It holds
        // references to this pass's locals, so it has to be replaced before the next save, as each
        // pass and the cancel step do.
        view.setSaveChooser([&](const QString &name) {
            suggested = name;
            return c.target;
        });
        view.saveCardImage();
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("/App Store Preview Focus Timer.png")));
        if (c.saved) {
            EXPECT_EQ(view.shareStatus()->kind(), StatusLine::Kind::success);
            EXPECT_EQ(view.shareStatus()->text(), QStringLiteral("Saved App Store Preview Focus Timer.png"));
            EXPECT_EQ(QImage(c.target).size(), QSize(1200, 1640));
        } else {
            EXPECT_EQ(view.shareStatus()->kind(), StatusLine::Kind::failure);
            EXPECT_TRUE(view.shareStatus()->text().startsWith(QStringLiteral("Save failed: "))) << view.shareStatus()->text();
            // The text must go on after the prefix, so a failure without a reason is caught.
            EXPECT_GT(view.shareStatus()->text().size(), QStringLiteral("Save failed: ").size());
        }
    }
    // Cancelling the panel writes nothing and leaves the last outcome alone.
    view.setSaveChooser([](const QString &) { return QString(); });
    view.saveCardImage();
    EXPECT_EQ(view.shareStatus()->kind(), StatusLine::Kind::success);
}
