/*
 * Drives the keyword research model through its public interface, with fake HTTP servers standing
 * in for the App Store search, the hints, the app list and the AI endpoint. A typical test
 * registers canned replies, sets the seed, starts the work, then spins the event loop until a
 * loading flag drops, and reads back published state, recorded requests and signal counts. Gates
 * hold a reply on the server so that a test can decide which of two overlapping requests finishes
 * first. The coroutine-like operations (translation, rank refresh, app loading) go through
 * awaitSync instead of a flag. Each test builds its own servers, settings and model, so routes and
 * request counts start from nothing.
 */
#include "search/KeywordResearchModel.h"

#include "connect/ASCService.h"
#include "platform/Defaults.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FakeReachability.h"
#include "support/FakeServer.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/TestKeys.h"
#include "support/Settle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Decodes the search term from the recorded raw query, so a handler can choose its reply by
// keyword. FullyDecoded turns percent escapes back into characters before the comparison.
QString termOf(const FakeServer::Request &request) {
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded);
}

// Builds a search reply with one item per name. The position is 1-based, so position 4 puts
// bundleAt on the item with index 3. The default 0 matches no item, because i + 1 starts at 1, and
// every item then gets a com.other bundle ID.
QByteArray results(const QStringList &names, const QString &bundleAt = {}, int position = 0) {
    QJsonArray items;
    for (int i = 0; i < names.size(); ++i) {
        items.append(QJsonObject{{"trackId", i + 1}, {"trackName", names[i]},
                                 {"bundleId", i + 1 == position ? bundleAt : QStringLiteral("com.other.%1").arg(i)}});
    }
    return QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact);
}

// Gives distinct titles numbered from zero, such as "A 0" to "A 49" for a count of 50, to fill a
// result page of a wanted size.
QStringList names(int count, const QString &stem) {
    QStringList list;
    for (int i = 0; i < count; ++i) list.append(stem + QStringLiteral(" %1").arg(i));
    return list;
}

// Member order matters here. The defaults file path comes from folder, so folder must be
// constructed first. The model is given a pointer to defaults and the server's URL, so it is
// declared last and destroyed first, while both still exist.
struct ModelFixture {
    // The default AI endpoint is a local port where no test server listens, so translation fails
    // unless a test passes its own endpoint.
    explicit ModelFixture(std::optional<AIEndpoint> ai = AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:1/v1")), {}})
        : defaults(folder.path(QStringLiteral("defaults.json"))) {
        KeywordResearchModel::Options options;
        options.searchBase = server.url();
        options.hintsBase = server.url();
        options.aiEndpoint = ai;
        options.defaults = &defaults;
        // A short typing pause keeps the tests quick while still being long enough for a burst of
        // seed changes to fall within it.
        options.suggestionDelay = 30ms;
        options.ascBase = server.url();
        model = std::make_unique<KeywordResearchModel>(options);
    }

    // Spins the event loop so network replies can arrive, and returns false if the search is still
    // running after ms. It watches only the search flag; suggestions have their own and need a
    // separate wait.
    bool waitUntilIdle(int ms = patientMs) {
        return QTest::qWaitFor([&] { return !model->isLoading(); }, ms);
    }

    TempFolder folder;
    Defaults defaults;
    FakeServer server;
    std::unique_ptr<KeywordResearchModel> model;
};

}

TEST(KeywordResearchModel, SearchPublishesTheInsightAndKeepsItOnFailure) {
    ModelFixture f;
    f.server.on("GET", "/search", FakeServer::json(results({"Habit Tracker", "Habit Daily", "Notes"})));

    f.model->setSeed(QStringLiteral("   "));
    f.model->search();   // blank: nothing at all
    EXPECT_FALSE(f.model->isLoading());
    EXPECT_EQ(f.server.count(), 0);

    // The padding must not reach the request or the insight: both checks below expect the bare
    // term "habit".
    f.model->setSeed(QStringLiteral("  habit "));
    f.model->search();
    // The flag has to rise inside search() itself. If it rose later, the wait below would see an
    // idle model and return before the search had begun.
    EXPECT_TRUE(f.model->isLoading());
    ASSERT_TRUE(f.waitUntilIdle());
    ASSERT_TRUE(f.model->insight().has_value());
    EXPECT_EQ(f.model->insight()->term, QStringLiteral("habit"));
    // Two of the three titles contain the term, "Habit Tracker" and "Habit Daily"; "Notes" does
    // not count.
    EXPECT_EQ(f.model->insight()->titleHits, 2);
    EXPECT_FALSE(f.model->errorMessage().has_value());
    EXPECT_EQ(f.server.last().query, "term=habit&country=us&entity=software&limit=50");

    // Registering the same route again replaces the earlier reply, so the next search meets the
    // 503.
    f.server.on("GET", "/search", FakeServer::json("{}", 503));
    f.model->setCountry(QStringLiteral("gb"));
    f.model->search();
    ASSERT_TRUE(f.waitUntilIdle());
    EXPECT_EQ(f.model->errorMessage(), KeywordResearchModel::kSearchFailedMessage + QStringLiteral("\nThe App Store answered HTTP 503."));
    EXPECT_EQ(f.model->insight()->term, QStringLiteral("habit"));   // the previous result stays
    EXPECT_EQ(f.server.last().query, "term=habit&country=gb&entity=software&limit=50");
}

