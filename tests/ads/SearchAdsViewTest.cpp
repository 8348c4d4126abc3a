// The Search Ads screen against a fake Search Ads peer, a fake on-device model
// and the real keyring. Set TOLVAREN_SCREENSHOT_DIR to keep the screenshots.
#include "AdsTestSupport.h"
#include <QTimeZone>

#include "ads/CampaignPlanner.h"
#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsModel.h"
#include "ads/views/CampaignPlannerCard.h"
#include "ads/views/SearchAdsDashboardView.h"
#include "ads/views/SearchAdsView.h"
#include "ai/FakeModel.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/DefaultLocale.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Temp.h"
#include "support/Settle.h"
#include "ui/CredentialsWatch.h"
#include "ui/KeyringSecret.h"
#include "ui/StatusLine.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <array>
#include <functional>

namespace {

const QByteArray viewCampaignsBody = R"({"data":[
  {"id":1,"name":"Brand \u2014 exact","status":"ENABLED","displayStatus":"RUNNING","dailyBudgetAmount":{"amount":"50.00","currency":"USD"},
   "countriesOrRegions":["US","GB","DE","FR","JP"]},
  {"id":2,"name":"Discovery","status":"PAUSED","displayStatus":"ON_HOLD","dailyBudgetAmount":{"amount":"10"}},
  {"id":3,"name":"Competitors","status":"ENABLED","displayStatus":"RUNNING","countriesOrRegions":["US"]}]})";
const QByteArray reportsBody = R"({"data":{"reportingDataResponse":{"row":[
  {"metadata":{"campaignId":1,"campaignName":"Brand \u2014 exact"},"total":{"impressions":1500,"taps":40,"tapInstalls":8,"ttr":0.0267,
   "tapInstallRate":0.2,"localSpend":{"amount":"20","currency":"USD"},"avgCPT":{"amount":"0.5","currency":"USD"},"tapInstallCPI":{"amount":"2.5","currency":"USD"}}},
  {"metadata":{"campaignId":3,"campaignName":"Competitors"},"total":{"impressions":12345,"taps":10,"tapInstalls":2,"ttr":0.0008,
   "tapInstallRate":0.2,"localSpend":{"amount":"5","currency":"USD"},"avgCPT":{"amount":"0.5","currency":"USD"}}}]}}})";
const QByteArray otherOrgCampaignsBody = R"({"data":[{"id":9,"name":"Other org launch","status":"ENABLED","displayStatus":"RUNNING"}]})";
const QByteArray otherOrgReportsBody = R"({"data":{"reportingDataResponse":{"row":[]}}})";
const QByteArray planBody = R"({"keywords":[
  {"keyword":"indie mail","difficulty":"low","suggestedBidUSD":0.45,"estDailyTaps":6,"rationale":"Developers look for a \"calm\" inbox."},
  {"keyword":"email client","difficulty":"high","suggestedBidUSD":3.2,"estDailyTaps":2,"rationale":"Generic and contested."},
  {"keyword":"inbox zero","difficulty":"medium","suggestedBidUSD":1.1,"estDailyTaps":4,"rationale":"A habit people search for."}],
  "strategy":"Long-tail first, one ambitious term.","advice":"Spend the first week on the low tier, then promote winners."})";

