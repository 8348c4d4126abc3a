/*
 * Gives each kind of structured answer the table that describes it to the model, and scales a
 * campaign plan down to a daily budget. A table ties a JSON key and its wording to the member that
 * receives the value. schemaOf() and readObject() walk the same table, so the request and the
 * decoding cannot drift apart. Counts, lengths and ranges stand only in the wording; decoding
 * checks just that a key is present and its value has the right type. fittedToBudget() then does
 * plain arithmetic on a plan already filled.
 */
#include "ai/GenerationResults.h"

#include <cmath>
#include <limits>

using Generable::field;

// The key must stay spelled as it is in both directions: it goes out in the schema and is looked
// up by exact name in the answer. A field added to a table becomes required at once, so an answer
// without it fails as a whole.
const QList<Generable::Field<KeywordList>> &KeywordList::fields() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls cost nothing.
    static const QList<Generable::Field<KeywordList>> list{
        field("keywords",
              "10-15 high-intent ASO keywords. Single words or short two-word phrases. Lowercase. No duplicates. No filler like 'app', 'best', 'free'.",
              &KeywordList::keywords),
    };
    return list;
}

// Both texts are required, so a headline without a subheadline is refused rather than returned
// half filled.
const QList<Generable::Field<HeadlinePair>> &HeadlinePair::fields() {
    static const QList<Generable::Field<HeadlinePair>> list{
        field("headline", "Punchy headline, under 6 words, sentence case, no period.", &HeadlinePair::headline),
        field("subheadline", "Supporting subheadline, under 12 words, sentence case.", &HeadlinePair::subheadline),
    };
    return list;
}

// Uses the same two keys as HeadlinePair but a different wording, because here the model adapts an
// existing text to a locale. The two tables are independent: rewording one leaves the other as it
// was.
const QList<Generable::Field<TranslatedScreenshotHeadlines>> &TranslatedScreenshotHeadlines::fields() {
    static const QList<Generable::Field<TranslatedScreenshotHeadlines>> list{
        field("headline", "Localized punchy headline. No quotes. No emoji. Match the source's tone and length spirit.",
              &TranslatedScreenshotHeadlines::headline),
        field("subheadline", "Localized supporting subheadline. No quotes. No emoji.", &TranslatedScreenshotHeadlines::subheadline),
    };
    return list;
}

// The keywords are asked for as one comma-separated text, unlike the list in KeywordList. The
// character limits only guide the model: a 34-character subtitle still decodes, unshortened, so
// code that needs the limit has to measure the text itself.
const QList<Generable::Field<TranslatedMetadata>> &TranslatedMetadata::fields() {
    static const QList<Generable::Field<TranslatedMetadata>> list{
        field("appName", "App name in the target locale. Under 30 chars. No quotes.", &TranslatedMetadata::appName),
        field("subtitle", "Subtitle in the target locale. Under 30 chars. No quotes.", &TranslatedMetadata::subtitle),
        field("promoText", "Promotional text in the target locale. Under 170 chars.", &TranslatedMetadata::promoText),
        field("keywords", "Keywords in the target locale, comma-separated. Under 100 chars total. Lowercase. No filler words.",
              &TranslatedMetadata::keywords),
        field("appDescription", "Full app description in the target locale. Preserve the structure (hook, paragraph, bullets, CTA).",
              &TranslatedMetadata::appDescription),
        field("whatsNew", "What's New release notes in the target locale. Under 4000 chars. Keep the same bullet structure if any.",
              &TranslatedMetadata::whatsNew),
    };
    return list;
}

// The order here is the order in the schema, which puts the strategy after the findings it should
// build on. The wording contains characters beyond ASCII; field() reads it as UTF-8, so the source
// has to be saved in that encoding.
const QList<Generable::Field<AsoAuditReport>> &AsoAuditReport::fields() {
    static const QList<Generable::Field<AsoAuditReport>> list{
        field("score", "Overall ASO health score, 0-100. 90+ excellent, 70-89 good, 50-69 fixable, <50 needs work.", &AsoAuditReport::score),
        field("verdict", "One-sentence verdict on the listing's ASO health.", &AsoAuditReport::verdict),
        field("quickWins",
              "3-5 specific quick wins the dev can implement TODAY. Each is one sentence starting with a verb. Be specific — name actual fields and terms.",
              &AsoAuditReport::quickWins),
        field("keywordGaps",
              "2-4 keyword gaps: terms that competitors use prominently but the dev's metadata does not mention. Quote the exact term.",
              &AsoAuditReport::keywordGaps),
        field("differentiators",
              "2-4 strengths or differentiators the listing already has — things the dev does well that they should double down on.",
              &AsoAuditReport::differentiators),
        field("risks", "1-3 specific risks: weak subtitle, missing high-popularity keywords, generic description opener, etc.",
              &AsoAuditReport::risks),
        field("strategy", "One paragraph (3-4 sentences) of strategic positioning advice for the next 30 days.", &AsoAuditReport::strategy),
    };
    return list;
}

