// The strict decoding rules, envelope by envelope: what decodes, and the member a failure names.
#include "ConnectTestSupport.h"

#include "connect/ASCEnvelopes.h"
#include "connect/ASCMediaEnvelopes.h"

#include <functional>

namespace {

// Gives the decode functions of unrelated envelope types one common signature, so they can stand
// in the same table. The decoded value is thrown away; a row only learns whether decode() threw
// and with what detail. Tests that look at the values call decode() directly.
template <class Envelope> std::function<void(const QByteArray &)> decoder() {
    return [](const QByteArray &body) { Envelope::decode(body); };
}

// One body run through one envelope. The failure text is the beginning of the expected error
// detail: the path to the offending member, such as data[0].id, followed by what is wrong with it.
struct Case {
    const char *name;
    std::function<void(const QByteArray &)> decode;
    const char *body;
    const char *failure;   // nullptr: decodes
};

}

// Checks which members an envelope insists on and how a failure is worded. Absent gives "is
// missing", null gives "is null", and a wrong type names both the expected and the found type. An
// optional member may be absent or null, but a value of the wrong type fails even there, as
// "expired":"false" does: nothing is converted from text to a boolean or a number.
TEST(EnvelopeDecoding, RequiredOptionalAndStrictTypesAsDocumented) {
    using namespace ASCEnvelope;
    // Only the first problem is reported, so the order in which members are read is part of what
    // is tested. {"id":1} without attributes names the id, because the id is read first. Included
    // entries differ by envelope: builds read id before type, so {"type":7} reports the id, while
    // reviews read type before id, so {"id":5} reports the type. Swapping two reads in a decoder
    // changes these messages.
    const Case cases[] = {
        // Core envelopes.
        {"apps, empty list", decoder<AppsResponse>(), R"({"data":[]})", nullptr},
        {"apps, empty attributes", decoder<AppsResponse>(), R"({"data":[{"id":"1","attributes":{}}]})", nullptr},
        {"apps, id and attributes both wrong reports id", decoder<AppsResponse>(), R"({"data":[{"id":1}]})",
         "data[0].id should be a string but is a number."},
        {"app infos, attributes absent or null", decoder<FetchAppInfos::Resp>(), R"({"data":[{"id":"1"},{"id":"2","attributes":null}]})", nullptr},
        {"app info localizations need attributes", decoder<FetchAppInfoLocalizations::Resp>(), R"({"data":[{"id":"1"}]})",
         "data[0].attributes is missing."},
        {"version localizations, attributes null", decoder<FetchVersionLocalizations::Resp>(), R"({"data":[{"id":"1","attributes":null}]})",
         "data[0].attributes is null."},
        {"builds, relationship data without id", decoder<FetchBuilds::Resp>(),
         R"({"data":[{"id":"b","relationships":{"preReleaseVersion":{"data":{}}}}]})",
         "data[0].relationships.preReleaseVersion.data.id is missing."},
        {"builds, expired as text", decoder<FetchBuilds::Resp>(), R"({"data":[{"id":"b","attributes":{"expired":"false"}}]})",
         "data[0].attributes.expired should be a boolean but is a string."},
        {"builds, included of any type; id read before type", decoder<FetchBuilds::Resp>(),
         R"({"data":[],"included":[{"id":"x","type":"whatever"},{"type":7}]})", "included[1].id is missing."},
        {"beta testers, links forms", decoder<FetchBetaTesters::Resp>(),
         R"({"data":[],"links":{}})", nullptr},
        {"beta testers, next null", decoder<FetchBetaTesters::Resp>(), R"({"data":[],"links":{"next":null}})", nullptr},
        {"beta testers, next not text", decoder<FetchBetaTesters::Resp>(), R"({"data":[],"links":{"next":2}})",
         "links.next should be a string but is a number."},
        {"territories, attributes null", decoder<FetchTerritories::Resp>(), R"({"data":[{"id":"USA","attributes":null}]})", nullptr},
        {"availability needs its object", decoder<FetchAppAvailability::Resp>(), R"({"data":[]})", "data should be an object but is an array."},
        {"price schedule without data", decoder<FetchPriceSchedule::Resp>(), R"({"included":[]})", nullptr},
        {"price schedule, data null", decoder<FetchPriceSchedule::Resp>(), R"({"data":null})", nullptr},
        {"manual prices, price as a number", decoder<FetchManualPrices::Resp>(),
         R"({"data":[],"included":[{"id":"p","type":"appPricePoints","attributes":{"customerPrice":0.99}}]})",
         "included[0].attributes.customerPrice should be a string but is a number."},
        {"versions need attributes", decoder<VersionsResponse>(), R"({"data":[{"id":"v"}]})", "data[0].attributes is missing."},
        {"reviews, rating as text", decoder<ReviewsResponse>(), R"({"data":[{"id":"r","attributes":{"rating":"5"}}]})",
         "data[0].attributes.rating should be an integer but is a string."},
        {"reviews, rating not whole", decoder<ReviewsResponse>(), R"({"data":[{"id":"r","attributes":{"rating":4.5}}]})",
         "data[0].attributes.rating should be an integer but is 4.5."},
        {"reviews, response data null", decoder<ReviewsResponse>(),
         R"({"data":[{"id":"r","attributes":{},"relationships":{"response":{"data":null}}}]})", nullptr},
        {"reviews, an unreferenced response without attributes", decoder<ReviewsResponse>(),
         R"({"data":[],"included":[{"type":"customerReviewResponses","id":"x"}]})", "included[0].attributes is missing."},
        {"reviews, included reads type before id", decoder<ReviewsResponse>(), R"({"data":[],"included":[{"id":5}]})",
         "included[0].type is missing."},
        {"a create with more than its id", decoder<Created::Resp>(),
         R"({"data":{"type":"x","id":"new","attributes":{"a":1},"relationships":{},"links":{"self":"s"}}})", nullptr},
        {"a create without data", decoder<Created::Resp>(), R"({})", "data is missing."},
        // Media, report and event envelopes.
        {"screenshot sets need attributes", decoder<FetchScreenshotSets::Resp>(), R"({"data":[{"id":"s"}]})", "data[0].attributes is missing."},
        {"screenshot sets, empty attributes", decoder<FetchScreenshotSets::Resp>(), R"({"data":[{"id":"s","attributes":{}}]})", nullptr},
        {"preview sets need attributes", decoder<FetchPreviewSets::Resp>(), R"({"data":[{"id":"s","attributes":null}]})",
         "data[0].attributes is null."},
        {"a reservation needs attributes", decoder<ReserveScreenshot::Resp>(), R"({"data":{"id":"s"}})", "data.attributes is missing."},
        {"a reservation without upload operations", decoder<ReserveEventScreenshot::Resp>(),
         R"({"data":{"id":"s","attributes":{"uploadOperations":null}}})", nullptr},
        {"icon lookup needs results", decoder<FetchAppIconURL::Resp>(), R"({"resultCount":0})", "results is missing."},
        {"icon lookup, empty", decoder<FetchAppIconURL::Resp>(), R"({"resultCount":0,"results":[]})", nullptr},
        {"segments without id", decoder<FetchReportSegments::Resp>(), R"({"data":[{"attributes":{"url":"https://x/s.gz"}},{}]})", nullptr},
        {"diagnostic weights are numbers", decoder<FetchDiagnosticSignatures::Resp>(),
         R"({"data":[{"id":"d","attributes":{"weight":0.25}}]})", nullptr},
        {"diagnostic weight as text", decoder<FetchDiagnosticSignatures::Resp>(), R"({"data":[{"id":"d","attributes":{"weight":"3"}}]})",
         "data[0].attributes.weight should be a number but is a string."},
        {"screenshot width as text", decoder<FetchScreenshotAssets::Resp>(),
         R"({"data":[{"id":"a","attributes":{"imageAsset":{"templateUrl":"https://x/{w}x{h}.{f}","width":"1290"}}}]})",
         "data[0].attributes.imageAsset.width should be an integer but is a string."},
        {"preview frame image", decoder<FetchPreviewAssets::Resp>(),
         R"({"data":[{"id":"p","attributes":{"previewFrameImage":{"image":{"templateUrl":"t","width":1,"height":2}}}}]})", nullptr},
        {"custom page visible as a number", decoder<FetchCustomProductPages::Resp>(),
         R"({"data":[{"id":"c","attributes":{"visible":1}}]})", "data[0].attributes.visible should be a boolean but is a number."},
        {"report request flag as text", decoder<FetchAnalyticsReportRequests::Resp>(),
         R"({"data":[{"id":"r","attributes":{"stoppedDueToInactivity":"no"}}]})",
         "data[0].attributes.stoppedDueToInactivity should be a boolean but is a string."},
        {"events, attributes null", decoder<FetchEvents::Resp>(), R"({"data":[{"id":"e","attributes":null}]})", nullptr},
        {"event localizations, attributes absent", decoder<FetchEventLocalizations::Resp>(), R"({"data":[{"id":"l"}]})", nullptr},
        {"event screenshots, uploaded as text", decoder<FetchEventScreenshots::Resp>(),
         R"({"data":[{"id":"s","attributes":{"uploaded":"true"}}]})", "data[0].attributes.uploaded should be a boolean but is a string."},
        {"event screenshots, delivery state", decoder<FetchEventScreenshots::Resp>(),
         R"({"data":[{"id":"s","attributes":{"appEventAssetType":"EVENT_CARD","assetDeliveryState":{"state":"COMPLETE"}}}]})", nullptr},
        {"reports, instances, a date in any form", decoder<FetchReportInstances::Resp>(),
         R"({"data":[{"id":"i","attributes":{"processingDate":"yesterday"}}]})", nullptr},
        {"analytics reports, attributes absent", decoder<FetchAnalyticsReports::Resp>(), R"({"data":[{"id":"r"}]})", nullptr},
        {"screenshots need ids", decoder<FetchScreenshots::Resp>(), R"({"data":[{"type":"appScreenshots"}]})", "data[0].id is missing."},
        {"screenshots, a reservation's name and state", decoder<FetchScreenshots::Resp>(),
         R"({"data":[{"id":"s","attributes":{"fileName":"a.png","assetDeliveryState":{"state":"AWAITING_UPLOAD","errors":[]}}}]})", nullptr},
        {"screenshots, delivery state as text", decoder<FetchScreenshots::Resp>(),
         R"({"data":[{"id":"s","attributes":{"assetDeliveryState":"COMPLETE"}}]})",
         "data[0].attributes.assetDeliveryState should be an object but is a string."},
    };
    // The rows share one test and are told apart by c.name in the messages. A failed EXPECT lets
    // the loop go on, but the ASSERT in the handler leaves the test, so the rows after it don't
    // run.
    for (const auto &c : cases) {
        try {
            c.decode(QByteArray(c.body));
            // Reached only when decode() returned normally, which is right just for rows whose
            // failure is nullptr.
            EXPECT_EQ(c.failure, nullptr) << c.name << ": decoded but should fail";
        } catch (const ASCError &error) {
            // This has to come before the prefix check. A null failure would turn into an empty
            // string there, and every detail starts with an empty string, so a body that should
            // decode but doesn't would pass unnoticed.
            ASSERT_NE(c.failure, nullptr) << c.name << ": " << error.detail().toStdString();
            // Bad content has to be reported as parseFailed whichever member caused it, so callers
            // can tell it from a refusal by the server.
            EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed) << c.name;
            // Only the beginning is compared, so the detail may go on after the expected sentence.
            // Since that sentence opens with the member's path, an error about another member
            // still fails the row.
            EXPECT_TRUE(error.detail().startsWith(QString::fromUtf8(c.failure))) << c.name << ": " << error.detail().toStdString();
        }
    }
}