class SearchAdsScreen : public ::testing::Test {
protected:
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    FakeSearchAds fake;
    FakeModel model{planBody};
    FixedClock clock{QDateTime(QDate(2025, 7, 1), QTime(9, 0), QTimeZone::utc())};
    std::unique_ptr<SearchAdsCredentialsStore> store;
    QLocale previousLocale;

    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fake.server.on("GET", "/api/v5/acls", FakeServer::json(R"({"data":[{"orgId":42,"orgName":"Ulmora"}]})"));
        fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(viewCampaignsBody));
        fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(reportsBody));
        store = std::make_unique<SearchAdsCredentialsStore>(defaults, service);
        EXPECT_TRUE(QTest::qWaitFor([&] { return store->isIdle(); }, patientMs));
    }
    void TearDown() override {
        KeyringSecret::releaseReads();   // a failed assertion must not leave reads held
        QLocale::setDefault(previousLocale);
        store.reset();
        awaitSync(Keychain::remove(service, QStringLiteral("SearchAdsPrivateKey")));
    }
    std::unique_ptr<SearchAdsView> makeView() {
        SearchAdsView::Options options;
        options.endpoints = fake.endpoints();
        options.clock = &clock;
        options.store = store.get();
        options.aiEndpoint = model.endpoint();
        auto view = std::make_unique<SearchAdsView>(options);
        view->resize(1000, 900);
        return view;
    }
    void storeComplete() {
        store->setCredentials(adsCredentials());
        EXPECT_TRUE(QTest::qWaitFor([&] { return store->isIdle(); }, patientMs));
    }
    static void waitIdle(SearchAdsView &view) {
        settleEvents();   // a load the credentials made due starts on a later turn
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.model().isBusy() && !view.isTesting(); }, patientMs));
    }
};

}

TEST_F(SearchAdsScreen, FirstVisitShowsTheEmptyFormAndSendsNothing) {
    auto view = makeView();
    view->show();
    settleEvents();
    const char *placeholders[] = {"12345", "SEARCHADS.xxxxxxxx-...", "SEARCHADS.xxxxxxxx-...", "ABC123XYZ4"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(view->field(i)->text().isEmpty());
        EXPECT_EQ(view->field(i)->placeholderText(), placeholders[i]);
    }
    EXPECT_EQ(view->keyLine()->text(), "No key loaded");
    EXPECT_FALSE(view->clearKeyButton()->isVisible());
    EXPECT_FALSE(view->testButton()->isEnabled());
    EXPECT_FALSE(view->reloadButton()->isVisible());
    EXPECT_FALSE(view->dashboard()->isVisible());
    EXPECT_TRUE(view->plannerCard()->isVisible());
    EXPECT_FALSE(view->statusRow()->isVisible());
    EXPECT_EQ(fake.server.count(), 0);
    Screenshot::capture(*view, QStringLiteral("search-ads-connection"));
}

TEST_F(SearchAdsScreen, TypingAndLoadingAKeyCompleteTheCredentialsAndLoadOnceTheEditIsDone) {
    auto view = makeView();
    view->show();
    const char *values[] = {"42", "SEARCHADS.c1c1c1c1-0000-4000-8000-000000000001", "SEARCHADS.7ea77ea7-0000-4000-8000-000000000001", "KEY123"};
    for (int i = 0; i < 4; ++i) QTest::keyClicks(view->field(i), QString::fromLatin1(values[i]));
    // The form holds what was typed; the store gets it when the edit is done.
    EXPECT_EQ(view->draft().clientID, "SEARCHADS.c1c1c1c1-0000-4000-8000-000000000001");
    EXPECT_TRUE(store->credentials().clientID.isEmpty());

    const QString notText = folder.path(QStringLiteral("binary.pem"));
    QFile binary(notText);
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write("\xff\xfe\x00\x01", 4);
    binary.close();
    view->loadKeyFileFrom(notText);
    EXPECT_EQ(view->keyLine()->text(), "No key loaded");

    const QString keyFile = folder.path(QStringLiteral("key.pem"));
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(adsKey().sec1Pem);
    file.close();
    view->loadKeyFileFrom(keyFile);
    // The key line says what is stored; the loaded key waits below it.
    EXPECT_EQ(view->keyLine()->text(), "No key loaded");
    EXPECT_TRUE(view->keyPending()->text().contains(QStringLiteral("(%1 bytes)").arg(adsKey().sec1Pem.size())));
    EXPECT_TRUE(view->clearKeyButton()->isVisible());
    EXPECT_TRUE(view->testButton()->isEnabled());
    // Nothing is in use yet: no reload, no figures, and nothing sent.
    EXPECT_FALSE(view->reloadButton()->isVisible());
    EXPECT_FALSE(view->dashboard()->isVisible());
    EXPECT_TRUE(store->credentials().privateKeyPEM.isEmpty());
    EXPECT_EQ(fake.server.count(), 0);

    // Enter in a field: the whole record goes into the store, and the campaigns load once.
    QTest::keyClick(view->field(3), Qt::Key_Return);
    EXPECT_EQ(store->credentials(), view->draft());
    EXPECT_EQ(view->keyLine()->text(), QStringLiteral("Private key loaded (%1 bytes)").arg(adsKey().sec1Pem.size()));
    EXPECT_TRUE(view->keyPending()->text().isEmpty());
    EXPECT_TRUE(store->credentials().isComplete());
    EXPECT_TRUE(view->reloadButton()->isVisible());
    EXPECT_TRUE(view->dashboard()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().campaigns().size() == 3 && !view->model().isBusy(); }, patientMs));
    EXPECT_EQ(fake.calls("/api/v5/campaigns").size(), 1);
    EXPECT_EQ(fake.tokenExchanges(), 1);

    // Clear: the key goes, so do the reload button, the dashboard and the campaigns loaded with it.
    view->clearKey();
    EXPECT_TRUE(view->model().campaigns().isEmpty());
    EXPECT_TRUE(view->model().reports().isEmpty());
    EXPECT_EQ(view->keyLine()->text(), "No key loaded");
    EXPECT_EQ(view->keyLine()->palette().color(QPalette::WindowText).rgb(), view->palette().color(QPalette::WindowText).rgb());
    EXPECT_FALSE(view->clearKeyButton()->isVisible());
    EXPECT_FALSE(view->reloadButton()->isVisible());
    EXPECT_FALSE(view->dashboard()->isVisible());
    EXPECT_FALSE(view->testButton()->isEnabled());
}

