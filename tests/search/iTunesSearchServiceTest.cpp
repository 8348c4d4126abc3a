/*
 * Runs the store search client against a local fake server and checks three things: the decoded
 * results, the kind of SearchError thrown and the exact requests that were sent. Search, rank and
 * insight all use the /search path, the last two with a limit of 50, while lookup has its own path
 * and hints can fall back to a second client name. A test registers its responses first, then
 * starts a call and drives it to its end with awaitSync. Limits, cancel tokens and a fake
 * reachability are set before the call they are meant to affect. The later tests use them to force
 * timeouts, oversized answers and offline waits within fractions of a second.
 */
#include "search/iTunesSearchService.h"
#include "support/FakeReachability.h"
#include "support/FakeServer.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"

#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Wraps the items in the envelope the service expects. An empty argument gives a present but empty
// "results" array, which is a valid answer, unlike a body without that key.
QByteArray resultsBody(const QJsonArray &items) { return QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact); }

// Holds just an identifier, a name and a bundle, so everything else in a decoded result comes from
// the defaults.
QJsonObject app(qint64 id, const QString &name, const QString &bundleId) {
    return QJsonObject{{"trackId", id}, {"trackName", name}, {"bundleId", bundleId}};
}

// Runs the call to its end and returns the kind of the SearchError it threw. Other exception types
// are not caught here and fail the test by themselves. If nothing is thrown, the failure is
// recorded before the return, so the Transport value at the end can't make a test that expects
// Transport pass.
template <typename T>
SearchError::Kind failureOf(QCoro::Task<T> &&task) {
    try {
        awaitSync(std::move(task));
    } catch (const SearchError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "expected a SearchError";
    return SearchError::Kind::Transport;
}

}

