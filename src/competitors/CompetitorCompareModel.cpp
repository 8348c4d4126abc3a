/*
 * Holds the picks of a comparison screen and runs two coroutines that feed them to the AI service.
 * The gap analysis works from stored snapshots, while the parity build first looks up each
 * competitor and reads the text in its screenshots. Both take the draft and the competitors by
 * value, so these outlast the caller, and both report through one shared error field and
 * changed(). After a suspension they touch members only once a QPointer shows that the model still
 * exists.
 */
#include "competitors/CompetitorCompareModel.h"

#include "ai/AIService.h"
#include "competitors/CompetitorHistory.h"
#include "search/iTunesSearchService.h"
#include "store/ObjectStore.h"
#include "studio/ImageHelpers.h"

#include <QPointer>

#include <vector>

const QString CompetitorCompareModel::pickOneError = QStringLiteral("Pick at least one competitor.");
const QString CompetitorCompareModel::noDataError =
    QStringLiteral("No competitor data — run \"Check now\" on Competitor Activity first.");
const QString CompetitorCompareModel::lookingUpProgress = QStringLiteral("Looking up competitor screenshots…");
const QString CompetitorCompareModel::buildingProgress = QStringLiteral("Building matrix with the on-device model…");

CompetitorCompareModel::CompetitorCompareModel(ObjectStore &store, QUrl searchBase, std::optional<AIEndpoint> endpoint,
                                               QObject *parent)
    : QObject(parent), m_store(store),
      m_lookup(std::make_unique<iTunesSearchService>(searchBase.isEmpty() ? iTunesSearchService::defaultSearchBase()
                                                                          : searchBase)),
      m_ai(endpoint ? std::make_unique<AIService>(*endpoint) : std::make_unique<AIService>()) {}

// Defined here, where iTunesSearchService and AIService are complete types, because the unique_ptr
// members must be able to delete them.
CompetitorCompareModel::~CompetitorCompareModel() = default;

// MARK: - Selection

void CompetitorCompareModel::setSelectedDraftID(std::optional<PersistentId> id) {
    if (m_selectedDraftID == id) return;
    m_selectedDraftID = std::move(id);
    Q_EMIT changed();
}

// Ids of competitors no longer in the list stay in the set but don't count. With four picked and
// one of them gone this gives 3, so another can be added.
qsizetype CompetitorCompareModel::pickedCount(const QList<TrackedCompetitor> &competitors) const {
    return selectedCompetitors(competitors).size();
}

bool CompetitorCompareModel::canToggle(const PersistentId &id, const QList<TrackedCompetitor> &competitors) const {
    return isPicked(id) || pickedCount(competitors) < maxPicked;
}

void CompetitorCompareModel::toggle(const PersistentId &id, const QList<TrackedCompetitor> &competitors) {
    if (isPicked(id)) {
        m_selectedCompetitorIDs.remove(id);
    } else {
        // Checked here too, so a caller that skips canToggle can't go past maxPicked.
        if (!canToggle(id, competitors)) return;
        m_selectedCompetitorIDs.insert(id);
    }
    Q_EMIT changed();
}

std::optional<MetadataDraft> CompetitorCompareModel::selectedDraft(const QList<MetadataDraft> &drafts) const {
    if (!m_selectedDraftID) {
        if (drafts.isEmpty()) return std::nullopt;
        return drafts.first();
    }
    for (const auto &draft : drafts)
        if (draft.id == *m_selectedDraftID) return draft;
    return std::nullopt;
}

QList<TrackedCompetitor> CompetitorCompareModel::selectedCompetitors(const QList<TrackedCompetitor> &competitors) const {
    QList<TrackedCompetitor> picked;
    for (const auto &competitor : competitors)
        if (isPicked(competitor.id)) picked.append(competitor);
    return picked;
}

void CompetitorCompareModel::fillDraftSelection(const QList<MetadataDraft> &drafts) {
    // Goes through the setter so that changed() is emitted. A pick whose draft is gone still
    // counts as a pick and is kept.
    if (!m_selectedDraftID && !drafts.isEmpty()) setSelectedDraftID(drafts.first().id);
}

// MARK: - Gap analysis

