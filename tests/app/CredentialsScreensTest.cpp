// Every screen and sheet that loads with the App Store Connect credentials,
// over the real keyring and a fake App Store Connect that answers per account
// (the issuer of the request's token): opened while the keyring still reads
// the key it shows loading and then loads; another account's credentials
// replace everything of the old one; cleared credentials drop the old
// account's apps and errors at once.
#include "ConnectTestSupport.h"
#include "ScreenTexts.h"

#include "ai/AIService.h"
#include "connect/ASCService.h"
#include "direct/views/NotarizationView.h"
#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "launch/views/PreFlightView.h"
#include "launch/views/SubmissionsView.h"
#include "listing/ASCPullSheetModel.h"
#include "listing/ASCSyncSheetModel.h"
#include "listing/views/ASCPullSheet.h"
#include "listing/views/ASCSyncSheet.h"
#include "marketing/views/EditorialNominationView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "search/KeywordRankScheduler.h"
#include "search/views/KeywordResearchView.h"
#include "simulator/SimulatorCompanionModel.h"
#include "simulator/views/SimulatorCompanionView.h"
#include "site/views/SiteStudioView.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"
#include "studio/ScreenshotUploadModel.h"
#include "studio/views/ScreenshotUploadSheet.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/KeyringSecret.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ScreenTexts;

