/*
 * Holds the drafts newest first, the further locales of the shown draft, and which draft and
 * locale the form displays. Typed text goes into the edit buffer and is laid straight back over
 * the records in memory, so the screen is ahead of the store until the buffer is flushed.
 * Creating, duplicating and deleting drafts and adding or removing locales write to the store
 * directly. Store changes return through one handler, which refreshes single drafts where it can
 * and otherwise reloads. Whatever may alter the shown draft must run
 * afterSelectionMayHaveChanged(), which keeps the loaded locales in step with it.
 */
#include "listing/MetadataEditorModel.h"

#include "listing/LocaleLabels.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include <algorithm>

namespace {

// Stable, so drafts with the same updatedAt keep their relative order.
void sortDraftsNewestFirst(QList<MetadataDraft> &drafts) {
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const MetadataDraft &a, const MetadataDraft &b) { return a.updatedAt > b.updatedAt; });
}

// The first of the `count` positions at which `holds` turns false (it holds for a prefix).
template <class Holds> qsizetype firstFailing(qsizetype count, Holds holds) {
    // The answer stays within low and low + count. With five positions of which the first three
    // hold, position 2 holds (low 3, count 2), position 4 fails (count 1), position 3 fails (count
    // 0), and 3 is returned. If all hold, the result is the original count.
    qsizetype low = 0;
    while (count > 0) {
        const qsizetype half = count / 2;
        if (holds(low + half)) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

// Moves the draft at `index`, whose updatedAt just changed, to where
// sortDraftsNewestFirst would put it. The other drafts are in that order already,
// so two binary searches find the place (drafts of the same moment keep their
// order around it), and an edit costs no sort of the whole list.
void moveIntoPlace(QList<MetadataDraft> &drafts, qsizetype index) {
    // A reference into the list, valid only until the move at the end.
    const QDateTime &edited = drafts.at(index).updatedAt;
    // The others, as if the edited draft were taken out.
    const auto other = [&](qsizetype at) -> const QDateTime & { return drafts.at(at < index ? at : at + 1).updatedAt; };
    const qsizetype others = drafts.size() - 1;
    const qsizetype firstNotNewer = firstFailing(others, [&](qsizetype at) { return other(at) > edited; });
    const qsizetype firstOlder = firstFailing(others, [&](qsizetype at) { return other(at) >= edited; });
    // Any position from firstNotNewer to firstOlder is in order, and the clamp picks the one
    // nearest to the present place, so a draft already there does not move. With times 50, 40, 30
    // and the last draft edited to 45, both bounds are 1 and the list becomes 50, 45, 40, 30.
    drafts.move(index, std::clamp(index, firstNotNewer, firstOlder));
}

// An id that is not in the list leaves the order as it is.
void moveIntoPlace(QList<MetadataDraft> &drafts, const PersistentId &id) {
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        if (drafts.at(i).id == id) return moveIntoPlace(drafts, i);
    }
}

}

MetadataEditorModel::MetadataEditorModel(ObjectStore &store, SidebarSelectionStore &navigation, const Clock &clock,
                                         QObject *parent)
    : QObject(parent), m_store(store), m_navigation(navigation), m_clock(clock), m_edits(store, clock) {
    // A saved field updates one draft: only that record is read again. Drafts
    // added or deleted reload the list; locales are read for the shown draft only.
    connect(&m_store, &ObjectStore::changedRecords, this, [this](ModelType type, const StoreChange &change) {
        if (type == ModelType::MetadataDraft) {
            // refreshDrafts() may have replaced some drafts before it gives up; the reload then
            // reads the whole list again.
            if (change.insertedOrRemoved || !refreshDrafts(change.updated)) reload();
        } else if (type == ModelType::LocaleMetadata) {
            // The change is not matched against the shown draft: its locales are simply read
            // again, whichever records were touched.
            afterSelectionMayHaveChanged();
            Q_EMIT changed();
        }
    });
    // saveError() can return the buffer's error, so views must hear when that text changes.
    connect(&m_edits, &ListingEdits::lastErrorChanged, this, &MetadataEditorModel::changed);
    reload();
}

// Saves what is still buffered while the members are alive. The store is held by reference and
// must outlive this object.
MetadataEditorModel::~MetadataEditorModel() { m_edits.flush(); }

