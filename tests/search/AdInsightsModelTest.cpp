// Ad insights against a fake store host: the request, the answer's decoding,
// the texts of the screen, and a new search replacing a running one.
#include "search/AdInsightsModel.h"

#include "support/FakeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

// Wraps the items in an object under "results", the envelope the model decodes. An empty array
// still makes a valid answer, which is how the no-match case further down is served.
QByteArray answer(const QJsonArray &items) { return QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact); }

// Ids run from 1 to `count`, and each item carries just an id, a name and a seller. Searches that
// count these results therefore also show that an item without artwork, link or ratings is
// accepted.
QJsonArray apps(int count) {
    QJsonArray items;
    for (int i = 1; i <= count; ++i)
        items.append(QJsonObject{{"trackId", i}, {"trackName", QStringLiteral("App %1").arg(i)}, {"sellerName", "Seller"}});
    return items;
}

// The first address receives the search request, the second is the base of the public web page.
// Keeping them apart lets a test check web links without that host ever being contacted.
AdInsightsModel::Options at(const FakeServer &server) { return {server.url(), QUrl(QStringLiteral("https://apps.example.com"))}; }

}

// One model runs through the cases in turn, so each search must also replace the term, country and
// heading left by the one before.
TEST(AdInsightsModel, SearchesTheTrimmedTermFullyEncodedAndNamesItInTheHeading) {
    FakeServer server;
    server.on("GET", "/search", FakeServer::json(answer(apps(15))));
    AdInsightsModel model(at(server));

    // The query carries the country in lower case and the heading shows it in upper case. Reserved
    // characters must be escaped inside the term: a bare & in "cats & dogs+#1" would end the
    // parameter early, and a bare + could be read as a space, hence %26 and %2B.
    const struct { QString term; QString country; QByteArray query; QString heading; } cases[] = {
        {QStringLiteral("  meditation timer "), "us", "term=meditation%20timer&country=us&entity=software&limit=15",
         QStringLiteral("Top 15 for 'meditation timer' in US")},
        {QStringLiteral("\tcats & dogs+#1"), "gb", "term=cats%20%26%20dogs%2B%231&country=gb&entity=software&limit=15",
         QStringLiteral("Top 15 for 'cats & dogs+#1' in GB")},
        {QStringLiteral("caf\u00e9=/?"), "fr", "term=caf%C3%A9%3D%2F%3F&country=fr&entity=software&limit=15",
         QStringLiteral("Top 15 for 'caf\u00e9=/?' in FR")},
    };
    for (const auto &c : cases) {
        model.setTerm(c.term);
        model.setCountry(c.country);
        // Waiting runs the event loop until the search has ended, so the request read back from
        // the server below belongs to this case.
        QCoro::waitFor(model.runSearch());
        EXPECT_EQ(server.last().query, c.query);
        EXPECT_EQ(model.resultsHeading(), c.heading);
        EXPECT_FALSE(model.isLoading());
    }
    // A longer answer than asked for is cut at 15.
    server.on("GET", "/search", FakeServer::json(answer(apps(5000))));
    // Term and country are still those of the last case. The server ignores the limit in the query
    // and sends 5000 items, so the cut to 15 has to happen in the model.
    QCoro::waitFor(model.runSearch());
    EXPECT_EQ(model.results().size(), 15);

    // The heading follows the picker without a new search.
    model.setCountry(QStringLiteral("de"));
    // Only the country part is live: the results still come from the search in "fr", yet the
    // heading already reads DE.
    EXPECT_EQ(model.resultsHeading(), QStringLiteral("Top 15 for 'caf\u00e9=/?' in DE"));

    // A blank term sends nothing and changes nothing.
    const int sent = server.count();
    // Spaces and a tab trim to nothing. The run then ends without a request and leaves the 15
    // earlier results in place instead of clearing them.
    model.setTerm(QStringLiteral(" \t "));
    EXPECT_FALSE(model.canSearch());
    QCoro::waitFor(model.runSearch());
    EXPECT_EQ(server.count(), sent);
    EXPECT_EQ(model.results().size(), 15);
}

