// The distribution screen's loads against a fake App Store Connect, its
// territory filter and texts, and the screen itself.
#include "PricingFakes.h"

#include "pricing/DistributionModel.h"
#include "pricing/views/DistributionView.h"
#include "support/AppPickerChecks.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "ui/CredentialsWatch.h"
#include "ui/KeyringSecret.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using Mode = DistributionModel::FilterMode;
using Territory = ASCService::Territory;

namespace {

// Keeps the order of its input, so comparing with an expected list checks the sorting as well as
// the filter.
QStringList ids(const QList<Territory> &territories) {
    QStringList list;
    for (const auto &territory : territories) list.append(territory.id);
    return list;
}

// Idle flags alone don't say that a result has come, so the view tests pair this with a sign of
// one: price(), figuresLoaded() or the server's request count.
bool settled(const DistributionModel &model) { return !model.isLoadingApps() && !model.isLoadingDetails(); }

}

TEST(DistributionModel, LoadsAppsAndTerritoriesThenTheFirstAppsAvailabilityAndPrices) {
    AscFakeServer asc;
    serveDistribution(asc);
    DistributionModel model(asc.url());
    // One wait covers the whole chain: the two lists, the choice of the first app as selected, and
    // then that app's availability and prices. The checks below need no further waiting.
    QCoro::waitFor(model.loadApps(testCredentials()));
    EXPECT_TRUE(settled(model));
    EXPECT_EQ(model.status(), std::nullopt);
    ASSERT_EQ(model.apps().size(), 2);
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(model.territories().size(), 5);
    // Three availability records are served, but Germany's says available: false, and AFG and XKX
    // have no record at all. Neither kind counts as enabled.
    EXPECT_EQ(model.enabledTerritoryIDs(), (QSet<QString>{"USA", "AUS"}));
    // ASSERT rather than EXPECT, since the next lines dereference the optional and must not run
    // when it is empty.
    ASSERT_TRUE(model.availability());
    EXPECT_EQ(model.availability()->availableInNewTerritories, true);
    EXPECT_EQ(model.availability()->territories[0].releaseDate, QDate(2024, 5, 1));
    ASSERT_TRUE(model.price());
    // The USA price of 4.99 is served without a start or end date, so it is in effect today, and
    // being above zero it makes the app paid.
    EXPECT_EQ(model.price()->isPaid, true);
    EXPECT_EQ(model.price()->baseTerritory, QStringLiteral("USA"));
    // Counts the served price records, including Australia's, which names no price point.
    EXPECT_EQ(model.price()->manualPriceCount, 3);
    // Sorted by territory, although the answer lists USA, DEU, AUS. Australia stays in with
    // neither amount because its record has no price point; Germany's price point carries a
    // customer price but no proceeds.
    const QList<ASCService::PricePointSummary> prices{{"AUS", std::nullopt, std::nullopt},
                                                      {"DEU", QStringLiteral("5.49"), std::nullopt},
                                                      {"USA", QStringLiteral("4.99"), QStringLiteral("3.49")}};
    EXPECT_EQ(model.price()->pricePointSummaries, prices);

    // The first two requests are the lists and are skipped here; the other four must come in
    // exactly this order. Their paths depend on earlier answers: av1 comes from the availability
    // answer, ps1 from the price schedule's.
    QStringList targets;
    for (const auto &request : asc.requests()) targets.append(QString::fromUtf8(request.target));
    EXPECT_EQ(targets.mid(2), (QStringList{"/v1/apps/app1/appAvailabilityV2",
                                           "/v2/appAvailabilities/av1/territoryAvailabilities?limit=50&include=territory",
                                           "/v1/apps/app1/appPriceSchedule?include=baseTerritory",
                                           "/v1/appPriceSchedules/ps1/manualPrices?include=appPricePoint,territory&limit=200"}));

    // An app without availability or schedule: nothing enabled, a free app.
    QCoro::waitFor(model.pick(QStringLiteral("app2"), testCredentials()));
    // Both of app2's resources answer 404, which reads as absence. The two differ, though:
    // availability() becomes empty, while price() still holds a value, one that says free.
    EXPECT_FALSE(model.availability());
    EXPECT_TRUE(model.enabledTerritoryIDs().isEmpty());
    ASSERT_TRUE(model.price());
    EXPECT_EQ(model.price()->isPaid, false);
    EXPECT_EQ(DistributionModel::scheduleLine(*model.price()), QStringLiteral("No pricing schedule \u2014 distributed for free."));
}

