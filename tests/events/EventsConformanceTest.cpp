// Every request the events tests send to their fake App Store Connect must be
// one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

TEST(EventsConformance, EveryRequestOfTheEventsTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("-EventsConformance.*:EventVocabulary.*:EventSchedule.*:Screenshots.*"),
                                  {"/v1/appEvents\"", "/v1/appEventScreenshots\"", "/v1/reviewSubmissionItems\"",
                                   "/v1/appEventLocalizations\"", "/v1/appCustomProductPages/abc\""},
                                  10);
}