// Replacing the credentials field by field: no token is asked for with
// half-typed fields, no "Auth failed" flashes by; leaving the form (here for
// the test button) puts the new record in use at once.
TEST_F(SearchAdsScreen, ReplacedCredentialsAreUsedOnlyOnceTheFormIsLeft) {
    storeComplete();
    auto view = makeView();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().campaigns().size() == 3 && !view->model().isBusy(); }, patientMs));
    ASSERT_EQ(fake.tokenExchanges(), 1);
    QStringList statuses;
    QObject::connect(&view->model(), &SearchAdsModel::statusChanged, view.get(), [&] { statuses << view->model().status(); });

    const auto before = store->credentials();
    view->field(1)->setFocus();
    view->field(1)->selectAll();
    QTest::keyClicks(view->field(1), QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000002"));
    QTest::keyClick(view->field(1), Qt::Key_Tab);   // on to the team ID: still editing
    ASSERT_TRUE(view->field(2)->hasFocus());
    view->field(2)->selectAll();
    QTest::keyClicks(view->field(2), QStringLiteral("SEARCHADS.7ea77ea7-0000-4000-8000-000000000002"));
    EXPECT_EQ(store->credentials(), before);
    EXPECT_EQ(fake.tokenExchanges(), 1);
    EXPECT_EQ(view->model().campaigns().size(), 3);   // the account in use stays on show

    QTest::mouseClick(view->testButton(), Qt::LeftButton);
    EXPECT_EQ(store->credentials().clientID, QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000002"));
    EXPECT_EQ(store->credentials().teamID, QStringLiteral("SEARCHADS.7ea77ea7-0000-4000-8000-000000000002"));
    waitIdle(*view);
    const auto tokens = fake.calls("/auth/oauth2/token");
    ASSERT_GE(tokens.size(), 2);
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        EXPECT_EQ(QUrlQuery(QString::fromLatin1(tokens[i].target.mid(tokens[i].target.indexOf('?') + 1))).queryItemValue("client_id"),
                  QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000002"));
    }
    for (const auto &status : statuses) EXPECT_FALSE(status.startsWith(QStringLiteral("Auth failed"))) << status.toStdString();
}

// A half-typed identifier stays in the form however the form is left (Enter,
// the test button): no token is asked for with it, the account in use stays
// whole, and the field says why. Written out well formed, it is handed over.
TEST_F(SearchAdsScreen, AnIdentifierThatIsNotWellFormedIsNeverHandedOver) {
    storeComplete();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().campaigns().size() == 3 && !view->model().isBusy(); }, patientMs));
    const auto before = store->credentials();
    const int exchanges = fake.tokenExchanges();

    struct Typed {
        int field;
        const char *half, *wellFormed;
    };
    const Typed typings[] = {
        {0, "42a", "43"},
        {1, "SEARCHADS.c1c1c1c1-0000-4000-", "SEARCHADS.c1c1c1c1-0000-4000-8000-000000000009"},
        {2, "7ea77ea7-0000-4000-8000-000000000009", "SEARCHADS.7ea77ea7-0000-4000-8000-000000000009"},
        {1, "SEARCHADS.c1c1c1c1-0000-4000-8000-00000000000 ", "SEARCHADS.c1c1c1c1-0000-4000-8000-000000000008"},
    };
    using Leave = std::function<void(SearchAdsView &, QLineEdit *)>;
    const std::pair<const char *, Leave> ways[] = {
        {"Enter", [](SearchAdsView &, QLineEdit *field) { QTest::keyClick(field, Qt::Key_Return); }},
        {"the test button", [](SearchAdsView &screen, QLineEdit *) { QTest::mouseClick(screen.testButton(), Qt::LeftButton); }},
    };
    for (const auto &typed : typings) {
        for (const auto &[way, leave] : ways) {
            SCOPED_TRACE(std::string(typed.half) + " / " + way);
            QLineEdit *field = view->field(typed.field);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(typed.half));
            leave(*view, field);
            settleEvents();
            EXPECT_EQ(store->credentials(), before);
            EXPECT_EQ(fake.tokenExchanges(), exchanges);
            EXPECT_EQ(view->fieldProblem(typed.field)->text(), SearchAdsView::identifierProblem(typed.field, QString::fromLatin1(typed.half)));
            EXPECT_FALSE(view->fieldProblem(typed.field)->text().isEmpty());
            EXPECT_FALSE(view->isTesting());
            // Typing on: the reason goes once the text is well formed.
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(typed.wellFormed));
            EXPECT_TRUE(view->fieldProblem(typed.field)->text().isEmpty());
            // Back to what is in use, for the next way of leaving.
            field->selectAll();
            QTest::keyClicks(field, before.*std::array{&SearchAdsCredentials::orgID, &SearchAdsCredentials::clientID,
                                                       &SearchAdsCredentials::teamID}[typed.field]);
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_EQ(store->credentials(), before);
        }
    }

    view->field(1)->setFocus();
    view->field(1)->selectAll();
    QTest::keyClicks(view->field(1), QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000009"));
    QTest::keyClick(view->field(1), Qt::Key_Return);
    EXPECT_EQ(store->credentials().clientID, QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000009"));
}

TEST_F(SearchAdsScreen, ASuccessfulTestLoadsCampaignsAndReportsBeforeTheButtonReturns) {
    auto view = makeView();   // not shown: no load on appearance
    storeComplete();
    view->runConnectionTest();
    EXPECT_EQ(view->testButton()->text(), "Testing\u2026");
    EXPECT_FALSE(view->testButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isTesting(); }, patientMs));
    EXPECT_EQ(view->testStatus()->text(), "Connected to \u201CUlmora\u201D.");
    EXPECT_EQ(view->model().campaigns().size(), 3);
    EXPECT_EQ(view->model().reports().size(), 2);
    EXPECT_EQ(fake.tokenExchanges(), 1);
    EXPECT_EQ(view->testButton()->text(), "Test connection");

    // A broken key fails the next test (it needs its own token) in red, with no load.
    auto record = adsCredentials();
    record.privateKeyPEM = QStringLiteral("not a key");
    store->setCredentials(record);
    view->runConnectionTest();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isTesting(); }, patientMs));
    EXPECT_EQ(view->testStatus()->text(), "Couldn't parse the Search Ads private key (.p8).");
    EXPECT_EQ(fake.calls("/api/v5/campaigns").size(), 1);
}

