/*
 * Keeps an ordered copy of the store's checklist items and answers questions about sections,
 * counts and progress from it. Writes go to the store and leave the copy alone; the store's change
 * signal triggers reload(), which replaces the copy and emits changed(). Views therefore need only
 * listen to changed().
 */
#include "launch/LaunchChecklistModel.h"

#include "store/ObjectStore.h"

#include <algorithm>

LaunchChecklistModel::LaunchChecklistModel(ObjectStore &store, QObject *parent) : QObject(parent), m_store(store) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::ChecklistItem) reload();
    });
    // This first load emits changed() before anyone can have connected, so a new user of the model
    // has to read its state once directly.
    reload();
}

QString LaunchChecklistModel::categoryLabel(ChecklistCategory category) { return rawValue(category); }

QString LaunchChecklistModel::categorySymbol(ChecklistCategory category) {
    switch (category) {
    case ChecklistCategory::appStore: return QStringLiteral("applelogo");
    case ChecklistCategory::direct: return QStringLiteral("arrow.down.app.fill");
    case ChecklistCategory::productHunt: return QStringLiteral("p.square.fill");
    case ChecklistCategory::general: return QStringLiteral("megaphone.fill");
    }
    // The switch has no default, so a compiler can warn when a new category lacks a symbol; an
    // unmatched value gives an empty string.
    return {};
}

void LaunchChecklistModel::reload() {
    m_items = m_store.fetch(Query<ChecklistItem>().orderBy(&ChecklistItem::order));
    Q_EMIT changed();
}

QList<ChecklistItem> LaunchChecklistModel::items(ChecklistCategory category) const {
    QList<ChecklistItem> found;
    for (const auto &item : m_items)
        if (item.category() == category) found.append(item);
    return found;
}

// Sections come in the enum's order, not the items', and a category without items is left out.
QList<ChecklistCategory> LaunchChecklistModel::sections() const {
    QList<ChecklistCategory> found;
    for (const auto category : allCases<ChecklistCategory>())
        if (std::any_of(m_items.cbegin(), m_items.cend(), [category](const auto &item) { return item.category() == category; }))
            found.append(category);
    return found;
}

int LaunchChecklistModel::doneCount(const QList<ChecklistItem> &items) {
    return int(std::count_if(items.cbegin(), items.cend(), [](const auto &item) { return item.isDone; }));
}

int LaunchChecklistModel::doneCount() const { return doneCount(m_items); }

// An empty checklist counts as 0.0, which avoids dividing by zero; 3 of 4 done gives 0.75.
double LaunchChecklistModel::progress() const { return m_items.isEmpty() ? 0.0 : double(doneCount()) / double(m_items.size()); }

std::optional<StoreError> LaunchChecklistModel::seedIfNeeded() { return ChecklistItem::seedIfEmpty(m_store); }

// Strips tabs and Unicode space separators from both ends, but not line breaks: " \tShip it "
// becomes "Ship it". For blank text, start reaches end and the result is empty.
QString LaunchChecklistModel::trimmedTitle(const QString &typed) {
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = typed.size();
    while (start < end && isBlank(typed.at(start))) ++start;
    while (end > start && isBlank(typed.at(end - 1))) --end;
    return typed.mid(start, end - start);
}

std::optional<StoreError> LaunchChecklistModel::addItem(const QString &typed, ChecklistCategory category) {
    const QString title = trimmedTitle(typed);
    // A blank title adds nothing and returns nullopt, the same as no error.
    if (title.isEmpty()) return std::nullopt;
    auto item = ChecklistItem::create(title, QString(), category, ChecklistItem::nextOrder(m_items, category));
    return m_store.insert(item);
}

std::optional<StoreError> LaunchChecklistModel::setDone(const PersistentId &id, bool done) {
    auto item = m_store.fetch<ChecklistItem>(id);
    // An unknown id or an unchanged state returns without a write, so the store isn't touched for
    // nothing.
    if (!item || item->isDone == done) return std::nullopt;
    item->isDone = done;
    return m_store.save(*item);
}

std::optional<StoreError> LaunchChecklistModel::remove(const PersistentId &id) { return m_store.remove(id); }
