// A user who saved their App Store Connect key yesterday starts the app today:
// the main window is built as the program builds it (keyring reads held until
// its first paint), the key comes from the real test keyring, and App Store
// Connect is a fake on 127.0.0.1. The screens load by themselves once the key
// arrives, whenever that is.
#include "ConnectTestSupport.h"

#include "app/views/TolvarenApp.h"
#include "app/views/settings/SettingsWindow.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/views/NextStepsPanel.h"
#include "launch/views/SubmissionsView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "pricing/views/SubscriptionsCard.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/KeyringSecret.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/UIKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QDateTime launchNow = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);
const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));

FakeServer::Response twoApps() {
    const QJsonArray data{
        QJsonObject{{"type", "apps"}, {"id", "app1"}, {"attributes", QJsonObject{{"name", "Focus"}, {"bundleId", "com.example.focus"}}}},
        QJsonObject{{"type", "apps"}, {"id", "app2"}, {"attributes", QJsonObject{{"name", "Tides"}, {"bundleId", "com.example.tides"}}}}};
    return FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
}

// Yesterday's run: the identifiers in the defaults, the key in the keyring
// under a service of the test's own. The store of today's run is made by the
// first screen that asks for it, as the shared one is.
struct SavedKeyLaunch : ::testing::Test {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    const FixedClock clock{launchNow};
    QString service = testKeyringService();
    AscFakeServer asc;
    LiveStatsModel stats{&defaults};
    LiveStatsRefresher refresher{stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr}};
    std::unique_ptr<CredentialsStore> credentials;   // outlives the app, as the shared store does
    ShellRegistry registry;
    std::unique_ptr<TolvarenApp> app;

    void SetUp() override {
        defaults.setValue(QStringLiteral("Tolvaren.Rank.AutoRefresh"), false);
        {
            CredentialsStore yesterday(defaults, service);
            EXPECT_TRUE(QTest::qWaitFor([&] { return yesterday.isIdle(); }, patientMs));
            yesterday.setCredentials(testCredentials());
            EXPECT_TRUE(QTest::qWaitFor([&] { return yesterday.isIdle(); }, patientMs));
        }
        asc.on("GET", "/v1/apps", twoApps());
        SidebarSelectionStore::shared().setSelection(SidebarItem::home);
    }
    void TearDown() override {
        app.reset();
        KeyringSecret::releaseReads();   // a failed check must not leave reads held
        if (credentials) { EXPECT_TRUE(QTest::qWaitFor([&] { return credentials->isIdle(); }, patientMs)); }
        credentials.reset();
        try {
            awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
        } catch (...) {
        }
    }

    CredentialsStore &store() {
        if (!credentials) credentials = std::make_unique<CredentialsStore>(defaults, service);
        return *credentials;
    }
    // Home as the app builds it, against the fakes.
    ScreenFactory realHome() {
        return [this](const ScreenEnvironment &environment) -> QWidget * {
            DashboardView::Options options;
            options.store = environment.store;
            options.openSettings = environment.openSettings;
            options.openSettingsTab = environment.openSettingsTab;
            options.credentials = &store();
            options.stats = &stats;
            options.refresher = &refresher;
            options.defaults = &defaults;
            options.clock = &clock;
            options.ascBase = asc.url();
            options.lookupBase = nowhere;
            options.fullName = QStringLiteral("Ada Lovelace");
            options.openUrl = [](const QUrl &) {};
            options.subscriptionsCard = [this](QWidget *parent) {
                return new SubscriptionsCard(store(), {asc.url(), nowhere, &defaults, &clock}, parent);
            };
            return new DashboardView(options);
        };
    }
    void launch() {
        app = std::make_unique<TolvarenApp>(defaults, clock, folder.path(QStringLiteral("Tolvaren.sqlite")), registry);
        ASSERT_TRUE(app->launch()) << app->fatalMessage().toStdString();
    }
    int appListRequests() const {
        int count = 0;
        for (const auto &request : asc.requests()) count += request.path == "/v1/apps";
        return count;
    }
};

}

