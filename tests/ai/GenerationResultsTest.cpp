// The structured results: their schemas, strict decoding and budget fitting.
#include "ai/GenerationResults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Turns the outcome of a decode into a value that a table of cases can compare: the error's
// description if it fails, nullopt if it succeeds. T can't be deduced from the argument, so
// callers name it. Exceptions other than AIError pass through and fail the test.
template <typename T>
std::optional<QString> decodeError(const QByteArray &answer) {
    try {
        Generable::decode<T>(answer);
        return std::nullopt;
    } catch (const AIError &error) {
        return error.description();
    }
}

template <typename T>
QStringList propertyOrder() {
    // The order in which the schema text lists its properties.
    const auto text = QString::fromUtf8(Generable::schemaOf<T>());
    // The raw text is searched because a parsed QJsonObject hands its keys back sorted by name,
    // which would lose the written order.
    QStringList found;
    for (const auto &f : T::fields()) found.append(f.name);
    // The pattern `"name":{` matches where a property is defined, not where its name merely
    // appears in the `required` array. A name that isn't found has index -1 and sorts to the
    // front.
    std::sort(found.begin(), found.end(), [&](const QString &a, const QString &b) {
        return text.indexOf(QLatin1Char('"') + a + QStringLiteral("\":{")) < text.indexOf(QLatin1Char('"') + b + QStringLiteral("\":{"));
    });
    return found;
}

}

TEST(GenerationResults, SchemasListEveryFieldInOrderAndRequireIt) {
    const auto audit = QJsonDocument::fromJson(Generable::schemaOf<AsoAuditReport>()).object();
    EXPECT_EQ(audit.value(QStringLiteral("type")), QStringLiteral("object"));
    // Comparing with a QJsonValue tells an explicit false from a missing key, which toBool() would
    // also report as false.
    EXPECT_EQ(audit.value(QStringLiteral("additionalProperties")), QJsonValue(false));
    EXPECT_FALSE(audit.contains(QStringLiteral("description")));
    const QStringList auditFields{QStringLiteral("score"), QStringLiteral("verdict"), QStringLiteral("quickWins"), QStringLiteral("keywordGaps"),
                                  QStringLiteral("differentiators"), QStringLiteral("risks"), QStringLiteral("strategy")};
    // `required` is an array, so its order survives parsing; the order of the properties needs the
    // text search of the next check.
    EXPECT_EQ(audit.value(QStringLiteral("required")).toVariant().toStringList(), auditFields);
    EXPECT_EQ(propertyOrder<AsoAuditReport>(), auditFields);
    const auto score = audit.value(QStringLiteral("properties")).toObject().value(QStringLiteral("score")).toObject();
    EXPECT_EQ(score.value(QStringLiteral("type")), QStringLiteral("integer"));
    EXPECT_EQ(score.value(QStringLiteral("description")),
              QStringLiteral("Overall ASO health score, 0-100. 90+ excellent, 70-89 good, 50-69 fixable, <50 needs work."));

    // Nested lists carry the element's own schema.
    const auto parity = QJsonDocument::fromJson(Generable::schemaOf<FeatureParityResult>()).object();
    // toObject() gives an empty object for a missing key, so a wrong step along these chains shows
    // up as a failed comparison at the end, not as a crash.
    const auto row = parity.value(QStringLiteral("properties")).toObject().value(QStringLiteral("rows")).toObject();
    EXPECT_EQ(row.value(QStringLiteral("type")), QStringLiteral("array"));
    const auto rowProperties = row.value(QStringLiteral("items")).toObject().value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(rowProperties.value(QStringLiteral("competitorIndices")).toObject().value(QStringLiteral("items")).toObject().value(QStringLiteral("type")),
              QStringLiteral("integer"));
    EXPECT_EQ(rowProperties.value(QStringLiteral("inMyApp")).toObject().value(QStringLiteral("type")), QStringLiteral("boolean"));
    EXPECT_EQ(rowProperties.value(QStringLiteral("name")).toObject().value(QStringLiteral("description")),
              QString::fromUtf8("Feature name as a short noun phrase (e.g. \"Cloud sync\", \"Apple Watch app\")."));
    const auto plan = QJsonDocument::fromJson(Generable::schemaOf<CampaignPlan>()).object();
    const auto bid = plan.value(QStringLiteral("properties")).toObject().value(QStringLiteral("keywords")).toObject().value(QStringLiteral("items"))
                         .toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("suggestedBidUSD")).toObject();
    EXPECT_EQ(bid.value(QStringLiteral("type")), QStringLiteral("number"));

    // Same fields, different guidance.
    EXPECT_NE(Generable::schemaOf<HeadlinePair>(), Generable::schemaOf<TranslatedScreenshotHeadlines>());
    EXPECT_EQ(propertyOrder<TranslatedMetadata>(), (QStringList{QStringLiteral("appName"), QStringLiteral("subtitle"), QStringLiteral("promoText"),
                                                               QStringLiteral("keywords"), QStringLiteral("appDescription"), QStringLiteral("whatsNew")}));
}