// Unlike the search request, the web link keeps the blanks around the term, so " a&b+c#d " begins
// and ends with %20.
TEST(AdInsightsModel, WebSearchLinkEncodesTheTermAsTyped) {
    AdInsightsModel model(AdInsightsModel::Options{{}, QUrl(QStringLiteral("https://apps.example.com"))});
    // Only an empty term has no link. Two spaces already make one, although a search would refuse
    // them as blank.
    EXPECT_FALSE(model.appStoreSearchPageURL().has_value());
    model.setTerm(QStringLiteral("  "));
    // No country has been set yet, so the "us" in the path is the model's default. The fully
    // encoded form is compared because the default text form of QUrl shows spaces decoded.
    EXPECT_EQ(model.appStoreSearchPageURL()->toString(QUrl::FullyEncoded), QStringLiteral("https://apps.example.com/us/search?term=%20%20"));
    model.setTerm(QStringLiteral(" a&b+c#d "));
    model.setCountry(QStringLiteral("jp"));
    EXPECT_EQ(model.appStoreSearchPageURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("https://apps.example.com/jp/search?term=%20a%26b%2Bc%23d%20"));
    // The host named in the tooltip is taken from the configured web address; default options give
    // apps.apple.com.
    EXPECT_EQ(model.openInAppStoreTooltip(), QStringLiteral("See the real paid slot on apps.example.com — Apple renders Search Ads on the public page."));
    EXPECT_EQ(AdInsightsModel().openInAppStoreTooltip(), QStringLiteral("See the real paid slot on apps.apple.com — Apple renders Search Ads on the public page."));
}

TEST(AdInsightsModel, MapsOptionalFieldsAndRefusesItemsWithoutRequiredOnes) {
    FakeServer server;
    AdInsightsModel model(at(server));
    model.setTerm(QStringLiteral("timer"));

    // The first item has only the 100 pixel artwork and falls back to it; the second has both
    // sizes and the 512 one wins. The unknown "extra" field must not make the item fail.
    server.on("GET", "/search", FakeServer::json(answer(QJsonArray{
                                    QJsonObject{{"trackId", 7}, {"trackName", "Zen"}, {"sellerName", "Calm Co"},
                                                {"artworkUrl100", "https://img.example.com/100.png"},
                                                {"trackViewUrl", "javascript:alert(1)"}, {"averageUserRating", 4.66},
                                                {"userRatingCount", 12345}, {"extra", QJsonArray{}}},
                                    QJsonObject{{"trackId", 8}, {"trackName", "Om"}, {"sellerName", "S"},
                                                {"artworkUrl512", "https://img.example.com/512.png"},
                                                {"artworkUrl100", "https://img.example.com/100.png"},
                                                {"trackViewUrl", "https://apps.example.com/app/om/id8"}, {"averageUserRating", 4.5}},
                                })));
    QCoro::waitFor(model.runSearch());
    ASSERT_EQ(model.results().size(), 2);
    const auto &zen = model.results()[0];
    EXPECT_EQ(zen.iconURL, QUrl("https://img.example.com/100.png"));
    EXPECT_FALSE(zen.appURL.has_value());   // only web addresses open
    EXPECT_EQ(zen.averageRating, 4.66);
    EXPECT_EQ(zen.ratingCount, 12345);
    const auto &om = model.results()[1];
    EXPECT_EQ(om.iconURL, QUrl("https://img.example.com/512.png"));
    EXPECT_EQ(om.appURL, QUrl("https://apps.example.com/app/om/id8"));
    // A missing count stays empty and does not become 0, so "unknown" and "no ratings" can be told
    // apart.
    EXPECT_FALSE(om.ratingCount.has_value());

    // One row for each way an answer can fail: a required field missing, a field of the wrong
    // type, an HTTP error, and a "results" value that is no list. The 503 row has a body that is
    // not JSON, and the status is what gets reported.
    const struct { FakeServer::Response response; const char *message; } failures[] = {
        {FakeServer::json(answer(QJsonArray{QJsonObject{{"trackId", 1}, {"sellerName", "S"}}})),
         "Couldn't fetch results: \"trackName\" is missing"},
        {FakeServer::json(answer(QJsonArray{QJsonObject{{"trackId", "1"}, {"trackName", "A"}, {"sellerName", "S"}}})),
         "Couldn't fetch results: \"trackId\" is not a number"},
        {FakeServer::json("<html>busy</html>", 503), "Couldn't fetch results: HTTP 503"},
        {FakeServer::json("{\"results\": 3}"), "Couldn't fetch results: \"results\" is not a list"},
    };
    for (const auto &c : failures) {
        server.on("GET", "/search", c.response);
        QCoro::waitFor(model.runSearch());
        EXPECT_EQ(model.errorMessage(), QString::fromUtf8(c.message));
        // The first failure follows a search that found two apps, so this also checks that a
        // failed search drops the older results.
        EXPECT_TRUE(model.results().isEmpty());
        EXPECT_FALSE(model.showsNoMatches());   // the error alone says what happened
    }

    // An empty list is a success: it clears the error left by the last failure and shows the
    // no-match text instead.
    server.on("GET", "/search", FakeServer::json(answer({})));
    QCoro::waitFor(model.runSearch());
    EXPECT_FALSE(model.errorMessage().has_value());
    EXPECT_TRUE(model.showsNoMatches());
    EXPECT_EQ(model.noMatchesText(), QStringLiteral("No matches for 'timer' in US."));
}

