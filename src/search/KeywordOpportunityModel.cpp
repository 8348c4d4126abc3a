/*
 * Holds the state behind a keyword mining screen and turns its choices into runs, CSV text, draft
 * edits and saved keywords. Drafts and competitors are cached from the store and reread when it
 * reports a change to either; saved keywords are fetched when an action needs them. A run copies
 * its inputs, lets a pool thread read snapshots and mine them through a separate store object,
 * then resumes to publish the results. Ticks are result ids, looked up in the sorted results by
 * the actions. State changes before its signal goes out, so listeners read new values.
 */
#include "search/KeywordOpportunityModel.h"

#include "listing/ListingField.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/SidebarSelectionStore.h"
#include "platform/OffThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// The newest snapshot's description of each competitor, in the given order;
// none for a competitor without a snapshot.
QList<std::optional<QString>> latestDescriptions(const ObjectStore &store, const QList<PersistentId> &competitors) {
    QList<std::optional<QString>> descriptions;
    descriptions.reserve(competitors.size());
    for (const auto &id : competitors) {
        // One query per competitor: sorted newest first and cut to one row, so the list holds
        // either the latest snapshot or nothing.
        const auto newest = store.fetch(Query<CompetitorSnapshot>()
                                            .where(&CompetitorSnapshot::competitor, std::optional<PersistentId>(id))
                                            .orderBy(&CompetitorSnapshot::capturedAt, SortOrder::Descending)
                                            .limit(1));
        // A competitor without a snapshot still gets an entry, because the miner counts it; the
        // result is as long as the id list and in the same order.
        descriptions.append(newest.isEmpty() ? std::nullopt : std::optional<QString>(newest.first().appDescription));
    }
    return descriptions;
}

}

KeywordOpportunityModel::KeywordOpportunityModel(ObjectStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock) {
    reload();
    // Only the two cached lists depend on this signal, so changes to other record types cause no
    // reload. Passing this as context ends the connection when the model is destroyed.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft || type == ModelType::TrackedCompetitor) reload();
    });
}

// Replaces both lists but leaves the chosen ids alone. A chosen draft that has gone is handled by
// the fallback in selectedDraft, and a competitor id that has gone matches nothing when a run
// collects its competitors.
void KeywordOpportunityModel::reload() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    m_competitors = m_store.fetch(Query<TrackedCompetitor>().orderBy(&TrackedCompetitor::addedAt, SortOrder::Descending));
    Q_EMIT inputsChanged();
}

void KeywordOpportunityModel::appear(SidebarSelectionStore &navigation) {
    // A pending request wins over an earlier choice. The list is sorted by last update, so its
    // first entry is the default.
    if (const auto pending = navigation.resolvePendingDraft(m_drafts)) {
        setSelectedDraftID(*pending);
    } else if (!m_selectedDraftID && !m_drafts.isEmpty()) {
        setSelectedDraftID(m_drafts.first().id);
    }
}

void KeywordOpportunityModel::setSelectedDraftID(const std::optional<PersistentId> &id) {
    if (m_selectedDraftID == id) return;
    m_selectedDraftID = id;
    Q_EMIT inputsChanged();
}

// Returns a copy, so a caller can edit the draft without touching the cached list. An id that is
// no longer in the list falls through to the first draft.
std::optional<MetadataDraft> KeywordOpportunityModel::selectedDraft() const {
    if (m_drafts.isEmpty()) return std::nullopt;
    if (m_selectedDraftID) {
        for (const auto &draft : m_drafts)
            if (draft.id == *m_selectedDraftID) return draft;
    }
    return m_drafts.first();
}

QString KeywordOpportunityModel::draftEntryText(const MetadataDraft &draft) {
    if (draft.appName.isEmpty()) return draft.name;
    return draft.appName + QStringLiteral(" (") + draft.name + QLatin1Char(')');
}

QString KeywordOpportunityModel::draftDisplayName(const MetadataDraft &draft) {
    return draft.appName.isEmpty() ? draft.name : draft.appName;
}

void KeywordOpportunityModel::toggleCompetitor(const PersistentId &id) {
    // remove returns false when the id was not in the set, which is the case where it has to be
    // added.
    if (!m_selectedCompetitorIDs.remove(id)) m_selectedCompetitorIDs.insert(id);
    Q_EMIT inputsChanged();
}

void KeywordOpportunityModel::selectAllCompetitors() {
    m_selectedCompetitorIDs.clear();
    for (const auto &competitor : m_competitors) m_selectedCompetitorIDs.insert(competitor.id);
    Q_EMIT inputsChanged();
}

void KeywordOpportunityModel::clearCompetitors() {
    m_selectedCompetitorIDs.clear();
    Q_EMIT inputsChanged();
}