TEST_F(SearchAdsScreen, TheDashboardShowsTheLoadedFigures) {
    storeComplete();
    auto view = makeView();
    view->show();   // complete credentials: the campaigns load on appearance
    waitIdle(*view);
    auto *dashboard = view->dashboard();
    EXPECT_EQ(dashboard->tileTexts(),
              (QStringList{"TOTAL|3|Campaigns", "ENABLED|2|Running", "DAILY BUDGET|$50.00|Sum of enabled", "SPEND|$25.00|In range",
                           "INSTALLS|10|Acquired", "CPA|$2.50|Cost per acquisition", "CPT|$0.50|Cost per tap",
                           "TTR \u00B7 CVR|0.4% \u00B7 20.0%|Tap rate \u00B7 Conversion"}));
    EXPECT_EQ(dashboard->reportRowTexts(),
              (QStringList{"Brand \u2014 exact|1.5K|40|8|$20.00|$0.50|$2.50|2.7%|20.0%", "Competitors|12K|10|2|$5.00|$0.50|\u2014|0.1%|20.0%"}));
    EXPECT_EQ(dashboard->campaignRowTexts(),
              (QStringList{"Brand \u2014 exact|Running|\u00B7 US, GB, DE +2|$50.00", "Discovery|On Hold||No budget", "Competitors|Running|\u00B7 US|No budget"}));
    EXPECT_EQ(dashboard->campaignCount()->text(), "3");
    EXPECT_EQ(dashboard->startPicker()->date(), QDate(2025, 6, 1));
    EXPECT_EQ(dashboard->endPicker()->date(), QDate(2025, 6, 30));

    // A failed report reload keeps the table and shows the status line.
    fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(R"({"error":"bad range"})", 400));
    dashboard->reloadReports();
    waitIdle(*view);
    EXPECT_EQ(dashboard->reportRowTexts().size(), 2);
    EXPECT_TRUE(view->statusRow()->isVisible());
    EXPECT_EQ(view->statusText()->text(), "Search Ads HTTP 400.\n{\"error\":\"bad range\"}");
}

