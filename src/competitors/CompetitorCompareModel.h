#pragma once

#include "ai/AIEndpoint.h"
#include "ai/GenerationResults.h"
#include "store/MetadataDraft.h"
#include "store/TrackedCompetitor.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AIService;
class ObjectStore;
class iTunesSearchService;

// The screen model of Compare & Gaps: which draft stands for the developer's
// own app, which tracked competitors (at most four) are compared, and the two
// model-written analyses — the gap analysis from each competitor's newest
// snapshot and the feature-parity matrix from the text of its current store
// screenshots. Nothing is stored; operations never throw.
class CompetitorCompareModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompetitorCompareModel)
public:
    static constexpr int maxPicked = 4;
    // Lookups (with their screenshot downloads) running at once in a parity build.
    static constexpr int maxConcurrentLookups = 4;
    static const QString pickOneError;           // "Pick at least one competitor."
    static const QString noDataError;            // "No competitor data — run "Check now" on Competitor Activity first."
    static const QString lookingUpProgress;      // "Looking up competitor screenshots…"
    static const QString buildingProgress;       // "Building matrix with the on-device model…"

    // searchBase: the public store (tests pass a fake); endpoint none: the model of the settings.
    explicit CompetitorCompareModel(ObjectStore &store, QUrl searchBase = {}, std::optional<AIEndpoint> endpoint = std::nullopt,
                                    QObject *parent = nullptr);
    ~CompetitorCompareModel() override;

    // Selection.
    std::optional<PersistentId> selectedDraftID() const { return m_selectedDraftID; }
    void setSelectedDraftID(std::optional<PersistentId> id);
    const QSet<PersistentId> &selectedCompetitorIDs() const { return m_selectedCompetitorIDs; }
    bool isPicked(const PersistentId &id) const { return m_selectedCompetitorIDs.contains(id); }
    // The picked competitors that still exist in `competitors`; only they count toward the limit.
    qsizetype pickedCount(const QList<TrackedCompetitor> &competitors) const;
    // Whether tapping the competitor's chip does anything: a picked one can
    // always be removed, another added only below the limit.
    bool canToggle(const PersistentId &id, const QList<TrackedCompetitor> &competitors) const;
    void toggle(const PersistentId &id, const QList<TrackedCompetitor> &competitors);
    // The draft picked, else the first of `drafts`; none when the picked one is gone.
    std::optional<MetadataDraft> selectedDraft(const QList<MetadataDraft> &drafts) const;
    // The picked records of `competitors`, in that list's order.
    QList<TrackedCompetitor> selectedCompetitors(const QList<TrackedCompetitor> &competitors) const;
    // When no draft is picked yet, picks the first of `drafts`.
    void fillDraftSelection(const QList<MetadataDraft> &drafts);

    // Results.
    const std::optional<CompetitorGapAnalysis> &analysis() const { return m_analysis; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    std::optional<QString> error() const { return m_error; }
    const std::optional<FeatureParityResult> &parity() const { return m_parity; }
    QStringList parityCompetitorOrder() const { return m_parityCompetitorOrder; }
    bool isBuildingParity() const { return m_isBuildingParity; }
    std::optional<QString> parityProgress() const { return m_parityProgress; }
    AIService &ai() const { return *m_ai; }
    // Whether a run is still going; changed() follows the end of each.
    bool isBusy() const { return m_isAnalyzing || m_isBuildingParity; }

    QCoro::Task<> runGapAnalysis(std::optional<MetadataDraft> draft, QList<TrackedCompetitor> competitors);
    // The matrix and its column names are published together, only when the
    // model answers, in the order of `competitors` whichever lookup ends first.
    QCoro::Task<> buildFeatureParity(std::optional<MetadataDraft> draft, QList<TrackedCompetitor> competitors);

Q_SIGNALS:
    void changed();   // any field

private:
    QCoro::Task<QString> screenshotText(TrackedCompetitor competitor);

    ObjectStore &m_store;
    std::optional<PersistentId> m_selectedDraftID;
    QSet<PersistentId> m_selectedCompetitorIDs;
    std::optional<CompetitorGapAnalysis> m_analysis;
    bool m_isAnalyzing = false;
    std::optional<QString> m_error;
    std::optional<FeatureParityResult> m_parity;
    QStringList m_parityCompetitorOrder;
    bool m_isBuildingParity = false;
    std::optional<QString> m_parityProgress;
    std::unique_ptr<iTunesSearchService> m_lookup;
    std::unique_ptr<AIService> m_ai;
};
