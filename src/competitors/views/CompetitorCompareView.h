#pragma once

#include "ai/AIEndpoint.h"
#include "store/MetadataDraft.h"
#include "store/TrackedCompetitor.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class CompetitorCompareModel;
class GapPromptRow;
class GapResultCard;
class GlassCard;
class ObjectStore;
class ParityMatrixCard;
class QAbstractButton;
class QComboBox;
class QLabel;
class SideBySideCard;
class FlowLayout;
struct ScreenEnvironment;

// The Compare & Gaps screen: one listing draft as "Your app" and up to four
// tracked competitors (chips, most recently added first), then the error
// line, the gap analysis, the side-by-side table and the feature-parity
// matrix. Drafts and competitors are read again when the store changes them.
class CompetitorCompareView final : public QWidget {
    Q_OBJECT
public:
    explicit CompetitorCompareView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    // searchBase and endpoint: the public store and the on-device model (tests pass fakes).
    CompetitorCompareView(ObjectStore &store, QUrl searchBase, std::optional<AIEndpoint> endpoint, QWidget *parent = nullptr);
    ~CompetitorCompareView() override;

    CompetitorCompareModel &model() const { return *m_model; }
    // Reads the store and redraws now (changes are otherwise picked up on the next pass of the event loop).
    void refresh();

    std::optional<MetadataDraft> selectedDraft() const;
    QList<TrackedCompetitor> selectedCompetitors() const;

    QComboBox *draftPicker() const { return m_draftPicker; }
    QLabel *noDraftsLabel() const { return m_noDrafts; }
    QLabel *localesLabel() const { return m_locales; }
    QLabel *pickedLabel() const { return m_picked; }
    QLabel *noCompetitorsLabel() const { return m_noCompetitors; }
    // The chips, in the order of the competitor list.
    QList<QAbstractButton *> chips() const;
    bool showsError() const;
    QLabel *errorLabel() const { return m_errorText; }
    bool showsPromptRow() const;
    GapPromptRow *promptRow() const { return m_prompt; }
    bool showsResult() const;
    GapResultCard *resultCard() const { return m_result; }
    bool showsSideBySide() const;
    SideBySideCard *sideBySide() const { return m_sideBySide; }
    bool showsParity() const;
    ParityMatrixCard *parityCard() const { return m_parity; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildDraftCard(QWidget *parent);
    QWidget *buildCompetitorCard(QWidget *parent);
    void syncDrafts();
    void syncChips();
    void syncCards();
    void scheduleRefresh();
    void runAnalysis();
    void buildParity();

    ObjectStore &m_store;
    CompetitorCompareModel *m_model;
    QList<MetadataDraft> m_drafts;
    QList<TrackedCompetitor> m_competitors;
    bool m_refreshPending = false;

    QComboBox *m_draftPicker = nullptr;
    QLabel *m_noDrafts = nullptr;
    QWidget *m_localeColumn = nullptr;
    QLabel *m_localeName = nullptr;
    QLabel *m_locales = nullptr;
    QLabel *m_picked = nullptr;
    QLabel *m_noCompetitors = nullptr;
    QWidget *m_chipArea = nullptr;
    FlowLayout *m_chips = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    GlassCard *m_promptCard = nullptr;
    GapPromptRow *m_prompt = nullptr;
    GlassCard *m_resultFrame = nullptr;
    GapResultCard *m_result = nullptr;
    GlassCard *m_sideFrame = nullptr;
    SideBySideCard *m_sideBySide = nullptr;
    GlassCard *m_parityFrame = nullptr;
    ParityMatrixCard *m_parity = nullptr;
};