QString KeywordOpportunityModel::chipText(const TrackedCompetitor &competitor) {
    return competitor.name.isEmpty() ? competitor.bundleID : competitor.name;
}

void KeywordOpportunityModel::setMinWordLength(int length) {
    // Clamping comes before the comparison, so asking for 12 while the value is already 8 changes
    // nothing and sends no signal.
    length = std::clamp(length, minimumWordLength, maximumWordLength);
    if (length == m_minWordLength) return;
    m_minWordLength = length;
    Q_EMIT inputsChanged();
}

void KeywordOpportunityModel::setIncludeBigrams(bool on) {
    if (on == m_includeBigrams) return;
    m_includeBigrams = on;
    Q_EMIT inputsChanged();
}

void KeywordOpportunityModel::setIncludeTrigrams(bool on) {
    if (on == m_includeTrigrams) return;
    m_includeTrigrams = on;
    Q_EMIT inputsChanged();
}

void KeywordOpportunityModel::setCountry(const QString &code) {
    if (code == m_country) return;
    m_country = code;
    Q_EMIT inputsChanged();
}

bool KeywordOpportunityModel::canRun() const {
    return !m_isRunning && selectedDraft().has_value() && !m_selectedCompetitorIDs.isEmpty();
}

void KeywordOpportunityModel::setStatus(std::optional<QString> status) {
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

QList<KeywordOpportunity> KeywordOpportunityModel::sortedOpportunities() const {
    // Sorts a copy; the stored results keep the miner's order, and since the sort is stable, ties
    // stay in that order.
    return KeywordOpportunities::sorted(m_opportunities, m_sortBy);
}

void KeywordOpportunityModel::setSortBy(SortBy sortBy) {
    if (sortBy == m_sortBy) return;
    m_sortBy = sortBy;
    Q_EMIT resultsChanged();
}

QCoro::Task<> KeywordOpportunityModel::findOpportunities() {
    const auto draft = selectedDraft();
    if (!draft || m_isRunning) co_return;
    // Set before the coroutine can suspend, so a second call during the run returns at the check
    // above.
    m_isRunning = true;
    m_opportunities.clear();
    m_selected.clear();
    Q_EMIT resultsChanged();
    setStatus(std::nullopt);

    KeywordOpportunities::MiningInput input;
    // The spaces keep the last word of one field from fusing with the first word of the next.
    input.draftText = QStringList{draft->appName, draft->subtitle, draft->keywords, draft->promoText, draft->appDescription}
                          .join(QLatin1Char(' '));
    for (const auto &keyword : m_store.fetch<SavedKeyword>()) input.savedTerms.append(keyword.term);
    QList<PersistentId> chosen;
    // Walks the list instead of the set, because a QSet has no defined order and the miner expects
    // the newest added competitor first.
    for (const auto &competitor : m_competitors)
        if (m_selectedCompetitorIDs.contains(competitor.id)) chosen.append(competitor.id);
    input.minWordLength = m_minWordLength;
    input.includeBigrams = m_includeBigrams;
    input.includeTrigrams = m_includeTrigrams;
    input.maxResults = m_maxResults;

    // The snapshots are read through a connection of the worker's own, so
    // neither a year of snapshots nor the mining holds up the screen.
    const QString storePath = m_store.path();
    struct Outcome {
        QList<KeywordOpportunity> results;
        std::optional<QString> readError;
    };
    // Everything is captured by value, so the worker never touches the model, and filters changed
    // during the run do not affect it. The lambda is mutable because it fills in the descriptions.
    auto work = [storePath, chosen, input = std::move(input)]() mutable {
        ObjectStore reader;
        if (auto error = reader.openForReading(storePath)) return Outcome{{}, error->description()};
        input.descriptions = latestDescriptions(reader, chosen);
        return Outcome{KeywordOpportunities::mine(input), std::nullopt};
    };
    // The model may be destroyed while the coroutine is suspended, so this pointer is checked
    // before any member is used again.
    QPointer self(this);
    auto future = QtConcurrent::run(OffThread::pool(), std::move(work));
    auto outcome = co_await future;
    if (!self) co_return;
    m_opportunities = std::move(outcome.results);
    // Cleared before the signal, so listeners that ask canRun see the run as finished.
    m_isRunning = false;
    Q_EMIT resultsChanged();
    // An unreadable store is a failure, never "no new opportunities".
    if (outcome.readError) setStatus(QStringLiteral("Couldn't read the competitors' listings: ") + *outcome.readError);
    else setStatus(KeywordOpportunities::runStatus(int(m_opportunities.size())));
}

void KeywordOpportunityModel::clearResults() {
    m_opportunities.clear();
    m_selected.clear();
    Q_EMIT resultsChanged();
    setStatus(std::nullopt);
}

void KeywordOpportunityModel::toggleSelection(const QUuid &id) {
    if (!m_selected.remove(id)) m_selected.insert(id);
    Q_EMIT resultsChanged();
}

void KeywordOpportunityModel::selectAllResults() {
    m_selected.clear();
    for (const auto &opportunity : m_opportunities) m_selected.insert(opportunity.id);
    Q_EMIT resultsChanged();
}

void KeywordOpportunityModel::selectNoResults() {
    m_selected.clear();
    Q_EMIT resultsChanged();
}

// Filters the sorted results, so the order in which rows were ticked does not matter: ticking the
// third row and then the first gives first, third.
QList<KeywordOpportunity> KeywordOpportunityModel::tickedInTableOrder() const {
    QList<KeywordOpportunity> ticked;
    for (const auto &opportunity : sortedOpportunities())
        if (m_selected.contains(opportunity.id)) ticked.append(opportunity);
    return ticked;
}

QString KeywordOpportunityModel::copyCSV() {
    const auto rows = m_selected.isEmpty() ? sortedOpportunities() : tickedInTableOrder();
    const auto text = KeywordOpportunities::csv(rows);
    if (auto *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    // Counts rows, not lines: three results make four lines with the header, and the status speaks
    // of three.
    setStatus(QStringLiteral("Copied ") + KeywordOpportunities::countedTerms(rows.size()) + QStringLiteral(" to clipboard as CSV."));
    return text;
}

void KeywordOpportunityModel::appendToDraftKeywords() {
    auto draft = selectedDraft();
    if (!draft || m_selected.isEmpty()) return;
    // Read the record as stored now: the editor may have changed it since the list was read.
    if (auto stored = m_store.fetch<MetadataDraft>(draft->id)) draft = std::move(stored);
    QStringList terms;
    for (const auto &opportunity : tickedInTableOrder()) terms.append(opportunity.term);
    const auto merged = KeywordOpportunities::appendTerms(draft->keywords, terms);
    const auto name = draftDisplayName(*draft);
    // When no term is new, nothing is written and the update time stays, so the draft keeps its
    // place in the list; the status then reports a count of zero.
    if (merged.added > 0) {
        draft->keywords = merged.keywords;
        draft->updatedAt = m_clock.now();
        if (auto error = m_store.save(*draft)) {
            // Both values go in through one arg call, so a "%2" inside the draft's name is not
            // taken for a placeholder. The ticks stay, so the action can be repeated.
            setStatus(QStringLiteral("Couldn't save “%1”: %2").arg(name, error->description()));
            return;
        }
    }
    auto status = QStringLiteral("Added ") + KeywordOpportunities::countedTerms(merged.added) + QStringLiteral(" to “%1” keywords field.").arg(name);
    const int limit = Listing::limit(ListingField::keywords);
    const int length = Listing::length(draft->keywords);
    // A field over the limit is reported, not cut, and this also happens when no term was added.
    // The sentence is formatted before it is joined, so percent signs in the name stay as they
    // are.
    if (length > limit)
        status += QStringLiteral(" It now holds %1 characters; the App Store accepts %2.").arg(length).arg(limit);
    setStatus(status);
}

void KeywordOpportunityModel::saveSelectedAsKeywords() {
    const auto chosen = tickedInTableOrder();
    if (chosen.isEmpty()) return;
    QSet<QString> held;
    for (const auto &keyword : m_store.fetch<SavedKeyword>()) held.insert(keyword.compositeKey);
    QList<SavedKeyword> fresh;
    for (const auto &opportunity : chosen) {
        auto keyword = KeywordOpportunities::savedKeyword(opportunity, m_country);
        if (held.contains(keyword.compositeKey)) continue;
        // Adding the key here also catches two ticked results that give the same key: the first is
        // saved and the second counts as skipped.
        held.insert(keyword.compositeKey);
        fresh.append(std::move(keyword));
    }
    // With five ticked and two already held, three are fresh and two are skipped.
    const int skipped = int(chosen.size() - fresh.size());
    if (!fresh.isEmpty()) {
        // Returning here keeps the ticks, so the same choice can be tried again after a failure.
        if (auto error = m_store.insert(fresh)) {
            setStatus(QStringLiteral("Couldn't save keywords: ") + error->description());
            return;
        }
    }
    const int saved = int(fresh.size());
    auto status = QStringLiteral("Saved %1 opportunit%2 to your Keyword Research list.")
                      .arg(saved)
                      .arg(saved == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
    if (skipped > 0) status += QStringLiteral(" %1 already saved, left as they were.").arg(skipped);
    m_selected.clear();
    Q_EMIT resultsChanged();
    setStatus(status);
}
