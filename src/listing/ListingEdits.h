#pragma once

#include "listing/ListingField.h"
#include "platform/Clock.h"
#include "store/ObjectStore.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

// The listing screens' typing buffer. Every keystroke lands here at once (so
// counters and checks follow it) and reaches the store in one explicit save
// shortly after typing pauses, or at once when flush() is called (before any
// structural change, when the screen goes away). A save writes only the
// fields that were edited, on top of the record as the store holds it, so
// changes other screens made meanwhile to other fields are kept.
//
// A failed save keeps the edits and reports the reason through saveFailed();
// the next edit or flush tries again.
class ListingEdits : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDelay{400};

    ListingEdits(ObjectStore &store, const Clock &clock, QObject *parent = nullptr);
    ~ListingEdits() override;

    void setDelay(std::chrono::milliseconds delay);
    const Clock &clock() const { return m_clock; }

    // Edits of a draft's own fields. `stamp` moves its updatedAt to now.
    void setDraftField(const PersistentId &draft, ListingField field, const QString &text, bool stamp = true);
    void setDraftName(const PersistentId &draft, const QString &name);
    void setDraftLocale(const PersistentId &draft, const QString &code);
    void stampDraft(const PersistentId &draft);
    // An edit of a further locale's field, stamping the locale and, when given, its draft.
    void setLocaleField(const PersistentId &locale, ListingField field, const QString &text,
                        std::optional<PersistentId> draftToStamp);

    // Lays the edits not yet saved over a record read from the store.
    void overlay(MetadataDraft &draft) const;
    void overlay(LocaleMetadata &locale) const;

    bool hasPending() const { return !m_drafts.isEmpty() || !m_locales.isEmpty(); }
    // Saves every pending edit now, in one transaction. Edits of records that
    // are gone are dropped. Returns the error of a failed save.
    std::optional<StoreError> flush();
    // Forgets the pending edits of a record (before the record is deleted).
    void discard(const PersistentId &record);

    // The last save's failure, empty once a save succeeds.
    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void saveFailed(const QString &description);
    void lastErrorChanged();

private:
    struct DraftEdits {
        QHash<ListingField, QString> fields;
        std::optional<QString> name;
        std::optional<QString> locale;
        std::optional<QDateTime> updatedAt;
    };
    struct LocaleEdits {
        QHash<ListingField, QString> fields;
        std::optional<QDateTime> updatedAt;
    };

    void schedule();
    void setLastError(const QString &error);
    static void apply(const DraftEdits &edits, MetadataDraft &draft);
    static void apply(const LocaleEdits &edits, LocaleMetadata &locale);

    QPointer<ObjectStore> m_store;
    const Clock &m_clock;
    QTimer m_timer;
    QHash<PersistentId, DraftEdits> m_drafts;
    QHash<PersistentId, LocaleEdits> m_locales;
    QString m_lastError;
};