TEST(iTunesSearchService, SearchSendsTrimmedFullyEncodedTermInTheDocumentedOrder) {
    FakeServer server;
    server.on("GET", "/search", FakeServer::json(resultsBody({})));
    iTunesSearchService service(server.url(), server.url());

    // The term is trimmed at both ends and then percent-encoded: "  habit tracker \n" becomes
    // habit%20tracker. A plus sign has to become %2B, as a bare one is commonly read as a space,
    // and a bare & or # would end the value early. The country keeps its case, as "GB" shows.
    const struct { QString term; QString country; int limit; QByteArray query; } cases[] = {
        {QStringLiteral("  habit tracker \n"), QStringLiteral("us"), 25, "term=habit%20tracker&country=us&entity=software&limit=25"},
        {QStringLiteral("c++"), QStringLiteral("GB"), 50, "term=c%2B%2B&country=GB&entity=software&limit=50"},
        {QStringLiteral("cats & dogs"), QStringLiteral("de"), 10, "term=cats%20%26%20dogs&country=de&entity=software&limit=10"},
        {QStringLiteral("caf\u00e9=1#x"), QStringLiteral("fr"), 25, "term=caf%C3%A9%3D1%23x&country=fr&entity=software&limit=25"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(awaitSync(service.search(c.term, c.country, c.limit)).isEmpty());
        EXPECT_EQ(server.last().path, "/search");
        EXPECT_EQ(server.last().query, c.query);
        // Search must not carry the iTunes user agent that the hints request sends.
        EXPECT_NE(server.last().header("User-Agent"), "iTunes/12.13 (Macintosh; OS X 14.0)");
    }
    // One request for each of the four cases. The same count after the blank terms below proves
    // that they sent nothing.
    EXPECT_EQ(server.count(), 4);

    // Blank terms never reach the store; rank of a blank term is (0, 0).
    EXPECT_TRUE(awaitSync(service.search(QStringLiteral(" \n\t "), QStringLiteral("us"), 25)).isEmpty());
    EXPECT_TRUE(awaitSync(service.hints(QStringLiteral("  "), QStringLiteral("us"))).isEmpty());
    // The first number is the position and the second the number of results searched, so a blank
    // term reads as not found among none.
    EXPECT_EQ(awaitSync(service.rank(QStringLiteral("a.b"), QStringLiteral("\n"), QStringLiteral("us"))), (std::pair{0, 0}));
    EXPECT_EQ(server.count(), 4);
}

TEST(iTunesSearchService, AcceptsOnlyStatus200AndDecodesStrictly) {
    FakeServer server;
    iTunesSearchService service(server.url(), server.url());
    // An empty failure means the answer must be accepted. Only status 200 counts: a 204 is refused
    // although it is a success code, and so is a 404 with a perfectly good body. A known field of
    // the wrong type, such as a price given as text or a count of 1.5, fails the whole answer. A
    // null field or an unknown key is let through, but a null "results" is not.
    const struct { FakeServer::Response response; std::optional<SearchError::Kind> failure; } cases[] = {
        {FakeServer::json(resultsBody({})), std::nullopt},
        {FakeServer::json(resultsBody({}), 404), SearchError::Kind::BadResponse},
        {FakeServer::json(resultsBody({}), 503), SearchError::Kind::BadResponse},
        {FakeServer::json("", 204), SearchError::Kind::BadResponse},
        {FakeServer::json("{}"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":null})"), SearchError::Kind::Decoding},
        {FakeServer::json("not json"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":[{"trackId":"12"}]})"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":[{"trackName":7}]})"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":[{"userRatingCount":1.5}]})"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":[{"price":"0.99"}]})"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":[42]})"), SearchError::Kind::Decoding},
        {FakeServer::json(R"({"results":[{"trackName":null,"price":null,"unknown":[1,2]}]})"), std::nullopt},
    };
    for (const auto &c : cases) {
        // Registering the same path again replaces the earlier response, so each case starts from
        // its own answer.
        server.on("GET", "/search", c.response);
        SCOPED_TRACE(c.response.body.toStdString() + " " + std::to_string(c.response.status));
        if (c.failure) {
            // Search, rank and insight must all pass on the same failure. Neither rank nor insight
            // may turn a bad answer into an empty result.
            EXPECT_EQ(failureOf(service.search(QStringLiteral("x"), QStringLiteral("us"), 25)), *c.failure);
            EXPECT_EQ(failureOf(service.rank(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("us"))), *c.failure);
            EXPECT_EQ(failureOf(service.insight(QStringLiteral("x"), QStringLiteral("us"))), *c.failure);
        } else {
            EXPECT_NO_THROW(awaitSync(service.search(QStringLiteral("x"), QStringLiteral("us"), 25)));
        }
    }
}

TEST(iTunesSearchService, MapsSearchItemsWithTheirDefaults) {
    FakeServer server;
    // The identifier is larger than 32 bits can hold, so a narrowing conversion on the way would
    // show up. The "kind" key has no counterpart in the result and must simply be ignored.
    const QJsonObject full{
        {"trackId", 1234567890123LL}, {"trackName", "Streaks"}, {"sellerName", "Crunchy"}, {"primaryGenreName", "Health"},
        {"artworkUrl100", "https://is1.example/a.png"}, {"averageUserRating", 4.75}, {"userRatingCount", 12000},
        {"price", 4.99}, {"bundleId", "com.crunchy.streaks"}, {"trackViewUrl", "https://apps.example/app/id1"},
        {"description", "Build habits."}, {"kind", "software"}};
    // Neither a text with spaces nor an empty text counts as an address. Both leave the optional
    // unset instead of holding an invalid URL.
    const QJsonObject bare{{"artworkUrl100", "not a url with spaces"}, {"trackViewUrl", ""}};
    server.on("GET", "/search", FakeServer::json(resultsBody({full, bare, QJsonObject{}})));
    iTunesSearchService service(server.url(), server.url());

    const auto results = awaitSync(service.search(QStringLiteral("streaks"), QStringLiteral("us"), 25));
    ASSERT_EQ(results.size(), 3);
    AppResult expected;
    expected.id = 1234567890123LL;
    expected.trackName = QStringLiteral("Streaks");
    expected.sellerName = QStringLiteral("Crunchy");
    expected.primaryGenre = QStringLiteral("Health");
    expected.artworkURL = QUrl(QStringLiteral("https://is1.example/a.png"));
    expected.averageRating = 4.75;
    expected.ratingCount = 12000;
    expected.price = 4.99;
    expected.bundleId = QStringLiteral("com.crunchy.streaks");
    expected.appStoreURL = QUrl(QStringLiteral("https://apps.example/app/id1"));
    expected.description = QStringLiteral("Build habits.");
    // Compares the whole object at once, so a field that ends up in the wrong member fails here
    // too.
    EXPECT_EQ(results[0], expected);

    const auto &b = results[1];
    EXPECT_EQ(b.trackName, QStringLiteral("Untitled"));
    // Missing texts meant for display become a dash, whereas the bundle and the description below
    // stay empty, so code can still test those for absence.
    EXPECT_EQ(b.sellerName, QStringLiteral("\u2014"));
    EXPECT_EQ(b.primaryGenre, QStringLiteral("\u2014"));
    EXPECT_FALSE(b.artworkURL.has_value());
    EXPECT_FALSE(b.appStoreURL.has_value());
    EXPECT_EQ(b.averageRating, 0);
    EXPECT_EQ(b.ratingCount, 0);
    EXPECT_EQ(b.price, 0);
    EXPECT_TRUE(b.bundleId.isEmpty());
    EXPECT_TRUE(b.description.isEmpty());

    // Items without a store identifier get fresh random positive ones.
    EXPECT_GT(results[1].id, 0);
    EXPECT_GT(results[2].id, 0);
    EXPECT_NE(results[1].id, results[2].id);
    // The same answer is fetched a second time, and the item without an identifier gets a
    // different one. Such an id can tell rows apart within one result list, but it can't be used
    // to recognise an app across searches.
    const auto again = awaitSync(service.search(QStringLiteral("streaks"), QStringLiteral("us"), 25));
    EXPECT_NE(again[1].id, results[1].id);
}

TEST(iTunesSearchService, LookupMapsTheFirstResultAndSendsTheCountryUnchanged) {
    FakeServer server;
    QJsonObject item = app(0, "Bear", "net.shinyfrog.bear");
    // Removed to show that lookup handles a missing identifier differently from search: the id
    // stays 0 here and isn't replaced by a random one.
    item.remove("trackId");
    item.insert("version", "2.3.1");
    item.insert("releaseNotes", "Fixes");
    item.insert("currentVersionReleaseDate", "2024-03-05T08:00:00Z");
    // A date without a time isn't in the accepted form, so the original release date is expected
    // to be unset while the rest of the item still decodes.
    item.insert("releaseDate", "2016-11-02");
    item.insert("trackContentRating", "4+");
    // The size arrives as text and is turned into a number. The same field given as a JSON number
    // is a decoding failure, as the last case of this test shows.
    item.insert("fileSizeBytes", "104857600");
    item.insert("minimumOsVersion", "17.0");
    item.insert("supportedDevices", QJsonArray{"iPhone15", "iPadPro"});
    item.insert("languageCodesISO2A", QJsonArray{"EN", "DE"});
    // The middle entry isn't a valid address and is dropped by itself; the two around it survive
    // in their order.
    item.insert("screenshotUrls", QJsonArray{"https://s.example/1.png", "bad url", "https://s.example/2.png"});
    item.insert("artworkUrl512", "https://s.example/512.png");
    // Two items are returned and only the first may be used. The second has a different name, so a
    // wrong pick would be noticed.
    server.on("GET", "/lookup", FakeServer::json(resultsBody({item, app(9, "Other", "x.y")})));
    iTunesSearchService service(server.url(), server.url());

    const auto detail = awaitSync(service.lookup(1016366447, QStringLiteral("US")));
    EXPECT_EQ(server.last().query, "id=1016366447&country=US");
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->id(), 0);
    EXPECT_EQ(detail->base.trackName, QStringLiteral("Bear"));
    EXPECT_EQ(detail->version, QStringLiteral("2.3.1"));
    EXPECT_EQ(detail->currentVersionReleaseDate, QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(detail->originalReleaseDate.has_value());
    EXPECT_EQ(detail->contentRating, QStringLiteral("4+"));
    EXPECT_EQ(detail->fileSizeBytes, 104857600);
    EXPECT_EQ(detail->supportedDevices, (QStringList{"iPhone15", "iPadPro"}));
    EXPECT_EQ(detail->languages, (QStringList{"EN", "DE"}));
    EXPECT_EQ(detail->screenshotURLs, (QList<QUrl>{QUrl("https://s.example/1.png"), QUrl("https://s.example/2.png")}));
    EXPECT_TRUE(detail->ipadScreenshotURLs.isEmpty());
    EXPECT_EQ(detail->artworkURL512, QUrl("https://s.example/512.png"));

    // An empty object is still a found app: the call returns a value filled with defaults, unlike
    // the empty list further down, which gives no value at all.
    server.on("GET", "/lookup", FakeServer::json(resultsBody({QJsonObject{}})));
    const auto bare = awaitSync(service.lookupBundleId(QStringLiteral("com.a+b"), QStringLiteral("us")));
    EXPECT_EQ(server.last().query, "bundleId=com.a%2Bb&country=us");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->version, QStringLiteral("\u2014"));
    EXPECT_EQ(bare->contentRating, QStringLiteral("\u2014"));
    EXPECT_EQ(bare->minimumOSVersion, QStringLiteral("\u2014"));
    EXPECT_EQ(bare->fileSizeBytes, 0);

    server.on("GET", "/lookup", FakeServer::json(resultsBody({})));
    // Called without a country, the query leaves the parameter out altogether instead of sending
    // an empty one. Finding no app is an ordinary empty answer and not an error.
    EXPECT_FALSE(awaitSync(service.lookupBundleId(QStringLiteral("com.none"))).has_value());
    EXPECT_EQ(server.last().query, "bundleId=com.none");
    server.on("GET", "/lookup", FakeServer::json(resultsBody({}), 500));
    EXPECT_EQ(failureOf(service.lookup(1, QStringLiteral("us"))), SearchError::Kind::BadResponse);
    // One field of the wrong type fails the whole lookup. It doesn't fall back to 0 in the way an
    // unreadable size text does.
    server.on("GET", "/lookup", FakeServer::json(R"({"results":[{"fileSizeBytes":100}]})"));
    EXPECT_EQ(failureOf(service.lookup(1, QStringLiteral("us"))), SearchError::Kind::Decoding);
}

