/*
 * Checks two stores behind a sidebar: one holds the selected item and a pending draft ID, the
 * other keeps the visibility of items in Defaults. They signal by different rules: the selection
 * store stays silent when a value is set again, while the visibility store raises its revision
 * even then. A pending draft ID is good for one resolve, which clears it whether or not a draft
 * matches. The visibility tests share a fixture whose settings lie in a temporary folder, so each
 * starts with nothing stored.
 */
#include "platform/Defaults.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(SidebarSelectionStore, StartsOnHomeAndSignalsOnlyRealChanges) {
    SidebarSelectionStore store;
    EXPECT_EQ(store.selection(), SidebarItem(SidebarItem::home));
    EXPECT_FALSE(store.pendingDraftID().has_value());

    QSignalSpy selection(&store, &SidebarSelectionStore::selectionChanged);
    store.setSelection(SidebarItem::home);
    EXPECT_EQ(selection.count(), 0);
    store.setSelection(SidebarItem::reviews);
    store.setSelection(SidebarItem::reviews);
    EXPECT_EQ(selection.count(), 1);
    // No selection is a state of its own: going to it from reviews signals once, repeating it
    // doesn't, so the count goes from 1 to 2.
    store.setSelection(std::nullopt);
    store.setSelection(std::nullopt);
    EXPECT_EQ(selection.count(), 2);

    QSignalSpy pending(&store, &SidebarSelectionStore::pendingDraftIDChanged);
    store.setPendingDraftID(std::nullopt);
    store.setPendingDraftID(QStringLiteral("MetadataDraft/1"));
    store.setPendingDraftID(QStringLiteral("MetadataDraft/1"));
    EXPECT_EQ(pending.count(), 1);
}

TEST(SidebarSelectionStore, ResolvingTakesTheFirstMatchAndAlwaysClears) {
    struct Case {
        const char *name;
        std::optional<QString> pending;
        QStringList drafts;
        std::optional<qsizetype> expected;
        // The trailing underscore is needed because Qt by default defines signals as a macro.
        int signals_;   // pendingDraftIDChanged while resolving
    };
    const QString a = QStringLiteral("MetadataDraft/aaaa"), b = QStringLiteral("MetadataDraft/bbbb");
    const Case cases[] = {
        {"nothing pending", std::nullopt, {a, b}, std::nullopt, 0},
        {"no match", QStringLiteral("MetadataDraft/gone"), {a, b}, std::nullopt, 1},
        {"empty list", a, {}, std::nullopt, 1},
        {"a match", b, {a, b}, 1, 1},
        {"two equal texts: the earliest wins", b, {a, b, b}, 1, 1},
        {"compared as exact text", QStringLiteral("metadatadraft/aaaa"), {a}, std::nullopt, 1},
    };
    for (const auto &c : cases) {
        SidebarSelectionStore store;
        store.setPendingDraftID(c.pending);
        // The spy is made after the ID is set, so it counts the clearing alone: one signal, or
        // none if nothing was pending.
        QSignalSpy spy(&store, &SidebarSelectionStore::pendingDraftIDChanged);
        EXPECT_EQ(store.resolvePendingDraftIndex(c.drafts), c.expected) << c.name;
        EXPECT_FALSE(store.pendingDraftID().has_value()) << c.name;
        EXPECT_EQ(spy.count(), c.signals_) << c.name;
    }
}

TEST(SidebarSelectionStore, ResolvingOverDraftsReturnsTheDraftsIdentifierAndStopsAtTheFirstMatch) {
    struct Draft {
        int id;
        QString text;
    };
    // Drafts 2 and 3 share a text but not an id, so the id that comes back tells which of them was
    // taken.
    const QList<Draft> drafts{{1, QStringLiteral("D/1")}, {2, QStringLiteral("D/2")}, {3, QStringLiteral("D/2")}};
    SidebarSelectionStore store;
    store.setPendingDraftID(QStringLiteral("D/2"));
    int looked = 0;
    // The first callable makes the result from the matching draft, the second gives the text to
    // compare with the pending ID.
    const auto id = store.resolvePendingDraft(drafts, [](const Draft &d) { return d; },
                                              [&](const Draft &d) { ++looked; return d.text; });
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->id, 2);
    EXPECT_FALSE(store.pendingDraftID().has_value());
    EXPECT_EQ(looked, 2);   // the walk stops at the first match
}

