// The Competitor Spy's model against a fake store host (search, lookup,
// hints) and the fake on-device model on 127.0.0.1.
#include "CompetitorsFixture.h"

#include "competitors/CompetitorSpyModel.h"

#include "ai/FakeModel.h"
#include "search/KeywordResearchModel.h"
#include "search/iTunesSearchService.h"
#include "support/FakeReachability.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;
using namespace CompetitorsTest;

namespace {

// Decodes the value fully, so tests compare plain text: "notes%20app" comes back as "notes app".
QString queryItem(const FakeServer::Request &request, const char *key) {
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Builds one search result with just the fields these tests need. The bundle ID follows from the
// ID, so different IDs never share one.
QJsonObject app(qint64 id, const QString &name, const QString &seller = QStringLiteral("Example Ltd")) {
    return QJsonObject{{"trackId", id}, {"trackName", name}, {"sellerName", seller}, {"bundleId", QStringLiteral("com.example.%1").arg(id)}};
}

// Wraps the items the way the store does. An empty list gives {"results":[]}, a valid answer that
// found nothing, as opposed to a failure.
QByteArray resultsBody(const QList<QJsonObject> &items) {
    QJsonArray array;
    for (const auto &item : items) array.append(item);
    return QJsonDocument(QJsonObject{{"results", array}}).toJson(QJsonDocument::Compact);
}

// IDs count up from firstId and names carry the index: three apps with the stem "Habit" are Habit
// 0 to Habit 2 with IDs 100 to 102. Tests choose another firstId to tell whose results were
// published.
QList<QJsonObject> apps(int count, const QString &stem, qint64 firstId = 100) {
    QList<QJsonObject> list;
    for (int i = 0; i < count; ++i) list.append(app(firstId + i, stem + QStringLiteral(" %1").arg(i)));
    return list;
}

QByteArray hintsBody(const QStringList &terms) {
    QJsonArray hints;
    for (const auto &term : terms) hints.append(QJsonObject{{"term", term}});
    return QJsonDocument(QJsonObject{{"hints", hints}}).toJson(QJsonDocument::Compact);
}

const QByteArray insightsAnswer =
    R"({"features":["Offline sync"],"headlines":["Notes that keep up"],"themes":["Students"],"positioning":"The fast notebook."})";

// One FakeServer plays the search, lookup and hints hosts, told apart by path. The servers are
// declared before the model, so the model is destroyed first and its requests never outlive the
// hosts they go to.
struct SpyFixture : ::testing::Test {
    FakeServer store;
    FakeModel ai{insightsAnswer};
    std::unique_ptr<CompetitorSpyModel> model;

    void SetUp() override {
        // Lookups answer the app of the id asked for, named after it.
        store.onHandler("GET", "/lookup", [](const FakeServer::Request &request) {
            // The version carries the ID, so a test can see which app was looked up: ID 100 gives
            // "2.100".
            const qint64 id = queryItem(request, "id").toLongLong();
            return FakeServer::json(resultsBody({lookupItem(id, QStringLiteral("2.%1").arg(id))}));
        });
        make(30ms);
    }
    // Replaces the model but not the servers. Signal spies and connections belong to one model
    // object, so they have to be made after this call. An empty recognizer leaves the model to its
    // own.
    void make(std::chrono::milliseconds delay, CompetitorSpyModel::Recognizer recognize = {}) {
        CompetitorSpyModel::Options options;
        options.searchBase = store.url();
        options.hintsBase = store.url();
        options.aiEndpoint = ai.endpoint();
        options.autocompleteDelay = delay;
        options.recognize = std::move(recognize);
        model = std::make_unique<CompetitorSpyModel>(options);
    }
    // Searches, lookups and hints land in the same request log, so tests pick theirs by path. The
    // order of arrival is kept.
    QList<FakeServer::Request> requestsTo(const QByteArray &path) const {
        QList<FakeServer::Request> out;
        for (const auto &r : store.requests())
            if (r.path == path) out.append(r);
        return out;
    }
    // Waits until no search, lookup or suggestion run is active and returns false on timeout. A
    // search that finds apps goes on to look up the first one, which is why the detail flag counts
    // too. Screenshot analysis is not covered.
    bool idle(int ms = patientMs) {
        return QTest::qWaitFor([&] { return !model->isSearching() && !model->isLoadingDetail() && !model->isLoadingAutocomplete(); }, ms);
    }
};

}

TEST_F(SpyFixture, SearchPublishesFiftyAtMostAndSelectsTheFirst) {
    // A blank query changes nothing at all: no flag, no cleared error, no request.
    model->setQuery(QStringLiteral("  \t "));
    model->search();
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(store.count(), 0);

    // The store answers more than it was asked for: only 50 are kept.
    store.on("GET", "/search", FakeServer::json(resultsBody(apps(70, QStringLiteral("Notes")))));
    // The spaces around the query must be gone from the request, while the inner one is sent as
    // %20.
    model->setQuery(QStringLiteral("  notes app "));
    model->setCountry(QStringLiteral("gb"));
    model->search();
    EXPECT_TRUE(model->isSearching());
    ASSERT_TRUE(idle());
    // The whole query string is compared, which pins the parameters' order and encoding as well as
    // their values.
    EXPECT_EQ(requestsTo("/search").first().query, "term=notes%20app&country=gb&entity=software&limit=50");
    ASSERT_EQ(model->results().size(), CompetitorSpyModel::searchLimit);
    // The first result is selected without a call to select(), and its lookup runs in the same
    // country as the search.
    EXPECT_EQ(model->selectedID(), 100);
    ASSERT_TRUE(model->detail().has_value());
    EXPECT_EQ(model->detail()->version, QStringLiteral("2.100"));
    EXPECT_EQ(model->detailCountry(), QStringLiteral("gb"));
    EXPECT_EQ(requestsTo("/lookup").first().query, "id=100&country=gb");

    // A search that finds nothing empties the results but keeps the shown listing.
    store.on("GET", "/search", FakeServer::json(resultsBody({})));
    // Same query, but now nothing is found. That is a result and not an error, and with no first
    // app to select, the old selection stays.
    model->search();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model->results().isEmpty());
    EXPECT_EQ(model->selectedID(), 100);
    EXPECT_TRUE(model->detail().has_value());
    EXPECT_FALSE(model->errorMessage().has_value());
}

