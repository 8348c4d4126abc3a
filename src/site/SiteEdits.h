#pragma once

#include "platform/Clock.h"
#include "store/ObjectStore.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

// The site studio's typing buffer for sites, blog posts and documentation
// pages. An edit shows at once (screens lay pending edits over the records
// they read) and reaches the store in one transaction shortly after typing
// pauses, or at once on flush() (before a structural change, a build, when a
// sheet closes or the screen goes away). A save writes only the edited fields
// on top of the record as stored, so other fields changed meanwhile are kept.
// A failed save keeps the edits, reports through saveFailed() and is tried
// again by the next edit or flush.
class SiteEdits : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDelay{400};

    explicit SiteEdits(ObjectStore &store, const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~SiteEdits() override;

    void setDelay(std::chrono::milliseconds delay) { m_timer.setInterval(delay); }
    const Clock &clock() const { return m_clock; }

    // Sets one field of a stored record. `stamp` also moves its updatedAt to now.
    template <class T, class M>
    void set(const PersistentId &id, M T::*member, M value, bool stamp) {
        auto &fields = m_edits[id];
        fields.insert(T::schema().indexOf(member),
                      Edit{++m_version, [member, value](void *record) { static_cast<T *>(record)->*member = value; }});
        if (stamp) stampRecord<T>(id);
        m_timer.start();
    }
    template <class T>
    void stamp(const PersistentId &id) {
        stampRecord<T>(id);
        m_timer.start();
    }

    // Lays the edits not yet saved over a record read from the store.
    template <class T>
    void overlay(T &record) const {
        const auto it = m_edits.constFind(record.id);
        if (it == m_edits.cend()) return;
        for (const auto &edit : *it) edit.apply(&record);
    }
    template <class T>
    void overlay(QList<T> &records) const {
        if (m_edits.isEmpty()) return;
        for (auto &record : records) overlay(record);
    }

    bool hasPending() const { return !m_edits.isEmpty(); }
    bool hasPending(const PersistentId &id) const { return m_edits.contains(id); }
    // Saves every pending edit now, in one transaction; edits of records that
    // are gone are dropped.
    std::optional<StoreError> flush();
    // Forgets the pending edits of a record (before it is deleted).
    void discard(const PersistentId &id);

    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void saveFailed(const QString &description);
    void lastErrorChanged();

private:
    struct Edit {
        quint64 version = 0;
        std::function<void(void *)> apply;
    };
    template <class T>
    void stampRecord(const PersistentId &id) {
        const auto now = m_clock.now();
        m_edits[id].insert(T::schema().indexOf(&T::updatedAt),
                           Edit{++m_version, [now](void *record) { static_cast<T *>(record)->updatedAt = now; }});
    }
    template <class T>
    std::optional<StoreError> saveOne(const PersistentId &id, const QMap<int, Edit> &fields);
    void setLastError(const QString &error);

    QPointer<ObjectStore> m_store;
    const Clock &m_clock;
    QTimer m_timer;
    QHash<PersistentId, QMap<int, Edit>> m_edits;
    quint64 m_version = 0;
    QString m_lastError;
};
