// Shared records: date reading, reviews with their responses, locale order, the sales cache.
#include "ConnectTestSupport.h"

#include "connect/ASCDates.h"
#include "connect/ASCEnvelopes.h"
#include "connect/ASCMediaEnvelopes.h"
#include "connect/ASCReviewMapping.h"
#include "connect/ASCService.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Passing Qt::UTC pins the stated time zone, so expected values don't depend on the machine
// running the test.
QDateTime at(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

}

// Each row pairs an input with its expected epoch milliseconds, or with nullopt when parsing must
// fail. An accepted text needs a full date, the letter T, a time and a zone.
TEST(Dates, InternetDateTimesReadWithFractionFirstThenWithout) {
    struct Case { const char *text; std::optional<qint64> msecs; };
    // The offset rows name the same instant as the first one: 12:00 at +02:00 and 05:30 at -04:30
    // are both 10:00 UTC, so all give 1714557600000. The fraction is a decimal part of a second,
    // not a count of milliseconds, so .5 adds 500. The refused rows cover dates that don't exist,
    // hour 24, a dot without digits, and text left over after the zone.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", 1714557600000},
        {"2024-05-01T10:00:00.123Z", 1714557600123},
        {"2024-05-01T10:00:00.5Z", 1714557600500},
        {"2024-05-01T12:00:00+02:00", 1714557600000},
        {"2024-05-01T05:30:00.000-04:30", 1714557600000},
        {"2024-05-01", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt},       // no zone
        {"2024-05-01 10:00:00Z", std::nullopt},
        {"2024-02-30T10:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00.Z", std::nullopt},
        {"2024-05-01T10:00:00Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parsed = ASCDates::parseISO8601(QString::fromLatin1(c.text));
        if (c.msecs) {
            // ASSERT rather than EXPECT, because the next line dereferences the result.
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.msecs) << c.text;
        } else {
            EXPECT_FALSE(parsed) << c.text;
        }
    }
    // The two modes are strict in opposite directions: Forbidden refuses a text that has a
    // fraction, Required refuses one that lacks it. Neither alone reads both forms accepted in the
    // table above.
    EXPECT_FALSE(ASCDates::parseInternetDateTime(u"2024-05-01T10:00:00.123Z", ASCDates::Fraction::Forbidden));
    EXPECT_FALSE(ASCDates::parseInternetDateTime(u"2024-05-01T10:00:00Z", ASCDates::Fraction::Required));
    EXPECT_EQ(ASCDates::parseDay(u"2024-05-01"), QDate(2024, 5, 1));
    // Month and day need two digits each, so 2024-5-1 is not read as the first of May.
    EXPECT_FALSE(ASCDates::parseDay(u"2024-5-1"));
    // Less than the bound plus one millisecond means at or before the bound, so distantPast() may
    // equal -62135596800000 or lie earlier.
    EXPECT_LT(ASCDates::distantPast(), at(-62135596800000 + 1));
}

TEST(Reviews, MapWithDefaultsAndJoinOnlyIncludedResponsesOfTheirType) {
    // The four reviews cover the ways a response link can turn out: r1 points at an included
    // response, r2 at an id that isn't included, r3 holds null, and r4 names an id that is
    // included only as an app. The included list also repeats resp1 and carries a response that no
    // review links to.
    const auto envelope = ASCEnvelope::ReviewsResponse::decode(R"({"data":[
        {"type":"customerReviews","id":"r1","attributes":{"rating":5,"title":"Great","body":"Love it","reviewerNickname":"kim",
          "createdDate":"2024-05-01T10:00:00Z","territory":"USA"},
         "relationships":{"response":{"data":{"type":"customerReviewResponses","id":"resp1"}}}},
        {"type":"customerReviews","id":"r2","attributes":{"createdDate":"2024-05-01"},
         "relationships":{"response":{"data":{"type":"customerReviewResponses","id":"missing"}}}},
        {"type":"customerReviews","id":"r3","attributes":{"createdDate":"2024-05-01T10:00:00.250Z"},
         "relationships":{"response":{"data":null}}},
        {"type":"customerReviews","id":"r4","attributes":{},"relationships":{"response":{"data":{"id":"other"}}}}],
      "included":[
        {"type":"customerReviewResponses","id":"resp1","attributes":{"responseBody":"Old","state":"PUBLISHED"}},
        {"type":"customerReviewResponses","id":"resp1","attributes":{"responseBody":"Thanks!","lastModifiedDate":"2024-05-02T08:00:00Z"}},
        {"type":"customerReviewResponses","id":"unlinked","attributes":{}},
        {"type":"apps","id":"other","attributes":{"responseBody":"not a response"}}]})");
    const auto responses = ASCReviewMapping::mapReviewResponses(envelope.included);
    // Four included resources leave two responses: the two resp1 entries collapse into one, the
    // unlinked one stays, and the app is dropped for its type.
    EXPECT_EQ(responses.size(), 2);
    const auto reviews = ASCReviewMapping::mapReviews(envelope.data, responses);
    // Stops the test here on a wrong count, since the lines below index up to reviews[3].
    ASSERT_EQ(reviews.size(), 4);

    const QString dash = QStringLiteral("\u2014");
    // Of the two resp1 entries the later one wins as a whole. The body is "Thanks!", and the state
    // is the dash although the earlier entry said PUBLISHED, so attributes are not merged between
    // duplicates.
    const CustomerReview first{QStringLiteral("r1"), 5, QStringLiteral("Great"), QStringLiteral("Love it"), QStringLiteral("kim"),
                               at(1714557600000), QStringLiteral("USA"),
                               CustomerReviewResponse{QStringLiteral("resp1"), QStringLiteral("Thanks!"), at(1714636800000), dash}};
    EXPECT_EQ(reviews[0], first);
    // Defaults differ by field: a missing rating becomes 0, title and body become empty, nickname
    // and territory become the dash. The day-only createdDate is not a full date-time, so it falls
    // back to distantPast() instead of midnight of that day. The link to an id that isn't included
    // leaves no response.
    EXPECT_EQ(reviews[1], (CustomerReview{QStringLiteral("r2"), 0, QString(), QString(), dash, ASCDates::distantPast(), dash, std::nullopt}));
    EXPECT_EQ(reviews[2].createdDate, at(1714557600250));
    EXPECT_FALSE(reviews[2].response);
    // Matching by id alone would attach the app's "not a response" body here.
    EXPECT_FALSE(reviews[3].response);
}