TEST_F(SpyFixture, HostileOrFailedAnswersGiveTheFixedTextsAndKeepWhatWasShown) {
    store.on("GET", "/search", FakeServer::json(resultsBody(apps(3, QStringLiteral("Habit")))));
    model->setQuery(QStringLiteral("habit"));
    model->search();
    ASSERT_TRUE(idle());
    ASSERT_EQ(model->results().size(), 3);

    // The connection ends before the body is complete, so the reason expected is the lost
    // connection and not a JSON error.
    FakeServer::Response truncated = FakeServer::json(resultsBody(apps(40, QStringLiteral("Cut"))));
    truncated.cutAfter = 100;
    // Each response is served for both the search and the lookup. The search message ends with the
    // reason given here, while a failed lookup shows one fixed text. The huge body is 9 << 20
    // bytes, or 9 MiB, just past the 8 MB bound its message names.
    const struct {
        const char *name;
        FakeServer::Response response;
        const char *reason;   // what the line says after "Search failed. Try again."
    } cases[] = {
        {"server error", FakeServer::json("{}", 503), "HTTP 503."},
        {"malformed JSON", FakeServer::json(R"({"results":[{"trackId":1,)"), "The body is not JSON: unterminated object."},
        {"wrong types", FakeServer::json(R"({"results":[{"trackId":"one"}]})"), "\"trackId\" is not a number."},
        {"not a list", FakeServer::json(R"({"results":{"trackId":1}})"), "\"results\" is not a list."},
        {"truncated", truncated, "Connection closed."},
        {"huge", FakeServer::json("{\"results\":[\"" + QByteArray(9 << 20, 'x') + "\"]}"), "The answer is larger than 8 MB."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store.on("GET", "/search", c.response);
        // The handler keeps its own copy of the response, since it stays installed after this turn
        // of the loop.
        store.onHandler("GET", "/lookup", [response = c.response](const FakeServer::Request &) { return response; });
        model->search();
        // Checked before the event loop runs, so the error must be cleared inside search() itself
        // and not when the answer arrives.
        EXPECT_FALSE(model->errorMessage().has_value());   // cleared when the search starts
        ASSERT_TRUE(idle());
        EXPECT_EQ(model->errorMessage(), CompetitorSpyModel::searchFailedMessage + QLatin1Char(' ') + QString::fromUtf8(c.reason));
        EXPECT_EQ(model->results().size(), 3);   // the earlier results stay

        // ID 555 is not among the results, and select() accepts it all the same. The old listing
        // must vanish at once, or it would be shown under the wrong ID. From the second case on
        // 555 is already selected, so selecting it again must send a new lookup for the error to
        // change.
        model->select(555);
        EXPECT_FALSE(model->detail().has_value());
        ASSERT_TRUE(idle());
        EXPECT_EQ(model->errorMessage(), CompetitorSpyModel::detailFailedMessage);
        EXPECT_EQ(model->selectedID(), 555);
        EXPECT_FALSE(model->detail().has_value());
    }

    // A store without that app reads like a failed lookup.
    store.onHandler("GET", "/lookup", [](const FakeServer::Request &) { return FakeServer::json(resultsBody({})); });
    model->search();   // clears the error
    ASSERT_TRUE(idle());
    model->select(7);
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->errorMessage(), CompetitorSpyModel::detailFailedMessage);
}