TEST(iTunesSearchService, ReadsFileSizesAndDatesExactly) {
    // The text has to be an optional sign followed by ASCII digits and nothing else. The largest
    // 64-bit value is kept, and one more than that gives 0 instead of wrapping round. Spaces, a
    // unit, a decimal point or digits from another script give 0 as well, so 0 can mean either a
    // real zero or an unreadable text.
    const struct { QString text; qint64 size; } sizes[] = {
        {"0", 0}, {"123", 123}, {"+42", 42}, {"-7", -7}, {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", 0}, {"", 0}, {"+", 0}, {" 12", 0}, {"12 ", 0}, {"1.5", 0}, {"12MB", 0}, {"\u0661\u0662", 0},
    };
    for (const auto &c : sizes) EXPECT_EQ(iTunesSearchService::parseFileSize(c.text), c.size) << c.text.toStdString();

    // The form needs a date, a time to the second and a zone. An offset is applied, so 10:00 at
    // +02:00 equals 08:00 UTC. Fractions of a second, a missing zone, a trailing newline and month
    // 13 are refused instead of being repaired.
    const struct { QString text; std::optional<QDateTime> date; } dates[] = {
        {"2024-03-05T08:00:00Z", QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC)},
        {"2024-03-05T10:00:00+02:00", QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC)},
        {"2024-03-05", std::nullopt},
        {"2024-03-05T08:00:00.123Z", std::nullopt},
        {"2024-03-05T08:00:00", std::nullopt},
        {"2024-03-05T08:00:00Z\n", std::nullopt},
        {"2024-13-05T08:00:00Z", std::nullopt},
    };
    for (const auto &c : dates) EXPECT_EQ(iTunesSearchService::parseInternetDate(c.text), c.date) << c.text.toStdString();
}

