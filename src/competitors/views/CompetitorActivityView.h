#pragma once

#include "ai/AIEndpoint.h"
#include "competitors/CompetitorChange.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <optional>

class CompetitorActivityModel;
class GlassCard;
class ObjectStore;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class WeeklyDigestCard;
struct ScreenEnvironment;

// The Competitor Activity screen: the tracked competitors, most recently added
// first, with "Check now", the model's status line, the weekly digest, and
// the 30 newest changes between each competitor's two newest snapshots with
// the on-device model's reading of them. Everything is read again from the
// store when its competitors or snapshots change; a competitor's delete
// button removes it (and its snapshots) at once.
class CompetitorActivityView final : public QWidget {
    Q_OBJECT
public:
    explicit CompetitorActivityView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    // searchBase and endpoint: the public store and the on-device model (tests pass fakes).
    CompetitorActivityView(ObjectStore &store, QUrl searchBase, std::optional<AIEndpoint> endpoint, QWidget *parent = nullptr);
    ~CompetitorActivityView() override;

    CompetitorActivityModel &model() const { return *m_model; }
    // Reads the store and redraws now (changes are otherwise picked up on the next pass of the event loop).
    void refresh();

    QLabel *trackingLabel() const { return m_tracking; }
    QPushButton *checkButton() const { return m_check; }
    bool showsStatus() const;
    QLabel *statusLabel() const { return m_statusText; }
    bool showsDigest() const;
    WeeklyDigestCard *digestCard() const { return m_digest; }
    // The rows on screen, in order.
    QList<QWidget *> trackedRows() const;
    QList<QWidget *> changeRows() const;
    bool showsNoCompetitors() const;
    bool showsNoChanges() const;
    // The changes behind the rows, in order.
    const QList<CompetitorChange> &shownChanges() const { return m_shownChanges; }

private:
    struct Tracked {
        TrackedCompetitor competitor;
        qsizetype snapshotCount = 0;
        std::optional<CompetitorSnapshot> latest, previous;
    };

    void build();
    QWidget *buildCheckBar(QWidget *parent);
    QWidget *buildTrackedCard(QWidget *parent);
    QWidget *buildChangesCard(QWidget *parent);
    QWidget *trackedRow(const Tracked &tracked, const QDateTime &now, QWidget *parent);
    QWidget *changeRow(const CompetitorChange &change, const QDateTime &now, QWidget *parent);
    QWidget *summaryCard(const Tracked &tracked, QWidget *parent);
    void scheduleRefresh();
    void syncModelState();
    QList<TrackedCompetitor> readCompetitors() const;

    ObjectStore &m_store;
    CompetitorActivityModel *m_model;
    QList<Tracked> m_tracked;
    QHash<PersistentId, qsizetype> m_trackedIndex;
    QList<CompetitorChange> m_shownChanges;
    bool m_refreshPending = false;

    QLabel *m_tracking = nullptr;
    QPushButton *m_check = nullptr;
    QProgressBar *m_checkProgress = nullptr;
    GlassCard *m_statusCard = nullptr;
    QLabel *m_statusText = nullptr;
    GlassCard *m_digestFrame = nullptr;
    WeeklyDigestCard *m_digest = nullptr;
    QWidget *m_noCompetitors = nullptr;
    QVBoxLayout *m_trackedList = nullptr;
    QWidget *m_noChanges = nullptr;
    QVBoxLayout *m_changeList = nullptr;
};