TEST_F(SpyFixture, ANewSearchCancelsTheRunningOneWhichPublishesNothing) {
    // The replaced search would fail in one turn and answer in the other. Neither outcome may
    // reach the model's state.
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "first fails" : "first answers");
        store.clear();
        // Two gates let the test decide the order of the answers: the newer search is released
        // first, the older one after it.
        const auto slow = std::make_shared<FakeServer::Gate>();
        const auto fast = std::make_shared<FakeServer::Gate>();
        store.onHandler("GET", "/search", [firstFails, slow, fast](const FakeServer::Request &request) {
            if (queryItem(request, "term") == QStringLiteral("slow")) {
                // The slow apps start at ID 900 and the fast ones at 300, so a single ID shows
                // which search was published.
                auto response = firstFails ? FakeServer::json("{}", 500) : FakeServer::json(resultsBody(apps(2, QStringLiteral("Slow"), 900)));
                response.gate = slow;
                return response;
            }
            auto response = FakeServer::json(resultsBody(apps(2, QStringLiteral("Fast"), 300)));
            response.gate = fast;
            return response;
        });
        // A fresh model per turn starts with no results and no error. The spies below attach to
        // this object, so it has to come first.
        make(30ms);
        QSignalSpy searches(model.get(), &CompetitorSpyModel::searchChanged);
        QSignalSpy errors(model.get(), &CompetitorSpyModel::errorChanged);

        model->setQuery(QStringLiteral("slow"));
        model->search();
        // The slow request must have reached the server before it is replaced; otherwise the test
        // would only cover a search that was never sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow->waiting() > 0; }, patientMs));
        model->setQuery(QStringLiteral("fast"));
        model->search();
        // The first transfer is aborted at once; its end leaves the newer search's flag alone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fast->waiting() > 0; }, patientMs));
        settleEvents();
        // The cancelled search has ended by now. Had it lowered the flag, the spinner would stop
        // while the newer search is still running.
        EXPECT_TRUE(model->isSearching());
        EXPECT_FALSE(model->errorMessage().has_value());

        fast->open();
        ASSERT_TRUE(idle());
        // Opened only after the fast result is shown, so a late answer would have the chance to
        // overwrite it.
        slow->open();
        // Whatever the first request would have answered has come and gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.answering() == 0; }, patientMs));
        settleEvents();
        ASSERT_EQ(model->results().size(), 2);
        EXPECT_EQ(model->results().first().id, 300);
        EXPECT_EQ(model->selectedID(), 300);
        EXPECT_FALSE(model->errorMessage().has_value());
        // The cancelled search sends no signal of its own when it ends. The error signal stays
        // silent even at the two starts, because there was no error to clear.
        EXPECT_EQ(searches.count(), 3);   // two starts, one result
        EXPECT_EQ(errors.count(), 0);
    }
}