TEST(AdInsightsModel, ANewSearchCancelsTheRunningOne) {
    FakeServer server;
    // The two answers differ in length, 3 apps for "slow" and 1 for "fast", so the result count
    // tells which search won.
    server.onHandler("GET", "/search", [](const FakeServer::Request &request) {
        auto response = FakeServer::json(answer(apps(request.query.contains("slow") ? 3 : 1)));
        if (request.query.contains("slow")) response.delay = 1500ms;
        return response;
    });
    AdInsightsModel model(at(server));
    model.setTerm(QStringLiteral("slow"));
    // A QCoro task starts running when it is called, so the first search is under way before the
    // term changes.
    auto first = model.runSearch();
    model.setTerm(QStringLiteral("fast"));
    auto second = model.runSearch();
    // The newer search is awaited first, then the older one. Waiting for both gives the replaced
    // search its chance to overwrite results, term or loading state, and shows that it ends at
    // all.
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(model.results().size(), 1);
    EXPECT_EQ(model.lastSearchedTerm(), QStringLiteral("fast"));
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.errorMessage().has_value());
}

TEST(AdInsightsModel, CompactCountsRatingsAndRankHints) {
    // The unit is chosen before rounding, so 999950 stays in thousands and reads 1000.0K. 1250000
    // is exactly 1.25 million, a tie that goes to the even digit and gives 1.2M.
    const std::pair<qint64, const char *> counts[] = {{999, "999"},         {1000, "1.0K"},       {1050, "1.1K"},
                                                      {12345, "12.3K"},     {999950, "1000.0K"}, {1000000, "1.0M"},
                                                      {1250000, "1.2M"},    {23456789, "23.5M"}, {0, "0"}};
    for (const auto &[count, text] : counts) EXPECT_EQ(AdInsightsModel::compactCount(count), QString::fromLatin1(text)) << count;
    EXPECT_EQ(AdInsightsModel::ratingText(4.66), QStringLiteral("4.7"));
    // 4.25 is exact in binary, so it is a true tie and goes to the even digit: 4.2, not 4.3.
    EXPECT_EQ(AdInsightsModel::ratingText(4.25), QStringLiteral("4.2"));

    // The ranks sit on both sides of each band edge: 1 to 3, 4 to 10, and from 11 on.
    const std::pair<int, Tint> ranks[] = {{1, Tint::Orange}, {3, Tint::Orange}, {4, Tint::Blue}, {10, Tint::Blue}, {11, Tint::Green}};
    for (const auto &[rank, tint] : ranks) EXPECT_EQ(AdInsightsModel::rankHint(rank).hint, tint) << rank;
    // The number has a tint of its own: at rank 4 the hint is blue while the number is already
    // secondary.
    EXPECT_EQ(AdInsightsModel::rankHint(3).rankNumber, Tint::Orange);
    EXPECT_EQ(AdInsightsModel::rankHint(4).rankNumber, Tint::Secondary);
    EXPECT_EQ(AdInsightsModel::rankHint(11).text, QStringLiteral("Long tail — bidding may be affordable."));
    EXPECT_EQ(AdInsightsModel::countries().size(), 14);
    EXPECT_EQ(AdInsightsModel::countries()[1], std::pair(QStringLiteral("\U0001F1EC\U0001F1E7 UK"), QStringLiteral("gb")));
}
