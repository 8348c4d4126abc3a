#pragma once

#include "platform/Clock.h"
#include "search/KeywordOpportunity.h"

#include "store/MetadataDraft.h"
#include "store/PersistentId.h"
#include "store/TrackedCompetitor.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

class ObjectStore;
class SidebarSelectionStore;

// The state of the Keyword Opportunity screen: the drafts and tracked
// competitors of the store (kept current through its change signal), the
// chosen draft and competitors, the filters, the results of the last run with
// their ticks and order, and one status line. The run reads the competitors'
// newest snapshots and mines them on a worker thread; the screen stays
// responsive meanwhile.
class KeywordOpportunityModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeywordOpportunityModel)
public:
    using SortBy = KeywordOpportunities::SortBy;
    static constexpr int minimumWordLength = 3;
    static constexpr int maximumWordLength = 8;

    // clock: stamps a draft the suggestions are applied to.
    explicit KeywordOpportunityModel(ObjectStore &store, const Clock &clock = Clock::system(), QObject *parent = nullptr);

    // Each time the screen is shown: takes the draft another tool asked for,
    // or keeps the chosen one, or chooses the most recently updated draft.
    void appear(SidebarSelectionStore &navigation);

    const QList<MetadataDraft> &drafts() const { return m_drafts; }             // newest update first
    const QList<TrackedCompetitor> &competitors() const { return m_competitors; }   // newest added first
    std::optional<PersistentId> selectedDraftID() const { return m_selectedDraftID; }
    void setSelectedDraftID(const std::optional<PersistentId> &id);
    // The chosen draft, else the most recently updated one; none without drafts.
    std::optional<MetadataDraft> selectedDraft() const;
    // "App name (draft name)", or the draft's name when it has no app name.
    static QString draftEntryText(const MetadataDraft &draft);
    // The name the status uses for a draft: its app name, else its name.
    static QString draftDisplayName(const MetadataDraft &draft);

    const QSet<PersistentId> &selectedCompetitorIDs() const { return m_selectedCompetitorIDs; }
    bool isCompetitorSelected(const PersistentId &id) const { return m_selectedCompetitorIDs.contains(id); }
    void toggleCompetitor(const PersistentId &id);
    void selectAllCompetitors();
    void clearCompetitors();
    // The competitor's name, or its bundle identifier when it has none.
    static QString chipText(const TrackedCompetitor &competitor);

    int minWordLength() const { return m_minWordLength; }
    void setMinWordLength(int length);   // kept within 3 … 8
    bool includeBigrams() const { return m_includeBigrams; }
    void setIncludeBigrams(bool on);
    bool includeTrigrams() const { return m_includeTrigrams; }
    void setIncludeTrigrams(bool on);
    int maxResults() const { return m_maxResults; }
    QString country() const { return m_country; }
    void setCountry(const QString &code);

    bool isRunning() const { return m_isRunning; }
    bool canRun() const;
    std::optional<QString> status() const { return m_status; }

    const QList<KeywordOpportunity> &opportunities() const { return m_opportunities; }
    QList<KeywordOpportunity> sortedOpportunities() const;
    const QSet<QUuid> &selected() const { return m_selected; }
    SortBy sortBy() const { return m_sortBy; }
    void setSortBy(SortBy sortBy);

    // Mines the chosen competitors' descriptions against the chosen draft.
    QCoro::Task<> findOpportunities();
    void clearResults();

    void toggleSelection(const QUuid &id);
    void selectAllResults();
    void selectNoResults();
    // The ticked rows (every row when none is ticked) as CSV, in table order,
    // put on the clipboard; returns the text.
    QString copyCSV();
    // Appends the ticked terms to the chosen draft's keywords field.
    void appendToDraftKeywords();
    // Saves the ticked terms as saved keywords of the chosen country; terms
    // already saved there are left as they are.
    void saveSelectedAsKeywords();

Q_SIGNALS:
    void inputsChanged();    // drafts, competitors, the chosen draft and competitors, filters, country
    void resultsChanged();   // opportunities, selected, sortBy, isRunning
    void statusChanged();

private:
    void reload();
    void setStatus(std::optional<QString> status);
    QList<KeywordOpportunity> tickedInTableOrder() const;

    ObjectStore &m_store;
    const Clock &m_clock;
    QList<MetadataDraft> m_drafts;
    QList<TrackedCompetitor> m_competitors;
    std::optional<PersistentId> m_selectedDraftID;
    QSet<PersistentId> m_selectedCompetitorIDs;
    int m_minWordLength = 4;
    bool m_includeBigrams = true;
    bool m_includeTrigrams = true;
    int m_maxResults = 50;
    QString m_country = QStringLiteral("us");
    QList<KeywordOpportunity> m_opportunities;
    QSet<QUuid> m_selected;
    std::optional<QString> m_status;
    bool m_isRunning = false;
    SortBy m_sortBy = SortBy::score;
};
