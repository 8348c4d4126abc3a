// The launch checklist against a real store file: seeding, ordering,
// sections and counts, adding, ticking and deleting.
#include "launch/LaunchChecklistModel.h"
#include "store/ObjectStore.h"
#include "support/Temp.h"

#include <gtest/gtest.h>

namespace {

struct Checklist : ::testing::Test {
    TempFolder folder;
    ObjectStore store;

    void SetUp() override {
        auto error = store.open(folder.path(QStringLiteral("Tolvaren.sqlite")));
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    ChecklistItem add(const QString &title, ChecklistCategory category, int order, bool done = false) {
        auto item = ChecklistItem::create(title, {}, category, order);
        item.isDone = done;
        EXPECT_FALSE(store.insert(item));
        return item;
    }
};

QStringList titles(const QList<ChecklistItem> &items) {
    QStringList found;
    for (const auto &item : items) found.append(item.title);
    return found;
}

}

TEST_F(Checklist, AnEmptyChecklistIsSeededOnceWithTheTwelveDefaults) {
    LaunchChecklistModel model(store);
    EXPECT_FALSE(model.seedIfNeeded());
    ASSERT_EQ(model.items().size(), 12);
    EXPECT_EQ(model.doneCount(), 0);
    EXPECT_EQ(model.items(ChecklistCategory::appStore).size(), 4);
    EXPECT_EQ(model.items(ChecklistCategory::direct).size(), 3);
    EXPECT_EQ(model.items(ChecklistCategory::productHunt).size(), 3);
    EXPECT_EQ(model.items(ChecklistCategory::general).size(), 2);
    const auto appStore = model.items(ChecklistCategory::appStore);
    EXPECT_EQ(appStore[1].title, QStringLiteral("Screenshots for every required size"));
    EXPECT_EQ(appStore[1].detail, QStringLiteral("6.9\", 6.5\", 5.5\", iPad 13\", Mac"));
    EXPECT_EQ(appStore[1].detail.size(), 31);
    EXPECT_EQ(model.items(ChecklistCategory::productHunt)[0].detail,
              QStringLiteral("Gallery (4\u20136 images), 800\u00D7600 thumbnail, GIF"));
    EXPECT_EQ(model.sections(), (QList<ChecklistCategory>{ChecklistCategory::appStore, ChecklistCategory::direct,
                                                         ChecklistCategory::productHunt, ChecklistCategory::general}));

    // Again with items: nothing more. Once all are gone, the defaults come back.
    EXPECT_FALSE(model.seedIfNeeded());
    EXPECT_EQ(store.fetch<ChecklistItem>().size(), 12);
    for (const auto &item : store.fetch<ChecklistItem>()) ASSERT_FALSE(model.remove(item.id));
    EXPECT_TRUE(model.items().isEmpty());
    EXPECT_TRUE(model.sections().isEmpty());
    EXPECT_EQ(model.progress(), 0.0);
    EXPECT_FALSE(model.seedIfNeeded());
    EXPECT_EQ(model.items().size(), 12);
}

TEST_F(Checklist, AddingTrimsSpacesAndTabsAndGoesAfterTheHighestOrderOfItsCategory) {
    add(QStringLiteral("a"), ChecklistCategory::direct, 0);
    add(QStringLiteral("b"), ChecklistCategory::direct, 7);
    add(QStringLiteral("c"), ChecklistCategory::direct, 2);
    add(QStringLiteral("other"), ChecklistCategory::appStore, 30);
    LaunchChecklistModel model(store);

    EXPECT_FALSE(model.addItem(QStringLiteral(" \t\u00A0Record demo video  "), ChecklistCategory::direct));
    const auto direct = model.items(ChecklistCategory::direct);
    EXPECT_EQ(titles(direct), (QStringList{"a", "c", "b", "Record demo video"}));
    EXPECT_EQ(direct.last().order, 8);
    EXPECT_EQ(direct.last().detail, QString());
    EXPECT_FALSE(direct.last().isDone);

    EXPECT_FALSE(model.addItem(QStringLiteral("First hunt"), ChecklistCategory::productHunt));
    EXPECT_EQ(model.items(ChecklistCategory::productHunt).first().order, 0);

    // Blank titles add nothing; a line break is no blank.
    for (const char *blank : {"", "   ", "\t \t", "\u2003"}) EXPECT_FALSE(model.addItem(QString::fromUtf8(blank), ChecklistCategory::general));
    EXPECT_EQ(model.items().size(), 6);
    EXPECT_EQ(LaunchChecklistModel::trimmedTitle(QStringLiteral(" x\n")), QStringLiteral("x\n"));
}

TEST_F(Checklist, SectionsFollowCategoryOrderAndCountTheirOwnItems) {
    add(QStringLiteral("press"), ChecklistCategory::general, 0, true);
    add(QStringLiteral("store 2"), ChecklistCategory::appStore, 2);
    add(QStringLiteral("store 1"), ChecklistCategory::appStore, 1, true);
    ChecklistItem odd = ChecklistItem::create(QStringLiteral("unknown kind"), {}, ChecklistCategory::appStore, 5);
    odd.categoryRaw = QStringLiteral("Marketing");   // names no category: Press & Comms
    ASSERT_FALSE(store.insert(odd));
    LaunchChecklistModel model(store);

    EXPECT_EQ(model.sections(), (QList<ChecklistCategory>{ChecklistCategory::appStore, ChecklistCategory::general}));
    EXPECT_EQ(titles(model.items(ChecklistCategory::appStore)), (QStringList{"store 1", "store 2"}));
    EXPECT_EQ(titles(model.items(ChecklistCategory::general)), (QStringList{"press", "unknown kind"}));
    EXPECT_EQ(LaunchChecklistModel::doneCount(model.items(ChecklistCategory::general)), 1);
    EXPECT_EQ(model.doneCount(), 2);
    EXPECT_DOUBLE_EQ(model.progress(), 0.5);
    EXPECT_FALSE(model.isComplete());

    const auto items = model.items();   // a copy: each write reloads the model's list
    for (const auto &item : items) ASSERT_FALSE(model.setDone(item.id, true));
    EXPECT_TRUE(model.isComplete());
    EXPECT_DOUBLE_EQ(model.progress(), 1.0);
    ASSERT_FALSE(model.setDone(model.items().first().id, false));
    EXPECT_FALSE(model.isComplete());
    EXPECT_EQ(LaunchChecklistModel::categoryLabel(ChecklistCategory::general), QStringLiteral("Press & Comms"));
}
