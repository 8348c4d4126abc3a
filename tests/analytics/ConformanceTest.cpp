// Every request the analytics tests send to their fake App Store Connect must
// be one that App Store Connect's published OpenAPI document accepts.
#include "ConnectTestSupport.h"

#include <gtest/gtest.h>

TEST(AnalyticsConformance, EveryRequestOfTheAnalyticsTestsIsOneAppStoreConnectAccepts) {
    // Left out: the exchange-rate tests, which send App Store Connect nothing, and the test of
    // segments of hundreds of megabytes, whose requests are the funnel tests' own.
    expectRecordedRequestsConform(QStringLiteral("-AnalyticsConformance.*:ExchangeRates.*:ReportLoading.HugeSegments*"),
                                  {"/v1/salesReports?", "/v1/analyticsReportRequests\"", "/diagnosticSignatures?", "/segments?"});
}