// The monthly budget as a user types it and leaves the field, in five regions.
TEST_F(SearchAdsScreen, ATypedBudgetIsReadAsTypedInEveryRegionOrRefusedWithALine) {
    for (const char *region : {"en_US", "de_DE", "fr_FR", "de_CH", "hi_IN"}) {
        const DefaultLocale locale(region);
        auto view = makeView();
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        auto *card = view->plannerCard();
        const auto type = [&](const QString &text) {
            card->budgetField()->setFocus();
            card->budgetField()->selectAll();
            QTest::keyClicks(card->budgetField(), text);
            QTest::keyClick(card->budgetField(), Qt::Key_Tab);
        };
        type("150.50");
        EXPECT_EQ(view->planner().budget(), 150.5) << region;
        EXPECT_EQ(card->budgetField()->text(), CampaignPlannerCard::budgetText(150.5)) << region;
        type("$20,5");
        EXPECT_EQ(view->planner().budget(), 20.5) << region;
        EXPECT_FALSE(card->budgetProblemLine()->isVisibleTo(view.get())) << region;
        type("1,234");
        const bool refused = QByteArray(region) == "de_CH";
        EXPECT_EQ(view->planner().budget(), refused ? 20.5 : QLocale().decimalPoint() == u"," ? 1.234 : 1234) << region;
        EXPECT_EQ(card->budgetProblemLine()->isVisibleTo(view.get()), refused) << region;
        type("twenty");
        EXPECT_EQ(card->budgetField()->text(), CampaignPlannerCard::budgetText(view->planner().budget())) << region;
        EXPECT_EQ(card->budgetProblemLine()->text(), "\u201Ctwenty\u201D isn't a number.") << region;
    }
}

