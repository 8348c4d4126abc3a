#include "Printers.h"
#include "ads/CampaignPlanner.h"
#include "ai/AIService.h"
#include "ai/FakeModel.h"
#include "support/DefaultLocale.h"
#include "support/Patience.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

AdKeywordPlan keyword(const QString &name, double bid, qint64 taps, const QString &difficulty = "low", const QString &rationale = "Why.") {
    return {name, difficulty, bid, taps, rationale};
}

QByteArray planJson(const CampaignPlan &plan) {
    QJsonArray keywords;
    for (const auto &k : plan.keywords) {
        keywords.append(QJsonObject{{"keyword", k.keyword}, {"difficulty", k.difficulty}, {"suggestedBidUSD", k.suggestedBidUSD},
                                    {"estDailyTaps", k.estDailyTaps}, {"rationale", k.rationale}});
    }
    return QJsonDocument(QJsonObject{{"keywords", keywords}, {"strategy", plan.strategy}, {"advice", plan.advice}}).toJson(QJsonDocument::Compact);
}

// A planner over a fake on-device model that answers with `plan`.
struct PlannerFixture {
    FakeModel model;
    AIService ai;
    CampaignPlanner planner{ai};

    explicit PlannerFixture(const CampaignPlan &plan = {}) : model(planJson(plan)), ai(model.endpoint()) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return ai.isAvailabilityChecked(); }, patientMs));
    }
    void generate(const QString &appName = "Vepsil Mail") {
        planner.setAppName(appName);
        planner.generatePlan();
        EXPECT_TRUE(planner.isPlanning());
        EXPECT_TRUE(QTest::qWaitFor([this] { return !planner.isPlanning(); }, patientMs));
    }
};

const CampaignPlan threeKeywords{{keyword("alpha", 1.00, 2), keyword("beta", 2.00, 0, "high"), keyword("gamma", 0.50, 4, "medium")},
                                 "Safe bets first.", "Start small."};

}

TEST(CampaignPlanner, AskedWithTheInputsTheAnswerIsFittedToTheTypedBudget) {
    // Ten dollars a day as generated.
    const CampaignPlan generated{{keyword("mail app", 1.0, 6), keyword("inbox zero", 0.5, 8)}, "Strategy.", "Advice."};
    PlannerFixture f(generated);
    f.planner.setCategory("Food & Drink");
    f.planner.setDescription("A focused inbox.");
    f.planner.setBudget(150);   // $5 a day
    f.generate();

    EXPECT_TRUE(f.planner.planError().isEmpty());
    EXPECT_EQ(f.planner.planOriginal(), generated);
    EXPECT_EQ(f.planner.whatIfMonthly(), 150);
    ASSERT_TRUE(f.planner.planResult());
    EXPECT_EQ(*f.planner.planResult(), generated.fittedToBudget(5));
    EXPECT_LE(f.planner.dailySpend(), 5.0 + 1e-9);

    const auto chat = f.model.lastChat();
    EXPECT_EQ(chat.value("response_format").toObject().value("json_schema").toObject().value("name").toString(), "CampaignPlan");
    for (const char *part : {"Vepsil Mail", "Food & Drink", "A focused inbox.", "$150.00", "$5.00"}) {
        EXPECT_TRUE(f.model.user().contains(QString::fromUtf8(part))) << part;
    }
}

TEST(CampaignPlanner, AFailedGenerationKeepsThePlanShownAndSaysWhy) {
    PlannerFixture f(threeKeywords);
    f.generate();
    ASSERT_TRUE(f.planner.planResult());
    f.model.answer(QByteArray(R"({"keywords":"nope"})"));
    f.generate();
    EXPECT_TRUE(f.planner.planError().startsWith("Couldn't generate a plan: ")) << f.planner.planError().toStdString();
    EXPECT_TRUE(f.planner.planResult());
    // Clear hides the plan and keeps the error, the original and the amount.
    f.planner.clear();
    EXPECT_FALSE(f.planner.planResult());
    EXPECT_TRUE(f.planner.planOriginal());
    EXPECT_FALSE(f.planner.planError().isEmpty());
}

