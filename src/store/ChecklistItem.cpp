#include "store/ChecklistItem.h"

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

int ChecklistItem::nextOrder(const QList<ChecklistItem> &items, ChecklistCategory category) {
    int next = 0;
    for (const auto &item : items)
        if (item.category() == category) next = std::max(next, item.order + 1);
    return next;
}