TEST_F(SearchAdsScreen, ThePlannerShowsAndCopiesTheFittedPlan) {
    auto view = makeView();
    view->show();
    auto *card = view->plannerCard();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->planner().isModelAvailable(); }, patientMs));
    EXPECT_FALSE(card->generateButton()->isEnabled());
    EXPECT_EQ(card->appNameField()->placeholderText(), "Vepsil Mail");
    EXPECT_EQ(card->categoryPicker()->currentText(), "Productivity");
    QTest::keyClicks(card->appNameField(), "Vepsil Mail");
    EXPECT_TRUE(card->generateButton()->isEnabled());
    card->budgetField()->setText("$150.00");
    card->generateButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->planner().planResult().has_value(); }, patientMs));
    EXPECT_EQ(view->planner().budget(), 150);

    // $5 a day: 6 × 0.45 + 4 × 1.10 = 7.10 doesn't fit, so the plan is fitted.
    EXPECT_TRUE(card->results()->isVisible());
    EXPECT_EQ(card->figureTexts().first(), "Daily budget|$5.00");
    EXPECT_EQ(card->keywordRowTexts().size(), 3);
    EXPECT_EQ(card->whatIfAmount()->text(), "$150/mo");
    EXPECT_FALSE(card->resetButton()->isVisible());

    // The slider re-allocates; Reset goes back to the typed budget.
    card->whatIfSlider()->setValue(200);   // $1,000 a month
    EXPECT_EQ(card->whatIfAmount()->text(), "$1,000/mo");
    EXPECT_TRUE(card->resetButton()->isVisible());
    EXPECT_EQ(card->keywordRowTexts(),
              (QStringList{"indie mail|Low|$0.45|6|$2.70", "email client|High|$3.20|2|$6.40", "inbox zero|Med|$1.10|4|$4.40"}));
    EXPECT_FALSE(card->warningLine()->parentWidget()->parentWidget()->isVisible());
    card->resetButton()->click();
    EXPECT_EQ(card->whatIfAmount()->text(), "$150/mo");

    card->copyPlanKeywords();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "indie mail, email client, inbox zero");
    card->copyPlanCSV();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("keyword,difficulty,bid_usd,est_daily_taps,est_daily_cost_usd,rationale\n\"indie mail\",low,0.45,"));
    card->clearButton()->click();
    EXPECT_FALSE(card->results()->isVisible());
}

TEST_F(SearchAdsScreen, ScreenshotOfASeededDashboardWithAPlan) {
    storeComplete();
    auto view = makeView();
    view->resize(1100, 2600);
    view->show();
    waitIdle(*view);
    view->planner().setAppName("Vepsil Mail");
    view->planner().generatePlan();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->planner().planResult().has_value(); }, patientMs));
    const QImage image = Screenshot::capture(*view, QStringLiteral("search-ads-dashboard"));
    EXPECT_GT(Screenshot::colourCount(image), 40);
}

