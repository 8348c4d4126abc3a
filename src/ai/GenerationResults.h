#pragma once

#include "ai/Generable.h"

#include <QList>
#include <QString>
#include <QStringList>

// The results a structured generation asks the on-device model to fill. Each
// lists its fields in order with the description the model reads (they steer
// the answer: counts, lengths and styles are requests to the model, not
// checks). Generable::schemaOf<T>() is the schema sent with the request and
// Generable::decode<T>() reads the answer strictly.

struct KeywordList {
    static constexpr const char *typeName = "KeywordList";
    QStringList keywords;
    static const QList<Generable::Field<KeywordList>> &fields();
    bool operator==(const KeywordList &) const = default;
};

struct HeadlinePair {
    static constexpr const char *typeName = "HeadlinePair";
    QString headline;
    QString subheadline;
    static const QList<Generable::Field<HeadlinePair>> &fields();
    bool operator==(const HeadlinePair &) const = default;
};

struct TranslatedScreenshotHeadlines {
    static constexpr const char *typeName = "TranslatedScreenshotHeadlines";
    QString headline;
    QString subheadline;
    static const QList<Generable::Field<TranslatedScreenshotHeadlines>> &fields();
    bool operator==(const TranslatedScreenshotHeadlines &) const = default;
};

struct TranslatedMetadata {
    static constexpr const char *typeName = "TranslatedMetadata";
    QString appName;
    QString subtitle;
    QString promoText;
    QString keywords;   // one comma-separated text
    QString appDescription;
    QString whatsNew;
    static const QList<Generable::Field<TranslatedMetadata>> &fields();
    bool operator==(const TranslatedMetadata &) const = default;
};

struct AsoAuditReport {
    static constexpr const char *typeName = "AsoAuditReport";
    qint64 score = 0;
    QString verdict;
    QStringList quickWins;
    QStringList keywordGaps;
    QStringList differentiators;
    QStringList risks;
    QString strategy;
    static const QList<Generable::Field<AsoAuditReport>> &fields();
    bool operator==(const AsoAuditReport &) const = default;
};

struct CompetitorGapAnalysis {
    static constexpr const char *typeName = "CompetitorGapAnalysis";
    QStringList gaps;
    QStringList differentiators;
    QStringList quickWins;
    QStringList risks;
    QString positioning;
    static const QList<Generable::Field<CompetitorGapAnalysis>> &fields();
    bool operator==(const CompetitorGapAnalysis &) const = default;
};

struct FeatureParityRow {
    static constexpr const char *typeName = "FeatureParityRow";
    QString name;
    QList<qint64> competitorIndices;   // 1-based, as the model wrote them
    bool inMyApp = false;
    static const QList<Generable::Field<FeatureParityRow>> &fields();
    bool operator==(const FeatureParityRow &) const = default;
};

struct FeatureParityResult {
    static constexpr const char *typeName = "FeatureParityResult";
    QList<FeatureParityRow> rows;
    QString insight;
    static const QList<Generable::Field<FeatureParityResult>> &fields();
    bool operator==(const FeatureParityResult &) const = default;
};

struct CompetitorScreenshotInsights {
    static constexpr const char *typeName = "CompetitorScreenshotInsights";
    QStringList features;
    QStringList headlines;
    QStringList themes;
    QString positioning;
    static const QList<Generable::Field<CompetitorScreenshotInsights>> &fields();
    bool operator==(const CompetitorScreenshotInsights &) const = default;
};

struct CompetitorWeekDigest {
    static constexpr const char *typeName = "CompetitorWeekDigest";
    QString overview;
    QStringList actions;
    QStringList watchlist;
    static const QList<Generable::Field<CompetitorWeekDigest>> &fields();
    bool operator==(const CompetitorWeekDigest &) const = default;
};

struct ReviewWeeklySummary {
    static constexpr const char *typeName = "ReviewWeeklySummary";
    QString sentiment;
    QStringList loving;
    QStringList complaints;
    QStringList requests;
    static const QList<Generable::Field<ReviewWeeklySummary>> &fields();
    bool operator==(const ReviewWeeklySummary &) const = default;
};

struct EventCopy {
    static constexpr const char *typeName = "EventCopy";
    QString name;
    QString shortDescription;
    QString longDescription;
    static const QList<Generable::Field<EventCopy>> &fields();
    bool operator==(const EventCopy &) const = default;
};

struct AdKeywordPlan {
    static constexpr const char *typeName = "AdKeywordPlan";
    QString keyword;
    QString difficulty;
    double suggestedBidUSD = 0;
    qint64 estDailyTaps = 0;
    QString rationale;
    static const QList<Generable::Field<AdKeywordPlan>> &fields();
    bool operator==(const AdKeywordPlan &) const = default;
};

struct CampaignPlan {
    static constexpr const char *typeName = "CampaignPlan";
    QList<AdKeywordPlan> keywords;
    QString strategy;
    QString advice;
    static const QList<Generable::Field<CampaignPlan>> &fields();
    bool operator==(const CampaignPlan &) const = default;

    // The same plan re-allocated to a daily budget (dollars per day) without
    // asking the model again: every keyword keeps its bid and texts, only its
    // planned daily taps go down so the estimated daily cost fits the budget.
    CampaignPlan fittedToBudget(double dailyBudget) const;
};
