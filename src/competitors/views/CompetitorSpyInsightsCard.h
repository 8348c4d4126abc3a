#pragma once

#include "ai/GenerationResults.h"
#include "search/AppResult.h"

#include <QPointer>
#include <QWidget>

class CompetitorSpyModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The screenshot insights of the shown app: the analysis button, the running
// analysis's progress, and the positioning, features, headlines and themes the
// on-device model read from the screenshots. The analysis flag and progress
// are the model's, whichever app is shown; the insights are the shown app's.
class CompetitorSpyInsightsCard : public QWidget {
    Q_OBJECT
public:
    static const QString explanation;
    static constexpr int maxEntries = 20;   // lines per column

    CompetitorSpyInsightsCard(CompetitorSpyModel &model, AppDetail detail, QWidget *parent = nullptr);

    QPushButton *analyzeButton() const { return m_button; }
    QLabel *progressLabel() const { return m_progress; }
    // The body's texts, top to bottom (for tests).
    QStringList bodyTexts() const;

private:
    void refresh();
    void analyze();
    QWidget *insightSection(const QString &title, const QString &symbol, const QColor &colour, const QStringList &entries);

    QPointer<CompetitorSpyModel> m_model;
    AppDetail m_detail;
    QPushButton *m_button = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_progress = nullptr;
    QVBoxLayout *m_body = nullptr;
    std::optional<CompetitorScreenshotInsights> m_shown;
    bool m_bodyBuilt = false;
    bool m_showingExplanation = false;
    QStringList m_bodyTexts;
};