// Shares several keys with AsoAuditReport, but each type is decoded through its own table, so a
// key can be reworded or renamed here without touching the audit.
const QList<Generable::Field<CompetitorGapAnalysis>> &CompetitorGapAnalysis::fields() {
    static const QList<Generable::Field<CompetitorGapAnalysis>> list{
        field("gaps", "2-4 specific things competitors offer that your app is missing. Reference actual features.", &CompetitorGapAnalysis::gaps),
        field("differentiators", "2-4 specific advantages your app appears to have over the competitors.",
              &CompetitorGapAnalysis::differentiators),
        field("quickWins", "1-3 quick wins the developer could implement in days, not weeks.", &CompetitorGapAnalysis::quickWins),
        field("risks", "1-3 strategic risks or threats from this competitive set.", &CompetitorGapAnalysis::risks),
        field("positioning", "One sentence positioning recommendation for the developer.", &CompetitorGapAnalysis::positioning),
    };
    return list;
}

// One row of FeatureParityResult. The competitor numbers count from 1, so number 1 means the entry
// at position 0 of the list that was sent. Decoding does not compare them with the length of that
// list, so check the range before using one as a position.
const QList<Generable::Field<FeatureParityRow>> &FeatureParityRow::fields() {
    static const QList<Generable::Field<FeatureParityRow>> list{
        field("name", "Feature name as a short noun phrase (e.g. \"Cloud sync\", \"Apple Watch app\").", &FeatureParityRow::name),
        field("competitorIndices", "1-based indices of competitors (in the order they were given) that mention this feature.",
              &FeatureParityRow::competitorIndices),
        field("inMyApp", "True if the developer's app appears to have this feature based on their description.", &FeatureParityRow::inMyApp),
    };
    return list;
}

// The schema of a row is nested inside this one, and one bad row fails the whole result. The
// reason is built from the inside out: a wrong flag in the second row reads: the answer field
// "rows" item 2 field "inMyApp" is not true or false.
const QList<Generable::Field<FeatureParityResult>> &FeatureParityResult::fields() {
    static const QList<Generable::Field<FeatureParityResult>> list{
        field("rows", "10-15 distinct features that span the developer's app + the competitive set.", &FeatureParityResult::rows),
        field("insight", "Strategic insight about gaps in the developer's offering vs the competitive set. One sentence.",
              &FeatureParityResult::insight),
    };
    return list;
}

// The headlines are meant as quotations, which works because decoding keeps texts exactly as the
// model wrote them, with no trimming or change of case.
const QList<Generable::Field<CompetitorScreenshotInsights>> &CompetitorScreenshotInsights::fields() {
    static const QList<Generable::Field<CompetitorScreenshotInsights>> list{
        field("features", "3-6 features the screenshots clearly highlight. Each is a short noun phrase.", &CompetitorScreenshotInsights::features),
        field("headlines", "2-4 actual headlines or taglines that appear in the screenshots, copied as-is.",
              &CompetitorScreenshotInsights::headlines),
        field("themes", "2-3 themes or target audiences the screenshots target.", &CompetitorScreenshotInsights::themes),
        field("positioning", "One sentence describing what the screenshots collectively position the app as.",
              &CompetitorScreenshotInsights::positioning),
    };
    return list;
}

// The two lists are told apart by their wording alone, so keep the contrast between acting now and
// merely watching when editing either description.
const QList<Generable::Field<CompetitorWeekDigest>> &CompetitorWeekDigest::fields() {
    static const QList<Generable::Field<CompetitorWeekDigest>> list{
        field("overview", "One sentence describing what competitors did this week overall.", &CompetitorWeekDigest::overview),
        field("actions",
              "2-4 strategic takeaways the indie developer should consider acting on. Each item is one short sentence starting with a verb.",
              &CompetitorWeekDigest::actions),
        field("watchlist", "1-3 things to keep an eye on but not react to yet. Each item is one short sentence.",
              &CompetitorWeekDigest::watchlist),
    };
    return list;
}