namespace {

// The two app names share no words, because offers() looks for one inside longer texts and must
// not take one account's app for the other's.
const QString alphaApp = QStringLiteral("Alpha Notes");
const QString betaApp = QStringLiteral("Beta Ledger");
// This text stands nowhere but in the detail of the fake's error answer, so finding it on a screen
// proves that the server's own reason got there.
const QString brokenMark = QStringLiteral("BROKEN-ACCOUNT-7731");

// The accounts differ in their issuer ID alone and share the key and everything else of the test
// credentials. The fake can therefore tell them apart by the issuer in the request's token.
ASCCredentials account(const QString &issuer) {
    auto credentials = testCredentials();
    credentials.issuerID = issuer;
    return credentials;
}
// Issuer IDs as the settings form takes them: saved by an earlier run, they are read back as saved.
const ASCCredentials alpha = account(QStringLiteral("a1fa0000-1111-47e3-e053-5b8c7c11a4d1"));
const ASCCredentials beta = account(QStringLiteral("be1a0000-2222-47e3-e053-5b8c7c11a4d2"));
const ASCCredentials broken = account(QStringLiteral("b20c0000-3333-47e3-e053-5b8c7c11a4d3"));

QStringList names(const QList<ASCApp> &apps) {
    QStringList list;
    for (const auto &app : apps) list << app.name;
    return list;
}

// What a screen is made over: a store with a draft, a screenshot project and
// a site whose testimonials come from App Store Connect; the credentials; the fake.
struct Environment {
    // open() makes this on its stack and it is gone when open() returns, so a factory may hand on
    // the members but must not keep the Environment itself. Passing &e.credentials is fine: the
    // address of a reference member is that of the test's own store.
    ObjectStore &store;
    Defaults &defaults;
    CredentialsStore &credentials;
    QString service;
    QUrl asc;
    PersistentId draft;
    PersistentId screenshots;
    KeywordRankScheduler &scheduler;
};

// One row of the table the three tests run through. A row that leaves out the last member gets the
// default, which takes the texts visible on the screen as its apps; a row that gives {} there gets
// an empty function, and that must not be called.
struct ScreenCase {
    const char *name;
    std::function<QWidget *(Environment &)> make;
    QString missingText;   // what the screen says without credentials; empty: it says nothing
    QString loadingText;   // what it shows while the keyring reads the key; empty: nothing
    bool showsErrors;      // a failed app list is shown with its reason
    // The account's apps as the screen offers them; empty function: the screen loads no apps.
    std::function<QStringList(QWidget *)> apps = [](QWidget *screen) { return visibleTexts(screen); };
};

// The list is built on the first call, so the hint texts are fetched while a test runs and not
// during static initialization. All three tests share it, so a new screen is covered by adding one
// row, with its values in the order of ScreenCase's members.
const QList<ScreenCase> &screens() {
    static const QList<ScreenCase> list{
        {"Pre-Flight",
         [](Environment &e) -> QWidget * {
             return new PreFlightView(e.store, e.defaults, e.credentials, e.service, e.asc);
         },
         PreFlightPublishModel::credentialsHint(), CredentialsWatch::readingText(), true},
        {"In-App Events", [](Environment &e) -> QWidget * { return new AppEventsView(e.credentials, e.asc); },
         QStringLiteral("Add your App Store Connect API key in Settings (Ctrl+,) to use this feature."), CredentialsWatch::readingText(),
         true},
        {"Custom Product Pages", [](Environment &e) -> QWidget * { return new CustomProductPagesView(e.credentials, e.asc); },
         QStringLiteral("Connect App Store Connect first"), CredentialsWatch::readingText(), true},
        {"Submissions",
         [](Environment &e) -> QWidget * { return new SubmissionsView(e.credentials, [] {}, e.asc); },
         QStringLiteral("Add your API key to start."), CredentialsWatch::readingText(), true},
        {"Editorial Nomination",
         [](Environment &e) -> QWidget * {
             // The base is a loopback address, so a request to the AI service would stay on this
             // machine.
             auto *ai = new AIService(AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:1/v1")), {}});
             auto *view = new EditorialNominationView(e.store, e.credentials, e.asc, ai);
             // The view needs the service in its constructor, so the service can get its parent
             // only afterwards. From then on deleting the view deletes the service too.
             ai->setParent(view);
             return view;
         },
         {}, CredentialsWatch::readingText(), true},
        {"Pull sheet",
         [](Environment &e) -> QWidget * { return new ASCPullSheet(new ASCPullSheetModel(e.store, e.credentials, {}, e.asc)); },
         QStringLiteral("Add App Store Connect credentials in Settings first."), QStringLiteral("Fetching listing\u2026"), true},
        {"Push sheet",
         [](Environment &e) -> QWidget * {
             // This row has no loading text. While the keyring is held, the first test checks for
             // it just that the missing-credentials text is absent and that no app list was
             // requested.
             return new ASCSyncSheet(new ASCSyncSheetModel(e.store, e.draft, e.credentials, e.asc), e.store);
         },
         QStringLiteral("Add App Store Connect credentials in Settings first."), {}, true},
        {"Screenshot upload sheet",
         [](Environment &e) -> QWidget * {
             return new ScreenshotUploadSheet(new ScreenshotUploadModel(e.store, e.screenshots, e.credentials, new ASCService(e.asc)));
         },
         QStringLiteral("Add App Store Connect credentials in Settings first."), QStringLiteral("Loading\u2026"), true},
        {"Site Studio",
         [](Environment &e) -> QWidget * {
             SiteStudioModel::Options options;
             options.ascBase = e.asc;
             // Only App Store Connect requests are to reach the fake; the lookups get a loopback
             // address of their own and so stay out of its request log.
             options.lookupBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
             options.credentials = &e.credentials;
             return new SiteStudioView(e.store, options);
         },
         QStringLiteral("Connect ASC in Settings (Ctrl+,) to use this."), QStringLiteral("Loading apps from App Store Connect\u2026"),
         false},
        {"Simulator Tools",
         [](Environment &e) -> QWidget * {
             // The tool path lies under /nonexistent, so the case doesn't depend on the simulator
             // tools of the machine that runs it.
             return new SimulatorCompanionView(SimulatorService(QStringLiteral("/nonexistent/tolvaren-test/xcrun")), &e.credentials, e.asc);
         },
         {}, {}, false,
         [](QWidget *screen) {
             // The apps are read from the model and not from the visible texts. The cast holds
             // because a row's apps function is given the widget that the same row's factory made.
             QStringList list;
             for (const auto &app : static_cast<SimulatorCompanionView *>(screen)->model()->ascApps) list << app.name;
             return list;
         }},
        {"Keyword Research",
         [](Environment &e) -> QWidget * {
             KeywordResearchView::Options options;
             // Search, hints and AI all point at loopback addresses, and ascBase alone leads to
             // the fake whose app list the case waits for.
             options.model.searchBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
             options.model.hintsBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
             options.model.ascBase = e.asc;
             options.model.aiEndpoint = AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:1/v1")), {}};
             options.defaults = &e.defaults;
             options.scheduler = &e.scheduler;
             options.credentials = &e.credentials;
             return new KeywordResearchView(&e.store, options);
         },
         {}, {}, false, [](QWidget *screen) { return names(static_cast<KeywordResearchView *>(screen)->model().ascApps()); }},
        {"Notarization",
         [](Environment &e) -> QWidget * {
             // The row ends with {} for the apps function: the first test then waits for the
             // loading text to go instead of for an app, and the other two tests skip the screen.
             NotarizationModel::Options options;
             options.credentials = &e.credentials;
             return new NotarizationView(&e.store, {}, options);
         },
         QStringLiteral("Connect App Store Connect"), CredentialsWatch::readingText(), false, {}},
    };
    return list;
}

// Each test gets its own folder, store, keyring service and fake server, but the screens within
// one test share them. What one pass of the loop saves, the next pass finds.
class CredentialsScreens : public ::testing::Test {
protected:
    TempFolder folder;
    ObjectStore store;
    // The order of the members matters: the defaults need the folder's path and the scheduler
    // needs the defaults. Destruction runs the other way, so the folder outlasts what is kept in
    // it.
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    KeywordRankScheduler scheduler{&defaults};
    AscFakeServer asc;
    PersistentId draft;
    PersistentId screenshots;

    void SetUp() override {
        // open() and insert() give back something that tests true on failure, hence ASSERT_FALSE
        // for a step that must succeed.
        ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        auto metadata = MetadataDraft::create(QStringLiteral("Launch"));
        metadata.locale = QStringLiteral("en-US");
        ASSERT_FALSE(store.insert(metadata));
        draft = metadata.id;
        auto project = ScreenshotProject::create(QStringLiteral("Hero"));
        ASSERT_FALSE(store.insert(project));
        screenshots = project.id;
        auto site = SiteProject::create(QStringLiteral("Site"));
        site.includeReviews = true;
        ASSERT_FALSE(store.insert(site));
        // One app per account, told apart by the issuer its token names; the broken account fails.
        asc.onHandler("GET", "/v1/apps", [](const FakeServer::Request &request) {
            const QString issuer = tokenClaims(request.bearerToken()).value(QStringLiteral("iss")).toString();
            // The first literal stops just after the opening quote of the detail value and the
            // second starts with its closing quote. The body thus ends in
            // "detail":"BROKEN-ACCOUNT-7731"}]} and is sent with status 500.
            if (issuer == broken.issuerID)
                return FakeServer::json(R"({"errors":[{"status":"500","title":"Server error","detail":")" + brokenMark.toUtf8() + R"("}]})", 500);
            // Beta is the fallback: every issuer other than the broken one's and alpha's gets Beta
            // Ledger. A further account needs a branch of its own here, or its app can't be told
            // from beta's.
            const QString name = issuer == alpha.issuerID ? alphaApp : betaApp;
            // The ID, the SKU and the end of the bundle ID all come from the issuer, so the apps
            // of two accounts have no identifier in common.
            const QJsonObject app{{"type", "apps"},
                                  {"id", issuer},
                                  {"attributes", QJsonObject{{"name", name}, {"bundleId", "com.example." + issuer}, {"sku", issuer},
                                                             {"primaryLocale", "en-US"}}}};
            return FakeServer::json(QJsonDocument(QJsonObject{{"data", QJsonArray{app}}}).toJson(QJsonDocument::Compact));
        });
    }
    void TearDown() override {
        KeyringSecret::releaseReads();   // a failed assertion must not leave reads held
        // The keyring is the real one and outlasts the test process, so the key saved under this
        // test's service has to be removed by hand. The reads are released first, as the call
        // above does.
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }

    // Credentials whose key the keyring holds, as an earlier run of the app left them.
    void saveEarlierRun(const ASCCredentials &credentials) {
        // The store lives just for this function, and the wait for idle lets its writes finish
        // before it goes. What remains is in the defaults and the keyring, where a later store
        // over the same two finds it. A failed assertion leaves this helper but doesn't stop the
        // calling test.
        CredentialsStore earlier(defaults, service);
        earlier.setCredentials(credentials);
        ASSERT_TRUE(QTest::qWaitFor([&] { return earlier.isIdle(); }, patientMs));
    }
    // The screen of a case, shown.
    std::unique_ptr<QWidget> open(const ScreenCase &screen, CredentialsStore &credentials) {
        Environment environment{store, defaults, credentials, service, asc.url(), draft, screenshots, scheduler};
        std::unique_ptr<QWidget> widget(screen.make(environment));
        widget->resize(1100, 900);
        widget->show();
        return widget;
    }
    // Counts the app list requests in the fake's log. A test that relies on the number calls
    // asc.clear() for each screen first, or the requests of earlier screens would count too.
    int appRequests() const {
        const auto requests = asc.requests();
        // The log is kept in a local so that begin() and end() belong to the same container.
        return int(std::count_if(requests.begin(), requests.end(), [](const auto &request) { return request.path == "/v1/apps"; }));
    }
    // The screen offers the account's app.
    static bool offers(const ScreenCase &screen, QWidget *widget, const QString &app) {
        // A part of a text is enough, as a screen may show the name among other words. The row
        // must have an apps function: calling an empty std::function throws, so the tests check
        // for it beforehand.
        const auto shown = screen.apps(widget);
        return std::any_of(shown.begin(), shown.end(), [&](const QString &text) { return text.contains(app); });
    }
    static void waitIdle(CredentialsStore &credentials) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }
    // Waits until the screen's credentials watches are past their edits' wait, and what they queued ran.
    static void settleWatches(QWidget *widget) {
        // The timer looked up here is the one the watch waits on after an edit. Once it has
        // stopped, settleEvents() runs what it set off, so a check that follows also sees a late
        // reload. A watch without a timer fails the assertion; a screen without a watch goes
        // straight to settling.
        for (auto *watch : widget->findChildren<CredentialsWatch *>()) {
            const auto *edits = watch->findChild<QTimer *>();
            ASSERT_TRUE(edits);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !edits->isActive(); }, patientMs));
        }
        settleEvents();
    }
};

}

