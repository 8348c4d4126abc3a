/*
 * Holds the inputs of a campaign plan, sends them to the model as a prompt and keeps the answer
 * twice: as received, and fitted to a daily budget for display. generatePlan() starts a coroutine
 * that fills both copies. After that the what-if methods re-fit the received copy without asking
 * the model again. The counts and spend are computed from the shown copy on each call, so
 * planChanged() is the cue to read them again. The texts and the CSV come from static functions
 * that use no planner state.
 */
#include "ads/CampaignPlanner.h"
#include "ads/SearchAdsDashboard.h"
#include "platform/CountText.h"

#include "ai/AIService.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

CampaignPlanner::CampaignPlanner(AIService &ai, QObject *parent) : QObject(parent), m_ai(ai) {
    // The availability getters read the service on each call and cache nothing, so passing the
    // signal on is enough for a listener to ask again. The service is held by reference and must
    // outlive the planner.
    connect(&m_ai, &AIService::availabilityChanged, this, &CampaignPlanner::availabilityChanged);
}

const QStringList &CampaignPlanner::categories() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. setCategory() does not check its argument against this list.
    static const QStringList list{
        QStringLiteral("Books"), QStringLiteral("Business"), QStringLiteral("Developer Tools"), QStringLiteral("Education"),
        QStringLiteral("Entertainment"), QStringLiteral("Finance"), QStringLiteral("Food & Drink"), QStringLiteral("Games"),
        QStringLiteral("Graphics & Design"), QStringLiteral("Health & Fitness"), QStringLiteral("Lifestyle"), QStringLiteral("Kids"),
        QStringLiteral("Magazines & Newspapers"), QStringLiteral("Medical"), QStringLiteral("Music"), QStringLiteral("Navigation"),
        QStringLiteral("News"), QStringLiteral("Photo & Video"), QStringLiteral("Productivity"), QStringLiteral("Reference"),
        QStringLiteral("Shopping"), QStringLiteral("Social Networking"), QStringLiteral("Sports"), QStringLiteral("Travel"),
        QStringLiteral("Utilities"), QStringLiteral("Weather")};
    return list;
}

// ---- Inputs ---------------------------------------------------------------------------------

void CampaignPlanner::setAppName(const QString &name) {
    // An unchanged value emits nothing, which keeps a two-way bound field from signalling back and
    // forth.
    if (name == m_appName) return;
    m_appName = name;
    Q_EMIT inputsChanged();
}

void CampaignPlanner::setCategory(const QString &category) {
    if (category == m_category) return;
    m_category = category;
    Q_EMIT inputsChanged();
}

void CampaignPlanner::setDescription(const QString &description) {
    if (description == m_description) return;
    m_description = description;
    Q_EMIT inputsChanged();
}

void CampaignPlanner::setBudget(double budget) {
    // NaN differs even from itself, so the comparison alone would let it in and signal each time.
    // Zero and negative amounts are accepted. The shown plan and the what-if amount stay as they
    // are until a reset or a new plan.
    if (!std::isfinite(budget) || budget == m_budget) return;
    m_budget = budget;
    Q_EMIT inputsChanged();
}

void CampaignPlanner::stepBudget(int steps) {
    // From 498 one step up gives 500, not 503; from a typed 1200 one step down also lands on 500.
    // At a limit the clamped value equals the budget and setBudget() emits nothing.
    setBudget(std::clamp(m_budget + steps * budgetStep, stepperMinimum, stepperMaximum));
}

// ---- The model --------------------------------------------------------------------------------

bool CampaignPlanner::isModelAvailable() const { return m_ai.availability().isAvailable(); }
QString CampaignPlanner::unavailableReason() const { return m_ai.availability().reason(); }
// The answer can change with inputsChanged(), planningChanged() or availabilityChanged(), so a
// button bound to it has to listen to all three.
bool CampaignPlanner::canGenerate() const { return !m_planning && !m_appName.isEmpty() && isModelAvailable(); }

