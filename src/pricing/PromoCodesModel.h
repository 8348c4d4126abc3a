#pragma once

#include "store/PromoCodeBatch.h"

#include <QObject>
#include <QStringList>

#include <optional>

class Clock;
class ObjectStore;

// What a paste of promo codes holds: the lines that look like codes, in their
// order and each once, and how many non-blank lines didn't.
struct PastedCodes {
    QStringList codes;
    int rejected = 0;
    bool operator==(const PastedCodes &) const = default;

    // One line per code: trimmed of white space, 6 to 40 characters, each a
    // letter, mark or digit (of any script). Blank lines are skipped silently;
    // a line with anything else (inner spaces, commas, quotes, symbols) is
    // counted as rejected. A code repeated in the paste is taken once.
    static PastedCodes parse(const QString &text);
};

// The promo-code tracker's state over the object store: the batches newest
// first, the selection, and every edit of a batch or its codes. Every edit
// stamps the batch's updatedAt, so the batch edited last comes first. Writes
// that fail change nothing and are reported by lastError().
class PromoCodesModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromoCodesModel)
public:
    PromoCodesModel(ObjectStore &store, const Clock &clock, QObject *parent = nullptr);

    ObjectStore &store() const { return m_store; }
    const Clock &clock() const { return m_clock; }

    // Every batch by updatedAt, newest first.
    QList<PromoCodeBatch> batches() const;
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    void select(std::optional<PersistentId> id);
    // The selected batch, else the most recently updated one, else none.
    std::optional<PromoCodeBatch> currentBatch() const;
    // The batch's codes by addedAt, oldest first (stored order among equals).
    QList<PromoCode> codes(const PersistentId &batch) const;
    // The first code in stored order that isn't redeemed.
    std::optional<PromoCode> nextUnused(const PersistentId &batch) const;

    void ensureSelection();           // creates "Batch 1" in an empty store, else selects the newest
    void newBatch();                  // "Batch <count + 1>"
    void duplicateCurrent();          // "<name> copy" with the app, bundle and notes; no codes
    void renameCurrent(const QString &name);
    void deleteCurrent();             // with its codes, at once; selects the next batch

    void setAppName(const QString &text);
    void setBundleId(const QString &text);
    void setGeneratedAt(const QDateTime &date);
    void setExpiresAt(const QDateTime &date);
    void setNotes(const QString &text);

    void setRedeemed(const PersistentId &code, bool redeemed);
    void setRecipient(const PersistentId &code, const QString &text);
    void setNote(const PersistentId &code, const QString &text);
    void removeCode(const PersistentId &code);

    // Adds the paste's codes that the current batch doesn't hold yet (exact,
    // case-sensitive comparison) in paste order, in one transaction; returns
    // how many were added.
    int importCodes(const QString &pasted);

    // The expiry tile: "Expired" (red) once expiresAt has passed, else the
    // whole days left and "d" (orange up to 6, green above).
    enum class ExpiryTint { red, orange, green };
    struct ExpiryTile {
        QString value;
        ExpiryTint tint;
        QString caption;   // expiresAt as an abbreviated date in the clock's zone
    };
    ExpiryTile expiryTile(const PromoCodeBatch &batch) const;

    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void changed();

private:
    // Fetches the current batch, applies edit and saves it with a fresh updatedAt.
    void editCurrent(const std::function<void(PromoCodeBatch &)> &edit);
    void editCode(const PersistentId &code, const std::function<void(PromoCode &)> &edit);
    void touch(const PersistentId &batch);
    void report(const std::optional<QString> &error);
    QString nextBatchName() const;

    ObjectStore &m_store;
    const Clock &m_clock;
    std::optional<PersistentId> m_selectedID;
    QString m_lastError;
};