TEST_F(SavedKeyLaunch, HomeLoadsTheAppsOnceTheKeyArrivesWithoutTheUserDoingAnything) {
    registry.addScreen(SidebarItem::home, realHome());
    launch();
    auto *home = app->mainWindow()->findChild<DashboardView *>();
    ASSERT_NE(home, nullptr);
    // Built and shown before the keyring was asked: the saved account is loading, not set up anew.
    EXPECT_FALSE(store().isLoaded());
    EXPECT_FALSE(home->shownItems().contains(QStringLiteral("welcome")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return home->pickerEntries() == QStringList{"✓ Focus", "Tides"}; }, patientMs));
    EXPECT_TRUE(home->showsPicker());
    EXPECT_EQ(home->subtitleText(), QStringLiteral("Here's what's happening with your apps today."));
    EXPECT_EQ(appListRequests(), 1);
}

// Where only Settings lets Home's checks run, its "Open Settings" brings up
// the settings window on the tab that fixes it, not on the tab open last.
TEST_F(SavedKeyLaunch, HomesOpenSettingsShowsTheTabThatLetsTheChecksRun) {
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(R"({"data":[]})");
    });
    defaults.setValue(UIKeys::notifyReviews.name, false);
    defaults.setValue(UIKeys::notifySubmissions.name, false);
    registry.addScreen(SidebarItem::home, realHome());
    launch();
    auto *home = app->mainWindow()->findChild<DashboardView *>();
    ASSERT_NE(home, nullptr);
    struct Case {
        const char *name;
        bool vendorNumber;
        QString line;
        QString tab;
    };
    // The notifications first: the window is then open on their tab when the Vendor Number goes.
    const Case cases[] = {
        {"notifications off", true, QStringLiteral("Your apps aren't checked while new-review and submission notifications are off."),
         QStringLiteral("Notifications")},
        {"no vendor number", false, QStringLiteral("Your apps aren't checked without a Vendor Number: add it in Settings."),
         QStringLiteral("App Store Connect")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.vendorNumber) {
            ASCCredentials noVendor = testCredentials();
            noVendor.vendorNumber.clear();
            store().setCredentials(noVendor);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return home->nextStepsPanel() && home->nextStepsPanel()->emptyStateTitle() == c.line; }, patientMs))
            << home->checksLineText().toStdString();
        ASSERT_EQ(home->nextStepsPanel()->emptyStateActions(), QStringList{"Open Settings"});
        ASSERT_NE(app->settingsWindow() ? app->settingsWindow()->currentTabTitle() : QString(), c.tab);
        home->nextStepsPanel()->findChild<QPushButton *>(QStringLiteral("emptyAction"))->click();
        ASSERT_NE(app->settingsWindow(), nullptr);
        EXPECT_TRUE(app->settingsWindow()->isVisible());
        EXPECT_EQ(app->settingsWindow()->currentTabTitle(), c.tab);
    }
}

TEST_F(SavedKeyLaunch, AScreenOpenedWhileTheKeyringWaitsLoadsWhenTheKeyArrives) {
    registry.addScreen(SidebarItem::home, [](const ScreenEnvironment &) { return new QWidget; });
    registry.addScreen(SidebarItem::submissions, [this](const ScreenEnvironment &environment) -> QWidget * {
        return new SubmissionsView(store(), environment.openSettings, asc.url(), clock);
    });
    // The keyring asks for its password after the first paint: its answer comes late.
    bool painted = false;
    registry.afterFirstPaint.push_back([&painted] {
        KeyringSecret::holdReads();
        painted = true;
    });
    launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted; }, patientMs));

    SidebarSelectionStore::shared().setSelection(SidebarItem::submissions);
    auto *submissions = app->mainWindow()->findChild<SubmissionsView *>();
    ASSERT_NE(submissions, nullptr);
    settleEvents();
    EXPECT_FALSE(submissions->showsConnectCard());
    EXPECT_TRUE(submissions->showsLoadingCard());
    EXPECT_EQ(submissions->statusText(), QString());
    EXPECT_EQ(appListRequests(), 0);

    KeyringSecret::releaseReads();   // the user typed the keyring's password
    ASSERT_TRUE(QTest::qWaitFor([&] { return submissions->appCards().size() == 2 && !submissions->model().isLoading(); }, patientMs));
    EXPECT_FALSE(submissions->showsLoadingCard());
    EXPECT_FALSE(submissions->showsConnectCard());
}