// A list may come back empty, for example when no reviewer asked for anything: an empty array
// decodes, whereas leaving the key out fails the answer.
const QList<Generable::Field<ReviewWeeklySummary>> &ReviewWeeklySummary::fields() {
    static const QList<Generable::Field<ReviewWeeklySummary>> list{
        field("sentiment",
              "Overall sentiment in one short sentence (e.g. 'Mostly positive with consistent praise for the onboarding flow').",
              &ReviewWeeklySummary::sentiment),
        field("loving", "3-5 short bullet themes users are loving. Each bullet is one short phrase.", &ReviewWeeklySummary::loving),
        field("complaints", "3-5 short bullet themes users are complaining about. Each bullet is one short phrase.",
              &ReviewWeeklySummary::complaints),
        field("requests", "2-4 short bullet feature requests reviewers asked for. Each bullet is one short phrase.",
              &ReviewWeeklySummary::requests),
    };
    return list;
}

// The three limits differ, 30, 50 and 120 characters, and are requests to the model only; a longer
// text arrives whole.
const QList<Generable::Field<EventCopy>> &EventCopy::fields() {
    static const QList<Generable::Field<EventCopy>> list{
        field("name",
              "Event title shown above the event card in App Store. Max 30 chars. Sentence case. No emoji. No quotes. Must fit comfortably even when truncated.",
              &EventCopy::name),
        field("shortDescription",
              "Short description shown on the event card preview. Max 50 chars. One short sentence that hooks. No quotes.",
              &EventCopy::shortDescription),
        field("longDescription",
              "Long description shown on the event detail page. Max 120 chars. Punchier than App Store description — leads with what users get, not features.",
              &EventCopy::longDescription),
    };
    return list;
}

// The difficulty is plain text in the schema, not a closed set of values, so a reader must cope
// with other spellings than the three named. Bid times estimated taps is the keyword's daily cost,
// the figure fittedToBudget() adds up.
const QList<Generable::Field<AdKeywordPlan>> &AdKeywordPlan::fields() {
    static const QList<Generable::Field<AdKeywordPlan>> list{
        field("keyword", "The keyword or short phrase. Lowercase. 1-3 words. No filler.", &AdKeywordPlan::keyword),
        field("difficulty",
              "Difficulty/competition: 'low', 'medium', or 'high'. 'low' = niche/long-tail, 'high' = generic/branded.",
              &AdKeywordPlan::difficulty),
        field("suggestedBidUSD",
              "Recommended max cost-per-tap bid in USD. Realistic indie bids range from $0.20 (low competition) to $3.50 (high competition productivity/finance).",
              &AdKeywordPlan::suggestedBidUSD),
        field("estDailyTaps",
              "Estimated taps per day at the suggested bid. Realistic range 1-50 for indie budgets. Lower for high-competition keywords.",
              &AdKeywordPlan::estDailyTaps),
        field("rationale", "One short sentence explaining why this keyword matters for this app (intent, audience, or angle).",
              &AdKeywordPlan::rationale),
    };
    return list;
}

// The model is asked to respect the budget only roughly; fittedToBudget() does the exact sum
// afterwards.
const QList<Generable::Field<CampaignPlan>> &CampaignPlan::fields() {
    static const QList<Generable::Field<CampaignPlan>> list{
        field("keywords",
              "8-12 keywords mixing low/medium/high difficulty. Prioritize keywords whose combined daily cost (taps × bid) fits roughly within the user's daily budget.",
              &CampaignPlan::keywords),
        field("strategy", "One sentence summarizing the strategy: which keywords are the safe bet vs. ambitious vs. discovery.",
              &CampaignPlan::strategy),
        field("advice",
              "One short paragraph (2-3 sentences) of practical advice for an indie running this budget — e.g. 'spend the first week on low-difficulty long-tail to gather match-type data, then promote winners'.",
              &CampaignPlan::advice),
    };
    return list;
}