TEST_F(SpyFixture, ASupersededLookupPublishesNothingButTheNewestOwnsItsFlag) {
    // The first lookup's failure arrives only after the second lookup has shown its answer.
    const auto first = std::make_shared<FakeServer::Gate>();
    // ID 1 fails behind the gate while any other ID answers at once, so the older lookup is sure
    // to end last.
    store.onHandler("GET", "/lookup", [first](const FakeServer::Request &request) {
        const qint64 id = queryItem(request, "id").toLongLong();
        auto response = id == 1 ? FakeServer::json("{}", 500) : FakeServer::json(resultsBody({lookupItem(id, QStringLiteral("9.0"))}));
        if (id == 1) response.gate = first;
        return response;
    });
    // No event loop runs between the two calls, so the second lookup replaces the first before any
    // answer can arrive.
    model->select(1);
    model->select(2);
    EXPECT_TRUE(model->isLoadingDetail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->detail().has_value(); }, patientMs));
    first->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.answering() == 0; }, patientMs));
    settleEvents();
    EXPECT_EQ(model->detail()->base.id, 2);
    EXPECT_EQ(model->selectedID(), 2);
    // The second lookup lowered the flag when it finished, and the first one's late end must not
    // raise an error or touch the selection.
    EXPECT_FALSE(model->isLoadingDetail());
    EXPECT_FALSE(model->errorMessage().has_value());   // the first lookup's failure is not shown
}

// Offline, the hints wait far longer than the search: the failed search says
// why and ends their spinner; the cycle publishes nothing when they answer.
TEST_F(SpyFixture, AFailedSearchEndsTheSuggestionsStillWaiting) {
    const auto hints = std::make_shared<FakeServer::Gate>();
    store.onHandler("GET", iTunesSearchService::kHintsPath, [hints](const FakeServer::Request &) {
        auto response = FakeServer::json(hintsBody({"focus timer pro"}));
        response.gate = hints;
        return response;
    });
    // The suggestions ask /search for apps as well, so that half fails too and only the held hints
    // keep them loading.
    store.on("GET", "/search", FakeServer::json("{}", 503));
    QSignalSpy changes(model.get(), &CompetitorSpyModel::autocompleteChanged);

    model->setQuery(QStringLiteral("focus timer"));
    model->updateAutocomplete();
    // The hints request has to be under way before the search starts, so that the search meets a
    // suggestion run that is really waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hints->waiting() > 0; }, patientMs));
    model->search();
    // Waits for the search alone. idle() would also wait for the suggestions, and the point is
    // that they are already over at this moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSearching(); }, patientMs));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Search failed. Try again. HTTP 503."));
    EXPECT_FALSE(model->isLoadingAutocomplete());
    // The signals so far include the end of the spinner. Any further one after the gate opens
    // would mean that the ended run still published.
    const int published = int(changes.count());

    hints->open();
    // The held answer has come and gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.answering() == 0; }, patientMs));
    settleEvents();
    EXPECT_TRUE(model->autocomplete().isEmpty());
    EXPECT_TRUE(model->appSuggestions().isEmpty());
    EXPECT_EQ(changes.count(), published);
}

