/*
 * Summarizes reviews through AIService and keeps the outcome in optional fields, emitting
 * changed() after updates. generate() is a coroutine, so clear() or another generate() can run
 * while it is suspended; m_generation tells a resumed call whether it is still current. It does no
 * date filtering: windowedReviews() is a separate, stateless step.
 */
#include "reviews/ReviewsSummaryModel.h"
#include <QTimeZone>

#include "ai/AIError.h"
#include "ai/AIService.h"
#include "platform/CountText.h"

#include <QPointer>

const QList<int> ReviewsSummaryModel::windowOptions{7, 14, 30};
const QString ReviewsSummaryModel::unavailableMessage = QStringLiteral("The on-device model is unavailable.");
const QString ReviewsSummaryModel::noReviewsMessage = QStringLiteral("No reviews to summarize.");

ReviewsSummaryModel::ReviewsSummaryModel(std::optional<AIEndpoint> endpoint, QObject *parent)
    : QObject(parent), m_ai(endpoint ? std::make_unique<AIService>(*endpoint) : std::make_unique<AIService>()) {}

// Defined here because unique_ptr needs the complete AIService, which the header only
// forward-declares.
ReviewsSummaryModel::~ReviewsSummaryModel() = default;

QCoro::Task<> ReviewsSummaryModel::generate(QString appName, QList<CustomerReview> reviews, QDateTime now) {
    // Both early exits leave an earlier summary and its time in place beside the error.
    if (!m_ai->availability().isAvailable()) {
        m_error = unavailableMessage;
        Q_EMIT changed();
        co_return;
    }
    if (reviews.isEmpty()) {
        m_error = noReviewsMessage;
        Q_EMIT changed();
        co_return;
    }
    m_isGenerating = true;
    m_error.reset();
    Q_EMIT changed();
    // If this call takes 5 and clear() then moves the counter to 6, its result is dropped.
    const int generation = ++m_generation;

    QList<AIService::ReviewInfo> input;
    input.reserve(reviews.size());
    for (const auto &review : reviews) input.append({review.rating, review.title, review.body, review.territory});

    QPointer self(this);
    try {
        auto summary = co_await m_ai->summarizeReviews(appName, std::move(input));
        // The model may be destroyed during the await, so self must be tested before any member is
        // read.
        if (!self || generation != m_generation) co_return;
        m_summary = std::move(summary);
        m_generatedAt = now;
    } catch (const AIError &error) {
        // A stale failure must not overwrite the newer run's error or end its busy state.
        if (!self || generation != m_generation) co_return;
        m_error = error.description();
    }
    m_isGenerating = false;
    Q_EMIT changed();
}

void ReviewsSummaryModel::clear() {
    ++m_generation;
    m_isGenerating = false;
    m_summary.reset();
    m_error.reset();
    m_generatedAt.reset();
    Q_EMIT changed();
}

QList<CustomerReview> ReviewsSummaryModel::windowedReviews(const QList<CustomerReview> &reviews, int days, const QDateTime &now,
                                                           const QTimeZone &zone) {
    // Calendar days where the user lives: a window across a clock change still starts at the same wall-clock time.
    const QDateTime cutoff = now.toTimeZone(zone).addDays(-days);
    if (!cutoff.isValid()) return reviews;
    QList<CustomerReview> kept;
    // Instants are compared, so createdDate may be in another zone than the cutoff.
    for (const auto &review : reviews)
        if (review.createdDate >= cutoff) kept.append(review);
    return kept;
}

QString ReviewsSummaryModel::captionText(qsizetype count, int days) {
    // Only a count of 1 drops the "s"; 0 keeps it.
    return CountText::of(count) + QStringLiteral(" review") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" in the last ") + QString::number(days) +
           QStringLiteral(" days. The on-device model runs locally \u2014 no review text leaves your computer.");
}
