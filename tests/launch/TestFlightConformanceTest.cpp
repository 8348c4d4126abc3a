// Every request the TestFlight tests send to their fake App Store Connect
// must be one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(TestFlightConformance, EveryRequestOfTheTestFlightTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    // The writes of the screen are among them.
    expectRecordedRequestsConform(QStringLiteral("-TestFlightConformance.*:TestFlightTexts.*:Screenshots.*"),
                                  {"/v1/builds/b3/relationships/betaGroups\"", "/v1/betaTesters\"", "/v1/betaGroups/g1/relationships/betaTesters\""});
}
