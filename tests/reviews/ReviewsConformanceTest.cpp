// Every request the reviews tests send to their fake App Store Connect must be
// one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(ReviewsConformance, EveryRequestOfTheReviewsTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    // The list, the create (also the replacement) and the delete are among them; no edit in place.
    expectRecordedRequestsConform(QStringLiteral("ReviewsModelTest.*:ReviewDetail.*:ReviewsScreen.*:ReviewsScreenshots.*"),
                                  {"/customerReviews?limit=200", "/response\"", "\"POST\"", "\"DELETE\""}, 1, {"\"PATCH\""});
}