QString CampaignPlanner::instructions() {
    return QStringLiteral(
        "You are an Apple Search Ads strategist who plans small campaigns for independent app developers. "
        "Suggest keywords people actually type into the App Store search field, with realistic maximum "
        "cost-per-tap bids in US dollars and realistic daily tap estimates for an indie budget. Mix niche "
        "long-tail terms with a few broader ones, and keep the combined daily cost close to the daily budget.");
}

namespace {

// The model reads amounts as written in English, whatever the user's region.
QString promptDollars(double amount) { return QLatin1Char('$') + QString::number(amount, 'f', 2); }

}

// A budget of 20 reads "$20.00 (daily budget $0.67)". A blank description drops its line entirely.
QString CampaignPlanner::prompt(const QString &appName, const QString &category, const QString &description, double monthlyBudget) {
    QString text = QStringLiteral("App name: ") + appName + QStringLiteral("\nCategory: ") + category;
    if (!description.trimmed().isEmpty()) text += QStringLiteral("\nWhat it does: ") + description.trimmed();
    text += QStringLiteral("\nMonthly budget: ") + promptDollars(monthlyBudget) + QStringLiteral(" (daily budget ") +
            promptDollars(monthlyBudget / 30) + QStringLiteral(")\n\nPlan a Search Ads campaign for this app.");
    return text;
}

void CampaignPlanner::generatePlan() {
    if (!canGenerate()) return;
    // Set before the task starts: the coroutine runs at once up to its first suspension, and from
    // here on canGenerate() must refuse a second request.
    m_planning = true;
    m_error.clear();
    Q_EMIT planningChanged();
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame and
    // survive the suspension, while captures would live in the lambda object, which is gone once
    // generatePlan() returns.
    auto task = [](QPointer<CampaignPlanner> self, AIService *ai, QString prompt) -> QCoro::Task<> {
        std::optional<CampaignPlan> plan;
        QString failure;
        try {
            plan = co_await ai->generate<CampaignPlan>(instructions(), prompt);
        } catch (const AIError &error) {
            failure = error.description();
        }
        // The planner may be destroyed during the wait, so this check must stay ahead of every use
        // of self.
        if (!self) co_return;   // the screen is gone
        self->m_planning = false;
        if (plan) {
            self->m_original = *plan;
            // The budget is read after the wait. An amount typed meanwhile decides the fit,
            // although the prompt carried the earlier one.
            self->m_whatIf = self->m_budget;
            self->m_result = plan->fittedToBudget(self->m_budget / 30);
            Q_EMIT self->planChanged();
        } else {
            // A failure leaves the earlier plan and its original untouched.
            self->m_error = QStringLiteral("Couldn't generate a plan: ") + failure;
        }
        Q_EMIT self->planningChanged();
    };
    task(QPointer(this), &m_ai, prompt(m_appName, m_category, m_description, m_budget));
}

// ---- The plan shown -------------------------------------------------------------------------

void CampaignPlanner::setResult(std::optional<CampaignPlan> plan) {
    m_result = std::move(plan);
    Q_EMIT planChanged();
}

void CampaignPlanner::clear() { setResult(std::nullopt); }

void CampaignPlanner::setWhatIfMonthly(double amount) {
    if (!std::isfinite(amount) || amount == m_whatIf) return;
    m_whatIf = amount;
    // The slider exists only while a plan is shown; every fit starts from the original.
    if (m_original && m_result) m_result = m_original->fittedToBudget(m_whatIf / 30);
    Q_EMIT planChanged();
}

void CampaignPlanner::resetWhatIf() {
    m_whatIf = m_budget;
    if (m_original) m_result = m_original->fittedToBudget(m_budget / 30);
    Q_EMIT planChanged();
}

// The tolerance hides slider noise: with a budget of 20, 20.4 shows no reset and 21 does.
bool CampaignPlanner::showsReset() const { return std::fabs(m_whatIf - m_budget) > 0.5; }

