// Every request the import and push tests send to their fake App Store
// Connect must be one that App Store Connect's published OpenAPI document
// accepts, checked the way the client's own tests are.
#include "ConnectTestSupport.h"


#include <gtest/gtest.h>

TEST(SyncConformance, EveryRequestOfTheSyncTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    // The writes of the push and of the submission, and the read of a reused submission's items, are among them.
    expectRecordedRequestsConform(QStringLiteral("PushSheet.*:PullSheet.*:Import.*:PushView.*:PullView.*"),
                                  {"/v1/appInfoLocalizations\"", "/v1/appStoreVersionLocalizations\"", "/v1/reviewSubmissionItems\"",
                                   "/v1/reviewSubmissions/rs1/items?"});
}