TEST(iTunesSearchService, HintsAskMacSoftwareOnlyWhenSoftwareGivesNothing) {
    FakeServer server;
    const QByteArray path = iTunesSearchService::kHintsPath;
    iTunesSearchService service(server.url(), server.url());

    // Terms in the first answer: one request, entries without a usable term skipped.
    server.on("GET", path, FakeServer::json(R"({"hints":[{"term":"habit tracker"},{"priority":1},{"term":""},{"term":"habit"}]})"));
    // Of the four entries, the one without a term and the one with an empty term are skipped, and
    // the order of the others is kept.
    EXPECT_EQ(awaitSync(service.hints(QStringLiteral(" habit t "), QStringLiteral("GB"))), (QStringList{"habit tracker", "habit"}));
    ASSERT_EQ(server.count(), 1);
    const auto first = server.last();
    // Hints send the country in lower case, although it was given as "GB". Search and lookup leave
    // its case alone.
    EXPECT_EQ(first.query, "clientApplication=Software&term=habit%20t&country=gb");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("User-Agent"), "iTunes/12.13 (Macintosh; OS X 14.0)");

    // An empty, failed or unreadable first answer leads to exactly one "MacSoftware" attempt.
    const FakeServer::Response firstAnswers[] = {
        FakeServer::json(R"({"hints":[]})"), FakeServer::json("{}"), FakeServer::json(R"({"hints":[{"term":5}]})"),
        FakeServer::json("oops", 500), FakeServer::json(R"({"hints":null})"),
    };
    for (const auto &answer : firstAnswers) {
        server.clear();
        // The list is served in turn: the first request gets the poor answer and the second gets
        // "notes". The result therefore can't come from the first answer.
        server.on("GET", path, QList<FakeServer::Response>{answer, FakeServer::json(R"({"hints":[{"term":"notes"}]})")});
        EXPECT_EQ(awaitSync(service.hints(QStringLiteral("no"), QStringLiteral("us"))), QStringList{"notes"});
        // Fatal, because the next line reads the second request by its index.
        ASSERT_EQ(server.count(), 2);
        EXPECT_EQ(server.requests()[1].query, "clientApplication=MacSoftware&term=no&country=us");
    }

    // Two empty answers give an empty list, no third request.
    server.clear();
    // A single response is repeated for every request to the path, so a third attempt would be
    // answered too and would show up in the count.
    server.on("GET", path, FakeServer::json(R"({"hints":[]})"));
    EXPECT_TRUE(awaitSync(service.hints(QStringLiteral("zz"), QStringLiteral("us"))).isEmpty());
    EXPECT_EQ(server.count(), 2);

    // Nothing listening: the first attempt fails in transport and hints still answers.
    iTunesSearchService offline(QUrl(QStringLiteral("http://127.0.0.1:1")), QUrl(QStringLiteral("http://127.0.0.1:1")));
    // Hints are a convenience, so a network failure ends as an empty list and not as an exception.
    // The two calls below show that search and the single-attempt fetchHints do throw in the same
    // situation.
    EXPECT_TRUE(awaitSync(offline.hints(QStringLiteral("zz"), QStringLiteral("us"))).isEmpty());
    EXPECT_EQ(failureOf(offline.search(QStringLiteral("zz"), QStringLiteral("us"), 25)), SearchError::Kind::Transport);
    EXPECT_EQ(failureOf(offline.fetchHints(offline.hintsEndpoint().toString(), QStringLiteral("zz"), QStringLiteral("us"),
                                           QStringLiteral("Software"))),
              SearchError::Kind::Transport);
    // An endpoint that can't be read as a URL gives an empty list. It isn't treated as a network
    // failure, since no request could be made.
    EXPECT_TRUE(awaitSync(offline.fetchHints(QStringLiteral("::not a url"), QStringLiteral("zz"), QStringLiteral("us"),
                                                  QStringLiteral("Software")))
                    .isEmpty());
}

