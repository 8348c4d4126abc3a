// The import sheet's state: loading the apps and a listing, the locale
// choice, its texts, superseded fetches, and an import run from the sheet.
#include "SyncTestSupport.h"
#include "support/AppPickerChecks.h"

#include "connect/ASCService.h"
#include "listing/ASCPullSheetModel.h"

using namespace SyncTest;

namespace {

// Drives the sheet's model without a window. The model is given a callback for the draft it
// creates; here that callback fills createdDrafts, so a test can see both that it was called and
// that it wasn't.
struct PullSheet : Fixture {
    FakeServer lookup;   // the public store lookup that finds the icon
    std::unique_ptr<ASCPullSheetModel> model;
    QList<PersistentId> createdDrafts;

    void SetUp() override {
        Fixture::SetUp();
        servePullAccount();
        // By default the lookup finds nothing, so a listing has no icon address and an import's
        // summary has no icon part.
        lookup.on("GET", "/lookup", FakeServer::json(R"({"resultCount":0,"results":[]})"));
    }

    // Opens a new sheet and waits until the app list and the first app's listing are in. It
    // replaces the model, so a reference returned by an earlier call is dangling afterwards and
    // must not be used again.
    ASCPullSheetModel &open() {
        model = std::make_unique<ASCPullSheetModel>(store, credentials, [this](const PersistentId &draft) { createdDrafts.append(draft); },
                                                    asc.url());
        // Both settings have to be in place before loadApps(), which goes on to the listing and
        // with it the icon lookup.
        model->service().setLookupUrl(lookup.url());
        model->service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        awaitSync(model->loadApps());
        return *model;
    }

    // A QSet has no fixed order; sorting makes the ticked locales comparable with a written list.
    static QStringList sorted(const QSet<QString> &set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list;
    }
};

}

TEST_F(PullSheet, OpeningLoadsTheFirstAppsListingWithItsFilledLocalesTicked) {
    auto &sheet = open();
    EXPECT_EQ(sheet.apps().size(), 2);
    EXPECT_EQ(sheet.selectedAppID(), QStringLiteral("app1"));
    ASSERT_TRUE(sheet.listing());
    EXPECT_EQ(sheet.listing()->locales.size(), 3);
    EXPECT_EQ(sheet.listing()->locales.first().locale, QStringLiteral("en-US"));   // the primary first
    EXPECT_EQ(sorted(sheet.selectedLocales()), (QStringList{"de-DE", "en-US"}));    // fr-FR has no text
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Found 3 locales. Choose which to import."));
    EXPECT_FALSE(sheet.isLoading());
    EXPECT_TRUE(sheet.canImport());
    EXPECT_TRUE(sheet.isPrimary(sheet.listing()->locales.first()));
    // The tags name the texts a locale has, joined by a middle dot. The last locale, fr-FR, has
    // none and gives an empty string, which is also why it wasn't ticked at the start.
    EXPECT_EQ(ASCPullSheetModel::fieldTags(sheet.listing()->locales.first()), QStringLiteral("name \u00B7 desc"));
    EXPECT_EQ(ASCPullSheetModel::fieldTags(sheet.listing()->locales.last()), QString());

    sheet.clearLocales();
    EXPECT_FALSE(sheet.canImport());
    // Unlike the ticks set on opening, this includes the locale without text.
    sheet.selectAllLocales();
    EXPECT_EQ(sorted(sheet.selectedLocales()), (QStringList{"de-DE", "en-US", "fr-FR"}));
    sheet.setLocaleSelected(QStringLiteral("de-DE"), false);
    EXPECT_EQ(sorted(sheet.selectedLocales()), (QStringList{"en-US", "fr-FR"}));

    // Another app's listing brings its own ticks; the fr-FR chosen for app1 must not carry over.
    awaitSync(sheet.chooseApp(QStringLiteral("app2")));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Found 1 locale. Choose which to import."));
    EXPECT_EQ(sorted(sheet.selectedLocales()), QStringList{"en-US"});
}