// Pending edits are laid over the fetched drafts, so a reload does not drop unsaved text from the
// screen. They can also carry a newer updatedAt than the stored record, hence the second sort
// after the query's own ordering.
void MetadataEditorModel::reload() {
    auto drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    for (auto &draft : drafts) m_edits.overlay(draft);
    sortDraftsNewestFirst(drafts);
    m_drafts = std::move(drafts);
    afterSelectionMayHaveChanged();
    Q_EMIT changed();
}

// Returns false when a draft is gone from the store or not in the list, which tells the caller to
// reload instead.
bool MetadataEditorModel::refreshDrafts(const QList<PersistentId> &ids) {
    for (const auto &id : ids) {
        auto stored = m_store.fetch<MetadataDraft>(id);
        const auto at = std::find_if(m_drafts.begin(), m_drafts.end(), [&](const MetadataDraft &draft) { return draft.id == id; });
        if (!stored || at == m_drafts.end()) return false;
        m_edits.overlay(*stored);
        *at = std::move(*stored);
    }
    // One draft saved (the usual case) moves into place; several are sorted.
    if (ids.size() == 1) moveIntoPlace(m_drafts, ids.first());
    else sortDraftsNewestFirst(m_drafts);
    // Needed even for a plain field save: with no valid selection the first draft is shown, and a
    // new order can put another one there.
    afterSelectionMayHaveChanged();
    Q_EMIT changed();
    return true;
}

// The draft really on screen, which differs from m_selectedID when that is unset or names a draft
// not in the list.
std::optional<PersistentId> MetadataEditorModel::shownID() const {
    const auto draft = selectedDraft();
    if (!draft) return std::nullopt;
    return draft->id;
}

std::optional<MetadataDraft> MetadataEditorModel::selectedDraft() const {
    if (m_drafts.isEmpty()) return std::nullopt;
    if (m_selectedID) {
        for (const auto &draft : m_drafts)
            if (draft.id == *m_selectedID) return draft;
    }
    // Nothing chosen, or the chosen draft is no longer listed: fall back to the newest.
    return m_drafts.first();
}

// Loads the shown draft's locales and, once the screen has taken its first
// selection, shows the primary locale of a newly shown draft.
void MetadataEditorModel::afterSelectionMayHaveChanged() {
    const auto shown = shownID();
    m_locales = shown ? m_store.children<LocaleMetadata>(*shown) : QList<LocaleMetadata>();
    for (auto &locale : m_locales) m_edits.overlay(locale);
    // Only a different draft resets the locale. Without the comparison, each refresh after a save
    // would throw the user back to the primary locale.
    if (m_adopted && shown != m_lastShownID) {
        const auto draft = selectedDraft();
        m_activeLocale = draft ? std::optional<QString>(draft->locale) : std::nullopt;
    }
    // Recorded before adoption too, so the first selection does not count as a change on the next
    // refresh.
    m_lastShownID = shown;
}

// Does not emit changed() itself; the callers in this class do so once they have finished.
void MetadataEditorModel::setSelectedID(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    afterSelectionMayHaveChanged();
}

// While no locale is active, this follows the shown draft's primary locale.
QString MetadataEditorModel::currentLocaleCode() const {
    if (m_activeLocale) return *m_activeLocale;
    const auto draft = selectedDraft();
    return draft ? draft->locale : QString();
}

QList<LocaleSlot> MetadataEditorModel::localeSlots(const MetadataDraft &draft, const QList<LocaleMetadata> &locales) {
    QList<LocaleSlot> further;
    for (const auto &locale : locales) further.append({locale.locale, false, locale.id});
    std::stable_sort(further.begin(), further.end(),
                     [](const LocaleSlot &a, const LocaleSlot &b) { return Listing::codePointLess(a.id, b.id); });
    // The primary locale leads whatever its code and has no record id, since its texts live in the
    // draft itself. Only the further locales are sorted.
    QList<LocaleSlot> result{{draft.locale, true, std::nullopt}};
    result.append(further);
    return result;
}

QList<LocaleSlot> MetadataEditorModel::localeSlots() const {
    const auto draft = selectedDraft();
    return draft ? localeSlots(*draft, m_locales) : QList<LocaleSlot>();
}

