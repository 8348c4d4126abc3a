#pragma once

#include "marketing/views/MarketingWidgets.h"

#include "platform/Clock.h"
#include "store/PersistentId.h"

#include <QList>
#include <QPair>
#include <QWidget>

class AIService;
class AsoAuditModel;
class ObjectStore;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class GlassCard;

// The AI ASO Audit screen: the draft and competitors to audit, the run, and
// the report with its share row (Markdown, PDF, image, e-mail).
class AsoAuditView final : public QWidget {
    Q_OBJECT
public:
    // `ai` null: the screen's model makes its own service.
    // clock: the app's (its import sheet stamps the draft it makes).
    explicit AsoAuditView(ObjectStore &store, AIService *ai = nullptr, const Clock &clock = Clock::system(), QWidget *parent = nullptr);

    AsoAuditModel &model() { return *m_model; }
    void setSavePanel(MarketingWidgets::FilePanel panel) { m_savePanel = std::move(panel); }

    void copyMarkdown();
    void exportPDF();
    void exportPNG();
    // The share menu's entries.
    void emailMarkdown();
    void saveMarkdown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildInputs(QWidget *content, QVBoxLayout *column);
    void refreshBanner();
    void refreshLists();
    void refreshSelection();
    void refreshRun();
    void rebuildReport();
    QWidget *buildShareRow(QWidget *parent);
    QWidget *buildScoreCard(QWidget *parent);
    QWidget *buildSection(const QString &title, const QString &symbol, const QColor &tint, const QStringList &items, QWidget *parent);
    QWidget *buildStrategy(QWidget *parent);
    void showExportResult(const std::optional<QString> &failure);

    ObjectStore &m_store;
    const Clock &m_clock;
    AsoAuditModel *m_model;
    MarketingWidgets::FilePanel m_savePanel = MarketingWidgets::savePanel();
    GlassCard *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QLabel *m_counts = nullptr;
    QWidget *m_emptyRow = nullptr;
    QWidget *m_draftRow = nullptr;
    QComboBox *m_draftPicker = nullptr;
    QWidget *m_competitorArea = nullptr;
    QWidget *m_chips = nullptr;
    QList<QPair<PersistentId, QWidget *>> m_chipList;
    QPushButton *m_run = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_reportArea = nullptr;
    QVBoxLayout *m_reportColumn = nullptr;
    GlassCard *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    QString m_exportFailure;
    QLabel *m_confirmLabel = nullptr;
    QLabel *m_exportLabel = nullptr;
    void refreshShareLines();
};
