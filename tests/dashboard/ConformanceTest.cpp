// Every request the dashboard tests send to their fake App Store Connect must
// be one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(DashboardConformance, EveryRequestOfTheDashboardTestsIsOneAppStoreConnectAccepts) {
    expectRecordedRequestsConform(QStringLiteral("-DashboardConformance.*"), {"/v1/apps?", "/appStoreVersions?", "/customerReviews?"});
}
