/*
 * Keeps batches of promo codes in the object store and turns pasted text into codes of the current
 * batch. The model itself holds just the selected batch's id and the last error; batches and codes
 * are fetched anew on each read. An edit fetches a copy, changes it, saves it and passes the
 * outcome to report, and the store's own change signal is relayed as changed(). Edits also stamp
 * the batch's updatedAt, which orders the list and decides the current batch when none is
 * selected.
 */
#include "pricing/PromoCodesModel.h"

#include "platform/Clock.h"
#include "platform/TextUnits.h"
#include "pricing/PricingText.h"
#include "store/ObjectStore.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace {

// The length is counted in graphemes, so a letter with a combining mark counts once, while the
// character test looks at whole code points, so characters outside the 16-bit range aren't split
// into surrogates.
bool isCode(const QString &line) {
    if (line.size() > 40 * 16) return false;   // no 40 characters are this long
    const qsizetype length = TextUnits::graphemeCount(line);
    if (length < 6 || length > 40) return false;
    const auto scalars = line.toUcs4();
    return std::all_of(scalars.begin(), scalars.end(), TextUnits::isWordCharacter);   // letters, marks, digits
}


}

// Codes keep the order of their first appearance. The lines "ABC123", "abc" and "ABC123" give one
// code and one rejected: "abc" is too short, and the repeat counts as neither. Comparison is
// case-sensitive.
PastedCodes PastedCodes::parse(const QString &text) {
    PastedCodes result;
    QSet<QString> seen;
    // Line feed, line tabulation, form feed, carriage return (CR LF is one
    // break), next line, line and paragraph separators.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    for (const auto &piece : text.split(breaks, Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.isEmpty()) continue;
        if (!isCode(line)) {
            ++result.rejected;
            continue;
        }
        if (seen.contains(line)) continue;
        seen.insert(line);
        result.codes.append(line);
    }
    return result;
}

// Holds the store by reference, so the store must outlive the model. Changes made to batches or
// codes elsewhere through the same store reach listeners of this model too.
PromoCodesModel::PromoCodesModel(ObjectStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::PromoCodeBatch || type == ModelType::PromoCode) emit changed();
    });
}

QList<PromoCodeBatch> PromoCodesModel::batches() const {
    return m_store.fetch(Query<PromoCodeBatch>().orderBy(&PromoCodeBatch::updatedAt, SortOrder::Descending));
}

// The id isn't checked against the store; currentBatch copes with one that no longer exists.
// Nothing as id means the newest batch is current.
void PromoCodesModel::select(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    emit changed();
}

std::optional<PromoCodeBatch> PromoCodesModel::currentBatch() const {
    if (m_selectedID) {
        if (auto batch = m_store.fetch<PromoCodeBatch>(*m_selectedID)) return batch;
    }
    // Reached without a selection, or when the selected batch is gone from the store: the most
    // recently updated batch stands in.
    const auto newest = m_store.fetch(Query<PromoCodeBatch>().orderBy(&PromoCodeBatch::updatedAt, SortOrder::Descending).limit(1));
    if (newest.isEmpty()) return std::nullopt;
    return newest.first();
}

QList<PromoCode> PromoCodesModel::codes(const PersistentId &batch) const {
    auto list = m_store.children<PromoCode>(batch);
    // Stable, so codes with the same addedAt keep the order the store gave them.
    std::stable_sort(list.begin(), list.end(), [](const PromoCode &a, const PromoCode &b) { return a.addedAt < b.addedAt; });
    return list;
}

std::optional<PromoCode> PromoCodesModel::nextUnused(const PersistentId &batch) const {
    for (const auto &code : m_store.children<PromoCode>(batch)) {
        if (!code.isRedeemed) return code;
    }
    return std::nullopt;
}

// Runs after successful writes as well, with nothing as the error, so that an old message is
// cleared and m_lastError tells the outcome of the latest write.
void PromoCodesModel::report(const std::optional<QString> &error) {
    m_lastError = error.value_or(QString());
    if (error) qWarning("Promo codes: %s", qPrintable(*error));
}