TEST(KeywordResearchModel, ANewSearchReplacesTheRunningOneWhichPublishesNothing) {
    // A replaced search must stay silent whether it would have brought a result or an error, so
    // both outcomes run through the same sequence.
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "first fails" : "first succeeds");
        ModelFixture f;
        // Shared ownership lets the handler and the test both hold each gate, whichever of them
        // lets go last.
        const auto slow = std::make_shared<FakeServer::Gate>();
        const auto fast = std::make_shared<FakeServer::Gate>();
        f.server.onHandler("GET", "/search", [firstFails, slow, fast](const FakeServer::Request &request) {
            if (termOf(request) == QStringLiteral("slow")) {
                auto response = FakeServer::json(firstFails ? "{}" : results({"Slow One"}), firstFails ? 500 : 200);
                response.gate = slow;
                return response;
            }
            auto response = FakeServer::json(results({"Fast One", "Fast Two"}));
            response.gate = fast;
            return response;
        });
        QSignalSpy changes(f.model.get(), &KeywordResearchModel::searchStateChanged);

        f.model->setSeed(QStringLiteral("slow"));
        f.model->search();
        // The second search may start only once the server holds the first request; otherwise the
        // first might be replaced before it was ever sent and no overlap would be tested.
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow->waiting() > 0; }, patientMs));
        f.model->setSeed(QStringLiteral("fast"));
        f.model->search();
        // The first transfer is aborted at once, and that publishes nothing: still loading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fast->waiting() > 0; }, patientMs));
        // Lets pending events run before checking that nothing happened, since a wrongly published
        // abort could still be queued at this point.
        settleEvents();
        EXPECT_TRUE(f.model->isLoading());
        EXPECT_FALSE(f.model->errorMessage().has_value());

        // The newer search is released first and the older one only after it has finished, so a
        // late answer gets its chance to overwrite "fast".
        fast->open();
        ASSERT_TRUE(f.waitUntilIdle());
        slow->open();
        // Whatever the first request would have answered has come and gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.answering() == 0; }, patientMs));
        settleEvents();
        ASSERT_TRUE(f.model->insight().has_value());
        EXPECT_EQ(f.model->insight()->term, QStringLiteral("fast"));
        EXPECT_FALSE(f.model->errorMessage().has_value());
        EXPECT_FALSE(f.model->isLoading());
        // A fourth signal would mean that the replaced search had announced its end as well.
        EXPECT_EQ(changes.count(), 3);   // two starts, one result
    }
}

