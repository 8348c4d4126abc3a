/*
 * Buffers listing edits in two hashes keyed by record id, one for drafts and one for locales, and
 * writes them to the store in batches. Setters merge a change into the record's entry and restart
 * a shared timer, whose timeout runs flush(). That call copies both hashes, fetches each record
 * fresh inside one transaction, applies the edited values and saves it, then drops the entries
 * that have not changed since the copy. Until then overlay() applies the same entries to records
 * read elsewhere, so readers see unsaved text.
 */
#include "listing/ListingEdits.h"

ListingEdits::ListingEdits(ObjectStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(&store), m_clock(clock) {
    // Each start() restarts the single-shot countdown, so edits at 0 and 300 ms with the 400 ms
    // default lead to one save at 700 ms.
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
}

ListingEdits::~ListingEdits() {
    // What was typed last is saved when the screen goes away.
    if (hasPending()) flush();
}

// Setting the interval while the timer runs restarts the countdown with the new delay.
void ListingEdits::setDelay(std::chrono::milliseconds delay) { m_timer.setInterval(delay); }

void ListingEdits::schedule() { m_timer.start(); }

void ListingEdits::setDraftField(const PersistentId &draft, ListingField field, const QString &text, bool stamp) {
    auto &edits = m_drafts[draft];
    edits.fields.insert(field, text);
    if (stamp) edits.updatedAt = m_clock.now();
    schedule();
}

void ListingEdits::setDraftName(const PersistentId &draft, const QString &name) {
    // Unlike setDraftField() by default, this leaves updatedAt alone; a caller that wants the
    // draft stamped also calls stampDraft().
    m_drafts[draft].name = name;
    schedule();
}

void ListingEdits::setDraftLocale(const PersistentId &draft, const QString &code) {
    m_drafts[draft].locale = code;
    schedule();
}

void ListingEdits::stampDraft(const PersistentId &draft) {
    m_drafts[draft].updatedAt = m_clock.now();
    schedule();
}

void ListingEdits::setLocaleField(const PersistentId &locale, ListingField field, const QString &text,
                                  std::optional<PersistentId> draftToStamp) {
    auto &edits = m_locales[locale];
    edits.fields.insert(field, text);
    edits.updatedAt = m_clock.now();
    // The draft is stamped with a second reading of the clock.
    if (draftToStamp) m_drafts[*draftToStamp].updatedAt = m_clock.now();
    schedule();
}

void ListingEdits::apply(const DraftEdits &edits, MetadataDraft &draft) {
    for (auto it = edits.fields.cbegin(); it != edits.fields.cend(); ++it) Listing::setValue(draft, it.key(), it.value());
    // An unset optional means "not edited", while an empty string is an edit and clears the stored
    // name.
    if (edits.name) draft.name = *edits.name;
    if (edits.locale) draft.locale = *edits.locale;
    if (edits.updatedAt) draft.updatedAt = *edits.updatedAt;
}

void ListingEdits::apply(const LocaleEdits &edits, LocaleMetadata &locale) {
    for (auto it = edits.fields.cbegin(); it != edits.fields.cend(); ++it) Listing::setValue(locale, it.key(), it.value());
    if (edits.updatedAt) locale.updatedAt = *edits.updatedAt;
}

void ListingEdits::overlay(MetadataDraft &draft) const {
    const auto it = m_drafts.constFind(draft.id);
    if (it != m_drafts.cend()) apply(*it, draft);
}

void ListingEdits::overlay(LocaleMetadata &locale) const {
    const auto it = m_locales.constFind(locale.id);
    if (it != m_locales.cend()) apply(*it, locale);
}

void ListingEdits::discard(const PersistentId &record) {
    // The id may belong to either kind of record, so both hashes are tried; removing an absent key
    // does nothing.
    m_drafts.remove(record);
    m_locales.remove(record);
    if (!hasPending()) m_timer.stop();
}

std::optional<StoreError> ListingEdits::flush() {
    m_timer.stop();
    if (!hasPending()) return std::nullopt;
    if (!m_store) return StoreError(QStringLiteral("The store is closed."));

    // The store announces the commit while this runs; screens that reload
    // then still see these edits laid over the saved records.
    const auto drafts = m_drafts;
    // Slots may edit the live hashes during the transaction; iterating these copies keeps the
    // iterators valid and records exactly what was saved.
    const auto locales = m_locales;
    auto error = m_store->transaction([&]() -> std::optional<StoreError> {
        for (auto it = locales.cbegin(); it != locales.cend(); ++it) {
            auto stored = m_store->fetch<LocaleMetadata>(it.key());
            if (!stored) continue;   // removed meanwhile: its edits go with it
            apply(*it, *stored);
            if (auto failure = m_store->save(*stored)) return failure;
        }
        for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
            auto stored = m_store->fetch<MetadataDraft>(it.key());
            if (!stored) continue;
            apply(*it, *stored);
            if (auto failure = m_store->save(*stored)) return failure;
        }
        return std::nullopt;
    });
    // On failure no entry is cleared and the timer stays stopped, so a retry waits for the next
    // edit or flush().
    if (error) {
        setLastError(QStringLiteral("Couldn't save your changes: ") + error->description());
        Q_EMIT saveFailed(m_lastError);
        return error;
    }
    // Only what was saved is cleared; edits made while the store reported the commit stay pending.
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        auto current = m_drafts.find(it.key());
        // If "ab" was saved while a slot set "abc", the entries differ and the whole one stays for
        // another save. Entries of records that were gone also match here, which is how they are
        // dropped.
        if (current != m_drafts.end() && current->fields == it->fields && current->name == it->name &&
            current->locale == it->locale && current->updatedAt == it->updatedAt)
            m_drafts.erase(current);
    }
    for (auto it = locales.cbegin(); it != locales.cend(); ++it) {
        auto current = m_locales.find(it.key());
        if (current != m_locales.end() && current->fields == it->fields && current->updatedAt == it->updatedAt)
            m_locales.erase(current);
    }
    if (hasPending()) schedule();
    setLastError({});
    return std::nullopt;
}

void ListingEdits::setLastError(const QString &error) {
    // lastErrorChanged() is skipped when the same error repeats, though saveFailed() is still
    // emitted for each failed transaction.
    if (m_lastError == error) return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}