TEST(iTunesSearchService, RankFindsTheFirstExactBundleAmongFifty) {
    FakeServer server;
    QJsonArray fifty;
    // Identifiers and names count from 1, so the entry at index 2 is the one at position 3.
    for (int i = 1; i <= 50; ++i) fifty.append(app(i, QStringLiteral("App %1").arg(i), QStringLiteral("com.example.app%1").arg(i)));
    // The wanted bundle is placed twice, at positions 3 and 8. Rank must report the better
    // position, 3, together with all 50 results searched.
    fifty[2] = app(3, "Mine", "com.me.Habit");
    fifty[7] = app(8, "Mine again", "com.me.Habit");
    server.on("GET", "/search", FakeServer::json(resultsBody(fifty)));
    iTunesSearchService service(server.url(), server.url());

    EXPECT_EQ(awaitSync(service.rank(QStringLiteral("com.me.Habit"), QStringLiteral("habit"), QStringLiteral("us"))), (std::pair{3, 50}));
    EXPECT_EQ(server.last().query, "term=habit&country=us&entity=software&limit=50");
    // Bundle identifiers are compared exactly, so a small h instead of a capital one finds
    // nothing. The total stays at 50, which tells "not ranked" apart from "no results", the (0, 0)
    // case below.
    EXPECT_EQ(awaitSync(service.rank(QStringLiteral("com.me.habit"), QStringLiteral("habit"), QStringLiteral("us"))), (std::pair{0, 50}));
    server.on("GET", "/search", FakeServer::json(resultsBody({})));
    EXPECT_EQ(awaitSync(service.rank(QStringLiteral("com.me.Habit"), QStringLiteral("habit"), QStringLiteral("us"))), (std::pair{0, 0}));
}

TEST(iTunesSearchService, InsightIsOneSearchOfFiftyResults) {
    FakeServer server;
    server.on("GET", "/search", FakeServer::json(resultsBody({app(1, "Habit Tracker", "a"), app(2, "Daily Habit", "b")})));
    iTunesSearchService service(server.url(), server.url());
    const auto insight = awaitSync(service.insight(QStringLiteral("Habit"), QStringLiteral("us")));
    // Both the title count and the total have to come from the one answer. A second request for
    // either of them would fail here.
    EXPECT_EQ(server.count(), 1);
    EXPECT_EQ(server.last().query, "term=Habit&country=us&entity=software&limit=50");
    EXPECT_EQ(insight.term, QStringLiteral("Habit"));
    // Both titles contain "Habit", one at its start and one at its end, so the position within the
    // title doesn't matter.
    EXPECT_EQ(insight.titleHits, 2);
    EXPECT_EQ(insight.totalResults, 2);
}

TEST(iTunesSearchService, CancelAbortsTheTransferInFlight) {
    FakeServer server;
    auto slow = FakeServer::json(resultsBody({}));
    slow.gate = std::make_shared<FakeServer::Gate>();   // only the cancel can end the call in time
    server.on("GET", "/search", slow);
    iTunesSearchService service(server.url(), server.url());

    CancelToken token;
    // The lambda holds a copy of the token, yet the cancel reaches the call that was given another
    // copy, so copies share their state. The timer can fire because awaitSync keeps the event loop
    // running.
    QTimer::singleShot(50ms, [token] { token.cancel(); });
    try {
        awaitSync(service.search(QStringLiteral("slow"), QStringLiteral("us"), 25, token));
        ADD_FAILURE() << "a cancelled search must not answer";
    } catch (const SearchError &error) {
        EXPECT_EQ(error.kind(), SearchError::Kind::Transport);
        // A cancel is reported with the Transport kind, so the kind alone doesn't tell it from a
        // network failure. This flag does.
        EXPECT_TRUE(error.isCancelled());
    }
    // Lets the held answer go now that the call has ended, so the server isn't left waiting on the
    // gate.
    slow.gate->open();

    // A token cancelled before the call sends nothing.
    const auto before = server.count();
    // Reuses the token that has already been cancelled. A token stays cancelled, so a new search
    // needs a new one.
    EXPECT_EQ(failureOf(service.search(QStringLiteral("again"), QStringLiteral("us"), 25, token)), SearchError::Kind::Transport);
    EXPECT_EQ(server.count(), before);
}

namespace {

// Holds only the opening part, up to and including the root plist tag. The function below adds the
// content and the closing tag.
const QByteArray plistHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)";

QByteArray plist(const QByteArray &root) { return plistHead + root + "</plist>\n"; }

