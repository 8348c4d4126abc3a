#pragma once

#include "ui/GlassCard.h"
#include "ui/NumberEntry.h"

class CampaignPlanner;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;
class StatusLine;

// The "Plan a campaign" card: the planner's inputs, the generate button, and
// the plan with its figures, what-if box, keyword table and copy buttons.
class CampaignPlannerCard : public GlassCard {
    Q_OBJECT
public:
    explicit CampaignPlannerCard(CampaignPlanner &planner, QWidget *parent = nullptr);

    void copyPlanCSV();
    void copyPlanKeywords();

    // What the card shows, for tests and the screenshot.
    QLineEdit *appNameField() const { return m_appName; }
    QComboBox *categoryPicker() const { return m_category; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLineEdit *budgetField() const { return m_budget; }
    StatusLine *budgetProblemLine() const { return m_budgetProblem; }
    QPushButton *generateButton() const { return m_generate; }
    QPushButton *clearButton() const { return m_clear; }
    QLabel *unavailableLine() const { return m_unavailable; }
    QLabel *errorLine() const { return m_error; }
    QWidget *results() const { return m_results; }
    QSlider *whatIfSlider() const { return m_slider; }
    QLabel *whatIfAmount() const { return m_amount; }
    QPushButton *resetButton() const { return m_reset; }
    QLabel *warningLine() const { return m_warning; }
    QStringList figureTexts() const;     // "Daily budget|$0.67", …
    QStringList keywordRowTexts() const; // "keyword|Low|$0.80|5|$4.00" per row

    // Reads the budget field: an amount as the user's region writes it, with or without the dollar sign.
    static NumberEntry::Reading readBudget(const QString &text);
    static QString budgetText(double budget);

private:
    QWidget *buildInputs();
    QWidget *buildResults();
    QWidget *buildWhatIf();
    void showInputs();
    void showAvailability();
    void showPlanning();
    void showPlan();
    void rebuildRows();
    void commitBudget();

    CampaignPlanner &m_planner;
    QLineEdit *m_appName = nullptr;
    QComboBox *m_category = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_budget = nullptr;
    StatusLine *m_budgetProblem = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_unavailable = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_results = nullptr;
    QLabel *m_figureValues[3] = {};
    QLabel *m_spendIcon = nullptr;
    QLabel *m_amount = nullptr;
    QPushButton *m_reset = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_strategy = nullptr;
    QLabel *m_advice = nullptr;
    QVBoxLayout *m_rows = nullptr;
};