double CampaignPlanner::dailySpend() const {
    double total = 0;
    if (m_result) {
        // Two keywords at 1.50 with 4 taps and 0.80 with 0 taps give 6.00; one without taps adds
        // nothing.
        for (const auto &k : m_result->keywords) total += k.suggestedBidUSD * static_cast<double>(k.estDailyTaps);
    }
    return total;
}

int CampaignPlanner::activeKeywordCount() const {
    if (!m_result) return 0;
    // A keyword is active from one estimated tap a day. unfitKeywordCount() is the remainder, so
    // the two add up to the plan's size.
    return static_cast<int>(std::count_if(m_result->keywords.begin(), m_result->keywords.end(),
                                          [](const AdKeywordPlan &k) { return k.estDailyTaps >= 1; }));
}

int CampaignPlanner::unfitKeywordCount() const {
    return m_result ? static_cast<int>(m_result->keywords.size()) - activeKeywordCount() : 0;
}

// ---- Texts --------------------------------------------------------------------------------------

QString CampaignPlanner::dollars(double amount) { return SearchAdsDashboard::money(amount, QStringLiteral("USD")); }

QString CampaignPlanner::monthlyAmount(double amount) {
    // Clamped before the integer conversion: a typed budget may be any size.
    const double clamped = std::isfinite(amount) ? std::clamp(amount, -9e15, 9e15) : 0.0;
    return SearchAdsDashboard::money(double(static_cast<qint64>(clamped)), QStringLiteral("USD"), QLocale(), 0) + QStringLiteral("/mo");
}

QString CampaignPlanner::unfitWarning(int count) {
    return CountText::of(count) + QStringLiteral(" keyword") + (count == 1 ? QStringLiteral(" doesn't") : QStringLiteral("s don't")) +
           QStringLiteral(" fit your daily budget \u2014 those bids are too high to afford even one tap a day. Drag the "
                          "What-If slider up to see how many more keywords activate at a higher budget.");
}

CampaignPlanner::Badge CampaignPlanner::difficultyBadge(const QString &difficulty) {
    const QString lower = difficulty.toLower();
    if (lower == QStringLiteral("low")) return {QStringLiteral("Low"), Badge::Tint::green};
    if (lower == QStringLiteral("high")) return {QStringLiteral("High"), Badge::Tint::red};
    // The model's wording is matched without regard to case. "medium", an unknown word and an
    // empty text all end here.
    return {QStringLiteral("Med"), Badge::Tint::orange};
}

namespace {

// RFC 4180: a field is quoted when asked to or when it holds a comma, a
// double quote or a line break; a double quote inside is written twice.
QString csvField(const QString &text, bool alwaysQuote) {
    const bool needsQuotes = alwaysQuote || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes) return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer pair
    // would be doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}

QString CampaignPlanner::csv(const CampaignPlan &plan) {
    QStringList lines{QStringLiteral("keyword,difficulty,bid_usd,est_daily_taps,est_daily_cost_usd,rationale")};
    for (const auto &k : plan.keywords) {
        // QString::number() writes a decimal point in every region, so a decimal comma cannot
        // split a column. A bid of 1.5 with 4 taps gives 1.50,4,6.00.
        lines.append(csvField(k.keyword, true) + QLatin1Char(',') + csvField(k.difficulty, false) + QLatin1Char(',') +
                     QString::number(k.suggestedBidUSD, 'f', 2) + QLatin1Char(',') + QString::number(k.estDailyTaps) +
                     QLatin1Char(',') + QString::number(k.suggestedBidUSD * static_cast<double>(k.estDailyTaps), 'f', 2) +
                     QLatin1Char(',') + csvField(k.rationale, true));
    }
    return lines.join(QLatin1Char('\n'));
}

QString CampaignPlanner::keywordLine(const CampaignPlan &plan) {
    QStringList words;
    words.reserve(plan.keywords.size());
    // Keywords without estimated taps are included too.
    for (const auto &k : plan.keywords) words.append(k.keyword);
    return words.join(QStringLiteral(", "));
}
