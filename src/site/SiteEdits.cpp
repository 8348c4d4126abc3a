/*
 * Saves pending field edits to the store in one transaction, when a single-shot timer fires, when
 * the object is destroyed or when flush() is called. The edits are held in m_edits by record and
 * field, each with a version. flush() works on a copy of them and, once the transaction succeeds,
 * removes only the versions that existed when it began.
 */
#include "site/SiteEdits.h"

#include "store/BlogPost.h"
#include "store/DocPage.h"
#include "store/SiteProject.h"

SiteEdits::SiteEdits(ObjectStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(&store), m_clock(clock) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
}

SiteEdits::~SiteEdits() {
    // What was typed last is saved when the screen goes away.
    if (hasPending()) flush();
}

void SiteEdits::discard(const PersistentId &id) {
    m_edits.remove(id);
    if (!hasPending()) m_timer.stop();
}

template <class T>
std::optional<StoreError> SiteEdits::saveOne(const PersistentId &id, const QMap<int, Edit> &fields) {
    // Edits are applied to a freshly fetched record, so fields without a pending edit keep their
    // stored values.
    auto stored = m_store->fetch<T>(id);
    if (!stored) return std::nullopt;   // deleted meanwhile: its edits go with it
    for (const auto &edit : fields) edit.apply(&*stored);
    return m_store->save(*stored);
}

std::optional<StoreError> SiteEdits::flush() {
    m_timer.stop();
    if (!hasPending()) return std::nullopt;
    if (!m_store) return StoreError(QStringLiteral("The store is closed."));

    const auto edits = m_edits;
    const auto savedVersion = m_version;
    auto error = m_store->transaction([&]() -> std::optional<StoreError> {
        for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
            std::optional<StoreError> failure;
            switch (it.key().type()) {
            case ModelType::SiteProject: failure = saveOne<SiteProject>(it.key(), *it); break;
            case ModelType::BlogPost: failure = saveOne<BlogPost>(it.key(), *it); break;
            case ModelType::DocPage: failure = saveOne<DocPage>(it.key(), *it); break;
            default: break;
            }
            if (failure) return failure;
        }
        return std::nullopt;
    });
    // On failure the edits stay in m_edits for a later flush(), but the timer is not restarted
    // here.
    if (error) {
        setLastError(QStringLiteral("Couldn't save your changes: ") + error->description());
        Q_EMIT saveFailed(m_lastError);
        return error;
    }
    // Only what was saved is cleared; edits made while the store announced the commit stay pending.
    for (auto it = m_edits.begin(); it != m_edits.end();) {
        // If savedVersion is 5, a field at version 5 is dropped, while one edited again during the
        // save, now at 6, stays and restarts the timer below.
        for (auto field = it->begin(); field != it->end();)
            field = field->version <= savedVersion ? it->erase(field) : std::next(field);
        it = it->isEmpty() ? m_edits.erase(it) : std::next(it);
    }
    if (hasPending()) m_timer.start();
    setLastError({});
    return std::nullopt;
}

void SiteEdits::setLastError(const QString &error) {
    if (m_lastError == error) return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}