// The kind is none without a draft, and also when the current code matches neither the primary
// locale nor a loaded further one.
MetadataEditorModel::FormKind MetadataEditorModel::formKind() const {
    const auto draft = selectedDraft();
    if (!draft) return FormKind::none;
    const QString code = currentLocaleCode();
    if (code == draft->locale) return FormKind::primary;
    return formLocale() ? FormKind::additional : FormKind::none;
}

std::optional<LocaleMetadata> MetadataEditorModel::formLocale() const {
    const auto draft = selectedDraft();
    if (!draft) return std::nullopt;
    const QString code = currentLocaleCode();
    if (code == draft->locale) return std::nullopt;
    for (const auto &locale : m_locales)
        if (locale.locale == code) return locale;
    return std::nullopt;
}

// Takes at least one further locale besides the primary.
bool MetadataEditorModel::canTranslate() const { return selectedDraft() && !m_locales.isEmpty(); }

void MetadataEditorModel::adoptInitialSelection() {
    // A draft returned here wins over an earlier selection; the newest draft is taken only if
    // nothing was selected.
    const auto pending = m_navigation.resolvePendingDraft(m_drafts);
    if (pending) {
        m_selectedID = pending;
    } else if (!m_selectedID && !m_drafts.isEmpty()) {
        m_selectedID = m_drafts.first().id;
    }
    m_adopted = false;   // the first selection keeps the active locale absent
    afterSelectionMayHaveChanged();
    m_adopted = true;
    Q_EMIT changed();
}

void MetadataEditorModel::select(const PersistentId &draft) {
    // Edits to the draft being left are saved before the selection moves on.
    flush();
    setSelectedID(draft);
    Q_EMIT changed();
}

// The code is not checked; one that the draft does not have makes formKind() none.
void MetadataEditorModel::setActiveLocale(const QString &code) {
    m_activeLocale = code;
    Q_EMIT changed();
}

void MetadataEditorModel::selectImportedDraft(const PersistentId &draft) {
    // The imported draft must be in m_drafts before it is selected, or selectedDraft() would fall
    // back to the newest.
    reload();
    setSelectedID(draft);
    const auto shown = selectedDraft();
    // Set explicitly because setSelectedID() leaves the locale alone when this draft was already
    // shown or nothing has been adopted yet. The id check skips the fallback draft.
    if (shown && shown->id == draft) m_activeLocale = shown->locale;
    Q_EMIT changed();
}

// No error clears the message left by an earlier write.
void MetadataEditorModel::reportWrite(const std::optional<StoreError> &error) {
    m_writeError = error ? error->description() : QString();
    Q_EMIT changed();
}

// A failed direct write hides the buffer's error until a later write succeeds or reportWrite()
// clears it.
QString MetadataEditorModel::saveError() const { return m_writeError.isEmpty() ? m_edits.lastError() : m_writeError; }

void MetadataEditorModel::flush() {
    if (m_edits.hasPending()) m_edits.flush();
}

void MetadataEditorModel::createDraft() {
    flush();
    // The number comes from the list's size, not from existing names: with three drafts the new
    // one is "Draft 4".
    auto draft = MetadataDraft::create(QStringLiteral("Draft ") + QString::number(m_drafts.size() + 1));
    draft.createdAt = m_clock.now();
    draft.updatedAt = draft.createdAt;
    if (auto error = m_store.insert(draft)) {
        m_writeError = QStringLiteral("Couldn't create the draft: ") + error->description();
        Q_EMIT changed();
        return;
    }
    m_writeError.clear();
    // m_drafts is not touched here: the new record arrives through the changedRecords handler, and
    // must be listed for this selection to find it.
    setSelectedID(draft.id);
    m_activeLocale = draft.locale;
    Q_EMIT changed();
}