TEST(KeywordResearchModel, SuggestionsWaitForTypingToPauseAndFallBackToTitles) {
    ModelFixture f;
    const QByteArray hintsPath = iTunesSearchService::kHintsPath;
    QJsonArray twelve;
    for (int i = 0; i < 12; ++i) twelve.append(QJsonObject{{"term", QStringLiteral("habit %1").arg(i)}});
    f.server.on("GET", hintsPath, FakeServer::json(QJsonDocument(QJsonObject{{"hints", twelve}}).toJson()));

    // Shorter than two characters: cleared at once, nothing asked.
    f.model->setAutocomplete({QStringLiteral("old")});
    // The length is judged after trimming: three characters here, but only one that counts.
    f.model->setSeed(QStringLiteral(" h "));
    f.model->seedChanged();
    EXPECT_TRUE(f.model->autocomplete().isEmpty());
    EXPECT_FALSE(f.model->isLoadingAutocomplete());

    // Quick typing: only the last text is asked for, and 10 of 12 hints are kept.
    for (const auto *text : {"ha", "hab", "habi", "habit"}) {
        f.model->setSeed(QString::fromLatin1(text));
        f.model->seedChanged();
        // Loading is reported from the keystroke on, not from the moment the request leaves. The
        // loop does not return to the event loop, so the four changes arrive as one burst and the
        // single request carries "habit".
        EXPECT_TRUE(f.model->isLoadingAutocomplete());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->isLoadingAutocomplete(); }, patientMs));
    EXPECT_EQ(f.server.count(), 1);
    EXPECT_TRUE(f.server.last().query.contains("term=habit&"));
    ASSERT_EQ(f.model->autocomplete().size(), 10);
    EXPECT_EQ(f.model->autocomplete().first(), QStringLiteral("habit 0"));

    // No hints: phrases from the titles of a 25-result search, never the query itself.
    f.server.clear();
    f.server.on("GET", hintsPath, FakeServer::json(R"({"hints":[]})"));
    // The fourth title equals the query and so must add no suggestion. In the others "photo
    // editor" occurs twice and leads the list, while pairs without the query word, such as "editor
    // pro", are left out.
    f.server.on("GET", "/search", FakeServer::json(results({"Photo Editor Pro", "Photo Editor - Filters", "AI Photo Enhancer", "Photo"})));
    f.model->setSeed(QStringLiteral("photo"));
    f.model->seedChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->isLoadingAutocomplete(); }, patientMs));
    EXPECT_EQ(f.model->autocomplete(), (QStringList{"photo editor", "ai photo", "photo enhancer"}));
    // The last request is the fallback, which asks for 25 results where the main search asks for
    // 50.
    EXPECT_EQ(f.server.last().query, "term=photo&country=us&entity=software&limit=25");

    // The fallback search fails too: no suggestions.
    f.server.on("GET", "/search", FakeServer::json("{}", 500));
    // The hints route still answers with an empty list, so this seed also reaches the fallback,
    // which now meets the 500.
    f.model->setSeed(QStringLiteral("photos"));
    f.model->seedChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->isLoadingAutocomplete(); }, patientMs));
    EXPECT_TRUE(f.model->autocomplete().isEmpty());
}

// Offline, the hints wait far longer than the search: the failed search ends
// their spinner, and the cycle publishes nothing when they answer after all.
TEST(KeywordResearchModel, AFailedSearchEndsTheSuggestionsStillWaiting) {
    ModelFixture f;
    const auto hints = std::make_shared<FakeServer::Gate>();
    f.server.onHandler("GET", iTunesSearchService::kHintsPath, [hints](const FakeServer::Request &) {
        auto response = FakeServer::json(R"({"hints":[{"term":"focus timer pro"}]})");
        response.gate = hints;
        return response;
    });
    f.server.on("GET", "/search", FakeServer::json("{}", 503));
    QSignalSpy changes(f.model.get(), &KeywordResearchModel::autocompleteChanged);

    f.model->setSeed(QStringLiteral("focus timer"));
    f.model->seedChanged();
    // The hints must already be held by the server when the search starts, so that its failure
    // finds a suggestion request in flight and not one still waiting for the typing pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hints->waiting() > 0; }, patientMs));
    f.model->search();
    ASSERT_TRUE(f.waitUntilIdle());
    EXPECT_EQ(f.model->errorMessage(), KeywordResearchModel::kSearchFailedMessage + QStringLiteral("\nThe App Store answered HTTP 503."));
    EXPECT_FALSE(f.model->isLoadingAutocomplete());
    // Their row stays, saying why it holds nothing.
    EXPECT_EQ(f.model->autocompleteMessage(), KeywordResearchModel::kSuggestionsUnreachable);
    // Taken after the spinner has ended, this is the baseline: any later signal would come from
    // the late hints answer.
    const int published = int(changes.count());

    hints->open();
    // The held answer has come and gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.answering() == 0; }, patientMs));
    settleEvents();
    EXPECT_TRUE(f.model->autocomplete().isEmpty());
    EXPECT_FALSE(f.model->isLoadingAutocomplete());
    EXPECT_EQ(changes.count(), published);

    // A failed search with no suggestions under way leaves them alone.
    f.model->setAutocomplete({QStringLiteral("focus")});
    // No suggestion cycle is running now, so the same 503 must not touch the list set by hand.
    f.model->search();
    ASSERT_TRUE(f.waitUntilIdle());
    EXPECT_EQ(f.model->autocomplete(), QStringList{QStringLiteral("focus")});
}