QString PromoCodesModel::nextBatchName() const {
    // Three stored batches give "Batch 4". The name is only a label; batches are told apart by id.
    return QStringLiteral("Batch ") + QString::number(m_store.fetch<PromoCodeBatch>().size() + 1);
}

void PromoCodesModel::ensureSelection() {
    const auto list = batches();
    if (list.isEmpty()) {
        newBatch();
        return;
    }
    // Pins the newest batch by id. Without a selection, an edit to a code of another batch would
    // raise that batch's updatedAt and make it the current one.
    if (!m_selectedID) select(list.first().id);
}

void PromoCodesModel::newBatch() {
    auto batch = PromoCodeBatch::create(nextBatchName(), m_clock);
    const auto error = m_store.insert(batch);
    report(error ? std::optional(error->description()) : std::nullopt);
    // Selected only once it is stored; after a failure the earlier selection stays.
    if (!error) select(batch.id);
}

// Copies the descriptive fields only. The codes stay with the original, and the generation and
// expiry dates are those that create gives a new batch.
void PromoCodesModel::duplicateCurrent() {
    const auto current = currentBatch();
    if (!current) return;
    auto copy = PromoCodeBatch::create(current->name + QStringLiteral(" copy"), m_clock);
    copy.appName = current->appName;
    copy.bundleId = current->bundleId;
    copy.notes = current->notes;
    const auto error = m_store.insert(copy);
    report(error ? std::optional(error->description()) : std::nullopt);
    if (!error) select(copy.id);
}

void PromoCodesModel::renameCurrent(const QString &name) {
    editCurrent([&name](PromoCodeBatch &batch) { batch.name = name; });
}

void PromoCodesModel::deleteCurrent() {
    const auto current = currentBatch();
    if (!current) return;
    const auto error = m_store.remove(current->id);
    report(error ? std::optional(error->description()) : std::nullopt);
    if (error) return;
    // Moves on to the newest of the remaining batches. When none is left the selection becomes
    // empty; a new batch is made only by ensureSelection or newBatch.
    std::optional<PersistentId> next;
    for (const auto &batch : batches()) {
        if (batch.id != current->id) {
            next = batch.id;
            break;
        }
    }
    select(next);
}

// Shared by the batch setters and renameCurrent. The edit works on a fetched copy, so nothing
// changes in the store until save. Without a current batch it does nothing and leaves the last
// error as it was.
void PromoCodesModel::editCurrent(const std::function<void(PromoCodeBatch &)> &edit) {
    auto batch = currentBatch();
    if (!batch) return;
    edit(*batch);
    batch->updatedAt = m_clock.now();
    const auto error = m_store.save(*batch);
    report(error ? std::optional(error->description()) : std::nullopt);
}

void PromoCodesModel::setAppName(const QString &text) {
    editCurrent([&text](PromoCodeBatch &batch) { batch.appName = text; });
}
void PromoCodesModel::setBundleId(const QString &text) {
    editCurrent([&text](PromoCodeBatch &batch) { batch.bundleId = text; });
}
void PromoCodesModel::setGeneratedAt(const QDateTime &date) {
    // Kept in UTC; expiryTile converts the expiry back to the clock's zone for display.
    editCurrent([&date](PromoCodeBatch &batch) { batch.generatedAt = date.toUTC(); });
}
void PromoCodesModel::setExpiresAt(const QDateTime &date) {
    editCurrent([&date](PromoCodeBatch &batch) { batch.expiresAt = date.toUTC(); });
}
void PromoCodesModel::setNotes(const QString &text) {
    editCurrent([&text](PromoCodeBatch &batch) { batch.notes = text; });
}

void PromoCodesModel::editCode(const PersistentId &id, const std::function<void(PromoCode &)> &edit) {
    auto code = m_store.fetch<PromoCode>(id);
    if (!code) return;
    edit(*code);
    // The code and its batch's updatedAt are written in one transaction, so that the batch isn't
    // stamped for an edit that failed. A code without a batch, or whose batch is gone, is saved
    // alone.
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (auto failed = m_store.save(*code)) return failed;
        if (!code->batch) return std::nullopt;
        auto batch = m_store.fetch<PromoCodeBatch>(*code->batch);
        if (!batch) return std::nullopt;
        batch->updatedAt = m_clock.now();
        return m_store.save(*batch);
    });
    report(error ? std::optional(error->description()) : std::nullopt);
}