TEST(PulledLocales, ThePrimaryComesFirstThenPlainCodeOrder) {
    // Only the code is set on each entry, as the order depends on nothing else here.
    const auto locales = [](std::initializer_list<const char *> codes) {
        QList<ASCService::PulledLocale> list;
        for (const char *code : codes) {
            ASCService::PulledLocale locale;
            locale.locale = QString::fromLatin1(code);
            list.append(locale);
        }
        return list;
    };
    const auto codes = [](const QList<ASCService::PulledLocale> &list) {
        QStringList out;
        for (const auto &l : list) out.append(l.locale);
        return out;
    };
    auto list = locales({"fr-FR", "de-DE", "en-US", "en-GB"});
    // Sorts the list in place. en-US moves to the front although de-DE and en-GB precede it by
    // code, and the others follow in code order.
    ASCService::sortLocalesPrimaryFirst(list, QStringLiteral("en-US"));
    EXPECT_EQ(codes(list), (QStringList{"en-US", "de-DE", "en-GB", "fr-FR"}));

    list = locales({"zh-Hant", "en-AU", "ca", "en-GB", "zh-Hans"});
    // With a primary that isn't in the list, nothing is moved to the front and nothing is added;
    // the result is plain code order.
    ASCService::sortLocalesPrimaryFirst(list, QStringLiteral("xx"));
    EXPECT_EQ(codes(list), (QStringList{"ca", "en-AU", "en-GB", "zh-Hans", "zh-Hant"}));
}

