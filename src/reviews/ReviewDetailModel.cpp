#include "reviews/ReviewDetailModel.h"

#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsModel.h"

#include "ai/AIError.h"
#include "ai/AIService.h"
#include "ai/LanguageNames.h"
#include "platform/TextUnits.h"
#include "connect/UnansweredWrite.h"

#include <QPointer>

namespace {

// Codes from the server (a territory, a response state) are short; a longer one is cut.
constexpr int codeLength = 40;

}

ReviewDetailModel::ReviewDetailModel(ReviewsModel &reviews, std::optional<AIEndpoint> endpoint, QObject *parent)
    : QObject(parent), m_reviews(reviews),
      m_ai(endpoint ? std::make_unique<AIService>(*endpoint) : std::make_unique<AIService>()) {
    // A write of the review settling or watched (on this screen or one left) turns the other one off.
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, &ReviewDetailModel::busyChanged);
    connect(&m_reviews, &ReviewsModel::readingFirstChanged, this, &ReviewDetailModel::busyChanged);
    // The service starts from the last known availability and learns the current one once.
    connect(m_ai.get(), &AIService::availabilityChanged, this, &ReviewDetailModel::availabilityChanged);
}

ReviewDetailModel::~ReviewDetailModel() = default;

void ReviewDetailModel::setReview(const CustomerReview &review) {
    const bool another = !m_hasReview || review.id != m_review.id;
    m_hasReview = true;
    if (!another && review == m_review) return;
    m_review = review;
    // A reply read back as not shown that the review holds now was made after all: nothing is kept unsent.
    if (another || (keepsUnsent() && review.response && review.response->responseBody == m_replyDraft)) m_unsentReviewID.reset();
    if (another) setReplyDraft(review.response ? review.response->responseBody : QString());
    Q_EMIT reviewChanged();
}

void ReviewDetailModel::setReplyDraft(const QString &text) {
    if (text == m_replyDraft) return;
    m_replyDraft = text;
    Q_EMIT replyDraftChanged();
}

void ReviewDetailModel::setSuggesting(bool value) {
    if (value == m_isSuggesting) return;
    m_isSuggesting = value;
    Q_EMIT busyChanged();
}

void ReviewDetailModel::setSubmitting(bool value) {
    if (value == m_isSubmitting) return;
    m_isSubmitting = value;
    Q_EMIT busyChanged();
}

void ReviewDetailModel::setDeleting(bool value) {
    if (value == m_isDeleting) return;
    m_isDeleting = value;
    Q_EMIT busyChanged();
}

bool ReviewDetailModel::isModelAvailable() const { return m_ai->availability().isAvailable(); }
bool ReviewDetailModel::isLanguageKnown() const { return languageName(m_review.territory).has_value(); }
bool ReviewDetailModel::canSubmit() const {
    // "Update reply" on the reply App Store Connect holds would post it again unchanged.
    const bool posted = hasResponse() && m_replyDraft == m_review.response->responseBody;
    // Nor while a removal of the review's reply settles.
    return !m_isSubmitting && !(m_isDeleting && m_writingReviewID == m_review.id) && !posted && !m_replyDraft.trimmed().isEmpty() &&
           !ReviewsModel::otherWriteSettles(m_reviews.service(), m_review, true, m_credentials);
}
bool ReviewDetailModel::canDelete() const {
    return hasResponse() && !m_isDeleting && !(m_isSubmitting && m_writingReviewID == m_review.id) && !ReviewsModel::otherWriteSettles(m_reviews.service(), m_review, false, m_credentials);
}
int ReviewDetailModel::characterCount() const { return TextUnits::graphemeCount(m_replyDraft); }

QString ReviewDetailModel::headerText() const {
    // A response App Store Connect hasn't published yet (PENDING_PUBLISH) is the reply, not a published one.
    const bool published = hasResponse() && m_review.response->state.compare(QStringLiteral("PUBLISHED"), Qt::CaseInsensitive) == 0;
    return published ? QStringLiteral("Your published reply") : QStringLiteral("Your reply");
}

