/*
 * Runs three asynchronous jobs on tracked competitors: looking up their current listings, having
 * the AI summarize one change, and having it digest the recent ones. Each job marks itself as
 * running, emits changed, awaits a service, then stores the outcome and emits changed again. The
 * model can be destroyed during a wait, so each job tests a QPointer to itself before it touches a
 * member afterwards. Store and AI errors end up in m_status, while a failed lookup just skips that
 * competitor.
 */
#include "competitors/CompetitorActivityModel.h"

#include "ai/AIService.h"
#include "competitors/CompetitorHistory.h"
#include "platform/TextUnits.h"
#include "search/iTunesSearchService.h"
#include "store/ObjectStore.h"
#include "platform/CountText.h"

#include <QPointer>

#include <cmath>

const QString CompetitorActivityModel::noCompetitorsStatus =
    QStringLiteral("No competitors tracked yet. Add some from Competitor Spy.");
const QString CompetitorActivityModel::emptyWindowStatus = QStringLiteral("No changes in the last 7 days to summarize.");
const QString CompetitorActivityModel::summaryInstructions = QStringLiteral(
    "    You analyze App Store competitor changes for an indie developer. Be specific and practical."
    "     Focus on what this signals strategically (positioning shift, feature push, audience widening, etc)."
    "     2-3 sentences. No emoji. No \"this is interesting because\" preamble.");

// An empty searchBase selects the search service's default address; without an endpoint,
// AIService's default constructor decides.
CompetitorActivityModel::CompetitorActivityModel(ObjectStore &store, QUrl searchBase, std::optional<AIEndpoint> endpoint,
                                                 QObject *parent)
    : QObject(parent), m_store(store),
      m_service(std::make_unique<iTunesSearchService>(searchBase.isEmpty() ? iTunesSearchService::defaultSearchBase()
                                                                           : searchBase)),
      m_ai(endpoint ? std::make_unique<AIService>(*endpoint) : std::make_unique<AIService>()) {}

// Defined here, where both service classes are complete types, which their unique_ptr members need
// to delete them.
CompetitorActivityModel::~CompetitorActivityModel() = default;

void CompetitorActivityModel::setStatus(std::optional<QString> status) {
    m_status = std::move(status);
    Q_EMIT changed();
}

// MARK: - Check now

QCoro::Task<> CompetitorActivityModel::checkNow(QList<TrackedCompetitor> competitors) {
    if (competitors.isEmpty()) {
        setStatus(noCompetitorsStatus);
        co_return;
    }
    // Becomes null when the model is destroyed during a lookup. The competitors are taken by
    // value, so the list lives in the coroutine and outlasts the caller's copy.
    QPointer self(this);
    m_isRefreshing = true;
    // Also announces m_isRefreshing through the changed signal, so the flag is set first.
    setStatus(std::nullopt);

    struct Checked {
        PersistentId competitor;
        CompetitorSnapshot fresh;
        QDateTime checkedAt;
    };
    // The answers are collected before anything is written, so no transaction stays open across a
    // co_await, where other code gets to run.
    QList<Checked> checked;
    for (const auto &competitor : competitors) {
        std::optional<AppDetail> detail;
        try {
            detail = co_await m_service->lookup(competitor.trackID, competitor.country);
        } catch (const SearchError &) {
            // A competitor the store can't answer for is passed over this time.
        }
        if (!self) co_return;
        // Each entry carries the time its own answer arrived. A competitor without an answer isn't
        // added, so its lastCheckedAt stays as it was.
        if (detail) checked.append({competitor.id, makeSnapshot(*detail), modelNow()});
    }

    qsizetype updated = 0;
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        // Counting starts inside the body, so running it again wouldn't add to an earlier count.
        updated = 0;
        for (auto &entry : checked) {
            // Read again because the caller's copy may have aged during the lookups; saving that
            // copy would undo edits made since.
            auto competitor = m_store.fetch<TrackedCompetitor>(entry.competitor);
            if (!competitor) continue;   // deleted while the check ran
            const auto newest = CompetitorHistory::latest(m_store, competitor->id);
            if (hasChanged(newest, entry.fresh)) {
                // makeSnapshot fills in the listing's fields but not the owner, so the link is set
                // before the insert.
                entry.fresh.competitor = competitor->id;
                if (auto failed = m_store.insert(entry.fresh)) return failed;
                ++updated;
            }
            // Stamped even when nothing changed and no snapshot was added.
            competitor->lastCheckedAt = entry.checkedAt;
            if (auto failed = m_store.save(*competitor)) return failed;
        }
        return std::nullopt;
    });
    // Cleared before setStatus, so whoever handles its changed signal already sees the check as
    // finished.
    m_isRefreshing = false;
    if (error)
        setStatus(QStringLiteral("Couldn't save the check: ") + error->description());
    else
        setStatus(checkedStatus(competitors.size(), updated));
}