TEST_F(CredentialsScreens, OpenedWhileTheKeyringReadsTheKeyTheyShowLoadingAndLoadWhenItAnswers) {
    saveEarlierRun(alpha);
    for (const auto &screen : screens()) {
        SCOPED_TRACE(screen.name);
        asc.clear();
        // The hold must come before the store is made, or the store could read the key before the
        // screen is looked at. It is set anew for each screen because every pass releases it
        // further down.
        KeyringSecret::holdReads();   // the keyring hasn't answered yet, as before the first paint
        CredentialsStore credentials(defaults, service);
        auto widget = open(screen, credentials);
        // Queued work gets its chance to run first. Otherwise the count of zero requests below
        // would hold even for a screen that was about to ask without a key.
        settleEvents();
        if (!screen.missingText.isEmpty()) { EXPECT_FALSE(showsText(widget.get(), screen.missingText)) << visibleTexts(widget.get()).join(u'|').toStdString(); }
        if (!screen.loadingText.isEmpty()) { EXPECT_TRUE(showsText(widget.get(), screen.loadingText)) << visibleTexts(widget.get()).join(u'|').toStdString(); }
        EXPECT_EQ(appRequests(), 0);

        KeyringSecret::releaseReads();
        // Nothing touches the screen after the release, so the app can appear only if the screen
        // reacts to the key by itself. A screen without apps is followed by its loading text,
        // which must go once the store has loaded.
        if (screen.apps) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return offers(screen, widget.get(), alphaApp); }, patientMs))
                << visibleTexts(widget.get()).join(u'|').toStdString();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isLoaded(); }, patientMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !showsText(widget.get(), screen.loadingText); }, patientMs));
        }
        if (!screen.missingText.isEmpty()) { EXPECT_FALSE(showsText(widget.get(), screen.missingText)); }
        // The screen goes first because it works with the store of this pass. The store then gets
        // to finish its keyring work before it is destroyed and the next pass makes another over
        // the same service.
        widget.reset();
        waitIdle(credentials);
    }
}