TEST(DistributionModel, AnAnswerForAnAppNoLongerPickedIsDropped) {
    AscFakeServer asc;
    serveDistribution(asc);
    // The same answer that serveDistribution gives, held back 400 ms so that app2's answers
    // overtake it.
    auto slow = FakeServer::json(R"({"data":{"type":"appAvailabilities","id":"av1","attributes":{"availableInNewTerritories":true}}})");
    slow.delay = std::chrono::milliseconds(400);
    asc.on("GET", "/v1/apps/app1/appAvailabilityV2", slow);
    DistributionModel model(asc.url());
    // Both picks are started before either is awaited, which puts app1's load under way when app2
    // becomes the selection.
    auto first = model.pick(QStringLiteral("app1"), testCredentials());
    auto second = model.pick(QStringLiteral("app2"), testCredentials());
    QCoro::waitFor(std::move(second));
    // app1's pick has to run to its end too. Without this wait the checks below could pass merely
    // because its answer was still on the way.
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app2"));
    EXPECT_FALSE(model.availability());           // app1's late answer never arrived on screen
    EXPECT_EQ(model.price()->isPaid, false);
    // The dropped load must not leave the loading flag raised, or the screen would seem busy for
    // good.
    EXPECT_FALSE(model.isLoadingDetails());
}

TEST(DistributionModel, FailuresBecomeTheStatusLineAndKeepWhatWasLoaded) {
    AscFakeServer asc;
    serveDistribution(asc);
    // One model goes through the three loads below in turn, so each starts from the state the one
    // before left behind.
    DistributionModel model(asc.url());

    ASCCredentials incomplete = testCredentials();
    // A key of nothing but white space counts as missing. The check comes before any request,
    // which the server's count of 0 confirms.
    incomplete.privateKeyPEM = QStringLiteral("  \n");
    QCoro::waitFor(model.loadApps(incomplete));
    EXPECT_EQ(model.status(), DistributionModel::credentialsHint());
    EXPECT_EQ(asc.count(), 0);

    // Registering a path again replaces its earlier answer. The serveDistribution call further
    // down relies on the same rule to bring the good territory list back.
    asc.on("GET", "/v1/territories", FakeServer::json(R"({"errors":[{"detail":"down"}]})", 503));
    QCoro::waitFor(model.loadApps(testCredentials()));
    EXPECT_EQ(model.apps().size(), 2);             // the app list came before the failure
    EXPECT_TRUE(model.territories().isEmpty());
    EXPECT_FALSE(model.availability());            // no details load after a failed list
    EXPECT_TRUE(model.status()->startsWith(QStringLiteral("App Store Connect answered HTTP 503 (Service Unavailable)")));
    EXPECT_TRUE(settled(model));

    // A failed price request keeps the availability just read.
    serveDistribution(asc);
    // Has to follow serveDistribution, which would otherwise put the working schedule answer back
    // over this one.
    asc.on("GET", "/v1/apps/app1/appPriceSchedule", FakeServer::json(R"({"errors":[]})", 500));
    QCoro::waitFor(model.loadApps(testCredentials()));
    EXPECT_TRUE(model.availability());
    EXPECT_FALSE(model.price());
    EXPECT_TRUE(model.status()->startsWith(QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error)")));
}

TEST(DistributionModel, AServerThatInventsPagesWithoutEndIsReadOnlyThatFar) {
    AscFakeServer asc;
    serveDistribution(asc);
    // The next link is absolute and built on the fake server's own address, so following it leads
    // back to the handler below.
    const QByteArray base = asc.url().toString().toUtf8();
    asc.onHandler("GET", "/v1/territories", [base](const FakeServer::Request &request) {
        // Each answer carries one territory with a new number and a link to a further page: the
        // first holds T1 and cursor=1, the second T2 and cursor=2. The links never run out, so the
        // reader's own limit has to end the loop.
        static std::atomic<int> page{0};
        const QByteArray next = base + "/v1/territories?limit=50&cursor=" + QByteArray::number(++page);
        return FakeServer::json(R"({"data":[{"type":"territories","id":"T)" + QByteArray::number(page) + R"("}],"links":{"next":")" + next +
                                R"("}})");
        Q_UNUSED(request);
    });
    DistributionModel model(asc.url());
    QCoro::waitFor(model.loadApps(testCredentials()));
    // With one territory a page, the number of territories equals the number of pages read.
    // Reaching the limit keeps what was read and isn't reported as a failure, as the empty status
    // shows.
    EXPECT_EQ(model.territories().size(), ASCService::pricingPageLimit);
    EXPECT_EQ(model.status(), std::nullopt);
}