// Returns a copy whose estimated taps cost no more than the budget, apart from rounding; bids,
// texts and keyword order stay. Taps are handed out one at a time in effect, first to the cheapest
// bids, then round by round. With bids of 1 and 2, ten taps each and a budget of 13, the first
// taps leave 10, three full rounds leave 1, and the cheaper keyword takes it: 5 and 4 taps.
CampaignPlan CampaignPlan::fittedToBudget(double dailyBudget) const {
    if (keywords.isEmpty()) return *this;
    double total = 0;
    for (const auto &k : keywords) total += k.suggestedBidUSD * static_cast<double>(k.estDailyTaps);
    // A plan that already fits is returned unchanged, so estimates are only ever lowered, never
    // raised to use up the budget.
    if (total <= dailyBudget || total == 0) return *this;

    // Repeated subtraction of decimal amounts drifts: 0.3 less 0.1 twice is slightly under 0.1.
    // Without this margin the third tap, which the budget does cover, would be refused.
    constexpr double tolerance = 1e-9;
    double remaining = dailyBudget;
    QList<qint64> allocated(keywords.size(), 0);

    // First taps, cheapest bid first; equal bids keep their plan order.
    QList<qsizetype> byBid(keywords.size());
    for (qsizetype i = 0; i < byBid.size(); ++i) byBid[i] = i;
    // Sorts positions instead of the keywords themselves, because allocated and the returned plan
    // keep plan order. Bids of 2, 0.5 and 1 give the positions 1, 2, 0.
    std::stable_sort(byBid.begin(), byBid.end(),
                     [this](qsizetype a, qsizetype b) { return keywords[a].suggestedBidUSD < keywords[b].suggestedBidUSD; });
    for (const auto i : byBid) {
        const auto &k = keywords[i];
        // Going from the cheapest up lets as many keywords as possible get a tap. One that is too
        // dear for what is left, or has no estimated taps, stays at zero.
        if (k.suggestedBidUSD <= remaining + tolerance && k.estDailyTaps > 0) {
            allocated[i] = 1;
            remaining -= k.suggestedBidUSD;
        }
    }

    // Further taps, one per keyword per pass in plan order, until a pass adds none.
    const auto canTakeTap = [&](qsizetype i) {
        const auto &k = keywords[i];
        // Requiring a bid above zero means each further tap lowers the remaining money, so the
        // rounds must come to an end.
        return allocated[i] < k.estDailyTaps && k.suggestedBidUSD <= remaining + tolerance && k.suggestedBidUSD > 0;
    };
    while (remaining > 0) {
        // Passes in which every keyword that can take a tap takes one are
        // counted at once, so a tiny bid with a huge estimate can't mean
        // billions of passes. The last whole pass and the partial ones run
        // one by one below, so the result is the pass-by-pass one.
        double passCost = 0;
        // Becomes the number of rounds until the first of these keywords reaches its estimate.
        // Beyond that point the group taking part changes, and with it the cost of a round, so
        // both are worked out anew each time.
        qint64 headroom = std::numeric_limits<qint64>::max();
        for (qsizetype i = 0; i < keywords.size(); ++i) {
            if (!canTakeTap(i)) continue;
            passCost += keywords[i].suggestedBidUSD;
            headroom = std::min(headroom, keywords[i].estDailyTaps - allocated[i]);
        }
        // No keyword can take another tap, though some money may be left that is smaller than the
        // open bids.
        if (passCost <= 0) break;
        const double affordable = std::floor((remaining + tolerance) / passCost);
        // The comparison with 9e18 comes before the cast, since converting a double too large for
        // qint64 is undefined. With 10 left, a round costing 3 and a headroom of 9, three rounds
        // are affordable and two are taken at once. Zero or less means that fewer than two full
        // rounds fit.
        const qint64 wholePasses = std::min<qint64>(headroom, affordable >= 9e18 ? headroom : static_cast<qint64>(affordable)) - 1;
        if (wholePasses > 0) {
            for (qsizetype i = 0; i < keywords.size(); ++i) {
                // The round held back keeps this test true for the whole group while the money
                // shrinks, so the same keywords counted in passCost receive the taps.
                if (!canTakeTap(i)) continue;
                allocated[i] += wholePasses;
                remaining -= keywords[i].suggestedBidUSD * static_cast<double>(wholePasses);
            }
        }
        bool added = false;
        for (qsizetype i = 0; i < keywords.size(); ++i) {
            // Tested again for each keyword, because those before it in this round have just spent
            // money: with 2 left and bids of 1 and 2, only the first gets a tap.
            if (canTakeTap(i)) {
                ++allocated[i];
                remaining -= keywords[i].suggestedBidUSD;
                added = true;
            }
        }
        if (!added) break;
    }

    CampaignPlan fitted = *this;
    // Keywords that received nothing stay in the plan with zero taps, so positions still match
    // those of the original plan.
    for (qsizetype i = 0; i < fitted.keywords.size(); ++i) fitted.keywords[i].estDailyTaps = allocated[i];
    return fitted;
}