// Each screen goes through three accounts in turn: broken to alpha checks that an error is
// dropped, alpha to beta that apps are dropped.
TEST_F(CredentialsScreens, AnotherAccountsCredentialsReplaceEverythingOfTheOldOne) {
    for (const auto &screen : screens()) {
        if (!screen.apps) continue;
        SCOPED_TRACE(screen.name);
        asc.clear();
        CredentialsStore credentials(defaults, service);
        // From the second screen on, the keyring still holds beta from the pass before. Waiting
        // here lets that read finish before the broken account is set.
        waitIdle(credentials);
        credentials.setCredentials(broken);
        auto widget = open(screen, credentials);
        if (screen.showsErrors) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return showsText(widget.get(), brokenMark); }, patientMs))
                << visibleTexts(widget.get()).join(u'|').toStdString();
        } else {
            // This screen shows no error to wait for, so the request itself is the sign that it
            // has begun to load under the broken account. Switching sooner could leave that load
            // untested.
            ASSERT_TRUE(QTest::qWaitFor([&] { return appRequests() > 0; }, patientMs));
        }

        // The failing account's error goes the moment other credentials arrive; their apps follow.
        credentials.setCredentials(alpha);
        // No event loop runs between the change and this check, so the screen has to drop the
        // error within setCredentials() itself. Clearing it from a timer or a queued call would
        // fail here.
        EXPECT_FALSE(showsText(widget.get(), brokenMark));
        EXPECT_TRUE(QTest::qWaitFor([&] { return offers(screen, widget.get(), alphaApp); }, patientMs))
            << visibleTexts(widget.get()).join(u'|').toStdString();

        // And the apps of that account go the moment a third one's arrive.
        credentials.setCredentials(beta);
        // Checked without waiting, like the error above: alpha's app must be gone before beta's
        // list has been fetched.
        EXPECT_FALSE(offers(screen, widget.get(), alphaApp)) << visibleTexts(widget.get()).join(u'|').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return offers(screen, widget.get(), betaApp); }, patientMs))
            << visibleTexts(widget.get()).join(u'|').toStdString();
        settleWatches(widget.get());
        // Asked once more after the watches have settled, since a late answer or a delayed reload
        // could bring alpha's app back after beta's has appeared.
        EXPECT_FALSE(offers(screen, widget.get(), alphaApp));
        widget.reset();
        waitIdle(credentials);
    }
}