TEST(SalesPointCache, RoundTripsAndReadsLeniencyExactlyWhereAllowed) {
    // No id is assigned, so the checks below read it back from the point itself.
    SalesPoint point;
    point.date = at(1714521600000);
    point.units = 12;
    point.proceeds = 8.4;
    point.proceedsByCurrency = {{QStringLiteral("USD"), 5.6}, {QStringLiteral("EUR"), 2.8}};
    point.unitsByApp = {{QStringLiteral("123"), 12}};
    point.titlesByApp = {{QStringLiteral("123"), QStringLiteral("Focus")}};

    const QByteArray text = SalesPoint::encodeList({point});
    // The stored date counts seconds from 2001-01-01 UTC, not from 1970: 1714521600 - 978307200 =
    // 736214400. The comparison is on text, so it also fixes the key order, the upper-case id
    // without braces, and whole numbers written without a decimal part.
    EXPECT_TRUE(text.startsWith("[{\"id\":\"" + point.id.toString(QUuid::WithoutBraces).toUpper().toLatin1() + "\",\"date\":736214400,\"units\":12,"))
        << text.constData();
    // A failed decode gives an empty optional, which never equals a list, so this covers both
    // success and content.
    EXPECT_EQ(SalesPoint::decodeList(text), QList<SalesPoint>{point});

    struct Case { const char *name; const char *json; bool reads; };
    // Only the maps are lenient: a missing one, or one whose shape or values don't fit, reads as
    // empty. Units and date must be present with the right type, and a single bad point makes the
    // whole list fail instead of being skipped.
    const Case cases[] = {
        {"maps missing", R"([{"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","date":0,"units":1,"proceeds":2}])", true},
        {"a map of the wrong shape", R"([{"date":0,"units":1,"proceeds":2,"proceedsByCurrency":[1,2],"unitsByApp":{"a":"x"}}])", true},
        {"units missing", R"([{"date":0,"proceeds":2}])", false},
        {"units not whole", R"([{"date":0,"units":1.5,"proceeds":2}])", false},
        {"date as text", R"([{"date":"2024-05-01","units":1,"proceeds":2}])", false},
        {"one bad point among good ones", R"([{"date":0,"units":1,"proceeds":2},{"date":0,"units":1}])", false},
    };
    for (const auto &c : cases) {
        const auto read = SalesPoint::decodeList(c.json);
        EXPECT_EQ(read.has_value(), c.reads) << c.name;
        if (read && c.reads) {
            EXPECT_TRUE(read->first().proceedsByCurrency.isEmpty()) << c.name;
            EXPECT_TRUE(read->first().unitsByApp.isEmpty()) << c.name;
        }
    }
    // Uses the first table row by position, so that row has to stay first and keep its id.
    const auto withID = SalesPoint::decodeList(cases[0].json);
    EXPECT_EQ(withID->first().id, QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF")));
    // A stored 0 is the start of 2001 in UTC, which is 978307200 seconds after 1970.
    EXPECT_EQ(withID->first().date, at(978307200000));
    // Without an identifier each read makes a fresh one, so two reads differ.
    const char *noID = R"([{"date":0,"units":1,"proceeds":2}])";
    // The two points differ in nothing but the generated id, so this also shows that equality
    // takes the id into account.
    EXPECT_NE(SalesPoint::decodeList(noID)->first(), SalesPoint::decodeList(noID)->first());
}

TEST(UploadOperations, DecodeWithOptionalHeadersAndRequiredOffsets) {
    // The three operations cover the header list given, null and absent. Their ranges join without
    // gaps: 0 + 1024 = 1024, then 1024 + 10 = 1034.
    const auto reservation = ASCEnvelope::ReserveScreenshot::Resp::decode(R"({"data":{"type":"appScreenshots","id":"s1","attributes":{
        "uploadOperations":[
          {"method":"PUT","url":"https://upload.example/1","length":1024,"offset":0,
           "requestHeaders":[{"name":"Content-Type","value":"image/png"}]},
          {"method":"PUT","url":"https://upload.example/2","length":10,"offset":1024,"requestHeaders":null},
          {"method":"PUT","url":"https://upload.example/3","length":1,"offset":1034}]}}})");
    ASSERT_TRUE(reservation.data.attributes.uploadOperations);
    const auto &operations = *reservation.data.attributes.uploadOperations;
    ASSERT_EQ(operations.size(), 3);
    EXPECT_EQ(operations[0], (ASCService::ScreenshotUploadOperation{QStringLiteral("PUT"), QStringLiteral("https://upload.example/1"), 1024, 0,
                                                                    {{QStringLiteral("Content-Type"), QStringLiteral("image/png")}}}));
    // Null and absent both come out as an empty list, so a caller needn't tell them apart.
    EXPECT_TRUE(operations[1].requestHeaders.isEmpty());
    EXPECT_TRUE(operations[2].requestHeaders.isEmpty());

    try {
        ASCEnvelope::ReserveScreenshot::Resp::decode(
            R"({"data":{"id":"s1","attributes":{"uploadOperations":[{"method":"PUT","url":"u","length":1}]}}})");
        // Reached only if decode returns without throwing; otherwise control goes to the catch
        // block.
        ADD_FAILURE() << "an operation without offset must not decode";
    } catch (const ASCError &error) {
        // The detail is the full path to the field, with the array index, so a changed nesting or
        // wording shows up here.
        EXPECT_EQ(error.detail(), QStringLiteral("data.attributes.uploadOperations[0].offset is missing."));
    }
}

TEST(UploadOperations, HeadersThatWouldNotStayOneHeaderAreRefused) {
    struct Case { const char *header; const char *detail; };
    // These are raw literals, so \r\n stays as a JSON escape and becomes a real line break only
    // when decoded. A break inside a name or value would end that header and begin another. Blank
    // values, empty names and names containing a space are refused as well.
    const Case cases[] = {
        {R"({"name":"Content-Type","value":"image/png\r\nX-Evil: 1"})", "requestHeaders[0].value isn't a header value."},
        {R"({"name":"Content-Type","value":"a\nb"})", "requestHeaders[0].value isn't a header value."},
        {R"({"name":"Content-Type","value":"  "})", "requestHeaders[0].value isn't a header value."},
        {R"({"name":"X-Evil: 1\r\nContent-Type","value":"image/png"})", "requestHeaders[0].name isn't a header name."},
        {R"({"name":"","value":"image/png"})", "requestHeaders[0].name isn't a header name."},
        {R"({"name":"Content Type","value":"image/png"})", "requestHeaders[0].name isn't a header name."},
    };
    for (const auto &c : cases) {
        // The header object is spliced into the open requestHeaders array. The closing text then
        // ends, in order, that array, the operation, the operations array, attributes, data and
        // the answer, so it must change along with the opening part.
        const QByteArray answer = R"({"data":{"id":"s1","attributes":{"uploadOperations":[{"method":"PUT","url":"https://upload.example/1",)"
                                  R"("length":1,"offset":0,"requestHeaders":[)" + QByteArray(c.header) + "]}]}}}";
        try {
            ASCEnvelope::ReserveScreenshot::Resp::decode(answer);
            ADD_FAILURE() << c.header;
        } catch (const ASCError &error) {
            EXPECT_EQ(error.detail(), QStringLiteral("data.attributes.uploadOperations[0].") + QLatin1String(c.detail)) << c.header;
        }
    }
}