TEST_F(PullSheet, FailuresSayWhatFailed) {
    // The app list loads but the listing can't, so the sheet has an app chosen and nothing to
    // import. Refresh and Retry must both stay open to the user.
    asc.on("GET", "/v1/apps/app1/appInfos", list(QStringLiteral("appInfos"), {}));
    auto &sheet = open();
    EXPECT_FALSE(sheet.listing());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Couldn't fetch listing: App has no App Info records."));
    EXPECT_FALSE(sheet.canImport());
    EXPECT_TRUE(sheet.canRefresh());
    EXPECT_TRUE(sheet.canRetry());

    asc.on("GET", "/v1/apps", FakeServer::json("denied", 401));
    ASCService::forgetAppLists();   // the list the first sheet read is no longer kept
    auto &failed = open();
    EXPECT_EQ(failed.statusMessage(), QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 401 (Unauthorized)."));
    EXPECT_TRUE(failed.apps().isEmpty());
    EXPECT_FALSE(failed.isLoading());
    EXPECT_TRUE(failed.appsFailed());
    // Refresh and Retry ask for the app list again; a second opening of the same sheet doesn't.
    EXPECT_TRUE(failed.canRefresh());
    EXPECT_TRUE(failed.canRetry());
    // Loading again after a failure must not send a request by itself; asking anew is left to
    // reload(), which raises the count from 2 to 3 below.
    awaitSync(failed.loadApps());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 2);   // one for each sheet, none more
    // Puts the working answers back, for the refused app list as well as for the empty appInfos
    // set at the top.
    servePullAccount();
    awaitSync(failed.reload());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 3);
    EXPECT_EQ(failed.apps().size(), 2);
    EXPECT_EQ(failed.selectedAppID(), QStringLiteral("app1"));
    ASSERT_TRUE(failed.listing());
    EXPECT_EQ(failed.statusMessage(), QStringLiteral("Found 3 locales. Choose which to import."));
    EXPECT_FALSE(failed.appsFailed() || failed.canRetry());
}

TEST_F(PullSheet, NoAppsAndNoCredentialsLoadNothingFurther) {
    asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), {}));
    auto &empty = open();
    EXPECT_FALSE(empty.selectedAppID());
    EXPECT_FALSE(empty.listing());
    EXPECT_FALSE(empty.statusMessage());
    // The app list was the one request: without an app there is no listing to ask for.
    EXPECT_EQ(asc.count(), 1);

    // Drops the requests recorded so far, so that the count of zero below speaks for the locked
    // sheet alone.
    asc.clear();
    clearCredentials();
    auto &locked = open();
    EXPECT_FALSE(locked.hasCredentials());
    EXPECT_EQ(asc.count(), 0);
    EXPECT_FALSE(locked.canImport());
}

TEST_F(PullSheet, OnlyTheNewestFetchShowsItsListing) {
    auto &sheet = open();
    // The slow answer is a valid one for app1. If the sheet took it, app1's listing would replace
    // app2's, and the checks on appID and the locale count would notice.
    auto slow = list(QStringLiteral("appInfos"), {{QStringLiteral("app1-info"), attrs({{"state", "READY_FOR_DISTRIBUTION"}})}});
    slow.delay = std::chrono::milliseconds(400);
    asc.on("GET", "/v1/apps/app1/appInfos", slow);

    auto refresh = sheet.fetchListing();   // slow, for app1
    EXPECT_TRUE(sheet.isLoading());
    EXPECT_FALSE(sheet.listing());
    awaitSync(sheet.chooseApp(QStringLiteral("app2")));
    // The superseded fetch has to be over before the checks; otherwise they would pass simply
    // because its answer hadn't arrived yet.
    awaitSync(std::move(refresh));
    ASSERT_TRUE(sheet.listing());
    EXPECT_EQ(sheet.listing()->appID, QStringLiteral("app2"));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Found 1 locale. Choose which to import."));
    EXPECT_FALSE(sheet.isLoading());
}

