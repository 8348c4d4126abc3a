// Every request the site studio tests send to their fake App Store Connect
// must be one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(SiteStudioConformance, EveryRequestOfTheSiteStudioTestsIsOneAppStoreConnectAccepts) {
    expectRecordedRequestsConform(QStringLiteral("SiteBuildRoadTest.*:SiteStudioModelTest.*"), {"/v1/apps?", "/customerReviews?"});
}
