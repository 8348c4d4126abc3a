/*
 * Maps checklist tasks to their stored columns, numbers them within a category and fills an empty
 * checklist. Seeding turns the built-in task table into items through create() and hands them to
 * the store as one list. The category is stored as text and read back through category().
 */
#include "store/ChecklistItem.h"

#include "store/ObjectStore.h"

using namespace Storage;

const Schema<ChecklistItem> &ChecklistItem::schema() {
    static const Schema<ChecklistItem> schema{
        column("title", &ChecklistItem::title),
        column("detail", &ChecklistItem::detail),
        column("isDone", &ChecklistItem::isDone),
        column("categoryRaw", &ChecklistItem::categoryRaw),
        column("order", &ChecklistItem::order),
        column("createdAt", &ChecklistItem::createdAt),
    };
    return schema;
}

ChecklistItem ChecklistItem::create(const QString &title, const QString &detail, ChecklistCategory category, int order) {
    ChecklistItem item;
    item.title = title;
    item.detail = detail;
    item.categoryRaw = rawValue(category);
    item.order = order;
    return item;
}

// Orders 0, 1 and 4 in a category give 5, and deleting the item at 4 makes the next one 2. Items
// whose stored category text is unknown count towards general, since category() reads them so.
int ChecklistItem::nextOrder(const QList<ChecklistItem> &items, ChecklistCategory category) {
    int next = 0;
    for (const auto &item : items)
        if (item.category() == category) next = std::max(next, item.order + 1);
    return next;
}

const QList<ChecklistItem::DefaultTask> &ChecklistItem::defaultTasks() {
    using C = ChecklistCategory;
    // Orders restart at 0 in each category, so the first task a user adds to App Store gets 4 from
    // nextOrder().
    static const QList<DefaultTask> tasks{
        {C::appStore, 0, "App Store Connect metadata locked", "Title, subtitle, keywords, description, promo text"},
        {C::appStore, 1, "Screenshots for every required size", "6.9\", 6.5\", 5.5\", iPad 13\", Mac"},
        {C::appStore, 2, "App icon variants exported", "1024 master + all required sizes, light/dark/tinted"},
        {C::appStore, 3, "Preview video uploaded", "Optional but boosts conversion ~20%"},
        {C::direct, 0, "Sparkle appcast prepared", "EdDSA signing key generated, appcast.xml hosted"},
        {C::direct, 1, "Notarized and stapled DMG", "xcrun notarytool + stapler"},
        {C::direct, 2, "Release notes drafted", "Plain English, change-focused, no version babble"},
        {C::productHunt, 0, "Product Hunt assets queued", "Gallery (4\u20136 images), 800\u00D7600 thumbnail, GIF"},
        {C::productHunt, 1, "Maker comment drafted", "Origin story, what's different, what's next"},
        {C::productHunt, 2, "Hunt scheduled for 12:01 AM PT", "Full 24h window matters more than the launch day"},
        {C::general, 0, "Press kit zipped", "Logo, screenshots, founder bio, contact email"},
        {C::general, 1, "Landing page deployed", "Hero, screenshots, FAQ, download CTA"},
    };
    return tasks;
}

std::optional<StoreError> ChecklistItem::seedIfEmpty(ObjectStore &store) {
    // A single item of any category is enough to skip seeding, and no error is returned. Once
    // every item has been deleted, the next call seeds the list again.
    if (store.count<ChecklistItem>() > 0) return std::nullopt;
    QList<ChecklistItem> seeded;
    for (const auto &task : defaultTasks())
        seeded.append(create(QString::fromUtf8(task.title), QString::fromUtf8(task.detail), task.category, task.order));
    // One insert for the whole list: a partly stored list would make the count above non-zero and
    // the remaining tasks would never be added.
    return store.insert(seeded);
}