TEST_F(PullSheet, AnImportReportsItsSummaryAndHandsOverTheDraft) {
    auto &sheet = open();
    // With screenshots and site off and no icon known, the summary comes down to the two locales
    // ticked on opening.
    sheet.setIncludeScreenshots(false);
    sheet.setCreateSiteProject(false);
    ASSERT_FALSE(sheet.listing()->iconURL);   // the lookup knew no icon

    auto running = sheet.importListing();
    awaitSync(std::move(running));
    EXPECT_TRUE(sheet.didImport());
    EXPECT_FALSE(sheet.isPulling());
    EXPECT_FALSE(sheet.pullProgress());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Imported 2 locales."));
    const auto drafts = store.fetch<MetadataDraft>();
    ASSERT_EQ(drafts.size(), 1);
    // Exactly one call, with the identifier of the draft that is really in the store.
    EXPECT_EQ(createdDrafts, QList<PersistentId>{drafts.first().id});
    EXPECT_EQ(drafts.first().name, QStringLiteral("Focus \u2014 imported"));

    // Refreshing clears the finished import's line.
    awaitSync(sheet.fetchListing());
    EXPECT_FALSE(sheet.didImport());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Found 3 locales. Choose which to import."));
}

TEST_F(PullSheet, AFailedImportSaveCallsNobody) {
    auto &sheet = open();
    sheet.setIncludeScreenshots(false);
    // The save fails at the draft itself. The callback must stay silent, since whoever receives
    // the identifier would look for a draft that doesn't exist.
    failInsertsInto(QStringLiteral("MetadataDraft"));
    awaitSync(sheet.importListing());
    EXPECT_FALSE(sheet.didImport());
    EXPECT_FALSE(sheet.isPulling());
    EXPECT_TRUE(sheet.statusMessage()->startsWith(QStringLiteral("Save failed: ")));
    EXPECT_TRUE(createdDrafts.isEmpty());
}

// Another screen reads the account's app list anew while the sheet is open: the picker follows each
// newer read at once and sends no list of its own; a renamed app keeps its listing and ticks, and once
// the chosen app is gone the first listed app's listing is fetched.
TEST_F(PullSheet, ThePickerFollowsANewerReadOfTheAppList) {
    auto &sheet = open();
    ASSERT_EQ(sheet.selectedAppID(), QStringLiteral("app1"));
    // Makes the ticks differ from those a fresh fetch would set. If a rename fetched the listing
    // again, de-DE would come back and the first two cases would fail.
    sheet.setLocaleSelected(QStringLiteral("de-DE"), false);
    const auto names = [&] { return AppPickerChecks::appNames(sheet.apps()); };
    const auto focus = [](const char *name) { return app(QStringLiteral("app1"), QString::fromUtf8(name), QStringLiteral("com.example.focus")); };
    const auto tides = app(QStringLiteral("app2"), QStringLiteral("Tides"), QStringLiteral("com.example.tides"));
    const auto stars = app(QStringLiteral("app3"), QStringLiteral("Stars"), QStringLiteral("com.example.stars"));
    struct Case {
        const char *what;
        QList<QPair<QString, QJsonObject>> apps;
        QStringList listed;
        QString chosen;   // its name
        QStringList ticked;
    };
    // The cases build on one another: a single sheet goes through them in turn, so app1 is still
    // chosen, under its new name, when the third case removes it.
    const QList<Case> cases{
        {"renamed", {focus("Focus Pro"), tides}, {"Focus Pro", "Tides"}, "Focus Pro", {"en-US"}},
        {"added", {focus("Focus Pro"), tides, stars}, {"Focus Pro", "Tides", "Stars"}, "Focus Pro", {"en-US"}},
        {"the chosen app removed", {tides, stars}, {"Tides", "Stars"}, "Tides", {"en-US"}},
    };
    // Plays the other screen: a service of its own with the same address and credentials, whose
    // read of the app list must reach the open sheet.
    ASCService elsewhere(asc.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), c.apps));
        awaitSync(elsewhere.listApps(credentials.credentials()));
        // Counted after the other service's own read, so any further request for the list would be
        // the sheet's.
        const auto listsBefore = requestsTo(asc, "GET", "/v1/apps").size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return names() == c.listed; }, patientMs)) << names().join(u',').toStdString();
        // In the last case the picker moves to app2 and fetches its listing; the checks below have
        // to wait for that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.isLoading(); }, patientMs));
        ASSERT_TRUE(sheet.selectedApp());
        EXPECT_EQ(sheet.selectedApp()->name, c.chosen);
        ASSERT_TRUE(sheet.listing());
        EXPECT_EQ(sorted(sheet.selectedLocales()), c.ticked);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), listsBefore);
    }
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Found 1 locale. Choose which to import."));
}