TEST(CampaignPlanner, GeneratingNeedsAnAppNameAndTheModel) {
    PlannerFixture f;
    EXPECT_FALSE(f.planner.canGenerate());
    f.planner.setAppName(" ");   // a blank name counts as filled in
    EXPECT_TRUE(f.planner.canGenerate());

    AIService offline(AIEndpoint{QUrl("http://127.0.0.1:1/v1"), {}});
    CampaignPlanner planner(offline);
    EXPECT_TRUE(QTest::qWaitFor([&] { return offline.isAvailabilityChecked(); }, patientMs));
    planner.setAppName("Vepsil Mail");
    EXPECT_FALSE(planner.canGenerate());
    EXPECT_FALSE(planner.unavailableReason().isEmpty());
}

TEST(CampaignPlanner, FiguresOfThePlanShown) {
    const DefaultLocale us("en_US");
    PlannerFixture f(threeKeywords);
    f.generate();
    f.planner.setWhatIfMonthly(120);   // the spend of $4.00 a day fits
    EXPECT_EQ(CampaignPlanner::dollars(f.planner.dailyBudget()), "$4.00");
    EXPECT_EQ(CampaignPlanner::dollars(f.planner.dailySpend()), "$4.00");
    EXPECT_TRUE(f.planner.fitsBudget());
    EXPECT_EQ(f.planner.activeKeywordCount(), 2);
    EXPECT_EQ(f.planner.unfitKeywordCount(), 1);
    EXPECT_TRUE(CampaignPlanner::unfitWarning(1).startsWith("1 keyword doesn't fit your daily budget \u2014"));
    EXPECT_TRUE(CampaignPlanner::unfitWarning(3).startsWith("3 keywords don't fit your daily budget"));

    // $5 a month: every bid is out of reach.
    f.planner.setWhatIfMonthly(5);
    EXPECT_EQ(f.planner.activeKeywordCount(), 0);
    EXPECT_EQ(CampaignPlanner::dollars(f.planner.dailySpend()), "$0.00");
    EXPECT_TRUE(f.planner.fitsBudget());
    EXPECT_EQ(f.planner.unfitKeywordCount(), 3);
}

TEST(CampaignPlanner, WhatIfAlwaysStartsFromTheOriginalPlan) {
    const DefaultLocale us("en_US");
    const CampaignPlan tenADay{{keyword("a", 1.0, 4), keyword("b", 2.0, 3)}, "s", "a"};
    PlannerFixture f(tenADay);
    f.planner.setBudget(300);
    f.generate();
    EXPECT_EQ(*f.planner.planResult(), tenADay);   // $10 a day fits $300 a month
    EXPECT_FALSE(f.planner.showsReset());

    f.planner.setWhatIfMonthly(120);
    const auto at120 = *f.planner.planResult();
    EXPECT_NE(at120, tenADay);
    EXPECT_TRUE(f.planner.showsReset());
    f.planner.setWhatIfMonthly(30);
    f.planner.setWhatIfMonthly(120);
    EXPECT_EQ(*f.planner.planResult(), at120);

    f.planner.resetWhatIf();
    EXPECT_EQ(f.planner.whatIfMonthly(), 300);
    EXPECT_EQ(*f.planner.planResult(), tenADay);

    // Reset shows only past half a dollar of difference.
    f.planner.setBudget(300.4);
    EXPECT_FALSE(f.planner.showsReset());
    f.planner.setBudget(301);
    EXPECT_TRUE(f.planner.showsReset());

    // A typed budget beyond the slider.
    f.planner.setBudget(2000);
    f.planner.resetWhatIf();
    EXPECT_EQ(CampaignPlanner::monthlyAmount(f.planner.whatIfMonthly()), "$2,000/mo");
    EXPECT_EQ(CampaignPlanner::monthlyAmount(20.99), "$20/mo");
    EXPECT_EQ(CampaignPlanner::monthlyAmount(1e300), "$9,000,000,000,000,000/mo");
}

TEST(CampaignPlanner, BudgetStepperAndTypedAmounts) {
    PlannerFixture f;
    EXPECT_EQ(f.planner.budget(), 20);
    f.planner.stepBudget(1);
    EXPECT_EQ(f.planner.budget(), 25);
    f.planner.setBudget(500);
    f.planner.stepBudget(1);
    EXPECT_EQ(f.planner.budget(), 500);
    f.planner.setBudget(5);
    f.planner.stepBudget(-1);
    EXPECT_EQ(f.planner.budget(), 5);
    f.planner.setBudget(800);   // typed: kept
    EXPECT_EQ(f.planner.budget(), 800);
    f.planner.setBudget(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f.planner.budget(), 800);

    const auto &categories = CampaignPlanner::categories();
    EXPECT_EQ(categories.size(), 26);
    EXPECT_EQ(categories.first(), "Books");
    EXPECT_EQ(categories.last(), "Weather");
    EXPECT_LT(categories.indexOf("Lifestyle"), categories.indexOf("Kids"));
    EXPECT_EQ(f.planner.category(), "Productivity");
}