TEST_F(SpyFixture, SuggestionsThatGetNoAnswerEndWithTheirReason) {
    // Nothing listens; the system reports no network from the start; or a store
    // that holds every answer past the deadline.
    enum class Peer { refused, offline, slow };
    // Pairs each kind of silence with the message expected: a refused connection and a missing
    // network read the same, a passed deadline has its own text.
    const struct {
        const char *name;
        Peer peer;
        QString suggestions;
    } cases[] = {
        {"connection refused", Peer::refused, KeywordResearchModel::kSuggestionsUnreachable},
        {"no network", Peer::offline, KeywordResearchModel::kSuggestionsUnreachable},
        {"no answer in time", Peer::slow, KeywordResearchModel::kSuggestionsTimedOut},
    };
    // Only the slow case runs into this gate. It stays shut until the end of the test, so the
    // deadline is the one thing that can end that run.
    const auto held = std::make_shared<FakeServer::Gate>();
    store.setFallback([held](const FakeServer::Request &) {
        auto response = FakeServer::json(resultsBody(apps(3, QStringLiteral("Focus"))));
        response.gate = held;
        return response;
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store.clear();
        // Declared before the model that gets a pointer to it, so it is destroyed after that
        // model.
        FakeReachability reachability(c.peer == Peer::offline);
        CompetitorSpyModel::Options options;
        // Nothing listens on port 1, so the connection is refused at once. The offline case gets
        // the working store on purpose: its request count of 0 then shows that the reported state
        // alone held the requests back.
        options.searchBase = c.peer == Peer::refused ? QUrl(QStringLiteral("http://127.0.0.1:1")) : store.url();
        options.hintsBase = options.searchBase;
        options.aiEndpoint = ai.endpoint();
        options.autocompleteDelay = 10ms;
        options.autocompleteDeadline = 300ms;
        options.reachability = &reachability;
        // Built directly, because make() sets neither a deadline nor a reachability source.
        CompetitorSpyModel spy(options);

        spy.setQuery(QStringLiteral("focus timer"));
        spy.updateAutocomplete();
        // The flag goes up inside updateAutocomplete(), before the typing pause has passed. The
        // wait below depends on that, or it would end immediately.
        EXPECT_TRUE(spy.isLoadingAutocomplete());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isLoadingAutocomplete(); }, patientMs));
        EXPECT_TRUE(spy.autocomplete().isEmpty());
        EXPECT_TRUE(spy.appSuggestions().isEmpty());
        EXPECT_EQ(spy.autocompleteMessage(), c.suggestions);
        if (c.peer == Peer::offline) {
            EXPECT_EQ(store.count(), 0);   // nothing was sent
        }

        // A search of a store never reached says so.
        if (c.peer == Peer::refused) {
            // Unlike the suggestions, which have their own message, a search puts its reason into
            // the error line after the fixed text.
            spy.search();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isSearching(); }, patientMs));
            EXPECT_EQ(spy.errorMessage(), CompetitorSpyModel::searchFailedMessage + QStringLiteral(" Couldn't reach the App Store (Connection refused)."));
        }
    }
    held->open();
}

TEST_F(SpyFixture, SuggestionsWaitForAPauseInTypingAndKeepTheirLimits) {
    // A longer pause than the fixture's 30 ms, so the two quick edits below fall well inside it.
    make(250ms);
    const QByteArray hintsPath = iTunesSearchService::kHintsPath;
    // Eight hints and eight apps are more than either list may show, so both limits come into
    // play.
    store.on("GET", hintsPath, FakeServer::json(hintsBody({"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"})));
    store.on("GET", "/search", FakeServer::json(resultsBody(apps(8, QStringLiteral("Habit Tracker")))));

    // Spaces only, or one letter between spaces: both lists empty at once, nothing asked.
    model->setAppSuggestions({{QStringLiteral("old"), QStringLiteral("x"), 1}});
    // The entry set above makes the clearing visible. Trimmed, " h " is a single letter and asks
    // nothing, while the two letters of "ha" further down are enough.
    for (const char *text : {"   ", " h "}) {
        model->setQuery(QString::fromLatin1(text));
        model->updateAutocomplete();
        EXPECT_TRUE(model->autocomplete().isEmpty());
        EXPECT_TRUE(model->appSuggestions().isEmpty());
        EXPECT_FALSE(model->isLoadingAutocomplete());
    }

    // A burst of typing: only its last text reaches the network.
    model->setQuery(QStringLiteral("ha"));
    // The text is long enough, so loading shows at once although nothing is sent until the pause
    // ends.
    model->updateAutocomplete();
    EXPECT_TRUE(model->isLoadingAutocomplete());
    // No event loop runs before the next key, so the pause can't have ended.
    model->setQuery(QStringLiteral("hab"));
    model->updateAutocomplete();
    ASSERT_TRUE(idle());
    // Lets the server finish every answer first, so a stray request for "ha" would be in the log
    // when it is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.answering() == 0; }, patientMs));
    settleEvents();
    // Covers the hints and the app search alike: every request must carry the last text typed.
    for (const auto &r : store.requests()) EXPECT_EQ(queryItem(r, "term"), QStringLiteral("hab")) << r.target.constData();
    ASSERT_EQ(requestsTo("/search").size(), 1);
    // Suggestions ask for 10 apps, where a full search asks for 50.
    EXPECT_EQ(queryItem(requestsTo("/search").first(), "limit"), QStringLiteral("10"));
    // Eight hints came, and the first six are kept in the order the store gave them.
    EXPECT_EQ(model->autocomplete(), (QStringList{"h1", "h2", "h3", "h4", "h5", "h6"}));
    ASSERT_EQ(model->appSuggestions().size(), CompetitorSpyModel::maxAppSuggestions);
    EXPECT_EQ(model->appSuggestions().first(), (CompetitorSpyModel::AppSuggestion{QStringLiteral("Habit Tracker 0"),
                                                                                   QStringLiteral("Example Ltd"), 100}));

    // No hints: terms from the titles of the apps found, six at most.
    store.clear();
    store.on("GET", hintsPath, FakeServer::json(hintsBody({})));
    QList<QJsonObject> titled;
    // Each title has "Habit" next to different words, which gives material for more than six
    // terms.
    const char *titles[] = {"Habit Tracker Daily", "Habit Builder Goals", "Streaks Habit Routine", "Habit Journal Mood",
                            "Habit Planner Focus", "Habit Timer Study", "Habit Coach Fitness", "Habit Diary Sleep"};
    for (int i = 0; i < 8; ++i) titled.append(app(200 + i, QString::fromLatin1(titles[i])));
    store.on("GET", "/search", FakeServer::json(resultsBody(titled)));
    model->setQuery(QStringLiteral("habit"));
    model->updateAutocomplete();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(model->autocomplete().isEmpty());
    EXPECT_LE(model->autocomplete().size(), CompetitorSpyModel::maxTerms);
    // The comparison is case-sensitive, so the terms must be in lower case although the titles say
    // "Habit". Their exact wording is left open.
    for (const auto &term : model->autocomplete()) EXPECT_TRUE(term.contains(QStringLiteral("habit"))) << term.toStdString();

    // Both requests failing: empty lists and no error line.
    store.clear();
    store.on("GET", hintsPath, FakeServer::json("{}", 500));
    store.on("GET", "/search", FakeServer::json("{}", 500));
    // Suggestions come unasked while the user types, so their failure must not show up in the
    // error line that searches and lookups use.
    model->setQuery(QStringLiteral("habits"));
    model->updateAutocomplete();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model->autocomplete().isEmpty());
    EXPECT_TRUE(model->appSuggestions().isEmpty());
    EXPECT_FALSE(model->errorMessage().has_value());
}

