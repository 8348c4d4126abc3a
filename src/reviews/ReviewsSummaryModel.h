#pragma once

#include "ai/AIEndpoint.h"
#include "ai/GenerationResults.h"
#include "connect/ASCRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AIService;

// The weekly summary of the Reviews tool: the on-device model condenses the
// recent reviews of the chosen app into one sentence of sentiment and what
// users love, complain about and ask for. Made only when asked, never stored.
// generate() never throws; its outcome is in the fields.
class ReviewsSummaryModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewsSummaryModel)
public:
    static const QList<int> windowOptions;   // 7, 14 and 30 days
    static constexpr int defaultWindow = 7;

    static const QString unavailableMessage;  // "The on-device model is unavailable."
    static const QString noReviewsMessage;    // "No reviews to summarize."

    // none: the endpoint of the settings.
    explicit ReviewsSummaryModel(std::optional<AIEndpoint> endpoint = std::nullopt, QObject *parent = nullptr);
    ~ReviewsSummaryModel() override;

    bool isGenerating() const { return m_isGenerating; }
    const std::optional<ReviewWeeklySummary> &summary() const { return m_summary; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QDateTime> generatedAt() const { return m_generatedAt; }
    AIService &ai() const { return *m_ai; }

    // `now` stamps generatedAt (unset: the real time); tests pass a fixed one.
    QCoro::Task<> generate(QString appName, QList<CustomerReview> reviews, QDateTime now = QDateTime::currentDateTimeUtc());
    // Forgets the summary and its error; a summary still being made is dropped when it arrives.
    void clear();

    // The reviews created at or after `now` minus `days` calendar days in
    // `zone`, in their order. All of them when that date can't be formed.
    static QList<CustomerReview> windowedReviews(const QList<CustomerReview> &reviews, int days, const QDateTime &now,
                                                 const QTimeZone &zone);
    // "3 reviews in the last 7 days. The on-device model runs locally — …"
    static QString captionText(qsizetype count, int days);

Q_SIGNALS:
    void changed();   // any field

private:
    bool m_isGenerating = false;
    std::optional<ReviewWeeklySummary> m_summary;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_generatedAt;
    int m_generation = 0;
    std::unique_ptr<AIService> m_ai;
};