// Sends a body one small step at a time. The tests pad the body with 300 spaces, which at 10 ms a
// byte makes it last over three seconds. Trailing spaces are harmless in JSON, so only the
// slowness can make such a call fail.
FakeServer::Response trickling(const QByteArray &body) {
    FakeServer::Response response = FakeServer::json(body);
    response.trickle = 10ms;   // each byte resets the idle timeout; only a deadline ends this
    return response;
}

}

TEST(iTunesSearchService, HintsReadAPropertyListAsWellAsJson) {
    FakeServer server;
    const QByteArray path = iTunesSearchService::kHintsPath;
    iTunesSearchService service(server.url(), server.url());
    // Mixes the value types a property list can hold, at the top level and inside the entries, so
    // the reader has to step over those it doesn't need. The entries without a usable term are
    // skipped as with JSON, and the escaped ampersand must come back as a plain one.
    const QByteArray usable = plist(R"(<dict>
  <key>title</key><string>Suggestions</string>
  <key>count</key><integer>3</integer><key>ratio</key><real>0.5</real><key>live</key><true/>
  <key>hints</key>
  <array>
    <dict><key>term</key><string>habit tracker</string><key>priority</key><integer>1</integer><key>url</key><string>x</string></dict>
    <dict><key>priority</key><integer>2</integer></dict>
    <dict><key>term</key><string></string></dict>
    <dict><key>term</key><string>habit &amp; mood</string><key>new</key><false/></dict>
  </array>
</dict>)");
    server.on("GET", path, FakeServer::text(usable, 200, "text/xml"));
    EXPECT_EQ(awaitSync(service.hints(QStringLiteral("habit"), QStringLiteral("us"))), (QStringList{"habit tracker", "habit & mood"}));
    EXPECT_EQ(server.count(), 1);

    // Anything else is no hints, as with JSON: the second client is asked.
    QByteArray deep = "<array>";
    // Gives 101 nested arrays, none of them closed, so that a reader which recurses without a
    // depth limit would be put under strain.
    for (int i = 0; i < 100; ++i) deep += "<array>";
    // Each body is wrong in one way: a term of the wrong type, a list in the wrong place, a value
    // without a key, an unknown element, broken nesting or no property list at all. In the last
    // one, four levels of entities each repeat the level below 16 times, so one reference would
    // grow to 65,536 copies of the innermost text.
    const QByteArray unusable[] = {
        plist("<dict><key>hints</key><array><dict><key>term</key><integer>5</integer></dict></array></dict>"),
        plist("<dict><key>hints</key><dict/></dict>"),
        plist("<array><dict><key>term</key><string>a</string></dict></array>"),
        plist("<dict><key>hints</key><array><string>a</string></array></dict>"),
        plist("<dict><key>hints</key><array><dict><key>term</key><string>a</string></dict></array>"),   // unclosed
        plist("<dict><string>no key</string></dict>"),
        plist("<dict><key>hints</key><array><unknown/></array></dict>"),
        plist("<dict><key>hints</key><integer>twelve</integer></dict>"),
        plist(deep),
        "<html><body>Busy</body></html>",
        // Entities that would expand to megabytes are refused, not expanded.
        R"(<?xml version="1.0"?><!DOCTYPE plist [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>
<plist version="1.0"><dict><key>hints</key><array><dict><key>term</key><string>&e;</string></dict></array></dict></plist>)",
    };
    for (const auto &body : unusable) {
        server.clear();
        // The second answer is JSON although the first was XML, so the format is worked out for
        // each answer and not once for the whole call.
        server.on("GET", path, QList<FakeServer::Response>{FakeServer::text(body, 200, "text/xml"), FakeServer::json(R"({"hints":[{"term":"notes"}]})")});
        EXPECT_EQ(awaitSync(service.hints(QStringLiteral("no"), QStringLiteral("us"))), QStringList{"notes"}) << body.toStdString();
        EXPECT_EQ(server.count(), 2);
    }
}

TEST(iTunesSearchService, APeerThatTricklesIsEndedByTheDeadlineAndHintsDontRetryIt) {
    FakeServer server;
    const QByteArray path = iTunesSearchService::kHintsPath;
    // The content is complete and valid long before the padding ends. A client that decoded early
    // would find "Late" here, so the expected failure also shows that it waits for the end of the
    // body.
    server.on("GET", "/search", trickling(resultsBody({app(1, "Late", "late")}) + QByteArray(300, ' ')));
    server.on("GET", "/lookup", trickling(resultsBody({app(1, "Late", "late")}) + QByteArray(300, ' ')));
    server.on("GET", path, trickling(R"({"hints":[{"term":"late"}]})" + QByteArray(300, ' ')));
    iTunesSearchService service(server.url(), server.url());
    // Starts from the default limits and changes just the two deadlines. At 300 ms they run out
    // long before the padded bodies end.
    iTunesSearchService::Limits limits;
    limits.requestDeadline = 300ms;
    limits.hintsDeadline = 300ms;
    service.setLimits(limits);

    EXPECT_EQ(failureOf(service.search(QStringLiteral("late"), QStringLiteral("us"), 25)), SearchError::Kind::Transport);
    EXPECT_EQ(failureOf(service.lookup(1, QStringLiteral("us"))), SearchError::Kind::Transport);
    // Clears the recorded requests but keeps the registered routes: the hints call below still
    // meets the trickling answer, and the count starts again from zero.
    server.clear();
    EXPECT_TRUE(awaitSync(service.hints(QStringLiteral("late"), QStringLiteral("us"))).isEmpty());
    EXPECT_EQ(server.count(), 1);   // a peer that doesn't answer isn't asked again
}

