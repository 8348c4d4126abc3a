// Every request the upload tests send to their fake App Store Connect must be
// one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(UploadConformance, EveryRequestOfTheUploadTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("Upload.*"), {"/v1/appScreenshots\"", "/v1/appScreenshotSets\"", "/v1/appScreenshots/s1\""});
}