TEST(DistributionModel, TerritoriesAreSortedFilteredAndSearched) {
    // Given out of order and with one territory lacking a currency, so that sorting and searching
    // both meet the awkward input.
    const QList<Territory> territories{{"USA", QStringLiteral("USD")}, {"AFG", QStringLiteral("AFN")}, {"DEU", QStringLiteral("EUR")},
                                       {"AUS", QStringLiteral("AUD")}, {"FRA", QStringLiteral("EUR")}, {"XKX", std::nullopt}};
    const QSet<QString> enabled{"USA", "AUS", "FRA"};
    // The expected lists give the order too: enabled territories first, then the others,
    // alphabetical within each group. The search ignores case and looks in the ID and the
    // currency, so "eur" finds FRA and DEU, with FRA ahead because it is enabled. A search of
    // blanks alone filters nothing.
    struct Case {
        Mode mode;
        QString search;
        QStringList expected;
    } cases[] = {
        {Mode::all, {}, {"AUS", "FRA", "USA", "AFG", "DEU", "XKX"}},
        {Mode::enabled, {}, {"AUS", "FRA", "USA"}},
        {Mode::disabled, {}, {"AFG", "DEU", "XKX"}},
        {Mode::all, QStringLiteral("usa"), {"USA"}},
        {Mode::all, QStringLiteral("eur"), {"FRA", "DEU"}},
        {Mode::disabled, QStringLiteral("EUR"), {"DEU"}},
        {Mode::all, QStringLiteral(" usa"), {}},                 // the blank stays in the search
        {Mode::all, QStringLiteral("   "), {"AUS", "FRA", "USA", "AFG", "DEU", "XKX"}},
        {Mode::all, QStringLiteral("x"), {"XKX"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(DistributionModel::filteredTerritories(territories, enabled, c.mode, c.search)), c.expected) << c.search.toStdString();
    EXPECT_TRUE(DistributionModel::filteredTerritories(territories, {}, Mode::enabled, {}).isEmpty());
}

TEST(DistributionModel, TheScheduleLineAndTheLinks) {
    // Sets just the three fields that the cases below vary; the rest of the price keeps its
    // defaults.
    const auto line = [](std::optional<QString> base, int count, bool schedule) {
        ASCService::AppPriceInfo price;
        price.hasSchedule = schedule;
        price.baseTerritory = std::move(base);
        price.manualPriceCount = count;
        return DistributionModel::scheduleLine(price);
    };
    // One price takes the singular, while 0 and 2 take the plural.
    EXPECT_EQ(line(QStringLiteral("USA"), 1, true), QStringLiteral("Base territory: USA \u00B7 1 manual price"));
    EXPECT_EQ(line(QStringLiteral("USA"), 0, true), QStringLiteral("Base territory: USA \u00B7 0 manual prices"));
    EXPECT_EQ(line(QStringLiteral("USA"), 2, true), QStringLiteral("Base territory: USA \u00B7 2 manual prices"));
    // A schedule whose base territory is unknown gives no line at all, unlike a missing schedule,
    // which gets its own sentence.
    EXPECT_EQ(line(std::nullopt, 0, true), std::nullopt);
    EXPECT_EQ(line(std::nullopt, 0, false), QStringLiteral("No pricing schedule \u2014 distributed for free."));

    EXPECT_EQ(DistributionModel::webLink(QStringLiteral("123"), QStringLiteral("pricing"))->toString(),
              QStringLiteral("https://appstoreconnect.apple.com/apps/123/pricing"));
    // Slashes and the question mark in an ID are percent-encoded, so they stay inside one path
    // segment and can't change the route or begin a query. The check asks for the encoded form
    // because path() decodes by default, which would hide the difference.
    EXPECT_EQ(DistributionModel::webLink(QStringLiteral("a/../b?x"), QStringLiteral("availability"))->path(QUrl::FullyEncoded),
              QStringLiteral("/apps/a%2F..%2Fb%3Fx/availability"));
    EXPECT_FALSE(DistributionModel::webLink(std::nullopt, QStringLiteral("pricing")));
}

TEST(DistributionView, ShowsTheAppsTilesPricesAndTerritories) {
    AscFakeServer asc;
    serveDistribution(asc);
    // Declared before the view, which works with its store, so that it is destroyed after the
    // view.
    KeyringCredentials credentials;
    DistributionView view(credentials.store, [] {}, asc.url());
    view.resize(1100, 1300);
    view.show();
    // Showing the view is what starts the load, so the test waits for the outcome instead of
    // calling loadApps itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().price() && settled(view.model()); }, patientMs));
    EXPECT_FALSE(view.showsConnectCard());
    EXPECT_EQ(view.appPicker()->currentText(), QStringLiteral("Focus"));
    // Enabled out of listed territories, the price kind, and whether new territories are included:
    // USA and AUS of five, 4.99 in effect, availableInNewTerritories true.
    EXPECT_EQ(view.tileValues(), (QStringList{"2 / 5", "Paid", "On"}));
    EXPECT_EQ(view.tileCaptions(), (QStringList{"territories", "Base: USA", "New regions"}));
    // Each listed price is the territory, the customer price and, after the arrow, the proceeds.
    // Parts that the answer lacks are left out along with their separators, so AUS stands alone
    // and DEU has no arrow.
    EXPECT_EQ(view.pricingText(), QStringLiteral("Paid app\nBase territory: USA \u00B7 3 manual prices\nCurrent manual prices\n"
                                                 "AUS\nDEU 5.49\nUSA 4.99 \u2192 3.49"));
    EXPECT_EQ(view.territoryEntries(), (QStringList{"AUS AUD", "USA USD", "AFG AFN", "DEU EUR", "XKX"}));
    const QImage image = Screenshot::capture(view, QStringLiteral("distribution"));
    // A blank or barely painted window would have few colours, so this catches a screen that loads
    // its data but doesn't draw it.
    EXPECT_GT(Screenshot::colourCount(image), 40);

    view.setFilterMode(Mode::enabled);
    // Filter and search apply together: DEU is the one territory with EUR, and it isn't enabled,
    // so nothing is left.
    view.setSearch(QStringLiteral("eur"));
    EXPECT_TRUE(view.territoryEntries().isEmpty());
    EXPECT_TRUE(view.showsNoMatch());

    // The second app: free, nothing enabled.
    view.setSearch(QString());
    // Filter and search are put back before the next app is picked, leaving the view as it was
    // when first shown.
    view.setFilterMode(Mode::all);
    QCoro::waitFor(view.model().pick(QStringLiteral("app2"), credentials.store.credentials()));
    // The 5 stays, since the territory list belongs to the account rather than to the app. Without
    // an availability the last tile says Off.
    EXPECT_EQ(view.tileValues(), (QStringList{"0 / 5", "Free", "Off"}));
    EXPECT_EQ(view.tileCaptions()[1], QStringLiteral("\u2014"));
    EXPECT_EQ(view.pricingText(), QStringLiteral("Free app\nNo pricing schedule \u2014 distributed for free."));
}

// The price in effect today decides: a free app's schedule lists its base
// territory at 0.00, perhaps with a price that starts later; a price above
// zero in effect today, the base territory's or another's, is paid; a price
// in effect today that the answer doesn't carry leaves it unknown. Listed as
// current are the prices in effect today alone, never one that ended or starts later.
TEST(DistributionView, TheSchedulesPriceInEffectTodaySaysPaidOrFree) {
    // Stands for the three states of the model's optional isPaid: true, false and empty.
    enum class Kind { paid, free, unknown };
    struct Price {
        const char *territory;
        const char *price;   // the customer price as sent; nullptr: its price point isn't in the answer
        int startYears;      // the start and end, in years from today; 0: none sent
        int endYears;
    };
    // The cases cover the order of the rules. A price above zero in any territory today means
    // paid; failing that, a missing price today means unknown, even with another territory at
    // 0.00; ended and later prices have no say. With later prices alone the kind is unknown and
    // the list is empty.
    struct Case {
        const char *name;
        QList<Price> prices;
        Kind kind;
        QStringList current;   // the prices listed as current: territory and customer price
    };
    const QList<Case> cases{
        {"the base at 0.00", {{"USA", "0.00", 0, 0}, {"DEU", "0.00", 0, 0}}, Kind::free, {"DEU 0.00", "USA 0.00"}},
        {"zero written otherwise", {{"USA", "0", 0, 0}, {"DEU", "0.0", 0, 0}}, Kind::free, {"DEU 0.0", "USA 0"}},
        {"the base above zero", {{"USA", "0.99", 0, 0}, {"DEU", "0.00", 0, 0}}, Kind::paid, {"DEU 0.00", "USA 0.99"}},
        {"another territory above zero", {{"USA", "0.00", 0, 0}, {"DEU", "1.09", 0, 0}}, Kind::paid, {"DEU 1.09", "USA 0.00"}},
        {"free now, a price from next year", {{"USA", "0.00", 0, 1}, {"USA", "0.99", 1, 0}}, Kind::free, {"USA 0.00"}},
        {"paid now, free from next year", {{"USA", "0.99", -1, 1}, {"USA", "0.00", 1, 0}}, Kind::paid, {"USA 0.99"}},
        {"a price that ended last year", {{"USA", "2.99", -2, -1}, {"USA", "0.00", -1, 0}}, Kind::free, {"USA 0.00"}},
        {"ended, today's, and a later one", {{"USA", "4.99", -2, -1}, {"USA", "0.00", -1, 1}, {"USA", "1.99", 1, 0}}, Kind::free, {"USA 0.00"}},
        {"today's price point missing", {{"USA", nullptr, 0, 0}, {"DEU", "0.00", 0, 0}}, Kind::unknown, {"DEU 0.00", "USA"}},
        {"no price read", {{"USA", nullptr, 0, 0}, {"DEU", nullptr, 0, 0}}, Kind::unknown, {"DEU", "USA"}},
        {"only a later price missing", {{"USA", "0.00", 0, 1}, {"USA", nullptr, 1, 0}}, Kind::free, {"USA 0.00"}},
        {"no price in effect today", {{"USA", "0.99", 1, 0}, {"DEU", "0.99", 1, 0}}, Kind::unknown, {}},
    };
    // Dates are built relative to today, so the cases keep their meaning whenever the test runs.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer asc;
        serveDistribution(asc);
        QByteArrayList data, included;
        for (qsizetype i = 0; i < c.prices.size(); ++i) {
            const Price &price = c.prices[i];
            // The index ties a price to its price point: price p0 refers to pp0, p1 to pp1, and so
            // on.
            const QByteArray n = QByteArray::number(i);
            QByteArrayList dates;
            // A year offset of 0 leaves the date out altogether. In "free now, a price from next
            // year" the first price has just an end date and the second just a start date.
            if (price.startYears) dates.append(R"("startDate":")" + today.addYears(price.startYears).toString(Qt::ISODate).toUtf8() + '"');
            if (price.endYears) dates.append(R"("endDate":")" + today.addYears(price.endYears).toString(Qt::ISODate).toUtf8() + '"');
            data.append(R"({"type":"appPrices","id":"p)" + n + R"(","attributes":{)" + dates.join(',') +
                        R"(},"relationships":{"appPricePoint":{"data":{"type":"appPricePoints","id":"pp)" + n +
                        R"("}},"territory":{"data":{"type":"territories","id":")" + price.territory + R"("}}}})");
            // The price above names its price point either way. For nullptr the point is left out
            // of the included list, so the reference leads nowhere.
            if (price.price)
                included.append(R"({"type":"appPricePoints","id":"pp)" + n + R"(","attributes":{"customerPrice":")" + price.price +
                                R"(","proceeds":")" + price.price + R"("}})");
        }
        // Replaces the three prices registered by serveDistribution, while its availability and
        // schedule stay. That is why the other tiles read "2 / 5" and "On" in each case.
        asc.on("GET", "/v1/appPriceSchedules/ps1/manualPrices",
               FakeServer::json("{\"data\":[" + data.join(',') + "],\"included\":[" + included.join(',') + "]}"));
        KeyringCredentials credentials;
        DistributionView view(credentials.store, [] {}, asc.url());
        view.resize(1100, 1300);
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().price() && settled(view.model()); }, patientMs));
        // An unknown price has to be an empty optional, not false, or the app would pass for a
        // free one.
        const auto expected = c.kind == Kind::unknown ? std::nullopt : std::optional(c.kind == Kind::paid);
        EXPECT_EQ(view.model().price()->isPaid, expected);
        const char *tile = c.kind == Kind::paid ? "Paid" : c.kind == Kind::free ? "Free" : "Unknown";
        EXPECT_EQ(view.tileValues(), (QStringList{"2 / 5", tile, "On"}));
        EXPECT_EQ(view.tileCaptions()[1], QStringLiteral("Base: USA"));
        const QString kind = c.kind == Kind::paid ? QStringLiteral("Paid app") : c.kind == Kind::free ? QStringLiteral("Free app") : QStringLiteral("Price unknown");
        // The count covers the whole schedule, ended and later prices included, so it can exceed
        // the number listed as current. Each case has two or three prices, so the plural fits
        // throughout.
        const QString schedule = QStringLiteral("Base territory: USA \u00B7 %1 manual prices").arg(c.prices.size());
        const QString unknown = c.kind == Kind::unknown ? QStringLiteral("\nApp Store Connect's answer doesn't say what the app costs today.") : QString();
        QStringList current;
        for (const QString &entry : c.current) {
            // Takes what follows the first blank: "DEU 0.00" gives "0.00", while "USA" alone gives
            // an empty text and is expected without an arrow.
            const QString price = entry.section(QLatin1Char(' '), 1);
            current.append(price.isEmpty() ? entry : entry + QStringLiteral(" \u2192 ") + price);   // its proceeds are served as its price
        }
        // With no price in effect today the heading disappears together with the list.
        const QString list = current.isEmpty() ? QString() : QStringLiteral("\nCurrent manual prices\n") + current.join(QLatin1Char('\n'));
        EXPECT_EQ(view.pricingText(), kind + QLatin1Char('\n') + schedule + unknown + list);
    }
}