TEST(iTunesSearchService, AnOversizedOrCutOffAnswerIsNeverDecoded) {
    FakeServer server;
    const QByteArray path = iTunesSearchService::kHintsPath;
    iTunesSearchService service(server.url(), server.url());
    iTunesSearchService::Limits limits;
    // The limits are 64 KiB, while the bodies below carry a single text of 1 MiB, sixteen times as
    // much.
    limits.answerBytes = 64 * 1024;
    limits.hintsBytes = 64 * 1024;
    service.setLimits(limits);

    // A name of a million characters isn't read, whatever it would decode to.
    const QByteArray huge = resultsBody({app(1, QString(1024 * 1024, QLatin1Char('n')), "big")});
    server.on("GET", "/search", FakeServer::json(huge));
    server.on("GET", "/lookup", FakeServer::json(huge));
    // Too large an answer counts as a bad response. It is neither a network failure nor a decoding
    // one, even though the JSON itself is well formed.
    EXPECT_EQ(failureOf(service.search(QStringLiteral("big"), QStringLiteral("us"), 25)), SearchError::Kind::BadResponse);
    EXPECT_EQ(failureOf(service.lookup(1, QStringLiteral("us"))), SearchError::Kind::BadResponse);
    // An oversized first answer does lead to the second client, unlike the slow peer in the test
    // above: this peer did answer, only not usefully.
    server.on("GET", path, QList<FakeServer::Response>{FakeServer::json(R"({"hints":[{"term":")" + QByteArray(1024 * 1024, 'h') + R"("}]})"),
                                                       FakeServer::json(R"({"hints":[{"term":"short"}]})")});
    EXPECT_EQ(awaitSync(service.hints(QStringLiteral("big"), QStringLiteral("us"))), QStringList{"short"});

    // A body that stops short of its announced length is a network failure, not an undecodable answer.
    FakeServer::Response cut = FakeServer::json(resultsBody({app(1, "Cut", "cut"), app(2, "Off", "off")}));
    // Only the first 20 bytes are sent, which ends the body in the middle of its JSON. The checks
    // tell a broken transfer from a complete but malformed answer.
    cut.cutAfter = 20;
    server.on("GET", "/search", cut);
    EXPECT_EQ(failureOf(service.search(QStringLiteral("cut"), QStringLiteral("us"), 25)), SearchError::Kind::Transport);
}

TEST(iTunesSearchService, DestroyingTheServiceMidCallEndsTheCallAsCancelled) {
    FakeServer server;
    server.on("GET", "/search", trickling(resultsBody({}) + QByteArray(300, ' ')));
    // Allocated by hand because the test has to destroy it while the call is still running. The
    // task outlives it and is awaited afterwards.
    auto *service = new iTunesSearchService(server.url(), server.url());
    // The call starts before anyone awaits it, which is why the wait below can see the request
    // arrive.
    auto task = service->search(QStringLiteral("gone"), QStringLiteral("us"), 25);
    // The answer has begun to trickle (for seconds): the service goes in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count() == 1; }, patientMs));
    delete service;
    try {
        awaitSync(std::move(task));
        ADD_FAILURE() << "a search whose service is gone must not answer";
    } catch (const SearchError &error) {
        EXPECT_EQ(error.kind(), SearchError::Kind::Transport);
        // Ends like a cancel by token, so callers can treat both alike. The suspended call must
        // not touch the deleted service when it resumes.
        EXPECT_TRUE(error.isCancelled());
    }
}

