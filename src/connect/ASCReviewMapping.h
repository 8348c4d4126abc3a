#pragma once

#include "connect/ASCEnvelopes.h"
#include "connect/ASCRecords.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Turns a customer-review list answer into records; kept apart from
// ASCService.h so only the code that decodes reviews parses the envelopes.
namespace ASCReviewMapping {

// The included "customerReviewResponses" of a review list by identifier (a later entry wins).
QHash<QString, CustomerReviewResponse> mapReviewResponses(
    const std::optional<QList<ASCEnvelope::ReviewsResponse::Included>> &included);
// One response, included in a list or read on its own.
CustomerReviewResponse mapReviewResponse(const ASCEnvelope::ReviewsResponse::Included &entry);
// One CustomerReview per review, in order, with its response when the answer included it.
QList<CustomerReview> mapReviews(const QList<ASCEnvelope::ReviewsResponse::Review> &reviews,
                                 const QHash<QString, CustomerReviewResponse> &responses);

}