TEST_F(CredentialsScreens, ClearedCredentialsDropTheOldAccountsAppsAndErrorsAtOnce) {
    for (const auto &screen : screens()) {
        if (!screen.apps) continue;
        SCOPED_TRACE(screen.name);
        CredentialsStore credentials(defaults, service);
        waitIdle(credentials);
        credentials.setCredentials(alpha);
        auto widget = open(screen, credentials);
        ASSERT_TRUE(QTest::qWaitFor([&] { return offers(screen, widget.get(), alphaApp); }, patientMs))
            << visibleTexts(widget.get()).join(u'|').toStdString();

        // Settings → Clear: the key goes, and with it the account's apps.
        auto cleared = alpha;
        // Only the key is emptied and the issuer ID stays alpha's. The screen must therefore take
        // credentials without a key as missing, although the other fields are still filled in.
        cleared.privateKeyPEM.clear();
        credentials.setCredentials(cleared);
        EXPECT_FALSE(offers(screen, widget.get(), alphaApp)) << visibleTexts(widget.get()).join(u'|').toStdString();
        // This too is checked at once, so the missing-credentials text has to replace the apps in
        // the same call that clears them.
        if (!screen.missingText.isEmpty()) { EXPECT_TRUE(showsText(widget.get(), screen.missingText)); }

        if (screen.showsErrors) {
            // A failed list's error goes the same way.
            credentials.setCredentials(broken);
            // The broken account brings a key again, so the screen must start loading from its
            // cleared state before it can show this error.
            ASSERT_TRUE(QTest::qWaitFor([&] { return showsText(widget.get(), brokenMark); }, patientMs))
                << visibleTexts(widget.get()).join(u'|').toStdString();
            credentials.setCredentials(cleared);
            EXPECT_FALSE(showsText(widget.get(), brokenMark)) << visibleTexts(widget.get()).join(u'|').toStdString();
        }
        settleWatches(widget.get());
        // The last change cleared the key, so nothing that was still under way may put alpha's app
        // back on the screen.
        EXPECT_FALSE(offers(screen, widget.get(), alphaApp));
        widget.reset();
        waitIdle(credentials);
    }
}