// The table above only shows that a body decodes; this looks at the values that come out, for a
// build, a paging link and a large integer.
TEST(EnvelopeDecoding, KeepsWhatItReadsExactly) {
    // The body also carries members the checks below don't use, such as meta and the
    // relationship's links, and these must not make decoding fail.
    const auto builds = ASCEnvelope::FetchBuilds::Resp::decode(R"({"data":[{"id":"b","attributes":{"version":"7","expired":true},
        "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p"},"links":{}}}}],"meta":{}})");
    ASSERT_EQ(builds.data.size(), 1);
    // The version is text that happens to look like a number, and it stays text. Attributes are
    // reached through -> because a build may come without them, whereas a review's are required
    // and are reached with a plain dot below.
    EXPECT_EQ(builds.data[0].attributes->version, QStringLiteral("7"));
    EXPECT_EQ(builds.data[0].attributes->expired, true);
    // linkedID() takes the id out of a relationship's data. For a relationship the body doesn't
    // have, as in the next check, it gives nullopt, so callers needn't test each level themselves.
    EXPECT_EQ(ASCEnvelope::linkedID(builds.data[0].relationships->preReleaseVersion), QStringLiteral("p"));
    EXPECT_EQ(ASCEnvelope::linkedID(builds.data[0].relationships->betaAppReviewSubmission), std::nullopt);
    // An included member that isn't in the body stays unset and is not replaced by an empty list.
    EXPECT_FALSE(builds.included);

    // Decoding only asks that next is text. Whether it can be followed is left to the code that
    // uses the link, so the string must come through unchanged.
    const auto testers = ASCEnvelope::FetchBetaTesters::Resp::decode(R"({"data":[],"links":{"next":"not even a URL"}})");
    EXPECT_EQ(ASCEnvelope::nextLink(testers.links), QStringLiteral("not even a URL"));

    // The number is 2^53 + 1, the first whole number a double can't hold. Read by way of a double
    // it would become 9007199254740992, so the check fails if integers ever take that route.
    const auto reviews = ASCEnvelope::ReviewsResponse::decode(R"({"data":[{"id":"r","attributes":{"rating":9007199254740993}}]})");
    EXPECT_EQ(reviews.data[0].attributes.rating, 9007199254740993LL);
}