void MetadataEditorModel::duplicateSelectedDraft() {
    const auto source = selectedDraft();
    if (!source) return;
    // Copied before the flush, whose store signals can replace m_drafts and m_locales. Both copies
    // already include pending edits, so the duplicate gets the text as shown on screen.
    const auto sourceLocales = m_locales;
    flush();

    auto copy = MetadataDraft::create(source->name + QStringLiteral(" copy"));
    copy.locale = source->locale;
    for (const auto field : {ListingField::appName, ListingField::subtitle, ListingField::promoText, ListingField::keywords,
                             ListingField::appDescription})
        Listing::setValue(copy, field, Listing::value(*source, field));
    copy.createdAt = m_clock.now();
    copy.updatedAt = copy.createdAt;

    // The draft goes in first because the locale entries carry its id. The first failure ends the
    // work and comes back as `error`.
    auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (auto failure = m_store.insert(copy)) return failure;
        for (const auto &locale : sourceLocales) {
            auto entry = LocaleMetadata::create(locale.locale);
            for (const auto field : {ListingField::appName, ListingField::subtitle, ListingField::promoText,
                                     ListingField::keywords, ListingField::appDescription})
                Listing::setValue(entry, field, Listing::value(locale, field));
            // The entries share the new draft's timestamp rather than keeping those of their
            // sources.
            entry.updatedAt = copy.createdAt;
            entry.draft = copy.id;
            if (auto failure = m_store.insert(entry)) return failure;
        }
        return std::nullopt;
    });
    if (error) {
        m_writeError = QStringLiteral("Couldn't duplicate the draft: ") + error->description();
        Q_EMIT changed();
        return;
    }
    m_writeError.clear();
    setSelectedID(copy.id);
    Q_EMIT changed();
}

void MetadataEditorModel::renameDraft(const PersistentId &id, const QString &name) {
    // A copy of the id, which stays valid when the flush or the reload replaces m_drafts.
    std::optional<PersistentId> target;
    for (const auto &draft : m_drafts)
        if (draft.id == id) target = draft.id;
    if (!target) return;
    m_edits.setDraftName(*target, name);
    m_edits.stampDraft(*target);
    m_edits.flush();
    reload();   // also when the save failed: the new name stays on screen, pending
}

void MetadataEditorModel::deleteDraft(const PersistentId &id) {
    std::optional<MetadataDraft> target;
    for (const auto &draft : m_drafts)
        if (draft.id == id) target = draft;
    if (!target) return;
    // Asked before the removal, after which another draft would already count as shown.
    const bool wasShown = shownID() == target->id;
    flush();
    // Drops what the flush could not save, so no later flush tries to write to a deleted draft.
    m_edits.discard(target->id);
    if (auto error = m_store.remove(target->id)) {
        m_writeError = QStringLiteral("Couldn't delete the draft: ") + error->description();
        Q_EMIT changed();
        return;
    }
    m_writeError.clear();
    if (wasShown) {
        // The newest of the remaining drafts, or none if this was the last. Skipping the deleted
        // id makes the loop right whether or not the list has been reloaded by now.
        std::optional<PersistentId> next;
        for (const auto &draft : m_drafts) {
            if (draft.id != target->id) {
                next = draft.id;
                break;
            }
        }
        setSelectedID(next);
    }
    Q_EMIT changed();
}

// Text of spaces alone counts as content, since only emptiness is tested.
bool MetadataEditorModel::hasContent(const LocaleMetadata &locale) {
    for (const auto field : Listing::formFields())
        if (!Listing::value(locale, field).isEmpty()) return true;
    return false;
}

// Acts only on a locale of the shown draft; another id is ignored.
void MetadataEditorModel::removeLocale(const PersistentId &localeID) {
    const auto draft = selectedDraft();
    if (!draft) return;
    std::optional<LocaleMetadata> record;
    for (const auto &locale : m_locales)
        if (locale.id == localeID) record = locale;
    if (!record) return;

    // Buffered text for this locale must go before the record does, or the flush below would still
    // hold edits for it.
    m_edits.discard(localeID);
    if (auto error = m_store.remove(localeID)) {
        m_writeError = QStringLiteral("Couldn't remove the locale: ") + error->description();
        Q_EMIT changed();
        return;
    }
    m_writeError.clear();
    // Leaving the removed code active would make formKind() none and the form empty.
    if (m_activeLocale && *m_activeLocale == record->locale) m_activeLocale = draft->locale;
    // Losing a locale counts as a change to the draft, so its own timestamp is renewed and saved
    // at once.
    m_edits.stampDraft(draft->id);
    m_edits.flush();
    Q_EMIT changed();
}

QString MetadataEditorModel::primaryValue(ListingField field) const {
    const auto draft = selectedDraft();
    return draft ? Listing::value(*draft, field) : QString();
}