namespace {

// Draws large black letters on white, so that text recognition has something clear to read. Fonts
// need a running QGuiApplication.
QByteArray textPng(const QString &text) {
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    // Ends the painting before the image is encoded, so that the saved PNG holds the finished
    // text.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// File names tell the two lists apart: p0, p1 and so on for iPhone, i0, i1 for iPad. Resolved
// against base, they lead to whichever server the test passes.
AppDetail shotsDetail(qint64 id, const QUrl &base, int iphone, int ipad) {
    AppDetail detail;
    detail.base.id = id;
    detail.base.trackName = QStringLiteral("Acme Notes");
    for (int i = 0; i < iphone; ++i) detail.screenshotURLs.append(base.resolved(QUrl(QStringLiteral("/shots/p%1.png").arg(i))));
    for (int i = 0; i < ipad; ++i) detail.ipadScreenshotURLs.append(base.resolved(QUrl(QStringLiteral("/shots/i%1.png").arg(i))));
    return detail;
}

}

TEST_F(SpyFixture, ScreenshotAnalysisReadsEveryScreenshotInOrderAndKeepsTheResultUnderItsApp) {
    FakeServer images;
    images.setFallback([](const FakeServer::Request &request) {
        FakeServer::Response response;
        response.contentType = "image/png";
        // Each picture shows its own file name in capitals: "/shots/p0.png" is served as an image
        // reading "P0".
        response.body = textPng(QString::fromUtf8(request.path).section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toUpper());
        return response;
    });

    // Without screenshots only the error line changes.
    auto task = model->analyzeScreenshots(shotsDetail(1, images.url(), 0, 0));
    QCoro::waitFor(std::move(task));
    EXPECT_EQ(model->errorMessage(), CompetitorSpyModel::noScreenshotsMessage);
    EXPECT_FALSE(model->isAnalyzingScreenshots());
    EXPECT_EQ(images.count(), 0);

    QStringList progress;
    QObject::connect(model.get(), &CompetitorSpyModel::insightsChanged, model.get(), [&] {
        // The signal also fires without a new progress text, so empty and repeated values are
        // skipped and each step appears once.
        if (model->analysisProgress() && (progress.isEmpty() || progress.last() != *model->analysisProgress()))
            progress.append(*model->analysisProgress());
    });
    // Three iPhone and two iPad screenshots give the 5 in the progress texts.
    auto analysis = model->analyzeScreenshots(shotsDetail(42, images.url(), 3, 2));
    EXPECT_TRUE(model->isAnalyzingScreenshots());
    // The insights must be filed under the ID the analysis was started with, 42, and not under the
    // app selected when it ends.
    model->select(77);   // another app is picked while the analysis runs
    QCoro::waitFor(std::move(analysis));

    QStringList fetched;
    for (const auto &r : images.requests()) fetched.append(QString::fromUtf8(r.path));
    // The iPhone screenshots come first, then the iPad ones, each in listing order. The numbers in
    // the text sent to the model follow the same order.
    EXPECT_EQ(fetched, (QStringList{"/shots/p0.png", "/shots/p1.png", "/shots/p2.png", "/shots/i0.png", "/shots/i1.png"}));
    EXPECT_EQ(progress, (QStringList{CompetitorSpyModel::downloadingProgress, "OCRing screenshot 1 / 5\u2026", "OCRing screenshot 2 / 5\u2026",
                                     "OCRing screenshot 3 / 5\u2026", "OCRing screenshot 4 / 5\u2026", "OCRing screenshot 5 / 5\u2026",
                                     CompetitorSpyModel::analyzingProgress}));
    EXPECT_FALSE(model->isAnalyzingScreenshots());
    EXPECT_FALSE(model->analysisProgress().has_value());
    ASSERT_TRUE(model->insightsFor(42).has_value());
    EXPECT_FALSE(model->insightsFor(77).has_value());
    EXPECT_EQ(model->insightsFor(42)->positioning, QStringLiteral("The fast notebook."));
    EXPECT_TRUE(ai.user().contains(QStringLiteral("Acme Notes")));
    // The label of the last screenshot shows that the text was not cut off before the end.
    EXPECT_TRUE(ai.user().contains(QStringLiteral("[Screenshot 5]")));   // the recognized text went to the model

    // A failed re-analysis keeps the earlier insights and says why.
    ai.server.on("POST", "/v1/chat/completions", FakeServer::json(R"({"error":"overloaded"})", 500));
    auto again = model->analyzeScreenshots(shotsDetail(42, images.url(), 1, 0));
    QCoro::waitFor(std::move(again));
    ASSERT_TRUE(model->errorMessage().has_value());
    EXPECT_TRUE(model->errorMessage()->startsWith(CompetitorSpyModel::analysisFailedPrefix));
    // Longer than the prefix alone, so some reason must follow it. The wording is not pinned.
    EXPECT_GT(model->errorMessage()->size(), CompetitorSpyModel::analysisFailedPrefix.size());
    EXPECT_EQ(model->insightsFor(42)->positioning, QStringLiteral("The fast notebook."));
    EXPECT_FALSE(model->isAnalyzingScreenshots());
}

TEST_F(SpyFixture, AnalysisOfAFloodOfScreenshotUrlsIsBounded) {
    QList<QUrl> asked;
    // Takes the place of downloading and recognition: it records the URLs it is handed and returns
    // no text, so no image is ever requested.
    make(30ms, [&asked](QList<QUrl> urls, std::function<void(int, int)>) -> QCoro::Task<QString> {
        asked = urls;
        co_return QString();
    });
    auto task = model->analyzeScreenshots(shotsDetail(5, QUrl(QStringLiteral("https://img.example")), 5000, 5000));
    QCoro::waitFor(std::move(task));
    // 5000 iPhone and 5000 iPad URLs make 10,000. The cut happens before the recognizer is called
    // and keeps the front of the list, so p0 is still first.
    EXPECT_EQ(asked.size(), CompetitorSpyModel::maxAnalyzedScreenshots);
    EXPECT_TRUE(asked.first().path().endsWith(QStringLiteral("/p0.png")));
    EXPECT_TRUE(model->insightsFor(5).has_value());   // an empty text still goes to the model
}
