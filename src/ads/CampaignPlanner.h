#pragma once

#include "ai/GenerationResults.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AIService;

// The campaign planner card's state: the app, its category, a hook and a
// monthly budget go to the on-device model, which answers with a keyword plan;
// the plan is shown fitted to a daily budget (a thirtieth of the what-if
// amount) and can be copied as CSV or as a keyword line. Nothing is stored.
class CampaignPlanner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CampaignPlanner)
public:
    // ai: the screen's model service (not owned).
    explicit CampaignPlanner(AIService &ai, QObject *parent = nullptr);

    static constexpr double budgetStep = 5;
    static constexpr double stepperMinimum = 5;
    static constexpr double stepperMaximum = 500;
    static constexpr double sliderMinimum = 5;
    static constexpr double sliderMaximum = 1000;
    static constexpr double initialBudget = 20;

    // The App Store's primary categories, in picker order.
    static const QStringList &categories();

    QString appName() const { return m_appName; }
    QString category() const { return m_category; }
    QString description() const { return m_description; }
    double budget() const { return m_budget; }
    void setAppName(const QString &name);
    void setCategory(const QString &category);
    void setDescription(const QString &description);
    // Any finite amount is taken as typed; the stepper keeps 5 … 500.
    void setBudget(double budget);
    void stepBudget(int steps);

    const std::optional<CampaignPlan> &planResult() const { return m_result; }
    const std::optional<CampaignPlan> &planOriginal() const { return m_original; }
    double whatIfMonthly() const { return m_whatIf; }
    bool isPlanning() const { return m_planning; }
    QString planError() const { return m_error; }   // empty: none

    bool isModelAvailable() const;
    QString unavailableReason() const;
    bool canGenerate() const;

    // Asks the model for a plan for the inputs; the answer becomes the
    // original plan, the what-if amount takes the typed budget and the plan
    // shown is the original fitted to it.
    void generatePlan();
    void clear();                              // hides the plan; keeps the original and the amount
    void setWhatIfMonthly(double amount);      // re-allocates the original to amount ÷ 30 a day
    void resetWhatIf();                        // back to the typed budget
    bool showsReset() const;                   // the amount and the typed budget differ by more than 0.5

    // Figures of the plan shown.
    double dailyBudget() const { return m_whatIf / 30; }
    double dailySpend() const;
    int activeKeywordCount() const;
    int unfitKeywordCount() const;
    bool fitsBudget() const { return dailySpend() <= dailyBudget(); }

    // Texts.
    // Amounts in US dollars in the user's region, like the budget field: "$1,234.50", "1.234,50 $".
    static QString dollars(double amount);
    static QString monthlyAmount(double amount);         // "$20/mo", "20 $/mo": whole dollars, cut toward zero
    static QString unfitWarning(int count);
    struct Badge {
        QString text;
        enum class Tint { green, orange, red } tint;
    };
    static Badge difficultyBadge(const QString &difficulty);
    static QString csv(const CampaignPlan &plan);
    static QString keywordLine(const CampaignPlan &plan);

    // What the model is asked.
    static QString instructions();
    static QString prompt(const QString &appName, const QString &category, const QString &description, double monthlyBudget);

Q_SIGNALS:
    void inputsChanged();
    void planChanged();        // planResult, planOriginal or the what-if amount
    void planningChanged();    // isPlanning or planError
    void availabilityChanged();

private:
    void setResult(std::optional<CampaignPlan> plan);

    AIService &m_ai;
    QString m_appName;
    QString m_category = QStringLiteral("Productivity");
    QString m_description;
    double m_budget = initialBudget;
    std::optional<CampaignPlan> m_result;
    std::optional<CampaignPlan> m_original;
    double m_whatIf = initialBudget;
    bool m_planning = false;
    QString m_error;
};
