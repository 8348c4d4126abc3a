#pragma once

#include "ai/AIService.h"
#include "ai/GenerationResults.h"
#include "store/MetadataDraft.h"
#include "store/PersistentId.h"
#include "store/TrackedCompetitor.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ObjectStore;

// The ASO audit screen's state: the drafts, saved keywords and tracked
// competitors of the store (reloaded when they change), the chosen draft and
// ticked competitors, the last report or failure, and the copy confirmation.
// It reads the store and never writes to it.
class AsoAuditModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AsoAuditModel)
public:
    static constexpr int confirmationMs = 1800;

    // `ai` null: the model makes its own service from the settings.
    explicit AsoAuditModel(ObjectStore &store, AIService *ai = nullptr, QObject *parent = nullptr);

    AIService &ai() { return *m_ai; }
    const QList<MetadataDraft> &drafts() const { return m_drafts; }   // newest update first
    const QList<TrackedCompetitor> &competitors() const { return m_competitors; }   // newest added first
    qsizetype savedKeywordCount() const { return m_keywordCount; }

    std::optional<PersistentId> selectedDraftID() const { return m_selectedDraftID; }
    void setSelectedDraftID(const PersistentId &id);
    // The chosen draft, else the most recently updated one, else none.
    std::optional<MetadataDraft> selectedDraft() const;
    // Each time the screen comes into view: a pending draft request wins, else
    // the first draft when nothing is chosen yet.
    void comeIntoView();

    bool isTicked(const PersistentId &competitor) const { return m_ticked.contains(competitor); }
    void toggleCompetitor(const PersistentId &competitor);

    const std::optional<AsoAuditReport> &report() const { return m_report; }
    bool isRunning() const { return m_running; }
    const std::optional<QString> &errorMessage() const { return m_error; }
    QString copyConfirm() const { return m_copyConfirm; }
    bool canRun() const;

    // What a run hands to the model, read from the store at the moment of asking.
    QList<AIService::KeywordInfo> keywordEntries() const;
    QList<AIService::AuditCompetitor> competitorEntries() const;

    QCoro::Task<> runAudit();
    void clear();
    // Shows a confirmation for 1.8 s; each call starts its own timer.
    void flash(const QString &message);
    QString markdown() const;

Q_SIGNALS:
    void listsChanged();
    void selectionChanged();
    void runChanged();        // report, error line or running flag
    void copyConfirmChanged();

private:
    void reload(bool drafts, bool keywords, bool competitors);

    ObjectStore &m_store;
    AIService *m_ai;
    QList<MetadataDraft> m_drafts;
    QList<TrackedCompetitor> m_competitors;
    qsizetype m_keywordCount = 0;
    std::optional<PersistentId> m_selectedDraftID;
    QSet<PersistentId> m_ticked;
    std::optional<AsoAuditReport> m_report;
    bool m_running = false;
    std::optional<QString> m_error;
    QString m_copyConfirm;
};
