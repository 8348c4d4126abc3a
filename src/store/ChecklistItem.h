#pragma once

#include "store/RawEnum.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QList>

#include <optional>

class ObjectStore;

// The four areas of the launch checklist; the raw values are also the labels.
enum class ChecklistCategory { appStore, direct, productHunt, general };

template <>
struct RawValues<ChecklistCategory> {
    static constexpr std::pair<ChecklistCategory, QStringView> cases[] = {
        {ChecklistCategory::appStore, u"App Store"},
        {ChecklistCategory::direct, u"Direct Download"},
        {ChecklistCategory::productHunt, u"Product Hunt"},
        {ChecklistCategory::general, u"Press & Comms"},
    };
};

// One task of the launch checklist, placed by `order` within its category.
struct ChecklistItem {
    static constexpr ModelType modelType = ModelType::ChecklistItem;
    static const Storage::Schema<ChecklistItem> &schema();
    static ChecklistItem create(const QString &title, const QString &detail, ChecklistCategory category, int order);

    // The order for an item added to a category: one above the highest order
    // of its items, 0 when it has none. Gaps left by deleted items stay.
    static int nextOrder(const QList<ChecklistItem> &items, ChecklistCategory category);

    // One of the twelve tasks an empty checklist is filled with.
    struct DefaultTask {
        ChecklistCategory category;
        int order;
        const char *title;
        const char *detail;
    };
    static const QList<DefaultTask> &defaultTasks();
    // Inserts the default tasks, in one transaction, when `store` holds no
    // checklist item. Every screen that shows the checklist calls it when it
    // comes into view, so each finds the same list whichever is opened first.
    static std::optional<StoreError> seedIfEmpty(ObjectStore &store);

    PersistentId id;
    QString title;
    QString detail;
    bool isDone = false;
    QString categoryRaw = QStringLiteral("App Store");
    int order = 0;
    QDateTime createdAt = modelNow();

    // Any text that is no raw value reads as `general`.
    ChecklistCategory category() const { return fromRawValue(categoryRaw, ChecklistCategory::general); }
};