void PromoCodesModel::setRedeemed(const PersistentId &id, bool redeemed) {
    const QDateTime now = m_clock.now();
    editCode(id, [redeemed, &now](PromoCode &code) {
        code.isRedeemed = redeemed;
        // Taking the mark back also clears the time, so redeemedAt is set only on redeemed codes.
        // Marking a redeemed code again replaces its time with the present one.
        code.redeemedAt = redeemed ? std::optional(now) : std::nullopt;
    });
}
void PromoCodesModel::setRecipient(const PersistentId &id, const QString &text) {
    editCode(id, [&text](PromoCode &code) { code.recipient = text; });
}
void PromoCodesModel::setNote(const PersistentId &id, const QString &text) {
    editCode(id, [&text](PromoCode &code) { code.note = text; });
}

void PromoCodesModel::removeCode(const PersistentId &id) {
    // Fetched before the removal, because its batch id is still needed afterwards to stamp the
    // batch.
    const auto code = m_store.fetch<PromoCode>(id);
    if (!code) return;
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (auto failed = m_store.remove(id)) return failed;
        if (!code->batch) return std::nullopt;
        auto batch = m_store.fetch<PromoCodeBatch>(*code->batch);
        if (!batch) return std::nullopt;
        batch->updatedAt = m_clock.now();
        return m_store.save(*batch);
    });
    report(error ? std::optional(error->description()) : std::nullopt);
}

// Returns how many codes were added, and 0 without a batch or when the write fails. Only the
// current batch is searched for duplicates: if it holds AAA111, pasting AAA111 and BBB222 adds
// one. Lines the parser rejected aren't reported here.
int PromoCodesModel::importCodes(const QString &pasted) {
    auto batch = currentBatch();
    if (!batch) return 0;
    const auto parsed = PastedCodes::parse(pasted);
    QSet<QString> existing;
    for (const auto &code : m_store.children<PromoCode>(batch->id)) existing.insert(code.code);
    QList<PromoCode> added;
    // Codes of one paste keep its order: each is added a millisecond after the one before.
    QDateTime addedAt = m_clock.now();
    for (const auto &text : parsed.codes) {
        // Skipped before the time advances, so the new codes get consecutive milliseconds, which
        // codes() later sorts by.
        if (existing.contains(text)) continue;
        auto code = PromoCode::create(text);
        code.batch = batch->id;
        code.addedAt = addedAt;
        addedAt = addedAt.addMSecs(1);
        added.append(code);
    }
    batch->updatedAt = m_clock.now();
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (!added.isEmpty()) {
            if (auto failed = m_store.insert(added)) return failed;
        }
        // The batch is saved even when the paste brought nothing new, so its updatedAt moves in
        // that case too.
        return m_store.save(*batch);
    });
    report(error ? std::optional(error->description()) : std::nullopt);
    return error ? 0 : int(added.size());
}

PromoCodesModel::ExpiryTile PromoCodesModel::expiryTile(const PromoCodeBatch &batch) const {
    ExpiryTile tile;
    // The day is taken in the clock's zone, not in UTC: an expiry at 23:30 UTC on March 30 shows
    // as March 31 two hours further east.
    tile.caption = PricingText::abbreviatedDate(batch.expiresAt.toTimeZone(m_clock.timeZone()).date());
    // Tested before the days are counted, so a number appears only on a batch that hasn't expired.
    // An expiry at exactly this moment isn't expired yet.
    if (batch.expiresAt < m_clock.now()) {
        tile.value = QStringLiteral("Expired");
        tile.tint = ExpiryTint::red;
        return tile;
    }
    const int days = batch.daysUntilExpiry(m_clock);
    tile.value = QString::number(days) + QLatin1Char('d');
    // 7 days left are still green, 6 are orange.
    tile.tint = days > 6 ? ExpiryTint::green : ExpiryTint::orange;
    return tile;
}