TEST(DistributionView, WithoutAppsOrCredentials) {
    AscFakeServer asc;
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
    asc.on("GET", "/v1/territories", FakeServer::json(R"({"data":[]})"));
    KeyringCredentials credentials;
    DistributionView view(credentials.store, [] {}, asc.url());
    view.resize(1000, 900);
    view.show();
    // The request count is part of the condition because the model could look settled before its
    // load has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asc.count() == 2 && settled(view.model()); }, patientMs));
    // Gives a stray request for details the time to go out before the count is checked again.
    settleEvents();
    EXPECT_EQ(asc.count(), 2);                      // no details without an app
    EXPECT_EQ(view.tileValues(), (QStringList{"0 / 0", "\u2014", "Off"}));
    EXPECT_EQ(view.tileCaptions()[1], QStringLiteral("\u2014"));
    EXPECT_EQ(view.pricingText(), QStringLiteral("No pricing info available."));

    int opened = 0;
    ASCCredentials none;
    KeyringCredentials empty(none);
    // Uses the same fake server, so a count still at 2 afterwards shows that this view sent
    // nothing.
    DistributionView connect(empty.store, [&opened] { ++opened; }, asc.url());
    connect.resize(1000, 700);
    connect.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connect.showsConnectCard(); }, patientMs));
    settleEvents();
    EXPECT_EQ(asc.count(), 2);
    Screenshot::capture(connect, QStringLiteral("distribution-connect"));
}