TEST(CampaignPlanner, CsvAndKeywordLine) {
    const CampaignPlan plan{{keyword("habit tracker", 0.8, 5, "low", R"(People say "track" a lot.)"),
                             keyword("mail, fast", 1.234, 0, "me,dium", "Line one\nline two")},
                            "s", "a"};
    EXPECT_EQ(CampaignPlanner::csv(plan),
              "keyword,difficulty,bid_usd,est_daily_taps,est_daily_cost_usd,rationale\n"
              "\"habit tracker\",low,0.80,5,4.00,\"People say \"\"track\"\" a lot.\"\n"
              "\"mail, fast\",\"me,dium\",1.23,0,0.00,\"Line one\nline two\"");
    EXPECT_EQ(CampaignPlanner::csv(CampaignPlan{}), "keyword,difficulty,bid_usd,est_daily_taps,est_daily_cost_usd,rationale");
    const CampaignPlan three{{keyword("alpha", 1, 1), keyword("beta", 1, 1), keyword("gamma", 1, 1)}, {}, {}};
    EXPECT_EQ(CampaignPlanner::keywordLine(three), "alpha, beta, gamma");
    EXPECT_EQ(CampaignPlanner::keywordLine(CampaignPlan{}), "");
}

TEST(CampaignPlanner, DifficultyBadges) {
    using T = CampaignPlanner::Badge::Tint;
    const std::tuple<const char *, const char *, T> cases[] = {
        {"LOW", "Low", T::green}, {"High", "High", T::red}, {"medium", "Med", T::orange},
        {"Medium", "Med", T::orange}, {"", "Med", T::orange}, {" low", "Med", T::orange}};
    for (const auto &[difficulty, text, tint] : cases) {
        const auto badge = CampaignPlanner::difficultyBadge(QString::fromLatin1(difficulty));
        EXPECT_EQ(badge.text, text) << difficulty;
        EXPECT_EQ(badge.tint, tint) << difficulty;
    }
}

// The figures are written as the budget field beside them, in the user's region;
// what goes to the model and the CSV keeps "." and no grouping.
TEST(CampaignPlanner, AmountsShownFollowTheRegionAndWhatLeavesKeepsOneFormat) {
    const QString nbsp(QChar(0x00A0));
    const std::tuple<const char *, QString, QString> cases[] = {
        {"en_US", "$1,234.50", "$2,000/mo"},
        {"de_DE", "1.234,50" + nbsp + "$", "2.000" + nbsp + "$/mo"},
        {"hi_IN", "$1,234.50", "$2,000/mo"},
    };
    for (const auto &[region, amount, monthly] : cases) {
        const DefaultLocale locale(region);
        EXPECT_EQ(CampaignPlanner::dollars(1234.5), amount) << region;
        EXPECT_EQ(CampaignPlanner::monthlyAmount(2000.7), monthly) << region;
        EXPECT_TRUE(CampaignPlanner::prompt("A", "Books", {}, 1234.5).contains("Monthly budget: $1234.50 (daily budget $41.15)")) << region;
        EXPECT_TRUE(CampaignPlanner::csv({{keyword("a", 1234.5, 2)}, "s", "a"}).endsWith(",1234.50,2,2469.00,\"Why.\"")) << region;
    }
}

TEST(CampaignPlanner, AHostileAnswerStaysBounded) {
    // A vanishing bid with an enormous estimate, and a bid the budget can never buy.
    const CampaignPlan hostile{{keyword("cheap", 1e-12, 1'000'000'000'000'000), keyword("dear", 1e300, 5)}, "s", "a"};
    PlannerFixture f(hostile);
    f.generate();
    ASSERT_TRUE(f.planner.planResult());
    EXPECT_LE(f.planner.dailySpend(), f.planner.dailyBudget() + 1e-9);
    EXPECT_EQ(f.planner.planResult()->keywords[1].estDailyTaps, 0);
    f.planner.setWhatIfMonthly(1000);
    EXPECT_LE(f.planner.dailySpend(), 1000.0 / 30 + 1e-9);
}