// Just the first number decides the plural: 1 and 0 give "Checked 1 competitor. 0 had updates."
QString CompetitorActivityModel::checkedStatus(qsizetype checked, qsizetype updated) {
    return QStringLiteral("Checked ") + CountText::of(checked) + QStringLiteral(" competitor") +
           (checked == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(". ") + CountText::of(updated) +
           QStringLiteral(" had updates.");
}

CompetitorSnapshot CompetitorActivityModel::makeSnapshot(const AppDetail &detail) {
    CompetitorSnapshot snapshot;
    snapshot.version = detail.version;
    snapshot.trackName = detail.base.trackName;
    snapshot.sellerName = detail.base.sellerName;
    snapshot.primaryGenre = detail.base.primaryGenre;
    snapshot.price = detail.base.price;
    snapshot.averageRating = detail.base.averageRating;
    snapshot.ratingCount = detail.base.ratingCount;
    snapshot.appDescription = detail.base.description;
    snapshot.releaseNotes = detail.releaseNotes;
    // Both lists are added up, so 6 and 4 are stored as 10. A screenshot moved from one list to
    // the other leaves the count, and so hasChanged, unaffected.
    snapshot.screenshotCount = detail.screenshotURLs.size() + detail.ipadScreenshotURLs.size();
    snapshot.minimumOSVersion = detail.minimumOSVersion;
    snapshot.fileSizeBytes = detail.fileSizeBytes;
    snapshot.currentVersionReleaseDate = detail.currentVersionReleaseDate;
    return snapshot;
}

// Decides whether checkNow stores a new snapshot; a first one is always stored. Rating, rating
// count, seller, genre, file size, minimum system and release date aren't compared, so a new
// rating alone adds nothing, and the stored values of these fields move on only when a compared
// field differs.
bool CompetitorActivityModel::hasChanged(const std::optional<CompetitorSnapshot> &previous, const CompetitorSnapshot &current) {
    if (!previous) return true;
    const auto differ = [](const QString &a, const QString &b) { return !CompetitorChange::sameText(a, b); };
    return differ(previous->version, current.version) || differ(previous->trackName, current.trackName) ||
           differ(previous->appDescription, current.appDescription) ||
           differ(previous->releaseNotes, current.releaseNotes) || previous->price != current.price ||
           previous->screenshotCount != current.screenshotCount;
}

// MARK: - Per-change summary

QString CompetitorActivityModel::priceLiteral(double price) {
    // A price that isn't finite counts as 0. The shortest exact form then gets a decimal part if
    // it has none: 4.99 stays "4.99", 5 becomes "5.0" and NaN "0.0".
    if (!std::isfinite(price)) price = 0;
    QString text = QString::number(price, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QString CompetitorActivityModel::summaryPrompt(const TrackedCompetitor &competitor, const CompetitorSnapshot &current,
                                               const CompetitorSnapshot &previous) {
    // Starts with the bare version because the text before each call already ends in "Version: ".
    // The description is cut to an excerpt, while the release notes go in whole.
    const auto block = [](const CompetitorSnapshot &s) {
        return s.version + QStringLiteral(" · Name: ") + s.trackName + QStringLiteral(" · Price: $") + priceLiteral(s.price) +
               QStringLiteral(" · Screenshots: ") + CountText::of(s.screenshotCount) +
               QStringLiteral("\nDescription (excerpt): ") + TextUnits::graphemePrefix(s.appDescription, summaryDescriptionLimit) +
               QStringLiteral("\nRelease notes: ") + (s.releaseNotes.isEmpty() ? QStringLiteral("—") : s.releaseNotes);
    };
    // The older snapshot comes first in the text but last in the parameters; swapping the
    // arguments would describe the change backwards.
    return QStringLiteral("Competitor: ") + competitor.name + QStringLiteral("\n\nBEFORE\nVersion: ") + block(previous) +
           QStringLiteral("\n\nAFTER\nVersion: ") + block(current);
}

QCoro::Task<> CompetitorActivityModel::summarize(TrackedCompetitor competitor, CompetitorSnapshot current,
                                                 CompetitorSnapshot previous) {
    QPointer self(this);
    m_generatingSummaryFor = current.id;
    ++m_summariesRunning;
    Q_EMIT changed();
    try {
        const QString answer = co_await m_ai->generateText(summaryInstructions, summaryPrompt(competitor, current, previous));
        if (!self) co_return;
        // Written into the snapshot as stored now, so nothing else of it is undone.
        if (auto stored = m_store.fetch<CompetitorSnapshot>(current.id)) {
            // When the snapshot was deleted during the wait, this is skipped and the answer is
            // dropped.
            stored->aiSummary = answer.trimmed();
            // Sets m_status directly, since the end of the method emits changed once for
            // everything.
            if (auto error = m_store.save(*stored)) m_status = QStringLiteral("AI summary failed: ") + error->description();
        }
    } catch (const AIError &error) {
        if (!self) co_return;
        m_status = QStringLiteral("AI summary failed: ") + error.description();
    }
    // Reached after an answer and after an AIError alike, so a failed request doesn't leave the
    // summary marked as running.
    m_generatingSummaryFor.reset();
    --m_summariesRunning;
    Q_EMIT changed();
}

// MARK: - Weekly digest

QList<CompetitorChange> CompetitorActivityModel::digestWindow(const QList<CompetitorChange> &changes, const QDateTime &now) {
    // Calendar days in now's zone: across a clock change the window starts at the same wall-clock time.
    const QDateTime cutoff = now.addDays(-digestDays);
    // An invalid now gives no usable cutoff; the changes are then all kept instead of all dropped.
    if (!cutoff.isValid()) return changes;
    QList<CompetitorChange> kept;
    // A change exactly at the cutoff is still inside, and the order of the input is kept.
    for (const auto &change : changes)
        if (change.detectedAt >= cutoff) kept.append(change);
    return kept;
}

// A name changed from A to B at competitor Foo, with the field called "Name", reads: - [Foo] Name:
// was “A” → now “B”. Both values are cut to digestValueLimit characters, so a long description
// can't swamp the prompt.
QString CompetitorActivityModel::digestLine(const CompetitorChange &change) {
    return QStringLiteral("- [") + change.competitor.name + QStringLiteral("] ") + change.field + QStringLiteral(": was “") +
           TextUnits::graphemePrefix(change.oldValue, digestValueLimit) + QStringLiteral("” → now “") +
           TextUnits::graphemePrefix(change.newValue, digestValueLimit) + QStringLiteral("”");
}

QCoro::Task<> CompetitorActivityModel::generateDigest(QList<CompetitorChange> changes, QDateTime now) {
    // An empty list ends quietly, with no signal and no status; a list whose changes are all too
    // old sets emptyWindowStatus further down.
    if (changes.isEmpty()) co_return;
    QPointer self(this);
    m_isGeneratingDigest = true;
    Q_EMIT changed();
    const auto kept = digestWindow(changes, now);
    if (kept.isEmpty()) {
        // No request is made in this case, so the flag is taken back before setStatus emits
        // changed.
        m_isGeneratingDigest = false;
        setStatus(emptyWindowStatus);
        co_return;
    }
    QStringList lines;
    for (const auto &change : kept) lines.append(digestLine(change));
    try {
        auto digest = co_await m_ai->digestCompetitorWeek(lines.join(QLatin1Char('\n')));
        if (!self) co_return;
        // Replaced only by a successful answer; after an error the previous digest stays next to
        // the message in m_status.
        m_weeklyDigest = std::move(digest);
    } catch (const AIError &error) {
        if (!self) co_return;
        m_status = QStringLiteral("Digest failed: ") + error.description();
    }
    m_isGeneratingDigest = false;
    Q_EMIT changed();
}
