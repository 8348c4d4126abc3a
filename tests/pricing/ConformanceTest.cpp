// Every request the pricing tests send to their fake App Store Connect must be
// one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(PricingConformance, EveryRequestOfThePricingTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("Distribution*:CardFixture*"),
                                  {"/v1/territories?", "/appAvailabilityV2", "/territoryAvailabilities?", "/appPriceSchedule?",
                                   "/manualPrices?", "/v1/salesReports?"},
                                  10);
}
