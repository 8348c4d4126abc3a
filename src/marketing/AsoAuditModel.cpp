/*
 * Mirrors the store's drafts, saved keyword count and tracked competitors in memory, and runs an
 * audit of one draft through the AI service. A store change refetches the lists it concerns and
 * announces them; the audit itself is a coroutine that publishes its start and its outcome through
 * the same signal. The chosen draft and the ticks are held as ids rather than records, so they are
 * looked up again in the current lists whenever they are needed.
 */
#include "marketing/AsoAuditModel.h"

#include "marketing/AuditReportText.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/SidebarSelectionStore.h"

#include <QPointer>
#include <QTimer>

AsoAuditModel::AsoAuditModel(ObjectStore &store, AIService *ai, QObject *parent)
    : QObject(parent), m_store(store), m_ai(ai ? ai : new AIService(this)) {
    // A change of one type refetches only that type's list. For an unrelated type all three flags
    // are false and reload neither fetches nor signals.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        reload(type == ModelType::MetadataDraft, type == ModelType::SavedKeyword,
               type == ModelType::TrackedCompetitor);
    });
    // Availability is part of canRun, so listeners are told to ask again.
    connect(m_ai, &AIService::availabilityChanged, this, &AsoAuditModel::runChanged);
    reload(true, true, true);
}

void AsoAuditModel::reload(bool drafts, bool keywords, bool competitors) {
    if (drafts) m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    // Only the count is kept here; keywordEntries fetches the records when a run needs them.
    if (keywords) m_keywordCount = m_store.fetch<SavedKeyword>().size();
    if (competitors) {
        m_competitors = m_store.fetch(Query<TrackedCompetitor>().orderBy(&TrackedCompetitor::addedAt, SortOrder::Descending));
    }
    if (drafts || keywords || competitors) Q_EMIT listsChanged();
}

void AsoAuditModel::setSelectedDraftID(const PersistentId &id) {
    if (m_selectedDraftID == id) return;
    m_selectedDraftID = id;
    Q_EMIT selectionChanged();
}

// A chosen id that is no longer among the drafts falls through to the first one, so the result is
// empty only when there are no drafts.
std::optional<MetadataDraft> AsoAuditModel::selectedDraft() const {
    if (m_selectedDraftID) {
        for (const auto &draft : m_drafts) {
            if (draft.id == *m_selectedDraftID) return draft;
        }
    }
    if (m_drafts.isEmpty()) return std::nullopt;
    return m_drafts.first();
}

void AsoAuditModel::comeIntoView() {
    if (const auto pending = SidebarSelectionStore::shared().resolvePendingDraft(m_drafts)) {
        setSelectedDraftID(*pending);
        return;
    }
    // Stores the id instead of relying on the fallback: with A before B, saving B moves it to the
    // front, yet the selection stays on A.
    if (!m_selectedDraftID && !m_drafts.isEmpty()) setSelectedDraftID(m_drafts.first().id);
}

void AsoAuditModel::toggleCompetitor(const PersistentId &competitor) {
    // remove returns true only if the id was present, so a ticked competitor is unticked and an
    // unticked one is inserted.
    if (!m_ticked.remove(competitor)) m_ticked.insert(competitor);
    Q_EMIT selectionChanged();
}

bool AsoAuditModel::canRun() const { return !m_running && !m_drafts.isEmpty() && m_ai->availability().isAvailable(); }

QList<AIService::KeywordInfo> AsoAuditModel::keywordEntries() const {
    // A saved keyword keeps no popularity figure: it goes without one, never
    // with its opportunity standing in for it.
    const auto keywords = m_store.fetch(Query<SavedKeyword>().orderBy(&SavedKeyword::savedAt, SortOrder::Descending));
    QList<AIService::KeywordInfo> entries;
    entries.reserve(keywords.size());
    for (const auto &keyword : keywords) entries.append({keyword.term, keyword.difficulty, keyword.opportunity, std::nullopt});
    return entries;
}

QList<AIService::AuditCompetitor> AsoAuditModel::competitorEntries() const {
    QList<AIService::AuditCompetitor> entries;
    // Walks the list, not the ticks: entries keep the list's order, and a ticked id whose
    // competitor is gone adds nothing.
    for (const auto &competitor : m_competitors) {
        if (!m_ticked.contains(competitor.id)) continue;
        const auto latest = TrackedCompetitor::latestSnapshot(m_store.children<CompetitorSnapshot>(competitor.id));
        // Without a snapshot there is no listing text to compare, so three ticked competitors with
        // one lacking snapshots give two entries.
        if (!latest) continue;
        entries.append({latest->trackName, QString(), latest->appDescription});
    }
    return entries;
}

QCoro::Task<> AsoAuditModel::runAudit() {
    const auto draft = selectedDraft();
    if (!draft) co_return;
    m_running = true;
    m_error.reset();
    // The old report and error go before the signal, so a view never shows them beside the running
    // state.
    m_report.reset();
    Q_EMIT runChanged();

    auto keywords = keywordEntries();
    auto competitors = competitorEntries();
    // The model can be destroyed while the coroutine is suspended. The pointer then reads null,
    // and both paths return before touching a member.
    QPointer self(this);
    try {
        auto task = m_ai->auditListing(draft->appName, draft->subtitle, draft->keywords, draft->appDescription,
                                       draft->promoText, std::move(keywords), std::move(competitors));
        auto report = co_await std::move(task);
        if (!self) co_return;
        m_report = std::move(report);
    } catch (const AIError &error) {
        if (!self) co_return;
        m_error = QStringLiteral("Audit failed: ") + error.description();
    }
    m_running = false;
    Q_EMIT runChanged();
}

void AsoAuditModel::clear() {
    if (!m_report) return;
    m_report.reset();
    Q_EMIT runChanged();
}

void AsoAuditModel::flash(const QString &message) {
    m_copyConfirm = message;
    Q_EMIT copyConfirmChanged();
    // With this as context, the timer's callback is dropped if the model is destroyed first.
    QTimer::singleShot(confirmationMs, this, [this] {
        m_copyConfirm.clear();
        Q_EMIT copyConfirmChanged();
    });
}

QString AsoAuditModel::markdown() const {
    if (!m_report) return {};
    return AuditReportText::markdown(*m_report, selectedDraft());
}