// The buffer takes the text first, then the overlay brings it into the draft in memory, so readers
// see it before it is saved. The edit can change updatedAt, so the draft moves to its new place;
// the loop must stop there because the positions have shifted.
void MetadataEditorModel::setPrimaryField(ListingField field, const QString &text) {
    const auto shown = shownID();
    if (!shown) return;
    m_edits.setDraftField(*shown, field, text);
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        if (m_drafts[i].id != *shown) continue;
        m_edits.overlay(m_drafts[i]);
        moveIntoPlace(m_drafts, i);
        break;
    }
    Q_EMIT changed();
}

void MetadataEditorModel::setLocaleField(const PersistentId &localeID, ListingField field, const QString &text) {
    for (auto &locale : m_locales) {
        if (locale.id != localeID) continue;
        m_edits.setLocaleField(localeID, field, text, locale.draft);
        m_edits.overlay(locale);
        // An edit to a locale also touches the draft it belongs to, so that draft is overlaid and
        // moved as well; a locale without a draft skips the loop. An unknown localeID changes
        // nothing and emits nothing.
        for (qsizetype i = 0; locale.draft && i < m_drafts.size(); ++i) {
            if (m_drafts[i].id != *locale.draft) continue;
            m_edits.overlay(m_drafts[i]);
            moveIntoPlace(m_drafts, i);
            break;
        }
        Q_EMIT changed();
        return;
    }
}

// Only codes held by further locales are refused; the present primary code is accepted.
bool MetadataEditorModel::canChoosePrimaryLocale(const QString &code) const {
    for (const auto &locale : m_locales)
        if (locale.locale == code) return false;
    return selectedDraft().has_value();
}

bool MetadataEditorModel::choosePrimaryLocale(const QString &code) {
    if (!canChoosePrimaryLocale(code)) return false;
    // Can be dereferenced because canChoosePrimaryLocale() has just confirmed that a draft is
    // shown.
    const auto shown = *shownID();
    m_edits.setDraftLocale(shown, code);
    m_edits.stampDraft(shown);
    // The form follows the primary locale to its new code; with the old code still active, it
    // would match no record.
    m_activeLocale = code;
    m_edits.flush();
    reload();
    // Means that the choice was accepted; a failed save shows up in saveError() instead.
    return true;
}

QSet<QString> MetadataEditorModel::usedCodes(const MetadataDraft &draft, const QList<LocaleMetadata> &locales) {
    QSet<QString> codes{draft.locale};
    for (const auto &locale : locales) codes.insert(locale.locale);
    return codes;
}

QSet<QString> MetadataEditorModel::usedCodes() const {
    const auto draft = selectedDraft();
    return draft ? usedCodes(*draft, m_locales) : QSet<QString>();
}

// Keeps the order of the AppStoreLocale cases and matches codes exactly, including their case.
QList<AppStoreLocale> MetadataEditorModel::availableLocales() const {
    const auto used = usedCodes();
    QList<AppStoreLocale> available;
    for (const auto locale : allCases<AppStoreLocale>())
        if (!used.contains(rawValue(locale))) available.append(locale);
    return available;
}

bool MetadataEditorModel::addLocale(const QString &code) {
    const auto draft = selectedDraft();
    if (!draft || usedCodes().contains(code)) return false;
    // Pending edits go to the store first, so the draft fetched inside the transaction can already
    // contain them.
    flush();
    const QDateTime now = m_clock.now();
    auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        auto entry = LocaleMetadata::create(code);
        entry.updatedAt = now;
        entry.draft = draft->id;
        if (auto failure = m_store.insert(entry)) return failure;
        // The timestamp is set on a freshly read record, not on the copy taken above, so saving it
        // does not write older field values back.
        auto stored = m_store.fetch<MetadataDraft>(draft->id);
        if (!stored) return StoreError(QStringLiteral("The draft no longer exists in the store."));
        stored->updatedAt = now;
        return m_store.save(*stored);
    });
    if (error) {
        m_writeError = QStringLiteral("Couldn't add the locale: ") + error->description();
        Q_EMIT changed();
        return false;
    }
    m_writeError.clear();
    // Switched only after success, so the form opens on the new empty entry; on failure the active
    // locale stays as it was.
    m_activeLocale = code;
    Q_EMIT changed();
    return true;
}