TEST(KeywordResearchModel, SuggestionsFromTitlesRankPhrasesByCountThenLength) {
    // Candidates are single words and pairs of neighbouring words that contain the query, without
    // the query itself. "photo editor" is counted twice and comes first; "ai photo" and "photo
    // enhancer" are counted once each, so the shorter goes ahead.
    EXPECT_EQ(KeywordResearchModel::suggestionsFromTitles({"Photo Editor Pro", "Photo Editor - Filters", "AI Photo Enhancer"},
                                                          QStringLiteral("photo")),
              (QStringList{"photo editor", "ai photo", "photo enhancer"}));
    // Stop words and one-letter words drop out before pairing; repeats in one title count twice.
    EXPECT_EQ(KeywordResearchModel::suggestionsFromTitles({"The Notes App for My Notes", "X notes"}, QStringLiteral("NOTE")),
              (QStringList{"notes", "notes notes"}));
    // With no titles there is nothing to count, and the result is an empty list.
    EXPECT_TRUE(KeywordResearchModel::suggestionsFromTitles({}, QStringLiteral("a")).isEmpty());
}

TEST(KeywordResearchModel, TranslationNeedsTheModelAndStopsAtANewSearch) {
    {
        ModelFixture f;   // the model's endpoint does not answer
        QSignalSpy spy(f.model.get(), &KeywordResearchModel::translationsChanged);
        // A failed translation must still finish the awaited call and lower the flag, or the
        // caller would be left showing progress.
        awaitSync(f.model->translate({QStringLiteral("gewohnheit")}));
        EXPECT_FALSE(f.model->isTranslating());
        EXPECT_TRUE(f.model->translations().isEmpty());
        EXPECT_GE(spy.count(), 2);   // on, then off
    }
    // Declared before the fixture so that it outlives the model that talks to it.
    FakeServer ai;
    ai.on("GET", "/v1/models", FakeServer::json(R"({"object":"list","data":[{"id":"m"}]})"));
    ai.on("POST", "/v1/chat/completions",
          FakeServer::json(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"habit"},"finish_reason":"stop"}]})"));
    // The endpoint URL includes the /v1 prefix, and the model appends its paths to that, which is
    // why both routes above start with /v1.
    ModelFixture f(AIEndpoint{QUrl(ai.url().toString() + QStringLiteral("/v1")), {}});
    f.server.on("GET", "/search", FakeServer::json(results({"Gewohnheit"})));
    f.model->setCountry(QStringLiteral("de"));
    // Three terms go in but "gewohnheit" appears twice, so two entries and two chat requests are
    // expected. The fake gives the same answer to both, hence the check on the number of keys.
    awaitSync(f.model->translate({QStringLiteral("gewohnheit"), QStringLiteral("tracker"), QStringLiteral("gewohnheit")}));
    EXPECT_FALSE(f.model->isTranslating());
    EXPECT_EQ(f.model->translations().value(QStringLiteral("gewohnheit")), QStringLiteral("habit"));
    EXPECT_EQ(f.model->translations().size(), 2);
    int chats = 0;
    // Counts by path because the server also records other requests, such as one for the model
    // list. Each comparison adds 0 or 1.
    for (const auto &r : ai.requests()) chats += r.path == "/v1/chat/completions";
    EXPECT_EQ(chats, 2);   // a term already translated is not asked again

    f.model->setSeed(QStringLiteral("gewohnheit"));
    f.model->search();
    // Checked without waiting: search() drops the old translations as it starts, not when its
    // answer arrives.
    EXPECT_TRUE(f.model->translations().isEmpty());
}