TEST(DistributionView, LoadsOnceTheKeyringAnswersAndForgetsAClearedAccount) {
    AscFakeServer asc;
    serveDistribution(asc);
    KeyringCredentials saved;   // the key an earlier run saved
    // The key must be in the keyring before reads are held, since the second store below has to
    // find it there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.store.isIdle(); }, patientMs));
    KeyringSecret::holdReads();   // the keyring hasn't answered yet
    // A failing ASSERT leaves the test early; the guard then still releases the reads, which would
    // otherwise stay held for the tests that follow.
    auto release = qScopeGuard([] { KeyringSecret::releaseReads(); });
    // A second store over the same defaults and keyring service stands for the next start of the
    // app, which has to read the saved key.
    CredentialsStore late(saved.defaults, saved.service);
    DistributionView view(late, [] {}, asc.url());
    view.resize(1100, 1300);
    view.show();
    QCoreApplication::processEvents();
    // While the read is pending the view can't tell whether there is an account, so it shows a
    // reading text instead of the connect card and sends no request.
    EXPECT_FALSE(view.showsConnectCard());
    EXPECT_EQ(view.statusText(), CredentialsWatch::readingText());
    EXPECT_EQ(asc.count(), 0);

    KeyringSecret::releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().price() && settled(view.model()); }, patientMs));
    EXPECT_EQ(view.appPicker()->currentText(), QStringLiteral("Focus"));
    EXPECT_EQ(view.statusText(), QString());

    // Cleared in Settings: the connect card alone, nothing of the account behind it.
    auto cleared = late.credentials();
    // An empty private key is enough to make the credentials incomplete; the other fields keep
    // their values.
    cleared.privateKeyPEM.clear();
    late.setCredentials(cleared);
    // Checked without waiting: the view has to react within setCredentials, leaving no moment in
    // which the old account's data still shows.
    EXPECT_TRUE(view.showsConnectCard());
    EXPECT_EQ(view.appPicker()->count(), 0);
    EXPECT_TRUE(view.model().territories().isEmpty());
    EXPECT_FALSE(view.model().price());
    // The store still has the change to write to the keyring, and the test waits for that before
    // the store goes away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return late.isIdle(); }, patientMs));
}

