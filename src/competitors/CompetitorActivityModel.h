#pragma once

#include "ai/AIEndpoint.h"
#include "ai/GenerationResults.h"
#include "competitors/CompetitorChange.h"
#include "store/PersistentId.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AIService;
class ObjectStore;
class iTunesSearchService;
struct AppDetail;

// The screen model of Competitor Activity: checks every tracked competitor
// against the public store and keeps a new snapshot when its listing changed,
// asks the on-device model what one competitor's latest change signals (kept
// in the newest snapshot), and writes a digest of the last seven days.
// Operations never throw; their outcome is in the fields and the store.
class CompetitorActivityModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompetitorActivityModel)
public:
    static const QString noCompetitorsStatus;   // "No competitors tracked yet. Add some from Competitor Spy."
    static const QString emptyWindowStatus;     // "No changes in the last 7 days to summarize."
    static const QString summaryInstructions;
    static constexpr int digestDays = 7;
    static constexpr int digestValueLimit = 80;
    static constexpr int summaryDescriptionLimit = 800;

    // searchBase: the public store (tests pass a fake); endpoint none: the model of the settings.
    explicit CompetitorActivityModel(ObjectStore &store, QUrl searchBase = {}, std::optional<AIEndpoint> endpoint = std::nullopt,
                                     QObject *parent = nullptr);
    ~CompetitorActivityModel() override;

    bool isRefreshing() const { return m_isRefreshing; }
    std::optional<QString> status() const { return m_status; }
    const std::optional<CompetitorWeekDigest> &weeklyDigest() const { return m_weeklyDigest; }
    bool isGeneratingDigest() const { return m_isGeneratingDigest; }
    std::optional<PersistentId> generatingSummaryForSnapshot() const { return m_generatingSummaryFor; }
    AIService &ai() const { return *m_ai; }
    // Whether any operation is still running; changed() follows the end of each.
    bool isBusy() const { return m_isRefreshing || m_isGeneratingDigest || m_summariesRunning > 0; }
    iTunesSearchService &service() const { return *m_service; }

    // Looks each competitor up in turn and stores a snapshot for every changed
    // listing. Each competitor is read again from the store before anything is
    // written for it, so one deleted meanwhile is passed over; all writes are
    // one transaction at the end.
    QCoro::Task<> checkNow(QList<TrackedCompetitor> competitors);
    // Writes the model's reading of the change between `previous` and `current`
    // into the stored `current` snapshot.
    QCoro::Task<> summarize(TrackedCompetitor competitor, CompetitorSnapshot current, CompetitorSnapshot previous);
    // The digest of the changes detected in the seven calendar days before `now`
    // (in now's time zone); unset: the real time, which stamps the changes too.
    QCoro::Task<> generateDigest(QList<CompetitorChange> changes, QDateTime now = QDateTime::currentDateTime());

    static CompetitorSnapshot makeSnapshot(const AppDetail &detail);
    static bool hasChanged(const std::optional<CompetitorSnapshot> &previous, const CompetitorSnapshot &current);
    static QString digestLine(const CompetitorChange &change);
    static QList<CompetitorChange> digestWindow(const QList<CompetitorChange> &changes, const QDateTime &now);
    static QString summaryPrompt(const TrackedCompetitor &competitor, const CompetitorSnapshot &current,
                                 const CompetitorSnapshot &previous);
    // "Checked 3 competitors. 1 had updates."
    static QString checkedStatus(qsizetype checked, qsizetype updated);
    // 0.99 → "0.99", 12 → "12.0": the shortest text that reads back as the number.
    static QString priceLiteral(double price);

Q_SIGNALS:
    void changed();   // any field

private:
    void setStatus(std::optional<QString> status);

    ObjectStore &m_store;
    bool m_isRefreshing = false;
    std::optional<QString> m_status;
    std::optional<CompetitorWeekDigest> m_weeklyDigest;
    bool m_isGeneratingDigest = false;
    std::optional<PersistentId> m_generatingSummaryFor;
    int m_summariesRunning = 0;
    std::unique_ptr<iTunesSearchService> m_service;
    std::unique_ptr<AIService> m_ai;
};