QCoro::Task<> CompetitorCompareModel::runGapAnalysis(std::optional<MetadataDraft> draft, QList<TrackedCompetitor> competitors) {
    if (competitors.isEmpty()) {
        m_error = pickOneError;
        Q_EMIT changed();
        co_return;
    }
    QPointer self(this);
    m_isAnalyzing = true;
    m_error.reset();
    Q_EMIT changed();

    QList<AIService::GapCompetitor> inputs;
    for (const auto &competitor : competitors) {
        const auto latest = CompetitorHistory::latest(m_store, competitor.id);
        // A competitor without a snapshot is left out, and the analysis goes on with the rest.
        if (!latest) continue;
        inputs.append({competitor.name, latest->version, latest->price, latest->screenshotCount, latest->appDescription,
                       latest->releaseNotes});
    }
    if (inputs.isEmpty()) {
        m_error = noDataError;
        // This exit comes after the flag was raised, so it must lower it, or isBusy() would stay
        // true.
        m_isAnalyzing = false;
        Q_EMIT changed();
        co_return;
    }
    const MetadataDraft mine = draft.value_or(MetadataDraft{});   // no draft: every text empty
    try {
        auto result = co_await m_ai->analyzeCompetitorGaps(mine.appName, mine.subtitle, mine.appDescription, mine.keywords,
                                                           inputs);
        // The model may have been destroyed during the await, so this comes before any member is
        // written.
        if (!self) co_return;
        m_analysis = std::move(result);
    } catch (const AIError &error) {
        if (!self) co_return;
        // m_analysis isn't touched, so an earlier result stays available beside the error.
        m_error = QStringLiteral("AI failed: ") + error.description();
    }
    m_isAnalyzing = false;
    Q_EMIT changed();
}

// MARK: - Feature parity

QCoro::Task<QString> CompetitorCompareModel::screenshotText(TrackedCompetitor competitor) {
    // A SearchError, a missing listing, no screenshots or any failure in reading them yields an
    // empty string, so one competitor can't stop the whole build.
    QPointer self(this);
    std::optional<AppDetail> detail;
    try {
        detail = co_await m_lookup->lookup(competitor.trackID, competitor.country);
    } catch (const SearchError &) {
        co_return QString();   // the competitor keeps its column, with no text
    }
    if (!self || !detail) co_return QString();
    const QList<QUrl> urls = detail->screenshotURLs + detail->ipadScreenshotURLs;
    if (urls.isEmpty()) co_return QString();
    try {
        co_return co_await ImageHelpers::recognizeScreenshotText(urls);
    } catch (...) {
        co_return QString();
    }
}

QCoro::Task<> CompetitorCompareModel::buildFeatureParity(std::optional<MetadataDraft> draft, QList<TrackedCompetitor> competitors) {
    if (competitors.isEmpty()) {
        m_error = pickOneError;
        Q_EMIT changed();
        co_return;
    }
    QPointer self(this);
    m_isBuildingParity = true;
    m_parityProgress = lookingUpProgress;
    m_error.reset();
    Q_EMIT changed();

    // Results go by position, so the order is the list's whatever lookup ends first.
    QList<AIService::ParityCompetitor> pairs;
    // Works in batches, each awaited in full before the next starts. Six competitors run as
    // positions 0 to 3, then 4 and 5: the second pass has start 4 and end min(8, 6) = 6.
    for (qsizetype start = 0; start < competitors.size(); start += maxConcurrentLookups) {
        // A std::vector because a task can be moved but not copied, which QList doesn't accept.
        std::vector<QCoro::Task<QString>> running;
        const qsizetype end = std::min<qsizetype>(start + maxConcurrentLookups, competitors.size());
        // A QCoro task starts running when its coroutine is called, so the whole batch is under
        // way before the first await below.
        for (qsizetype i = start; i < end; ++i) running.push_back(screenshotText(competitors[i]));
        for (qsizetype i = start; i < end; ++i) {
            // Positions in running begin at 0 in each batch, hence i - start: competitor 5 is
            // running[1] of the second batch.
            QString text = co_await std::move(running[i - start]);
            pairs.append({competitors[i].name, std::move(text)});
        }
        // The loop above works on locals, so one check per batch is enough before the next one
        // calls screenshotText on the model.
        if (!self) co_return;
    }

    m_parityProgress = buildingProgress;
    Q_EMIT changed();
    const MetadataDraft mine = draft.value_or(MetadataDraft{});   // no draft: every text empty
    try {
        auto result = co_await m_ai->buildFeatureParity(mine.appName, mine.appDescription, pairs);
        if (!self) co_return;
        m_parity = std::move(result);
        // No await separates the two assignments, so a matrix is never seen with another run's
        // columns. When the model fails, both keep their former values.
        m_parityCompetitorOrder.clear();
        for (const auto &pair : pairs) m_parityCompetitorOrder.append(pair.name);
    } catch (const AIError &error) {
        if (!self) co_return;
        m_error = QStringLiteral("Matrix build failed: ") + error.description();
    }
    m_isBuildingParity = false;
    m_parityProgress.reset();
    Q_EMIT changed();
}