TEST(KeywordResearchModel, ManualRankRefreshReportsWhatItFound) {
    ModelFixture f;
    ObjectStore store;
    // open() returns an error if there is one, so an empty optional means that the store is ready.
    ASSERT_FALSE(store.open(f.folder.path(QStringLiteral("store.sqlite"))).has_value());
    const QList<SavedKeyword> keywords = {SavedKeyword::create("habit", "us", 0, 100, 0, 0, 0, {}, {}),
                                          SavedKeyword::create("focus", "gb", 0, 100, 0, 0, 0, {}, {}),
                                          SavedKeyword::create("timer", "us", 0, 100, 0, 0, 0, {}, {})};

    // The missing bundle ID is reported even though keywords were passed, before any search is
    // sent.
    awaitSync(f.model->refreshRanksNow(&store, keywords));
    EXPECT_EQ(f.model->rankRefreshStatus(), QStringLiteral("Enter a bundle ID above to track rank positions."));
    EXPECT_FALSE(f.model->isRefreshingRanks());
    // The spaces around the ID are deliberate: the match in the results and the stored snapshot
    // both need the trimmed form.
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral(" com.me.app "));
    awaitSync(f.model->refreshRanksNow(&store, {}));
    EXPECT_EQ(f.model->rankRefreshStatus(), QStringLiteral("Save some keywords first."));
    EXPECT_EQ(f.server.count(), 0);

    // One keyword for each outcome: "habit" finds the app in fourth place, "focus" gets a full
    // page of 50 without it, and "timer" gets a server error.
    f.server.onHandler("GET", "/search", [](const FakeServer::Request &request) {
        const auto term = termOf(request);
        if (term == QStringLiteral("habit")) return FakeServer::json(results(names(50, "A"), "com.me.app", 4));
        if (term == QStringLiteral("focus")) return FakeServer::json(results(names(50, "B")));
        return FakeServer::json("{}", 503);
    });
    QSignalSpy spy(f.model.get(), &KeywordResearchModel::rankRefreshChanged);
    awaitSync(f.model->refreshRanksNow(&store, keywords));
    // The keyword whose search failed is counted, not passed over.
    EXPECT_EQ(f.model->rankRefreshStatus(),
              QStringLiteral("Done. Ranked in 1 keyword, outside top 50 in 1. Couldn't check 1 keyword: its rank wasn't refreshed."));
    EXPECT_FALSE(f.model->isRefreshingRanks());
    // The line goes, tells the progress of the three keywords, and ends with the result.
    EXPECT_EQ(spy.count(), 6);
    const auto snapshots = store.fetch<KeywordRankSnapshot>();
    // Three keywords give two snapshots. The failed search leaves no row, so it cannot be mistaken
    // for a keyword that was checked and not found.
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_EQ(snapshots[0].term, QStringLiteral("habit"));
    EXPECT_EQ(snapshots[0].position, 4);
    EXPECT_EQ(snapshots[0].bundleID, QStringLiteral("com.me.app"));
    // Position 0 records that the search worked but the app was not among the results; real
    // positions start at 1.
    EXPECT_EQ(snapshots[1].position, 0);

    // Every search fails (the store answers, with errors): say so instead of "Ranked in 0 keywords", and store nothing.
    awaitSync(f.model->refreshRanksNow(&store, {keywords[2]}));
    EXPECT_EQ(f.model->rankRefreshStatus(), QStringLiteral("The App Store's search failed for every keyword. No ranks were refreshed."));
    // Still the two rows from the previous refresh.
    EXPECT_EQ(store.fetch<KeywordRankSnapshot>().size(), 2);

    // A failed save is reported, not summarised as success.
    store.close();
    // The search for "habit" still succeeds, so the failure can come only from writing to the
    // closed store. Only the start of the message is compared, because the error text follows it.
    awaitSync(f.model->refreshRanksNow(&store, {keywords[0]}));
    EXPECT_TRUE(f.model->rankRefreshStatus()->startsWith(QStringLiteral("Couldn't save the new ranks: ")));
}