// Another screen reads the account's app list anew while Distribution shows: the picker follows each
// newer read at once and sends no list of its own; once the shown app is gone, the first listed
// app's figures show.
TEST(DistributionView, ThePickerFollowsANewerReadOfTheAppList) {
    AscFakeServer asc;
    serveDistribution(asc);
    KeyringCredentials credentials;
    DistributionView view(credentials.store, [] {}, asc.url());
    view.resize(1100, 1300);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().price() && settled(view.model()); }, patientMs));
    const auto items = [&] { return AppPickerChecks::itemTexts(*view.appPicker()); };
    ASSERT_EQ(items(), (QStringList{"Focus", "Notes"}));
    // Builds an app list answer in the shape serveDistribution uses, from pairs of ID and name.
    const auto appList = [](const QList<QPair<QString, QString>> &apps) {
        QJsonArray data;
        for (const auto &[id, name] : apps)
            data.append(QJsonObject{{"type", "apps"}, {"id", id}, {"attributes", QJsonObject{{"name", name}, {"bundleId", "com.example." + id}}}});
        return FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson());
    };
    // The cases build on each other in one view: app1 stays shown through the renaming and the
    // addition, and its removal moves the selection to app2, the first one listed then.
    struct Case {
        const char *what;
        QList<QPair<QString, QString>> apps;
        QStringList listed;
        QString shownID;
        QString pricingTile;
    };
    const QList<Case> cases{
        {"renamed", {{"app1", "Focus Pro"}, {"app2", "Notes"}}, {"Focus Pro", "Notes"}, "app1", "Paid"},
        {"added", {{"app1", "Focus Pro"}, {"app2", "Notes"}, {"app3", "Stars"}}, {"Focus Pro", "Notes", "Stars"}, "app1", "Paid"},
        {"the shown app removed", {{"app2", "Notes"}, {"app3", "Stars"}}, {"Notes", "Stars"}, "app2", "Free"},
    };
    // Compares whole paths, so a count for "/v1/apps" doesn't take in requests such as
    // "/v1/apps/app1/appAvailabilityV2".
    const auto sent = [&](const QByteArray &path) {
        const auto requests = asc.requests();
        return std::count_if(requests.cbegin(), requests.cend(), [&](const FakeServer::Request &request) { return request.path == path; });
    };
    // A service apart from the view's model, so the view can learn of its reads just by being told
    // of the newer list.
    ASCService elsewhere(asc.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", appList(c.apps));
        QCoro::waitFor(elsewhere.listApps(credentials.store.credentials()));
        // Taken after the other service's read, which it therefore includes. Any growth from here
        // on would be a list request by the view.
        const auto listsBefore = sent("/v1/apps");
        EXPECT_TRUE(QTest::qWaitFor([&] { return items() == c.listed; }, patientMs)) << items().join(u',').toStdString();
        // When the shown app is removed, app2's figures have to load first; for the other two
        // cases those of app1 are already there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.model().figuresLoaded() && settled(view.model()); }, patientMs));
        EXPECT_EQ(view.model().selectedAppID(), std::optional<QString>(c.shownID));
        EXPECT_EQ(view.appPicker()->currentText(), c.listed.first());
        EXPECT_EQ(view.tileValues().value(1), c.pricingTile);
        EXPECT_EQ(sent("/v1/apps"), listsBefore);
    }
    // One request for each app over the three cases: a new name or a longer list doesn't reload
    // the shown app's figures, and app2's load once, when it takes over.
    EXPECT_EQ(sent("/v1/apps/app1/appAvailabilityV2"), 1);
    EXPECT_EQ(sent("/v1/apps/app2/appAvailabilityV2"), 1);
}
