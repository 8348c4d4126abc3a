#pragma once

#include "store/ChecklistItem.h"
#include "store/StoreError.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ObjectStore;

// The launch checklist: every item by `order` (ties in the order they were
// stored), the sections per category in category order, the counts, the
// seeding of an empty checklist (ChecklistItem::seedIfEmpty), and adding,
// ticking and deleting items. Follows the store: any change to checklist
// items reloads it and emits changed().
class LaunchChecklistModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchChecklistModel)
public:
    // Label and section symbol of a category.
    static QString categoryLabel(ChecklistCategory category);
    static QString categorySymbol(ChecklistCategory category);

    explicit LaunchChecklistModel(ObjectStore &store, QObject *parent = nullptr);

    const QList<ChecklistItem> &items() const { return m_items; }
    // The items of one category, by order; a category text that names none reads as Press & Comms.
    QList<ChecklistItem> items(ChecklistCategory category) const;
    // The categories that have items, in category order.
    QList<ChecklistCategory> sections() const;
    int doneCount() const;
    static int doneCount(const QList<ChecklistItem> &items);
    // 0…1; 0 without items.
    double progress() const;
    bool isComplete() const { return !m_items.isEmpty() && doneCount() == m_items.size(); }

    // Creates the twelve default items when there is none, in one transaction (ChecklistItem::seedIfEmpty).
    std::optional<StoreError> seedIfNeeded();
    // The title without surrounding spaces and tabs; empty when nothing else is left.
    static QString trimmedTitle(const QString &typed);
    // Adds an item at the end of its category; nothing for a blank title.
    std::optional<StoreError> addItem(const QString &typed, ChecklistCategory category);
    std::optional<StoreError> setDone(const PersistentId &item, bool done);
    std::optional<StoreError> remove(const PersistentId &item);

Q_SIGNALS:
    void changed();

private:
    void reload();

    ObjectStore &m_store;
    QList<ChecklistItem> m_items;
};