TEST(SidebarSelectionStore, ResolvesAPendingDraftAmongListingDrafts) {
    auto a = MetadataDraft::create(QStringLiteral("A"));
    auto b = MetadataDraft::create(QStringLiteral("B"));
    a.id = PersistentId::create(ModelType::MetadataDraft);
    b.id = PersistentId::create(ModelType::MetadataDraft);
    SidebarSelectionStore store;
    // The pending ID goes in as text, but resolving gives back the draft's own identifier, not
    // that text.
    store.setPendingDraftID(b.id.toString());
    EXPECT_EQ(store.resolvePendingDraft(QList<MetadataDraft>{a, b}), b.id);
    EXPECT_FALSE(store.pendingDraftID().has_value());
    EXPECT_FALSE(store.resolvePendingDraft(QList<MetadataDraft>{a, b}).has_value());   // used once
}

// The member order matters: the store is built on defaults, and defaults on a path in folder.
// Members are destroyed in reverse, so the folder goes last.
class SidebarVisibility : public ::testing::Test {
protected:
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    SidebarVisibilityStore store{defaults};
};

TEST_F(SidebarVisibility, DefaultsFollowTheHiddenSetAndChangesCount) {
    EXPECT_FALSE(store.isVisible(SidebarItem::crashes));
    EXPECT_TRUE(store.isVisible(SidebarItem::reviews));
    QSignalSpy spy(&store, &SidebarVisibilityStore::revisionChanged);
    store.setVisible(SidebarItem::crashes, true);
    EXPECT_TRUE(store.isVisible(SidebarItem::crashes));
    EXPECT_EQ(store.revision(), 1);
    store.setVisible(SidebarItem::crashes, true);   // the same value still counts
    EXPECT_EQ(store.revision(), 2);
    EXPECT_EQ(spy.count(), 2);
    // The choice is stored as a real bool, since a value of another type would read as absent.
    EXPECT_TRUE(defaults.value(QStringLiteral("Tolvaren.Sidebar.show.crashes")).isBool());
}

TEST_F(SidebarVisibility, ResetRemovesEveryKeyAndCountsOnce) {
    // Both values are the opposite of the item's default, so the checks after the reset fail if a
    // stored value is still used.
    store.setVisible(SidebarItem::reviews, false);
    store.setVisible(SidebarItem::crashes, true);
    const int before = store.revision();
    store.reset();
    EXPECT_EQ(store.revision(), before + 1);
    EXPECT_FALSE(defaults.contains(QStringLiteral("Tolvaren.Sidebar.show.reviews")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("Tolvaren.Sidebar.show.crashes")));
    EXPECT_TRUE(store.isVisible(SidebarItem::reviews));
    EXPECT_FALSE(store.isVisible(SidebarItem::crashes));
}

TEST_F(SidebarVisibility, AValueThatIsNotABoolReadsAsAbsent) {
    // Taken as bools, the text "false" would hide reviews and 1 would show crashes; both items
    // keep their defaults instead.
    defaults.setValue(QStringLiteral("Tolvaren.Sidebar.show.reviews"), QStringLiteral("false"));
    defaults.setValue(QStringLiteral("Tolvaren.Sidebar.show.crashes"), 1);
    EXPECT_TRUE(store.isVisible(SidebarItem::reviews));
    EXPECT_FALSE(store.isVisible(SidebarItem::crashes));
}