QString ReviewDetailModel::submitLabel() const {
    if (m_isSubmitting) return m_reviews.readsFirst(m_review.id) ? UnansweredWrite::readingLabel() : QStringLiteral("Sending\u2026");
    return hasResponse() ? QStringLiteral("Update reply") : QStringLiteral("Submit reply");
}

QString ReviewDetailModel::aiDraftLabel() const {
    return m_isSuggesting ? QStringLiteral("Drafting\u2026") : QStringLiteral("AI draft");
}

QString ReviewDetailModel::translateLabel() const {
    return QStringLiteral("Translate to ") + ReviewListModel::oneLine(m_review.territory, codeLength);
}

QString ReviewDetailModel::stateBadgeText() const {
    if (!m_review.response) return {};
    return ReviewListModel::oneLine(m_review.response->state, codeLength).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString ReviewDetailModel::countText() const { return QString::number(characterCount()) + QStringLiteral(" chars"); }

QString ReviewDetailModel::unsentNote() { return QStringLiteral("Not shown yet: your reply stays here."); }

std::optional<QString> ReviewDetailModel::postedReply() const {
    if (!keepsUnsent() || !hasResponse()) return std::nullopt;
    return m_review.response->responseBody;
}

QCoro::Task<> ReviewDetailModel::draftWithAI() {
    if (m_isSuggesting) co_return;
    co_await runSuggestion(false);
}

QCoro::Task<> ReviewDetailModel::translate() {
    if (m_isSuggesting || m_replyDraft.isEmpty()) co_return;
    co_await runSuggestion(true);
}

QCoro::Task<> ReviewDetailModel::runSuggestion(bool translating) {
    setSuggesting(true);
    const CustomerReview review = m_review;
    const QString draft = m_replyDraft;
    const QString appName = m_reviews.selectedAppName();
    QPointer self(this);
    QPointer reviewsModel(&m_reviews);
    std::optional<QString> result;
    std::optional<QString> failure;
    try {
        if (translating)
            result = co_await m_ai->translateReply(draft, review.territory);
        else
            result = co_await m_ai->draftReviewReply(appName, review.rating, review.title, review.body, review.territory);
    } catch (const AIError &error) {
        // Cancelled: the pane went away and took its service with it; nothing failed.
        if (error.kind() != AIError::Kind::Cancelled)
            failure = (translating ? QStringLiteral("Translation failed: ") : QStringLiteral("AI drafting failed: ")) + error.description();
    }
    // A failure still reaches the status line when the pane has gone.
    if (failure && reviewsModel) reviewsModel->setStatusMessage(*failure);
    if (!self) co_return;
    // Written for another customer's review: never placed in this editor.
    if (result && m_review.id == review.id) setReplyDraft(*result);
    setSuggesting(false);
}

QCoro::Task<> ReviewDetailModel::submit() {
    if (!canSubmit()) co_return;
    m_writingReviewID = m_review.id;
    setSubmitting(true);
    QPointer self(this);
    const QString reviewID = m_review.id;
    if (m_unsentReviewID) {
        m_unsentReviewID.reset();
        Q_EMIT reviewChanged();
    }
    const auto outcome = co_await m_reviews.submitReply(reviewID, m_replyDraft, m_credentials);
    if (!self) co_return;
    // Read back without it: what was typed stays, as a reply still to send.
    if (outcome == ReviewsModel::ReplyOutcome::notMade && m_review.id == reviewID) {
        m_unsentReviewID = reviewID;
        Q_EMIT reviewChanged();
    }
    setSubmitting(false);
}

QCoro::Task<> ReviewDetailModel::deleteReply() {
    if (!canDelete()) co_return;
    m_writingReviewID = m_review.id;
    setDeleting(true);
    QPointer self(this);
    co_await m_reviews.deleteReply(m_review.id, m_review.response->id, m_credentials);
    if (self) setDeleting(false);
}