TEST_F(SearchAdsScreen, AThousandRowsAndHostileNamesKeepTheScreenUsable) {
    QByteArray rows, campaigns;
    const QByteArray longName = QByteArray(5000, 'W');
    for (int i = 1; i <= 1000; ++i) {
        const QByteArray name = i == 1 ? longName : "<b>Campaign " + QByteArray::number(i) + "</b>";
        rows += QByteArray(i > 1 ? "," : "") + R"({"metadata":{"campaignId":)" + QByteArray::number(i) + R"(,"campaignName":")" + name +
                R"("},"total":{"impressions":9223372036854775807,"taps":1,"localSpend":{"amount":"1e300","currency":"<i>X</i>"}}})";
        if (i <= 200) campaigns += QByteArray(i > 1 ? "," : "") + R"({"id":)" + QByteArray::number(i) + R"(,"name":")" + name + R"(","status":"ENABLED"})";
    }
    fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"data":[)" + campaigns + "]}"));
    fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(R"({"data":{"reportingDataResponse":{"row":[)" + rows + "]}}}"));
    storeComplete();
    auto view = makeView();
    view->show();
    // The load starts once the credentials are read, on a later turn of a loaded machine: wait for what it shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->dashboard()->reportRowTexts().size() == 1000; }, patientMs));
    waitIdle(*view);
    EXPECT_EQ(view->dashboard()->reportRowTexts().size(), 1000);
    EXPECT_EQ(view->dashboard()->campaignRowTexts().size(), 200);
    // Names from outside neither widen the screen nor turn into markup.
    EXPECT_LT(view->minimumSizeHint().width(), 1400);
    const auto labels = view->findChildren<QLabel *>();
    for (const auto *label : labels) {
        if (label->text().contains(QStringLiteral("<b>Campaign"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(view->dashboard()->tileTexts().at(3).startsWith(QStringLiteral("SPEND|")));
}

TEST_F(SearchAdsScreen, ASavedKeyReadsAsLoadingThenLoadsAndAnotherOrgsCredentialsReplaceTheCampaigns) {
    // Each org its own campaigns, told apart by the org the request names.
    const auto perOrg = [](const QByteArray &ours, const QByteArray &theirs) {
        return [ours, theirs](const FakeServer::Request &request) {
            return FakeServer::json(request.header("X-AP-Context") == "orgId=77" ? theirs : ours);
        };
    };
    fake.server.onHandler("GET", "/api/v5/campaigns", perOrg(viewCampaignsBody, otherOrgCampaignsBody));
    fake.server.onHandler("POST", "/api/v5/reports/campaigns", perOrg(reportsBody, otherOrgReportsBody));
    storeComplete();   // the key an earlier run saved
    store.reset();
    KeyringSecret::holdReads();   // the keyring hasn't answered yet
    store = std::make_unique<SearchAdsCredentialsStore>(defaults, service);
    auto view = makeView();
    view->show();
    settleEvents();
    EXPECT_EQ(view->keyLine()->text(), CredentialsWatch::readingText());   // loading, not "No key loaded"
    EXPECT_EQ(fake.server.count(), 0);

    KeyringSecret::releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().campaigns().size() == 3 && !view->model().isBusy(); }, patientMs));
    EXPECT_EQ(view->dashboard()->reportRowTexts().size(), 2);

    // Another org: the first one's campaigns and reports go at once, the new org's arrive.
    auto other = adsCredentials();
    other.orgID = QStringLiteral("77");
    store->setCredentials(other);
    EXPECT_TRUE(view->model().campaigns().isEmpty());
    EXPECT_TRUE(view->dashboard()->reportRowTexts().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().campaigns().size() == 1 && !view->model().isBusy(); }, patientMs));
    EXPECT_EQ(view->dashboard()->campaignRowTexts(), QStringList{QStringLiteral("Other org launch|Running||No budget")});
    EXPECT_TRUE(view->dashboard()->reportRowTexts().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->isIdle(); }, patientMs));
}

TEST_F(SearchAdsScreen, AFailureIsShownOnceAlsoWhenTheConnectionTestMeetsItAgain) {
    const auto down = FakeServer::json(R"({"error":"SEARCH-ADS-DOWN-17"})", 503);
    fake.server.on("GET", "/api/v5/acls", down);
    fake.server.on("GET", "/api/v5/campaigns", down);
    storeComplete();
    auto view = makeView();
    view->show();
    waitIdle(*view);
    const auto shown = [&] {
        int places = 0;
        for (auto *label : view->findChildren<QLabel *>()) {
            if (label->isVisibleTo(view.get()) && label->text().contains(QLatin1String("SEARCH-ADS-DOWN-17"))) ++places;
        }
        return places;
    };
    ASSERT_TRUE(view->model().loadFailed());
    EXPECT_EQ(shown(), 1);
    EXPECT_TRUE(view->retryButton()->isVisibleTo(view.get()));

    // The test meets the same failure: it is said beside the button, not a second time below.
    if (!view->credentialsForm()->isVisibleTo(view.get())) view->toggleCredentials();
    view->runConnectionTest();
    waitIdle(*view);
    ASSERT_TRUE(view->testStatus()->text().contains(QLatin1String("SEARCH-ADS-DOWN-17")));
    EXPECT_EQ(shown(), 1);
    // Folding the form hides the test's line: the status line says it again, with Retry.
    view->toggleCredentials();
    EXPECT_EQ(shown(), 1);
    EXPECT_TRUE(view->statusRow()->isVisibleTo(view.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->isIdle(); }, patientMs));
}