TEST(KeywordResearchModel, LoadsTheDevelopersAppsWithCompleteCredentials) {
    ModelFixture f;
    f.server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[
        {"type":"apps","id":"1","attributes":{"name":"Focus Timer","bundleId":"com.me.focus","sku":"F","primaryLocale":"en-US"}},
        {"type":"apps","id":"2","attributes":{"name":"Habit","bundleId":"com.me.habit","sku":"H","primaryLocale":"de-DE"}}]})"));
    QSignalSpy spy(f.model.get(), &KeywordResearchModel::appsChanged);

    // A field holding just a space counts as missing. The load then ends without a signal or a
    // request.
    awaitSync(f.model->loadApps(ASCCredentials{QStringLiteral("issuer"), QStringLiteral(" "), QStringLiteral("key"), {}}));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(f.server.count(), 0);

    // The request needs a signed token, so this case uses a freshly generated P-256 key in PEM
    // form instead of plain text.
    const ASCCredentials credentials{QStringLiteral("issuer"), QStringLiteral("KEY123"), QString::fromLatin1(TestKeys::generateP256().pkcs8Pem), {}};
    awaitSync(f.model->loadApps(credentials));
    ASSERT_EQ(f.model->ascApps().size(), 2);
    EXPECT_EQ(f.model->ascApps()[1].bundleId, QStringLiteral("com.me.habit"));
    EXPECT_FALSE(f.model->isLoadingApps());
    EXPECT_EQ(f.server.last().target, "/v1/apps?limit=200");

    f.server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 401));
    ASCService::forgetAppLists();   // the list read a moment ago is no longer fresh
    awaitSync(f.model->loadApps(credentials));
    // Unlike a failed search, which keeps the previous insight, a failed load empties the app
    // list.
    EXPECT_TRUE(f.model->ascApps().isEmpty());
    EXPECT_FALSE(f.model->isLoadingApps());
}

TEST(KeywordResearchModel, SuggestionsThatGetNoAnswerEndWithAReason) {
    // Nothing listens; the system reports no network from the start; or a store
    // that holds the answer past the deadline.
    enum class Peer { refused, offline, slow };
    // Each row pairs a way of getting no answer with the reason the user should see. A refused
    // connection and a missing network share one message; running out of time has its own.
    const struct {
        const char *name;
        Peer peer;
        QString message;
    } cases[] = {
        {"connection refused", Peer::refused, KeywordResearchModel::kSuggestionsUnreachable},
        {"no network", Peer::offline, KeywordResearchModel::kSuggestionsUnreachable},
        {"no answer in time", Peer::slow, KeywordResearchModel::kSuggestionsTimedOut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand instead of with ModelFixture because the server address, reachability and
        // deadline differ by case. Everything the options point to is declared before the model
        // and so outlives it.
        TempFolder folder;
        Defaults defaults(folder.path(QStringLiteral("defaults.json")));
        FakeServer server;
        const auto held = std::make_shared<FakeServer::Gate>();
        server.onHandler("GET", iTunesSearchService::kHintsPath, [held](const FakeServer::Request &) {
            auto response = FakeServer::json(R"({"hints":[{"term":"focus timer pro"}]})");
            response.gate = held;
            return response;
        });
        // The fallback would succeed at once and offer phrases from these titles. An empty list in
        // the slow case therefore shows that it was not used.
        server.on("GET", "/search", FakeServer::json(results(names(25, QStringLiteral("Focus Timer")))));
        FakeReachability reachability(c.peer == Peer::offline);
        KeywordResearchModel::Options options;
        const QUrl nobody(QStringLiteral("http://127.0.0.1:1"));
        // Both the hints and the fallback search point at the closed port in the refused case, so
        // neither can supply suggestions.
        options.searchBase = c.peer == Peer::refused ? nobody : server.url();
        options.hintsBase = options.searchBase;
        options.defaults = &defaults;
        options.reachability = &reachability;
        options.suggestionDelay = 10ms;
        // The held hints never answer, and the network never comes back: the deadline ends both.
        if (c.peer != Peer::refused) options.suggestionDeadline = 300ms;
        KeywordResearchModel model(options);

        model.setSeed(QStringLiteral("focus timer"));
        model.seedChanged();
        // Even with no network the cycle begins as loading; the reason appears only when it ends.
        EXPECT_TRUE(model.isLoadingAutocomplete());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingAutocomplete(); }, patientMs));
        EXPECT_TRUE(model.autocomplete().isEmpty());
        EXPECT_EQ(model.autocompleteMessage(), c.message);
        if (c.peer == Peer::offline) {
            EXPECT_EQ(server.count(), 0);   // nothing was sent
        }
        if (c.peer == Peer::slow) {
            // The deadline covers the fallback too: nothing more is asked.
            for (const auto &request : server.requests()) EXPECT_NE(request.path, "/search");
        }
        // Typing again starts afresh, without the old reason.
        model.setSeed(QStringLiteral("f"));
        // One character is below the minimum, so the state is cleared at once and no new cycle
        // starts that could set another reason.
        model.seedChanged();
        EXPECT_FALSE(model.autocompleteMessage().has_value());
        // Releases a request that may still be held before the server goes out of scope at the end
        // of this round.
        held->open();
    }
}