TEST(iTunesSearchService, ATransportFailureSaysWhetherTheStoreWasReachedOrSlow) {
    FakeServer server;
    auto held = FakeServer::json(resultsBody({}));
    // The gate stays shut for the whole loop, so a request that reaches this server can only end
    // by its deadline.
    held.gate = std::make_shared<FakeServer::Gate>();
    server.on("GET", "/search", held);
    // The flag says whether the network is reported as down, so the first object claims to be
    // offline and the second online.
    FakeReachability down(true), up(false);

    const struct {
        const char *name;
        QUrl base;
        FakeReachability *reachability;
        // This flag picks how the wait ends: by the caller's cancel while the client still holds
        // the request back, or by running out, after which the request is tried once.
        bool cancelledWhileWaiting;   // the caller's own deadline ends the wait for the network
        SearchError::Reason reason;
    } cases[] = {
        {"nothing listens on the port", QUrl(QStringLiteral("http://127.0.0.1:1")), &up, false, SearchError::Reason::Unreachable},
        {"the system reports no network", server.url(), &down, true, SearchError::Reason::Unreachable},
        // Tried once after the wait, truly offline: the failure says so.
        {"the system reports no network and nothing listens", QUrl(QStringLiteral("http://127.0.0.1:1")), &down, false,
         SearchError::Reason::Unreachable},
        {"the store holds its answer past the deadline", server.url(), &up, false, SearchError::Reason::TimedOut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        // A new service for each case, so that nothing learned about the network in one case can
        // carry over to the next.
        iTunesSearchService service(c.base, c.base);
        service.setReachability(c.reachability);
        iTunesSearchService::Limits limits;
        limits.requestDeadline = 300ms;
        // A wait the cancel ends first, or one that runs out.
        limits.networkWait = c.cancelledWhileWaiting ? iTunesSearchService::kRequestTimeout : 200ms;
        service.setLimits(limits);
        CancelToken cancel;
        // The network wait was set to the full request timeout for this case, so the cancel at 300
        // ms is sure to come first.
        if (c.cancelledWhileWaiting) QTimer::singleShot(300ms, [cancel] { cancel.cancel(); });
        try {
            awaitSync(service.search(QStringLiteral("focus"), QStringLiteral("us"), 25, cancel));
            ADD_FAILURE() << "expected a transport failure";
        } catch (const SearchError &error) {
            EXPECT_EQ(error.kind(), SearchError::Kind::Transport);
            EXPECT_EQ(error.reason(), c.reason) << error.detail().toStdString();
            // Where the system reported no network, the message has to say so, whether the wait
            // was cancelled or the attempt after it failed. The other cases check only the reason.
            if (c.reachability == &down) {
                EXPECT_EQ(error.detail(), QStringLiteral("No network connection"));
            }
        }
        // A wait ended by the caller sends nothing.
        if (c.cancelledWhileWaiting) {
            EXPECT_EQ(server.count(), 0);
        }
    }
    // Opened only after the last case, which needs the answer held back past the deadline.
    held.gate->open();
}

// A request made while the system says the network is down waits for it, then
// goes out: when the system says it is back, or once the wait is over all the
// same, since the system's word can be wrong (a connection it doesn't manage).
TEST(iTunesSearchService, ARequestMadeOfflineGoesOutWhenTheNetworkComesBackOrTheWaitIsOver) {
    const struct {
        const char *name;
        bool comesBack;   // the system says the network is up again during the wait
    } cases[] = {
        {"the network comes back", true},
        {"the system still says down, yet the store answers", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        server.on("GET", "/search", FakeServer::json(resultsBody({app(1, "Back", "back")})));
        // The service keeps a pointer to this object, so it is declared first and destroyed last.
        FakeReachability reachability(true);
        iTunesSearchService service(server.url(), server.url());
        service.setReachability(&reachability);
        // Only the second case shortens the wait to 200 ms. The first keeps the default, so that
        // the report of a working network sends the request and not the end of the wait.
        if (!c.comesBack) {
            iTunesSearchService::Limits limits;
            limits.networkWait = 200ms;
            service.setLimits(limits);
        }

        // Started while the network still counts as down, so the request is already waiting when
        // the timer below changes that.
        auto task = service.search(QStringLiteral("back"), QStringLiteral("us"), 25);
        if (c.comesBack) QTimer::singleShot(50ms, [&] { reachability.setDown(false); });
        const auto results = awaitSync(std::move(task));
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.first().bundleId, QStringLiteral("back"));
        // The wait must not cost an extra request: it goes out once, whichever way the wait ended.
        EXPECT_EQ(server.count(), 1);
        // In the second case the system's report is unchanged even though the store has just
        // answered. The success is noted separately, as the doubt checked below.
        EXPECT_EQ(reachability.isDown(server.url()), !c.comesBack);
        if (c.comesBack) continue;

        // The system was wrong: until its word changes, a request doesn't wait on it. Asked
        // with a cancel already given, a request that believes it ends as "No network
        // connection" and one that doesn't as a plain cancel; neither sends anything.
        const auto endingOfACancelledRequest = [&service] {
            CancelToken cancelled;
            cancelled.cancel();
            try {
                awaitSync(service.search(QStringLiteral("back"), QStringLiteral("us"), 25, cancelled));
            } catch (const SearchError &error) {
                return error.detail();
            }
            return QStringLiteral("answered");
        };
        EXPECT_TRUE(reachability.isDoubted());
        EXPECT_EQ(endingOfACancelledRequest(), QStringLiteral("cancelled"));
        // The value is the same as before, but a fresh report is enough to lift the doubt. What
        // counts is that the system has spoken, not that its answer changed.
        reachability.setDown(true);   // the system speaks again: it is believed again
        EXPECT_FALSE(reachability.isDoubted());
        EXPECT_EQ(endingOfACancelledRequest(), QStringLiteral("No network connection"));
        // Still the one request from the start, so neither of the two probes reached the server.
        EXPECT_EQ(server.count(), 1);
    }
}