// Decoding checks types but doesn't tidy values. The unknown `extra` is ignored, "Medium" keeps
// its capital, a score of -5 isn't clamped, spaces and duplicates stay, and a whole number such as
// 0 is accepted for the real-valued bid.
TEST(GenerationResults, DecodesValuesExactlyAsWritten) {
    const auto plan = Generable::decode<CampaignPlan>(
        R"({"keywords":[{"keyword":"Focus Timer","difficulty":"Medium","suggestedBidUSD":0,"estDailyTaps":0,"rationale":"r","extra":1}],
            "strategy":"s","advice":"a"})");
    // An assertion, because indexing an empty list on the next line would be invalid.
    ASSERT_EQ(plan.keywords.size(), 1);
    EXPECT_EQ(plan.keywords[0], (AdKeywordPlan{QStringLiteral("Focus Timer"), QStringLiteral("Medium"), 0, 0, QStringLiteral("r")}));
    const auto report = Generable::decode<AsoAuditReport>(
        R"({"score":-5,"verdict":" v ","quickWins":["a","a"],"keywordGaps":[],"differentiators":[],"risks":[],"strategy":""})");
    EXPECT_EQ(report.score, -5);
    EXPECT_EQ(report.verdict, QStringLiteral(" v "));
    EXPECT_EQ(report.quickWins, (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    // A number written with a decimal point still counts as an integer if its fraction is zero:
    // 85.0 gives 85, while the next test expects 85.5 to be rejected.
    EXPECT_EQ(Generable::decode<AsoAuditReport>(R"({"score":85.0,"verdict":"","quickWins":[],"keywordGaps":[],"differentiators":[],"risks":[],"strategy":""})").score, 85);
}

TEST(GenerationResults, DecodingFailsOnAnyMissingOrMistypedField) {
    // Each case wraps its own instantiation of `decodeError` in a std::function, so that one table
    // can cover several result types.
    struct Case {
        const char *name;
        std::function<std::optional<QString>()> decode;
        QString expected;
    };
    // The messages are compared in full. They name the type passed to `decode`, even when the
    // fault lies in a nested element, and count list items from 1: the second row, index 1, is
    // reported as "item 2". An empty answer already fails as JSON, so its message names no field.
    const Case cases[] = {
        {"fractional integer", [] { return decodeError<AsoAuditReport>(R"({"score":85.5,"verdict":"","quickWins":[],"keywordGaps":[],"differentiators":[],"risks":[],"strategy":""})"); },
         QStringLiteral("The on-device model's answer doesn't fit AsoAuditReport: the answer field \"score\" is not an integer.")},
        {"integer as text", [] { return decodeError<AsoAuditReport>(R"({"score":"85","verdict":"","quickWins":[],"keywordGaps":[],"differentiators":[],"risks":[],"strategy":""})"); },
         QStringLiteral("The on-device model's answer doesn't fit AsoAuditReport: the answer field \"score\" is not an integer.")},
        {"nested field missing", [] { return decodeError<FeatureParityResult>(R"({"rows":[{"name":"a","competitorIndices":[1],"inMyApp":true},{"name":"b","competitorIndices":[]}],"insight":""})"); },
         QStringLiteral("The on-device model's answer doesn't fit FeatureParityResult: the answer field \"rows\" item 2 has no field \"inMyApp\".")},
        {"truth value as text", [] { return decodeError<FeatureParityRow>(R"({"name":"a","competitorIndices":[],"inMyApp":"yes"})"); },
         QStringLiteral("The on-device model's answer doesn't fit FeatureParityRow: the answer field \"inMyApp\" is not true or false.")},
        {"real number as text", [] { return decodeError<AdKeywordPlan>(R"({"keyword":"a","difficulty":"low","suggestedBidUSD":"1.2","estDailyTaps":1,"rationale":""})"); },
         QStringLiteral("The on-device model's answer doesn't fit AdKeywordPlan: the answer field \"suggestedBidUSD\" is not a number.")},
        {"empty answer", [] { return decodeError<KeywordList>(""); },
         QStringLiteral("The on-device model's answer doesn't fit KeywordList: it is not JSON.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A decode that wrongly succeeds yields nullopt, which never equals an expected message.
        EXPECT_EQ(c.decode(), std::optional<QString>(c.expected));
    }
}

namespace {
// Only the bid and the estimate take part in the fitting checks, so the other texts are fixed.
AdKeywordPlan kw(const char *name, double bid, qint64 taps) {
    return {QString::fromLatin1(name), QStringLiteral("low"), bid, taps, QStringLiteral("why")};
}
QList<qint64> taps(const CampaignPlan &plan) {
    QList<qint64> out;
    for (const auto &k : plan.keywords) out.append(k.estDailyTaps);
    return out;
}
}

TEST(CampaignPlan, FittedToBudget) {
    // `expected` holds the fitted daily taps in the order of `keywords`, not in order of bid.
    struct Case {
        const char *name;
        QList<AdKeywordPlan> keywords;
        double budget;
        QList<qint64> expected;
    };
    // The full estimates cost 4*5 + 1*3 + 2*2 = 27, exactly the budget of the case that must come
    // back unchanged.
    const QList<AdKeywordPlan> abc{kw("A", 4, 5), kw("B", 1, 3), kw("C", 2, 2)};
    // With budget 10, first taps go cheapest first: B leaves 9, C leaves 7, A leaves 3. The next
    // pass runs in plan order: A at 4 is too dear, B leaves 2, C leaves 0, giving {1, 2, 2}. With
    // budget 3, B and C use everything up and A gets nothing. Equal bids are served in plan order,
    // so X wins over Y. At budget 0, T still gets a tap because its bid of 1e-10 is within the
    // tolerance. A free keyword gets its first tap but no more, so F stays at 1 while P takes both
    // paid taps.
    const Case cases[] = {
        {"no keywords", {}, 1, {}},
        {"within the budget", abc, 27, {5, 3, 2}},
        {"nothing to spend", {kw("A", 4, 0), kw("B", 1, 0)}, 0, {0, 0}},
        {"budget 10", abc, 10, {1, 2, 2}},
        {"budget 3", abc, 3, {0, 1, 1}},
        {"equal bids, one first tap fits", {kw("X", 2, 3), kw("Y", 2, 3)}, 2, {1, 0}},
        {"budget 0: only free first taps", {kw("F", 0, 4), kw("P", 1, 4), kw("T", 1e-10, 2)}, 0, {1, 0, 1}},
        {"no further taps at no cost", {kw("F", 0, 4), kw("P", 1, 4)}, 2, {1, 2}},
        {"zero estimate gets nothing", {kw("Z", 0.5, 0), kw("P", 1, 4)}, 2, {0, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CampaignPlan plan{c.keywords, QStringLiteral("strategy"), QStringLiteral("advice")};
        const auto fitted = plan.fittedToBudget(c.budget);
        EXPECT_EQ(taps(fitted), c.expected);
        EXPECT_EQ(fitted.strategy, plan.strategy);
        EXPECT_EQ(fitted.advice, plan.advice);
        // The loop below indexes both lists by the fitted size, so a mismatch has to stop the test
        // here. Fitting may change the taps but must not drop or reorder keywords.
        ASSERT_EQ(fitted.keywords.size(), plan.keywords.size());
        double cost = 0;
        for (qsizetype i = 0; i < fitted.keywords.size(); ++i) {
            EXPECT_EQ(fitted.keywords[i].keyword, plan.keywords[i].keyword);
            EXPECT_EQ(fitted.keywords[i].suggestedBidUSD, plan.keywords[i].suggestedBidUSD);
            cost += fitted.keywords[i].suggestedBidUSD * static_cast<double>(fitted.keywords[i].estDailyTaps);
        }
        // Only a plan whose taps were cut is measured against the budget. The margin is needed: in
        // the budget 0 case, T's single tap costs 1e-10.
        if (taps(fitted) != taps(plan)) {
            EXPECT_LE(cost, c.budget + 1e-9);
        }
    }
}

TEST(CampaignPlan, ATinyBidWithAHugeEstimateIsFittedAtOnce) {
    // A model-written plan can hold any numbers; fitting must not take one pass per tap.
    const CampaignPlan plan{{kw("tiny", 1e-9, 4'000'000'000'000LL), kw("fair", 0.5, 10)}, {}, {}};
    // The full estimate for "tiny" alone would cost 4000. Once "fair" has its 10 taps for 5.0,
    // about 5.0 is left, which buys roughly 5 billion taps at 1e-9 each. That is why "tiny" must
    // end above 4 billion, a number no tap-by-tap loop could reach in reasonable time.
    const auto fitted = plan.fittedToBudget(10.0);
    const auto tiny = fitted.keywords[0].estDailyTaps;
    const auto fair = fitted.keywords[1].estDailyTaps;
    EXPECT_EQ(fair, 10);
    EXPECT_GT(tiny, 4'000'000'000LL);
    EXPECT_LE(1e-9 * static_cast<double>(tiny) + 0.5 * static_cast<double>(fair), 10.0 + 1e-6);
}

TEST(CampaignPlan, CountingWholePassesAtOnceGivesThePassByPassResult) {
    // The plain rule: cheapest first taps, then one tap per keyword per pass in plan order.
    const auto passByPass = [](const QList<AdKeywordPlan> &keywords, double budget) {
        double remaining = budget;
        QList<qint64> allocated(keywords.size(), 0);
        QList<qsizetype> byBid(keywords.size());
        for (qsizetype i = 0; i < byBid.size(); ++i) byBid[i] = i;
        // Sorting indices leaves the plan order intact for the later passes, and the stable sort
        // lets the earlier keyword go first when bids are equal.
        std::stable_sort(byBid.begin(), byBid.end(), [&](qsizetype a, qsizetype b) { return keywords[a].suggestedBidUSD < keywords[b].suggestedBidUSD; });
        for (const auto i : byBid) {
            // An unaffordable keyword is skipped and the walk goes on. The small tolerance absorbs
            // rounding left by earlier subtractions.
            if (keywords[i].suggestedBidUSD <= remaining + 1e-9 && keywords[i].estDailyTaps > 0) {
                allocated[i] = 1;
                remaining -= keywords[i].suggestedBidUSD;
            }
        }
        // `added` ends the loop when money remains but each keyword is either full or too dear;
        // without it the loop would never finish.
        for (bool added = true; added && remaining > 0;) {
            added = false;
            for (qsizetype i = 0; i < keywords.size(); ++i) {
                const auto &k = keywords[i];
                // The last condition keeps free keywords at their first tap, since they would
                // otherwise climb to their full estimate without using any budget.
                if (allocated[i] < k.estDailyTaps && k.suggestedBidUSD <= remaining + 1e-9 && k.suggestedBidUSD > 0) {
                    ++allocated[i];
                    remaining -= k.suggestedBidUSD;
                    added = true;
                }
            }
        }
        return allocated;
    };
    // These bids and the budgets below are multiples of 0.25, which a double holds exactly. Sums
    // and differences therefore carry no rounding error, and the two methods can be compared for
    // equality.
    const double bids[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
    std::uint32_t seed = 12345;
    // The unsigned arithmetic wraps at 32 bits by design, and the fixed seed repeats the same
    // numbers on each run. The shift drops the low bits, which vary least in this kind of
    // generator and would skew the remainders taken below.
    const auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        QList<AdKeywordPlan> keywords;
        const int count = 1 + static_cast<int>(next() % 5);
        // An estimate can be 0 here, so keywords that must receive nothing are covered too.
        for (int k = 0; k < count; ++k) keywords.append(kw("k", bids[next() % 7], static_cast<qint64>(next() % 40)));
        const double budget = static_cast<double>(next() % 120) / 4.0;
        const CampaignPlan plan{keywords, {}, {}};
        EXPECT_EQ(taps(plan.fittedToBudget(budget)), passByPass(keywords, budget)) << "round " << round;
    }
}

TEST(CampaignPlan, ABidWithinTheToleranceIsAffordable) {
    // 0.1 added ten times leaves a little less than 1.0 of a 2.0 budget.
    QList<AdKeywordPlan> keywords;
    for (int i = 0; i < 10; ++i) keywords.append(kw("tenth", 0.1, 1));
    keywords.append(kw("one", 1.0, 5));
    const CampaignPlan plan{keywords, {}, {}};
    double remaining = 2.0;
    for (int i = 0; i < 10; ++i) remaining -= 0.1;
    // If rounding ever left 1.0 or more, the test would pass without using the tolerance, so it
    // stops here instead.
    ASSERT_LT(remaining, 1.0);   // the case the tolerance is for
    const auto fitted = plan.fittedToBudget(2.0);
    // The full plan would cost 6.0, so it has to be cut. The ten cheap first taps come first, then
    // "one" gets its first tap through the tolerance, and nothing is left for a second.
    EXPECT_EQ(fitted.keywords.last().estDailyTaps, 1);
    // The input plan is untouched.
    EXPECT_EQ(plan.keywords.last().estDailyTaps, 5);
}
