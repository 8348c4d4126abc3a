// The home dashboard as a user sees it: a first run without credentials, and
// a signed-in account with a year of sales, ranks and reviews, rendered
// offscreen (TOLVAREN_SCREENSHOT_DIR keeps the PNGs). App Store Connect is a
// loopback fake.
#include "DashboardFixture.h"
#include "ReportFixtures.h"

#include "analytics/AnalyticsModel.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/MenuBarPanelModel.h"
#include "dashboard/StatusTiles.h"
#include "ui/views/ElidingLabel.h"
#include "support/AppPickerChecks.h"
#include "dashboard/views/DashboardView.h"
#include "connect/ASCError.h"
#include "connect/RateLimitWaits.h"
#include "connect/RequestAllowance.h"
#include "dashboard/views/DownloadsCardView.h"
#include "dashboard/views/LatestReviewsCard.h"
#include "dashboard/views/MenuBarPanel.h"
#include "dashboard/views/NextStepsPanel.h"
#include "dashboard/views/SmallCards.h"
#include "dashboard/views/StatusTilesGrid.h"
#include "dashboard/views/WelcomeCard.h"
#include "pricing/views/SubscriptionsCard.h"
#include "platform/Http.h"
#include "store/MetadataDraft.h"
#include "platform/Keychain.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "connect/ASCService.h"
#include "support/FocusWalk.h"
#include "support/Settle.h"
#include "ui/AccountRecord.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/KeyringSecret.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/UIKeys.h"
#include "ui/views/FocusRing.h"
#include "ui/views/ReadingOrder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <atomic>

namespace {

QImage render(QWidget &widget, const QString &name) {
    const QImage image = Screenshot::capture(widget, name);
    EXPECT_GT(Screenshot::colourCount(image), 40) << name.toStdString();
    return image;
}

QPushButton *buttonLabelled(QWidget &root, const QString &text) {
    for (auto *button : root.findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible()) return button;
    }
    return nullptr;
}

}

struct DashboardViewTest : DashboardFixture {
    AscFakeServer asc;
    // A Sunday afternoon in a zone with daylight saving.
    FixedClock clock{QDateTime(QDate(2026, 5, 17), QTime(15, 30), berlin()), berlin()};
    CredentialsStore credentials{defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Dashboard")};
    SidebarSelectionStore selection;
    LiveStatsModel stats{&defaults};
    LiveStatsRefresher refresher{stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr}};
    QList<QUrl> opened;
    // Each opening of the settings window: the tab asked for (empty: whichever was open).
    QStringList settingsOpened;

    // A second account (another issuer, no vendor number), told apart by its token's issuer.
    static ASCCredentials otherAccount(const QString &issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2")) {
        ASCCredentials other = testCredentials();
        other.issuerID = issuerID;
        other.vendorNumber.clear();
        return other;
    }

    std::unique_ptr<DashboardView> makeView(const QUrl &ascBase = {}, CredentialsStore *keys = nullptr) {
        DashboardView::Options options;
        options.store = &store;
        options.credentials = keys ? keys : &credentials;
        options.selection = &selection;
        options.stats = &stats;
        options.refresher = &refresher;
        options.defaults = &defaults;
        options.clock = &clock;
        options.ascBase = ascBase.isEmpty() ? asc.url() : ascBase;
        options.lookupBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        options.fullName = QStringLiteral("Ada Lovelace");
        options.openUrl = [this](const QUrl &url) { opened.append(url); };
        options.openSettings = [this] { settingsOpened.append(QString()); };
        options.openSettingsTab = [this](const QString &tab) { settingsOpened.append(tab); };
        options.subscriptionsCard = [this, keys](QWidget *parent) {
            return new SubscriptionsCard(keys ? *keys : credentials, {asc.url(), QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock},
                                         parent);
        };
        auto view = std::make_unique<DashboardView>(options);
        view->resize(1100, 1500);
        return view;
    }

    // When the line says the next refresh is ("16:30"): an hour after the last checks, no hourly timer being armed.
    QString nextRefreshText() const {
        EXPECT_TRUE(refresher.nextRefreshAt());
        return RateLimitWaits::untilText(refresher.nextRefreshAt().value_or(QDateTime()), clock.now(), clock.timeZone());
    }

    // Shown, its first load ended and its panels added.
    std::unique_ptr<DashboardView> showLoaded() {
        auto view = makeView();
        QSignalSpy loaded(view.get(), &DashboardView::loaded);
        QSignalSpy panels(view.get(), &DashboardView::panelsAdded);
        view->show();
        EXPECT_TRUE(loaded.wait(patientMs));
        EXPECT_TRUE(!panels.isEmpty() || panels.wait(patientMs));
        return view;
    }

    // Nothing on the page says all is well: no label (the submissions tile's
    // value, the next steps' card) gives an all-clear.
    static void expectNoAllClear(DashboardView &view) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.nextStepsPanel() && !view.nextStepsPanel()->emptyStateTitle().isEmpty(); }, patientMs));
        settleEvents();
        EXPECT_NE(view.statusTiles().tiles().value(0).value, QStringLiteral("All clear"));
        EXPECT_NE(view.nextStepsPanel()->emptyStateTitle(), QStringLiteral("Nothing urgent — nice work."));
        for (auto *label : view.findChildren<QLabel *>()) {
            if (!label->isVisibleTo(&view)) continue;
            for (const char *good : {"All clear", "nice work"})
                EXPECT_FALSE(label->text().contains(QLatin1String(good))) << label->text().toStdString();
        }
    }

    // The wait App Store Connect asked for ends at `end`: the clock is there, and the page is told (its model's timer).
    void endAskedWait(DashboardView &view, const QDateTime &end) {
        const auto timers = view.model().findChildren<QTimer *>();
        const auto ending = std::find_if(timers.begin(), timers.end(), [](QTimer *timer) { return timer->isActive(); });
        ASSERT_NE(ending, timers.end()) << "nothing waits for the end";
        EXPECT_EQ((*ending)->interval(), int(clock.now().msecsTo(end)));
        clock.set(end);
        QMetaObject::invokeMethod(*ending, "timeout", Qt::DirectConnection);
    }

    // The account's app list answers 503 ("APPS-DOWN-7731").
    static FakeServer::Response appsDown() { return FakeServer::json(R"({"errors":[{"status":"503","detail":"APPS-DOWN-7731"}]})", 503); }

    // Signed in with the app list down: Home shown until its next steps say they couldn't check the apps.
    void showAppsDown(std::unique_ptr<DashboardView> &view) {
        signIn();
        asc.on("GET", "/v1/apps", appsDown());
        view = showLoaded();
        ASSERT_TRUE(view->nextStepsPanel());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; }, patientMs));
    }

    void signIn() {
        ASCCredentials complete = testCredentials();
        complete.vendorNumber.clear();   // the live refresh then keeps to the cache
        credentials.setCredentials(complete);
        ASSERT_TRUE(credentials.credentials().isComplete());
    }

    // A year of daily sales, the newest day (yesterday, Pacific) with a record 180.
    void seedSales() {
        QList<SalesPoint> points;
        for (int day = 365; day >= 1; --day) {
            SalesPoint point;
            point.date = QDateTime(clock.now().date().addDays(-day), QTime(0, 0), AnalyticsModel::pacificTimeZone());
            point.units = day == 1 ? 180 : 60 + (day * 37) % 70;
            point.unitsByApp = {{QStringLiteral("a1"), point.units}};
            points.append(point);
        }
        AnalyticsModel::saveCachedPoints(testCredentials(), points, clock.now(), &defaults);
        defaults.setValue(DashboardKeys::personalBestDownloads, 150);
    }

    void seedStore() {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        IconProject icon = IconProject::create(QStringLiteral("Icon"));
        ASSERT_TRUE(icon.setMasterImage(image));
        insert(icon);
        ScreenshotProject shot = ScreenshotProject::create(QStringLiteral("Shot"));
        ASSERT_TRUE(shot.setScreenshotImage(image));
        insert(shot);
        QList<KeywordRankSnapshot> snapshots;
        for (int k = 0; k < 20; ++k) {
            const QString term = QStringLiteral("keyword %1").arg(k);
            insert(SavedKeyword::create(term, QStringLiteral("us"), 30, 60, 0, 100, 4.5, {}, {}));
            for (int day = 365; day >= 0; --day) {
                auto s = KeywordRankSnapshot::create(term, QStringLiteral("us"), QStringLiteral("com.me.app"),
                                                     day == 0 ? (k % 3 == 0 ? 5 : 12) : 10, 100);
                s.capturedAt = clock.now().addDays(-day);
                snapshots.append(s);
            }
        }
        ASSERT_FALSE(store.insert(snapshots));
        for (int c = 0; c < 3; ++c) {
            TrackedCompetitor rival = TrackedCompetitor::create(c + 1, QStringLiteral("com.rival%1").arg(c), QStringLiteral("Rival %1").arg(c),
                                                                QStringLiteral("us"), QStringLiteral("Seller"));
            rival.lastCheckedAt = clock.now().addDays(-c * 4);
            insert(rival);
        }
    }

    void serveAccount() {
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "Pocket Ledger"), appItem("a2", "Tide Tables"),
                                                              appItem("a3", "Moon Phases")})));
        asc.on("GET", "/v1/apps/a1/appStoreVersions",
               FakeServer::json(dataList({versionItem("v3", "2.4", "IN_REVIEW", clock.now().addDays(-1)),
                                          versionItem("v2", "2.3", "READY_FOR_SALE", clock.now().addDays(-40))})));
        QList<QJsonObject> reviews;
        const char *titles[] = {"Finally balanced my budget", "", "Crashes on launch", "Love the widgets", "Good"};
        for (int i = 0; i < 5; ++i) {
            QJsonObject item = reviewItem(QStringLiteral("r%1").arg(i), 5 - i % 4, clock.now().addDays(-i).addSecs(-3600));
            QJsonObject attributes = item.value("attributes").toObject();
            attributes.insert("title", QString::fromUtf8(titles[i]));
            attributes.insert("body", QStringLiteral("The export to a spreadsheet saves me an hour every month, and the new "
                                                     "reminders are exactly what I asked for. Please add a dark icon. %1")
                                          .arg(i));
            attributes.insert("reviewerNickname", QStringLiteral("reader%1").arg(i));
            item.insert("attributes", attributes);
            reviews.append(item);
        }
        asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList(reviews)));
        asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500));
        asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({})));
        asc.on("GET", "/v1/apps/a3/appStoreVersions", FakeServer::json(dataList({})));
        asc.on("GET", "/v1/apps/a3/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    }
};

TEST_F(DashboardViewTest, FirstRunShowsOnlyTheWelcomeCard) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    auto view = makeView();
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    render(*view, QStringLiteral("dashboard-first-run"));
    EXPECT_EQ(view->greetingText(), "Good afternoon, Ada");
    EXPECT_EQ(view->subtitleText(), "Let's get you set up.");
    EXPECT_FALSE(view->showsPicker());
    EXPECT_EQ(view->shownItems(), QStringList{"welcome"});

    const auto steps = view->welcomeCard().steps();
    ASSERT_EQ(steps.size(), 3);
    for (const auto &step : steps) EXPECT_FALSE(step.done) << step.title.toStdString();
    // The first step's "Open Settings" is a filled push button; the sidebar's is a quiet
    // borderless one with the gear, in the small semibold type. No button is the default.
    QList<QAbstractButton *> settings;
    for (auto *button : view->welcomeCard().findChildren<QAbstractButton *>()) {
        if (button->text() == QStringLiteral("Open Settings")) settings.append(button);
        if (auto *push = qobject_cast<QPushButton *>(button))
            EXPECT_FALSE(push->isDefault() || push->autoDefault()) << push->text().toStdString();
    }
    ASSERT_EQ(settings.size(), 2);
    auto *sidebarSettings = view->welcomeCard().findChild<QToolButton *>(QStringLiteral("sidebarSettings"));
    ASSERT_TRUE(sidebarSettings);
    EXPECT_TRUE(settings.contains(sidebarSettings));
    EXPECT_TRUE(sidebarSettings->autoRaise());
    EXPECT_FALSE(sidebarSettings->icon().isNull());
    EXPECT_EQ(sidebarSettings->font().weight(), QFont::DemiBold);
    EXPECT_LT(sidebarSettings->font().pointSizeF(), QApplication::font().pointSizeF());
    auto *stepSettings = qobject_cast<QPushButton *>(settings[settings[0] == sidebarSettings ? 1 : 0]);
    ASSERT_TRUE(stepSettings);

    // The first visit ever is recorded; nothing was asked of App Store Connect.
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));
    EXPECT_EQ(view->model().lastSeenAt(), clock.now());
    EXPECT_EQ(asc.count(), 0);

    // "Run" opens the pre-flight check and marks the step done for good.
    QPushButton *run = buttonLabelled(view->welcomeCard(), QStringLiteral("Run"));
    ASSERT_TRUE(run);
    run->click();
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::preflight));
    EXPECT_TRUE(defaults.boolValue(DashboardKeys::hasRunPreflight));
    EXPECT_TRUE(view->welcomeCard().steps()[2].done);
}

TEST_F(DashboardViewTest, AYearOfDataFillsEveryCard) {
    signIn();
    seedSales();
    seedStore();
    serveAccount();
    defaults.setDate(DashboardKeys::lastSeenAt, clock.now().addDays(-3));
    auto view = makeView();
    // The first frame needs neither the network, nor the store's summary, nor
    // the decoded sales cache: the figures follow that frame.
    EXPECT_FALSE(view->hasStoreFacts());
    EXPECT_EQ(view->downloadsCard().chart().pointCount(), 0);

    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloadsCard().chart().pointCount() == 14; }, patientMs));
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasStoreFacts(); }, patientMs));
    render(*view, QStringLiteral("dashboard-year"));

    EXPECT_EQ(view->subtitleText(), "Here's what's happening with your apps today.");
    EXPECT_TRUE(view->showsPicker());
    EXPECT_EQ(view->pickerText(), "Pocket Ledger");
    EXPECT_EQ(view->pickerEntries(), (QStringList{"✓ Pocket Ledger", "Tide Tables", "Moon Phases"}));
    EXPECT_EQ(view->shownItems(), (QStringList{"appsGrid", "nextSteps", "sinceLastVisit", "subscriptions", "downloads", "suggestion", "forecast", "statusTiles",
                                               "quickActions", "latestReviews"}));

    // Yesterday's 180 beat the stored 150: the record, its badge and its suggestion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloadsCard().todayText() == "180"; }, patientMs));
    EXPECT_TRUE(view->downloadsCard().showsPersonalBest());
    EXPECT_TRUE(view->model().isNewPersonalBest());
    EXPECT_TRUE(view->loader().celebrationPulse());
    EXPECT_GT(view->downloadsCard().numberScale(), 1.0);
    EXPECT_EQ(view->suggestionCard().suggestion().tool, SidebarItem(SidebarItem::analytics));
    view->downloadsCard().pressShare();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              "🎉 New personal best: 180 downloads today. Tracking with Tolvaren.");

    // Since the visit three days ago: the cached days after it, reviews, the new version.
    const QStringList since = view->sinceVisitCard().shownTexts();
    ASSERT_EQ(since.size(), 3);
    EXPECT_EQ(since[1], "3 new reviews");
    EXPECT_EQ(since[2], "1 submission moved");

    const auto tiles = view->statusTiles().tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0].value, "1 in review");
    EXPECT_EQ(tiles[1].value, "5 new");
    EXPECT_EQ(tiles[2].value, "▲ 7 · ▼ 13");
    EXPECT_EQ(tiles[2].subtitle, "20 tracked");
    EXPECT_EQ(tiles[3].subtitle, "2 checked in 7 days");
    EXPECT_EQ(view->statusTiles().columnCount(), 4);

    EXPECT_EQ(view->reviewsCard().rowIDs(), (QStringList{"r0", "r1", "r2"}));
    EXPECT_EQ(view->reviewsCard().dividerCount(), 2);
    EXPECT_EQ(view->reviewsCard().replyChipCount(), 3);
    EXPECT_EQ(view->forecastCard().shownTexts().size(), 4);

    // Another app whose versions fail: shown as failed, not as "All clear";
    // its empty review list says so.
    view->chooseApp(QStringLiteral("a2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().versionsFailed(); }, patientMs));
    EXPECT_EQ(view->pickerText(), "Tide Tables");
    EXPECT_EQ(view->statusTiles().tiles()[0].value, "—");
    EXPECT_EQ(view->statusTiles().tiles()[0].subtitle, "Couldn't load versions");
    EXPECT_EQ(view->reviewsCard().emptyText(), "No reviews yet for this app.");
    render(*view, QStringLiteral("dashboard-year-second-app"));

    // One whose reviews fail: the tile and the card say so rather than "Quiet week" or "No reviews yet".
    view->chooseApp(QStringLiteral("a3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().reviewsFailed(); }, patientMs));
    // (Without a vendor number the live checks don't run: nothing says the other apps are clear.)
    EXPECT_EQ(view->statusTiles().tiles()[0].value, "Not checked");
    EXPECT_EQ(view->statusTiles().tiles()[1].subtitle, "Couldn't load reviews");
    EXPECT_EQ(view->reviewsCard().emptyText(), "Couldn't load reviews.");

    // A narrow window wraps the tiles.
    view->resize(560, 1500);
    render(*view, QStringLiteral("dashboard-year-narrow"));
    EXPECT_LT(view->statusTiles().columnCount(), 4);

    // A new count on the card in view counts up from the one shown.
    DownloadsCardView::Figures figures;
    figures.todaysDownloads = 200;
    figures.average = 85;
    figures.storedBest = 180;
    view->downloadsCard().setFigures(figures);
    EXPECT_EQ(view->downloadsCard().todayText(), "180");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloadsCard().todayText() == "200"; }, patientMs));
}

// A fresh profile keeps no best yet: the days Home loads are the best seen so
// far, so a day below them is no record, on either account, and the
// suggestion of the day doesn't call it one either.
TEST_F(DashboardViewTest, AFreshProfilesBestIsTheBestDayHomeHasLoaded) {
    signIn();
    serveAccount();
    ASCCredentials other = otherAccount();
    const auto seed = [&](const ASCCredentials &account, const QList<qint64> &units) {
        QList<SalesPoint> points;
        for (qsizetype i = 0; i < units.size(); ++i) {
            SalesPoint point;
            point.date = QDateTime(clock.now().date().addDays(i - units.size()), QTime(0, 0), AnalyticsModel::pacificTimeZone());
            point.units = units[i];
            points.append(point);
        }
        AnalyticsModel::saveCachedPoints(account, points, clock.now(), &defaults);
    };
    seed(testCredentials(), {480, 556, 550, 502, 531});   // the newest day is today's
    std::unique_ptr<DashboardView> view;
    const auto expectNoRecord = [&](const ASCCredentials &account, const QString &today, qint64 best) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloadsCard().todayText() == today; }, patientMs))
            << view->downloadsCard().todayText().toStdString() << " " << view->downloadsCard().averageText().toStdString();
        EXPECT_FALSE(view->downloadsCard().showsPersonalBest()) << today.toStdString();
        EXPECT_FALSE(view->model().isNewPersonalBest()) << today.toStdString();
        EXPECT_FALSE(view->loader().celebrationPulse()) << today.toStdString();
        EXPECT_EQ(view->model().personalBest(account.accountID()), best);
        if (view->shownItems().contains(QStringLiteral("suggestion"))) {
            EXPECT_NE(view->suggestionCard().suggestion().tool, SidebarItem(SidebarItem::analytics))
                << view->suggestionCard().suggestion().title.toStdString();
        }
        EXPECT_FALSE(defaults.value(DashboardKeys::todaySuggestion).toObject().value("title").toString().contains("highest ever"));
    };
    view = showLoaded();
    ASSERT_NO_FATAL_FAILURE(expectNoRecord(testCredentials(), QStringLiteral("531"), 556));

    // The next account's days come from App Store Connect (the old account's
    // cache goes with it): 185 yesterday, its newest day, 240 three days before.
    other.vendorNumber = QStringLiteral("85012345");
    const QString newest = clock.now().toTimeZone(AnalyticsModel::pacificTimeZone()).date().addDays(-1).toString(Qt::ISODate);
    const QString best = clock.now().toTimeZone(AnalyticsModel::pacificTimeZone()).date().addDays(-4).toString(Qt::ISODate);
    asc.onHandler("GET", "/v1/salesReports", [newest, best](const FakeServer::Request &request) {
        const QUrlQuery query(QString::fromLatin1(request.query));
        if (query.queryItemValue("filter[reportType]") != "SALES") return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        const QString day = query.queryItemValue("filter[reportDate]");
        const int units = day == newest ? 185 : day == best ? 240 : 205;
        return FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(
                                    {ReportFixtures::salesHeader(),
                                     ReportFixtures::salesRow("1", QString::number(units), "0.5", "USD", "USD", "111", "Focus")})),
                                200, "application/a-gzip");
    });
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    credentials.setCredentials(other);
    ASSERT_TRUE(loaded.wait(patientMs));
    ASSERT_NO_FATAL_FAILURE(expectNoRecord(other, QStringLiteral("185"), 240));
    EXPECT_EQ(view->model().personalBest(testCredentials().accountID()), 556);
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

TEST_F(DashboardViewTest, OfflineNoFigureReadsAsGoodNews) {
    signIn();
    // Every request fails: refused by a closed port, or answered with errors.
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(R"({"errors":[{"status":"503"}]})", 503); });
    const QList<std::pair<const char *, QUrl>> cases{{"unreachable", QUrl(QStringLiteral("http://127.0.0.1:9"))}, {"failing", asc.url()}};
    for (const auto &[name, base] : cases) {
        auto view = makeView(base);
        QSignalSpy loaded(view.get(), &DashboardView::loaded);
        QSignalSpy panels(view.get(), &DashboardView::panelsAdded);
        view->show();
        ASSERT_TRUE(loaded.wait(patientMs)) << name;
        ASSERT_TRUE(!panels.isEmpty() || panels.wait(patientMs)) << name;
        ASSERT_TRUE(view->model().appsError()) << name;

        const auto tiles = view->statusTiles().tiles();
        for (int i : {0, 1}) {
            EXPECT_EQ(tiles[i].value, "—") << name << " " << tiles[i].title.toStdString();
            EXPECT_EQ(tiles[i].subtitle, "Couldn't load apps") << name;
        }
        EXPECT_EQ(view->reviewsCard().emptyText(), "Couldn't load apps.") << name;   // as the tiles say
        // The card is rebuilt on a later pass of the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; }, patientMs))
            << name << ": " << view->nextStepsPanel()->emptyStateTitle().toStdString();

        // Nowhere on the page does a good-news text stand.
        QApplication::processEvents();
        for (auto *label : view->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(view.get())) continue;
            for (const char *good : {"All clear", "Nothing urgent", "Quiet week", "No reviews yet"})
                EXPECT_FALSE(label->text().contains(QLatin1String(good))) << name << ": " << label->text().toStdString();
        }
        render(*view, QStringLiteral("dashboard-offline-%1").arg(QLatin1String(name)));
    }

    // Steps of a local draft don't hide that the account couldn't be checked: the card and its Retry come first.
    auto draft = MetadataDraft::create(QStringLiteral("Focus"));
    ASSERT_FALSE(store.insert(draft));
    auto view = makeView(asc.url());
    view->show();
    const auto failedAboveSteps = [&] {
        const NextStepsPanel *steps = view->nextStepsPanel();
        return steps && steps->emptyStateTitle() == "Couldn't check your apps." && !steps->listedStepIDs().isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(failedAboveSteps, patientMs));
    EXPECT_EQ(view->nextStepsPanel()->emptyStateActions(), QStringList{"Retry"});
}

// With the hour's allowance spent, Home's checks read the focus app of 40 and
// pause: a line under the greeting says how far they got and when the rest
// are, and nothing on the page speaks for the apps not read.
TEST_F(DashboardViewTest, ChecksPausedAfterOneOfFortyAppsSayHowFarTheyGot) {
    credentials.setCredentials(testCredentials());
    seedSales();
    QList<QJsonObject> apps;
    for (int i = 1; i <= 40; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    // Every app has no review and no version: read, it would be all clear.
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    // Other tools spent the key's hour: App Store Connect says so with every answer.
    asc.setAnswerFilter([](const FakeServer::Request &, FakeServer::Response &response) {
        response.headers.append({QByteArrayLiteral("X-Rate-Limit"), QByteArrayLiteral("user-hour-lim:3600;user-hour-rem:0")});
    });
    auto forget = qScopeGuard([] { RequestAllowance::shared().forget(testCredentials().accountID()); });
    auto view = showLoaded();
    ASSERT_TRUE(refresher.pausedUntil());
    const QString line = QStringLiteral("Checked 1 of 40 apps; the rest at 16:30. App Store Connect's hourly allowance is used up.");
    EXPECT_EQ(view->checksLineText(), line);
    const auto tiles = view->statusTiles().tiles();
    EXPECT_EQ(tiles[0].value, QStringLiteral("1 of 40 checked"));
    EXPECT_EQ(tiles[0].tint, StatusTiles::Tint::orange);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateHint() == line; }, patientMs));
    EXPECT_EQ(view->nextStepsPanel()->emptyStateTitle(), QStringLiteral("Nothing urgent in the apps checked so far."));
    QApplication::processEvents();
    for (auto *label : view->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(view.get())) continue;
        for (const char *good : {"All clear", "nice work"}) EXPECT_FALSE(label->text().contains(QLatin1String(good))) << label->text().toStdString();
    }
    render(*view, QStringLiteral("dashboard-checks-paused"));

    // The tray's refresh ten minutes later is a backfill, which stops sooner: it reads no app. What
    // Home knows doesn't fall with it: the app read at 15:30 still counts, said with when it was read.
    clock.advance(600);
    awaitSync(refresher.refresh(credentials.credentials()));
    // (The allowance App Store Connect told at 15:40 frees an hour after.)
    const QString known = QStringLiteral("Checked 1 of 40 apps at 15:30; the rest at 16:40. App Store Connect's hourly allowance is used up.");
    EXPECT_EQ(view->checksLineText(), known);
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("1 of 40 checked"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateHint() == known; }, patientMs));
    // Only time helps: the card speaks for the app known, and offers no Retry (a press would read an
    // app of the next hour's allowance and put the time the line says off); the line says when.
    EXPECT_EQ(view->nextStepsPanel()->emptyStateTitle(), QStringLiteral("Nothing urgent in the apps checked so far."));
    EXPECT_FALSE(view->nextStepsPanel()->emptyStateActions().contains(QStringLiteral("Retry")));

    // Once the hour has gone by, the rest are read: the line goes, and the focus app's tile is all clear again.
    // (An answer of the spent hour still on its way tells the allowance it is spent again,
    // so the hour is given back until a refresh goes through after the last of them.)
    asc.setAnswerFilter({});
    const QDateTime resumed = *refresher.pausedUntil();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        RequestAllowance::shared().forget(testCredentials().accountID());
        clock.set(resumed);
        awaitSync(refresher.refresh(credentials.credentials()));
        return !refresher.pausedUntil();
    }, patientMs));
    EXPECT_TRUE(view->checksLineText().isEmpty());
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("All clear"));
}

// Reviews fail for two of five apps and versions for two others: Home counts
// the one app both checks read and names the others, and the submissions
// tile counts the same. A later refresh (the tray's, the
// hourly one) that reads no app, its app list failing or the network gone,
// says so in place of that line, and nothing on the page is an all-clear.
// Retry on the next steps' card checks the apps again with the page.
TEST_F(DashboardViewTest, ChecksThatReadNoAppReplaceTheLineAndLeaveNoAllClear) {
    credentials.setCredentials(testCredentials());
    seedSales();   // today's cache: the sales need no request
    const auto serveApps = [&] {
        QList<QJsonObject> apps;
        const char *names[] = {"One", "Two", "Three", "Four", "Five"};
        for (int i = 0; i < 5; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i + 1), QString::fromLatin1(names[i])));
        asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    };
    serveApps();
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    for (const QByteArray app : {"a2", "a3"}) asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    for (const QByteArray app : {"a4", "a5"}) asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500));
    auto view = showLoaded();
    const QString failed = QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error).");
    EXPECT_EQ(view->checksLineText(),
              QStringLiteral("Checked 1 of 5 apps; the rest at %1. Couldn't read Two, Three, Four and Five: ").arg(nextRefreshText()) + failed);
    // The tile counts what the line counts.
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("1 of 5 checked"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent in the apps checked so far."; },
                                patientMs));

    // The tray's refresh a little later: the app list fails, or the network is gone.
    LiveStatsRefresher offline(stats, LiveStatsRefresher::Options{QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock, nullptr});
    struct Case {
        const char *name;
        LiveStatsRefresher &refresher;
        QString why;
    };
    const Case cases[] = {
        {"the app list failing", refresher, QStringLiteral("Couldn't load apps: ") + failed},
        {"offline", offline, QStringLiteral("Couldn't load apps: Couldn't reach App Store Connect.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASCService::forgetAppLists();
        asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 500));
        awaitSync(c.refresher.refresh(credentials.credentials()));
        const QString next = RateLimitWaits::untilText(clock.now().addSecs(LiveStatsModel::refreshInterval), clock.now(), clock.timeZone());
        EXPECT_TRUE(view->checksLineText().startsWith(QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1. ").arg(next) +
                                                      c.why))
            << view->checksLineText().toStdString();
        EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("Not checked"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps." &&
                   view->nextStepsPanel()->emptyStateHint() == view->checksLineText();
        }, patientMs)) << view->nextStepsPanel()->emptyStateHint().toStdString();
        EXPECT_EQ(view->nextStepsPanel()->emptyStateActions(), QStringList{"Retry"});
        expectNoAllClear(*view);
        render(*view, QStringLiteral("dashboard-checks-read-no-app-%1").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
    }

    // Retry: every list answers now, and the checks read every app: all clear, said once more.
    serveApps();
    for (const QByteArray app : {"a2", "a3"}) asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(dataList({})));
    for (const QByteArray app : {"a4", "a5"}) asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(dataList({})));
    view->nextStepsPanel()->pressRetry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent — nice work."; }, patientMs))
        << view->nextStepsPanel()->emptyStateTitle().toStdString();
    EXPECT_TRUE(view->checksLineText().isEmpty());
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("All clear"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// After a good refresh App Store Connect can't be read: the network is gone,
// or the app list answers 500 while every other list answers. The tray's
// refresh says the apps couldn't be checked; so does Retry on the next steps'
// card, which reads nothing this time either: no app counts as checked (not
// the focus app whose lists the page kept from the earlier load, nor the apps
// of the list it kept), the tile says what the line says, and Retry stays.
TEST_F(DashboardViewTest, ARetryThatReadsNoAppListCountsNoAppAndKeepsRetry) {
    credentials.setCredentials(testCredentials());
    seedSales();   // today's cache: the sales need no request
    const auto serveApps = [&] {
        QList<QJsonObject> apps;
        for (int i = 1; i <= 5; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
        asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    };
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    struct Case {
        const char *name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"offline", [&] { asc.setAnswerFilter([](const FakeServer::Request &, FakeServer::Response &response) { response.hangUp = true; }); }},
        {"the app list failing", [&] { asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 500)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        asc.setAnswerFilter({});
        serveApps();
        ASCService::forgetAppLists();
        clock.advance(LiveStatsRefresher::visitReuseSeconds);   // the visit refreshes anew
        auto view = showLoaded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent — nice work."; }, patientMs));
        ASSERT_TRUE(view->model().detailsRead());   // the focus app's lists, kept by the page

        c.breakIt();
        ASCService::forgetAppLists();
        awaitSync(refresher.refresh(credentials.credentials()));   // the tray's
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; }, patientMs));
        EXPECT_FALSE(view->checksLineText().contains(QStringLiteral("Tried again"))) << view->checksLineText().toStdString();
        clock.advance(42);
        const QString tried =
            QStringLiteral("\nTried again at %1; it failed again.").arg(clock.now().toTimeZone(berlin()).toString(QStringLiteral("HH:mm:ss")));
        view->nextStepsPanel()->pressRetry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->loader().isLoading() && !refresher.isRefreshing() && !view->model().isLoading(); },
                                    patientMs));
        settleEvents();
        ASSERT_TRUE(stats.checks());
        EXPECT_EQ(stats.checks()->checked, 0);
        const QString line = view->checksLineText();
        EXPECT_TRUE(line.startsWith(QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1. Couldn't load apps: ").arg(nextRefreshText())))
            << line.toStdString();
        // The press didn't go unanswered: the line says when it was tried, and that it failed again.
        EXPECT_TRUE(line.endsWith(tried)) << line.toStdString();
        EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("Not checked"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateHint() == line; }, patientMs))
            << view->nextStepsPanel()->emptyStateHint().toStdString();
        EXPECT_EQ(view->nextStepsPanel()->emptyStateTitle(), QStringLiteral("Couldn't check your apps."));
        EXPECT_EQ(view->nextStepsPanel()->emptyStateActions(), QStringList{"Retry"});
        expectNoAllClear(*view);
        // The note is that Retry's: the tray's next refresh, failing the same way, says only what it found.
        awaitSync(refresher.refresh(credentials.credentials()));
        EXPECT_TRUE(view->checksLineText().startsWith(QStringLiteral("Couldn't check your apps;"))) << view->checksLineText().toStdString();
        EXPECT_FALSE(view->checksLineText().contains(QStringLiteral("Tried again"))) << view->checksLineText().toStdString();
    }
    asc.setAnswerFilter({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// Every list of the account answers (the app list, each app's versions and reviews).
static void serveEveryList(AscFakeServer &asc) {
    asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a3/customerReviews", FakeServer::json(dataList({})));
}

// Home's states across refreshes: what a later read of the same kind found
// replaces what an earlier one said, whichever way in (the page's load, the
// tray's refresh, the refresh at the time a wait ends), on the line, the
// tiles, the next steps and the tray alike.
TEST_F(DashboardViewTest, ALaterReadReplacesWhatAnEarlierOneSaidOnEveryCard) {
    credentials.setCredentials(testCredentials());
    seedSales();   // today's cache: the sales need no request
    serveAccount();
    serveEveryList(asc);
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    const auto anyLabelSays = [](QWidget &view, const QString &text) {
        for (auto *label : view.findChildren<QLabel *>())
            if (label->isVisibleTo(&view) && label->text().contains(text)) return true;
        return false;
    };
    const auto appsBack = [&] {
        serveAccount();
        serveEveryList(asc);
        ASCService::forgetAppLists();
    };
    const auto expectNoTraceOf = [&](DashboardView &view, const QString &failure) {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !view.model().isLoading() && !refresher.isRefreshing() && view.checksLineText().isEmpty() &&
                   !view.reviewsCard().rowIDs().isEmpty();
        }, patientMs)) << view.checksLineText().toStdString();
        settleEvents();
        for (const auto &tile : view.statusTiles().tiles()) {
            EXPECT_NE(tile.value, QStringLiteral("—")) << tile.title.toStdString();
            EXPECT_FALSE(tile.subtitle.startsWith(QStringLiteral("Couldn't"))) << tile.subtitle.toStdString();
        }
        EXPECT_EQ(view.nextStepsPanel()->emptyStateTitle(), QStringLiteral("Nothing urgent — nice work."));
        EXPECT_FALSE(view.reviewsCard().showsRetry());
        EXPECT_FALSE(anyLabelSays(view, failure));
        EXPECT_TRUE(MenuBarPanelModel::hint(credentials.credentials(), stats).isEmpty()) << MenuBarPanelModel::hint(credentials.credentials(), stats).toStdString();
    };

    // Failure, then success: Home starts with the app list failing; the tray's refresh reads it and every app.
    {
        SCOPED_TRACE("failure then success");
        asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500","detail":"APPS-DOWN-500"}]})", 500));
        auto view = showLoaded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; }, patientMs));
        EXPECT_TRUE(view->nextStepsPanel()->emptyStateHint().contains(QStringLiteral("Couldn't load apps: "))) << view->nextStepsPanel()->emptyStateHint().toStdString();
        EXPECT_EQ(view->statusTiles().tiles()[1].subtitle, QStringLiteral("Couldn't load apps"));
        appsBack();
        awaitSync(refresher.refresh(credentials.credentials()));   // the tray's
        expectNoTraceOf(*view, QStringLiteral("APPS-DOWN-500"));
        EXPECT_TRUE(view->statusTiles().tiles()[1].value.startsWith(QStringLiteral("5"))) << view->statusTiles().tiles()[1].value.toStdString();

        // Success, then failure: the tray's next refresh can't list the apps. Every card says the list's failure, none an all-clear.
        asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500","detail":"APPS-DOWN-501"}]})", 500));
        ASCService::forgetAppLists();
        awaitSync(refresher.refresh(credentials.credentials()));
        EXPECT_TRUE(view->checksLineText().contains(QStringLiteral("Couldn't load apps: "))) << view->checksLineText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateHint() == view->checksLineText(); }, patientMs));
        EXPECT_EQ(view->nextStepsPanel()->emptyStateActions(), QStringList{"Retry"});
        EXPECT_TRUE(MenuBarPanelModel::hint(credentials.credentials(), stats).startsWith(QStringLiteral("Couldn't check your apps;")));
        expectNoAllClear(*view);

        // And back: the next refresh that reads everything leaves nothing of it.
        appsBack();
        awaitSync(refresher.refresh(credentials.credentials()));
        expectNoTraceOf(*view, QStringLiteral("APPS-DOWN-501"));
    }

    // The app list refused for an hour: it is named as the list's wait, not the sales'; no Retry while it holds;
    // the refresh at the time said reads every app, and nothing says the wait any more.
    {
        SCOPED_TRACE("a 429 on the list");
        const auto forget = qScopeGuard([account = testCredentials().accountID()] { RateLimitWaits::shared().forgetAskedWaits(account); });
        AnalyticsModel::removeCachedPoints(&defaults);   // the sales are asked for beside the list
        clock.advance(LiveStatsRefresher::visitReuseSeconds);   // a visit long after the last refresh: it refreshes
        asc.on("GET", "/v1/apps", tooManyRequests("3600"));
        ASCService::forgetAppLists();
        auto view = showLoaded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; }, patientMs));
        const QString until = RateLimitWaits::untilText(clock.now().addSecs(3600), clock.now(), clock.timeZone());
        EXPECT_TRUE(view->checksLineText().contains(QStringLiteral("Couldn't load apps: ") + rateLimitedText(qPrintable(until))))
            << view->checksLineText().toStdString();
        EXPECT_FALSE(view->checksLineText().contains(QStringLiteral("Couldn't load sales"))) << view->checksLineText().toStdString();
        EXPECT_TRUE(view->nextStepsPanel()->emptyStateActions().isEmpty()) << view->nextStepsPanel()->emptyStateActions().join(u',').toStdString();
        EXPECT_FALSE(view->reviewsCard().showsRetry());

        clock.advance(3600);
        seedSales();
        appsBack();
        awaitSync(refresher.refresh(credentials.credentials()));   // the refresh at the time said
        expectNoTraceOf(*view, QStringLiteral("asked Tolvaren to wait"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// A visit a few minutes after a refresh that read every app takes that
// refresh's checks as they are; when the visit's own app list then fails, the
// line says the failure as the tiles and the next steps do, never the earlier
// all-clear beside them.
TEST_F(DashboardViewTest, AVisitSoonAfterAWholeRefreshWhoseOwnListFailsSaysSoEverywhere) {
    credentials.setCredentials(testCredentials());
    seedSales();
    serveAccount();
    serveEveryList(asc);
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
    {
        auto view = showLoaded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent — nice work."; }, patientMs));
        ASSERT_TRUE(view->checksLineText().isEmpty()) << view->checksLineText().toStdString();
    }
    clock.advance(5 * 60);   // within the visit's reuse of that refresh, past the kept app list's freshness
    ASCService::forgetAppLists();
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500","detail":"APPS-DOWN-502"}]})", 500));
    auto view = showLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRefreshing() && view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; },
                                patientMs));
    EXPECT_TRUE(view->checksLineText().contains(QStringLiteral("Couldn't load apps: "))) << view->checksLineText().toStdString();
    EXPECT_TRUE(view->checksLineText().contains(QStringLiteral("APPS-DOWN-502"))) << view->checksLineText().toStdString();
    EXPECT_TRUE(view->nextStepsPanel()->emptyStateHint().contains(QStringLiteral("APPS-DOWN-502")))
        << view->nextStepsPanel()->emptyStateHint().toStdString();
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("—"));
    EXPECT_TRUE(MenuBarPanelModel::hint(credentials.credentials(), stats).startsWith(QStringLiteral("Couldn't check your apps;")));
    expectNoAllClear(*view);
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// The notifications that run the checks switched in Settings change Home at
// once: both off, no all-clear stands and Settings is offered; one back on,
// a refresh reads with it and Home says it is checking.
TEST_F(DashboardViewTest, NotificationsSwitchedInSettingsChangeHomeAtOnce) {
    credentials.setCredentials(testCredentials());
    seedSales();
    serveAccount();
    serveEveryList(asc);
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
    auto view = showLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent — nice work."; }, patientMs));

    defaults.setValue(UIKeys::notifyReviews.name, false);
    defaults.setValue(UIKeys::notifySubmissions.name, false);
    const QString off = QStringLiteral("Your apps aren't checked while new-review and submission notifications are off.");
    EXPECT_EQ(view->checksLineText(), off);
    // A setting, not a failure: the card's title says it, with Settings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == off; }, patientMs));
    EXPECT_TRUE(view->nextStepsPanel()->emptyStateHint().isEmpty());
    EXPECT_EQ(view->nextStepsPanel()->emptyStateActions(), QStringList{"Open Settings"});
    expectNoAllClear(*view);

    const int sent = asc.count();
    defaults.setValue(UIKeys::notifyReviews.name, true);
    EXPECT_EQ(view->checksLineText(), QStringLiteral("Checking…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRefreshing() && view->checksLineText() != QStringLiteral("Checking…"); }, patientMs));
    EXPECT_GT(asc.count(), sent);
    // The reviews were read, and nothing says the checks are off.
    EXPECT_TRUE(view->checksLineText().isEmpty()) << view->checksLineText().toStdString();
    ASSERT_TRUE(stats.checks());
    EXPECT_TRUE(stats.checks()->versionsOff);
    EXPECT_FALSE(view->nextStepsPanel()->emptyStateHint().contains(off));
    EXPECT_NE(view->nextStepsPanel()->emptyStateTitle(), off);
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// A refresh (the tray's) whose app list App Store Connect holds: from the
// moment it starts, the line, the tile and the next steps say the apps are
// being checked, not what the refresh before found; once it ends, they say
// what it read.
TEST_F(DashboardViewTest, ARefreshUnderWaySaysCheckingOverTheLastLineAtOnce) {
    credentials.setCredentials(testCredentials());
    seedSales();
    QList<QJsonObject> apps;
    for (int i = 1; i <= 3; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    auto view = showLoaded();
    const QString failed = QStringLiteral("Checked 2 of 3 apps; the rest at %1. Couldn't read App 2: ").arg(nextRefreshText());
    ASSERT_TRUE(view->checksLineText().startsWith(failed)) << view->checksLineText().toStdString();

    auto gate = std::make_shared<FakeServer::Gate>();
    auto held = FakeServer::json(dataList(apps));
    held.gate = gate;
    asc.on("GET", "/v1/apps", held);
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({})));
    ASCService::forgetAppLists();
    QCoro::connect(refresher.refresh(credentials.credentials()), &refresher, [] {});
    // At once, before any answer.
    EXPECT_EQ(view->checksLineText(), QStringLiteral("Checking…"));
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("Checking…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() >= 1; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Checking your apps…"; }, patientMs))
        << view->nextStepsPanel()->emptyStateTitle().toStdString();
    EXPECT_EQ(view->checksLineText(), QStringLiteral("Checking…"));
    render(*view, QStringLiteral("dashboard-checks-running"));

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRefreshing(); }, patientMs));
    EXPECT_TRUE(view->checksLineText().isEmpty()) << view->checksLineText().toStdString();
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("All clear"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// After an all-clear, a refresh whose app list App Store Connect holds: from
// the moment it starts the line, the tile, the next steps and the tray panel
// say the apps are being checked, and nothing says all is well while the list
// is out, whether the refresh is the tray's or the page's own load.
TEST_F(DashboardViewTest, ARefreshOverAnAllClearSaysCheckingAtOnceAndNeverTheAllClearWhileAReadIsOut) {
    credentials.setCredentials(testCredentials());
    seedSales();
    QList<QJsonObject> apps;
    for (int i = 1; i <= 3; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    auto view = showLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent — nice work."; }, patientMs));
    ASSERT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("All clear"));
    MenuBarPanel::Options trayOptions;
    trayOptions.live = &stats;
    trayOptions.credentials = &credentials;
    trayOptions.defaults = &defaults;
    trayOptions.clock = &clock;
    MenuBarPanel tray(store, trayOptions);
    ASSERT_NE(tray.updatedText(), QStringLiteral("Checking…"));

    struct Case {
        const char *name;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"the tray's refresh", [&] { QCoro::connect(refresher.refresh(credentials.credentials()), &refresher, [] {}); }},
        // A visit a quarter of an hour later reads anew.
        {"the page's visit",
         [&] {
             clock.advance(LiveStatsRefresher::visitReuseSeconds);
             view->hide();
             view->show();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<FakeServer::Gate>();
        auto held = FakeServer::json(dataList(apps));
        held.gate = gate;
        asc.on("GET", "/v1/apps", held);
        ASCService::forgetAppLists();
        c.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() >= 1; }, patientMs));
        EXPECT_EQ(view->checksLineText(), QStringLiteral("Checking…"));
        EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("Checking…"));
        EXPECT_EQ(tray.updatedText(), QStringLiteral("Checking…"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Checking your apps…"; }, patientMs))
            << view->nextStepsPanel()->emptyStateTitle().toStdString();
        expectNoAllClear(*view);
        if (&c == &cases[0]) render(*view, QStringLiteral("dashboard-checking-over-all-clear"));

        asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
        gate->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRefreshing() && !view->loader().isLoading(); }, patientMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == "Nothing urgent — nice work."; }, patientMs));
        EXPECT_TRUE(view->checksLineText().isEmpty()) << view->checksLineText().toStdString();
        EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("All clear"));
        EXPECT_NE(tray.updatedText(), QStringLiteral("Checking…"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// However a refresh after a whole one ends early, the submissions tile counts
// what the line counts: "N of M checked" where the line says "Checked N of M
// apps", "Not checked" where it couldn't check the apps.
TEST_F(DashboardViewTest, TheTileCountsWhatTheLineCountsInEveryEarlyEnd) {
    credentials.setCredentials(testCredentials());
    seedSales();
    QList<QJsonObject> apps;
    for (int i = 1; i <= 5; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
    const auto serveAll = [&] {
        asc.setAnswerFilter({});
        asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
        asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(dataList({})));
        asc.on("GET", "/v1/apps/a4/customerReviews", FakeServer::json(dataList({})));
        asc.setFallback([](const FakeServer::Request &request) {
            if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
            return FakeServer::json(dataList({}));
        });
    };
    const auto forget = [] {
        RateLimitWaits::shared().forgetAskedWaits(testCredentials().accountID());
        RequestAllowance::shared().forget(testCredentials().accountID());
    };
    auto forgetAtEnd = qScopeGuard(forget);
    serveAll();
    auto view = showLoaded();
    // The review lists answer 429 from the third request on.
    const auto reviewsRefusedFromTheThird = [&] {
        auto asked = std::make_shared<std::atomic<int>>(0);
        asc.setFallback([asked](const FakeServer::Request &request) {
            if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
            if (request.path.endsWith("/customerReviews") && ++*asked >= 3) return tooManyRequests("3600");
            return FakeServer::json(dataList({}));
        });
    };
    struct Case {
        const char *name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"review lists refused from the third request", reviewsRefusedFromTheThird},
        {"version lists refused", [&] { asc.on("GET", "/v1/apps/a2/appStoreVersions", tooManyRequests("3600")); }},
        {"one review list failing", [&] { asc.on("GET", "/v1/apps/a4/customerReviews", FakeServer::json(R"({"errors":[]})", 500)); }},
        {"the app list failing", [&] { asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 500)); }},
        {"the hour's allowance spent",
         [&] {
             asc.setAnswerFilter([](const FakeServer::Request &, FakeServer::Response &response) {
                 response.headers.append({QByteArrayLiteral("X-Rate-Limit"), QByteArrayLiteral("user-hour-lim:3600;user-hour-rem:0")});
             });
         }},
        // (Last: the day's sales are read from then on.)
        {"the sales refused for a wait",
         [&] {
             AnalyticsModel::removeCachedPoints(&defaults);
             asc.on("GET", "/v1/salesReports", tooManyRequests("3600"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        serveAll();
        ASCService::forgetAppLists();
        awaitSync(refresher.refresh(credentials.credentials()));
        ASSERT_TRUE(stats.checks() && stats.checks()->whole);

        clock.advance(60);
        c.breakIt();
        ASCService::forgetAppLists();
        awaitSync(refresher.refresh(credentials.credentials()));
        const QString line = view->checksLineText();
        ASSERT_FALSE(line.isEmpty());
        const QRegularExpression count(QStringLiteral("^Checked (\\d+) of (\\d+) apps"));
        const auto counted = count.match(line);
        const QString tile = view->statusTiles().tiles()[0].value;
        const QString said = counted.hasMatch() ? QStringLiteral("%1 of %2 checked").arg(counted.captured(1), counted.captured(2))
                                                : QStringLiteral("Not checked");
        EXPECT_EQ(tile, said) << line.toStdString();
        expectNoAllClear(*view);
        // Where only time helps, the line says when the apps are checked again, and no Retry is offered.
        ASSERT_TRUE(stats.checks());
        if (stats.checks()->triesAgainAt) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateHint() == line; }, patientMs))
                << view->nextStepsPanel()->emptyStateHint().toStdString();
            EXPECT_TRUE(line.contains(RateLimitWaits::untilText(*stats.checks()->triesAgainAt, clock.now(), clock.timeZone())))
                << line.toStdString();
            EXPECT_FALSE(view->nextStepsPanel()->emptyStateActions().contains(QStringLiteral("Retry")));
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

TEST_F(DashboardViewTest, OneHomeLoadAsksForTheAppListOnce) {
    ASCCredentials complete = testCredentials();
    complete.vendorNumber = QStringLiteral("85012345");   // the live refresh runs its review and version checks too
    credentials.setCredentials(complete);
    seedSales();   // today's cache: the sales need no request
    serveAccount();
    auto view = makeView();
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    view->show();
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));

    const auto requests = asc.requests();
    const auto count = [&](const QByteArray &path) {
        return std::count_if(requests.begin(), requests.end(), [&](const FakeServer::Request &r) { return r.path == path; });
    };
    // The cards read the page's model; the live checks go over the same list.
    EXPECT_EQ(count("/v1/apps"), 1);
    EXPECT_EQ(count("/v1/apps/a3/customerReviews"), 1);    // only the checks ask for another app's reviews
    EXPECT_EQ(count("/v1/apps/a3/appStoreVersions"), 1);
    EXPECT_EQ(view->pickerEntries(), (QStringList{"✓ Pocket Ledger", "Tide Tables", "Moon Phases"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// The window drops Home's page when another tool opens and builds a new one on the way back.
TEST_F(DashboardViewTest, EachVisitAsksForTheAppListOnceAlsoAfterLeavingMidLoad) {
    ASCCredentials complete = testCredentials();
    complete.vendorNumber = QStringLiteral("85012345");
    credentials.setCredentials(complete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    seedSales();
    serveAccount();
    const auto appLists = [&] {
        const auto requests = asc.requests();
        return std::count_if(requests.begin(), requests.end(), [](const FakeServer::Request &r) { return r.path == "/v1/apps"; });
    };
    const auto visit = [&] {
        auto view = makeView();
        QSignalSpy loaded(view.get(), &DashboardView::loaded);
        view->show();
        EXPECT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));
        EXPECT_EQ(view->pickerText(), "Pocket Ledger");
    };
    visit();
    EXPECT_EQ(appLists(), 1);
    visit();
    EXPECT_EQ(appLists(), 1);   // the list of a moment ago is fresh
    ASCService::forgetAppLists();   // as when it no longer is
    visit();
    EXPECT_EQ(appLists(), 2);

    // Away while the app list is on its way: the page goes, and the next visit loads in full.
    ASCService::forgetAppLists();
    auto gate = std::make_shared<FakeServer::Gate>();
    auto held = FakeServer::json(dataList({appItem("a1", "Pocket Ledger")}));
    held.gate = gate;
    asc.on("GET", "/v1/apps", held);
    {
        auto view = makeView();
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    }
    settleEvents();
    gate->open();
    serveAccount();
    visit();
    EXPECT_EQ(appLists(), 4);   // the list never read isn't kept
}

// Every control of a Home that couldn't read the account, its Retry buttons
// and the next steps' buttons among them, shows when Tab reaches it.
TEST_F(DashboardViewTest, EveryControlOfAFailedHomeShowsItsFocus) {
    FocusRing::install();
    std::unique_ptr<DashboardView> view;
    ASSERT_NO_FATAL_FAILURE(showAppsDown(view));
    ASSERT_TRUE(view->reviewsCard().showsRetry());
    view->resize(760, 520);   // the detail column of the smallest window
    QStringList reached;
    const auto unmarked = FocusWalk::unmarkedStopsOfWindow(view.get(), &reached);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(reached.filter(QStringLiteral("\"Retry\"")).size(), 2) << reached.join(QLatin1Char('\n')).toStdString();
}

// A Home with every card filled, at the detail column of the smallest window
// and of the usual one: Tab goes from the app picker down the page line by
// line (the apps grid, the stages and Pull before the tiles and the quick
// actions below them), never back up.
TEST_F(DashboardViewTest, TabOnAFilledHomeGoesAsThePageReads) {
    signIn();
    seedSales();
    seedStore();
    serveAccount();
    auto view = makeView();
    ReadingOrder::follow(view.get());
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    view->show();
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasStoreFacts() && view->nextStepsPanel(); }, patientMs));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), patientMs));
    for (const QSize size : {QSize(760, 520), QSize(960, 700)}) {
        view->resize(size);
        settleEvents();
        const auto breaks = FocusWalk::readingOrderBreaks(view.get(), view.get());
        EXPECT_TRUE(breaks.isEmpty()) << size.width() << " px: " << breaks.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(DashboardViewTest, AFailedLoadSaysWhyAndRetryLoadsAgain) {
    std::unique_ptr<DashboardView> view;
    ASSERT_NO_FATAL_FAILURE(showAppsDown(view));
    NextStepsPanel &steps = *view->nextStepsPanel();
    EXPECT_EQ(steps.emptyStateActions(), QStringList{"Retry"});   // not the good-news card's audit
    EXPECT_TRUE(steps.emptyStateHint().contains("APPS-DOWN-7731")) << steps.emptyStateHint().toStdString();
    EXPECT_EQ(view->reviewsCard().emptyText(), "Couldn't load apps.");
    EXPECT_TRUE(view->reviewsCard().reasonText().contains("APPS-DOWN-7731")) << view->reviewsCard().reasonText().toStdString();
    EXPECT_TRUE(view->reviewsCard().showsRetry());
    // Nothing is suggested from an account that wasn't read (the icon set
    // being empty would otherwise outrank nothing and stay pinned all day).
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasStoreFacts(); }, patientMs));
    EXPECT_FALSE(view->shownItems().contains(QStringLiteral("suggestion")));
    EXPECT_FALSE(defaults.contains(DashboardKeys::todaySuggestion));
    render(*view, QStringLiteral("dashboard-failed-load"));

    // The service is back: Retry on the card reads the account.
    serveAccount();
    steps.pressRetry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pickerText() == "Pocket Ledger" && !view->reviewsCard().rowIDs().isEmpty(); }, patientMs));
    // The day's suggestion comes from what was read: the unanswered reviews.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownItems().contains(QStringLiteral("suggestion")); }, patientMs));
    EXPECT_EQ(view->suggestionCard().suggestion().tool, SidebarItem(SidebarItem::reviews));
    EXPECT_EQ(defaults.value(DashboardKeys::todaySuggestion).toObject().value("action").toString(), QStringLiteral("reviews"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateTitle() != "Couldn't check your apps."; }, patientMs));
    EXPECT_FALSE(view->reviewsCard().showsRetry());

    // Only the reviews fail: the card gives their reason, and its Retry reads them again.
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(R"({"errors":[{"status":"500","detail":"REVIEWS-DOWN-42"}]})", 500));
    view->chooseApp("a1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->reviewsCard().showsRetry(); }, patientMs));
    EXPECT_EQ(view->reviewsCard().emptyText(), "Couldn't load reviews.");
    EXPECT_TRUE(view->reviewsCard().reasonText().contains("REVIEWS-DOWN-42")) << view->reviewsCard().reasonText().toStdString();
    serveAccount();
    view->reviewsCard().pressRetry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->reviewsCard().rowIDs().size() == 3; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

TEST_F(DashboardViewTest, RetryShowsItIsTryingSaysAfreshThatItFailedAndAsksTheSubscriptionsAgain) {
    ASCCredentials complete = testCredentials();
    complete.vendorNumber = QStringLiteral("85012345");
    credentials.setCredentials(complete);
    seedSales();   // today's cache: the sales need no request
    asc.on("GET", "/v1/apps", appsDown());
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"status":"503","detail":"REPORTS-DOWN"}]})", 503));
    const auto subscriptionDays = [&] {
        const auto requests = asc.requests();
        return std::count_if(requests.begin(), requests.end(), [](const FakeServer::Request &r) {
            return r.path == "/v1/salesReports" && QUrlQuery(QString::fromLatin1(r.query)).queryItemValue("filter[reportType]") == "SUBSCRIPTION";
        });
    };
    auto view = showLoaded();
    ASSERT_TRUE(view->nextStepsPanel());
    NextStepsPanel &steps = *view->nextStepsPanel();
    auto *subscriptions = view->findChild<SubscriptionsCard *>();
    ASSERT_TRUE(subscriptions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateTitle() == "Couldn't check your apps." && subscriptions->bodyKind() == "error"; },
                                patientMs));
    EXPECT_FALSE(steps.emptyStateHint().contains("Tried again")) << steps.emptyStateHint().toStdString();
    const auto daysAsked = subscriptionDays();
    EXPECT_GE(daysAsked, 1);

    // Retry: while the request is under way, the cards say they are trying.
    auto gate = std::make_shared<FakeServer::Gate>();
    auto held = appsDown();
    held.gate = gate;
    asc.on("GET", "/v1/apps", held);
    auto heldReports = FakeServer::json(R"({"errors":[{"status":"503","detail":"REPORTS-DOWN"}]})", 503);
    heldReports.gate = gate;
    asc.on("GET", "/v1/salesReports", heldReports);
    steps.pressRetry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() >= 2; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateTitle() == "Checking your apps…"; }, patientMs))
        << steps.emptyStateTitle().toStdString();
    EXPECT_EQ(steps.emptyStateHint(), "Trying again…");
    EXPECT_TRUE(steps.emptyStateActions().isEmpty());
    EXPECT_EQ(view->reviewsCard().emptyText(), "Trying again…");
    EXPECT_FALSE(view->reviewsCard().showsRetry());
    // The subscriptions card's failure is asked again as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return subscriptionDays() > daysAsked; }, patientMs));

    // It fails again, and says so as a new failure.
    clock.advance(42);
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateTitle() == "Couldn't check your apps."; }, patientMs));
    EXPECT_TRUE(steps.emptyStateHint().contains("APPS-DOWN-7731")) << steps.emptyStateHint().toStdString();
    EXPECT_TRUE(steps.emptyStateHint().contains("Tried again at 15:30:42; it failed again.")) << steps.emptyStateHint().toStdString();
    EXPECT_TRUE(view->reviewsCard().reasonText().contains("Tried again at 15:30:42")) << view->reviewsCard().reasonText().toStdString();
    EXPECT_EQ(steps.emptyStateActions(), QStringList{"Retry"});
    // So does the subscriptions card, in its own failure line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptions->bodyKind() == "error"; }, patientMs));
    const QString failure = subscriptions->errorText();
    EXPECT_TRUE(failure.contains("REPORTS-DOWN")) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith("\nTried again at 15:30:42; it failed again.")) << failure.toStdString();
    const auto labels = subscriptions->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *label) { return label->isVisible() && label->text() == failure; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

TEST_F(DashboardViewTest, ARateLimitedAccountSaysWhatAppStoreConnectAsked) {
    signIn();
    asc.on("GET", "/v1/apps", tooManyRequests("3600"));
    auto view = showLoaded();
    ASSERT_TRUE(view->nextStepsPanel());
    NextStepsPanel &steps = *view->nextStepsPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateTitle() == "Couldn't check your apps."; }, patientMs));
    const QString told = rateLimitedText("16:30");
    EXPECT_TRUE(steps.emptyStateHint().contains(told)) << steps.emptyStateHint().toStdString();
    // Only time helps until then: no Retry, which would be refused unsent.
    EXPECT_TRUE(steps.emptyStateActions().isEmpty()) << steps.emptyStateActions().join(u',').toStdString();
    EXPECT_TRUE(view->reviewsCard().reasonText().contains(told)) << view->reviewsCard().reasonText().toStdString();
    const auto requests = asc.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const FakeServer::Request &r) { return r.path == "/v1/apps"; }), 1);

    // Each card says when Home tries again: at the end of the wait.
    EXPECT_TRUE(steps.emptyStateHint().contains(told + QStringLiteral(" Tolvaren tries again then."))) << steps.emptyStateHint().toStdString();
    EXPECT_TRUE(view->reviewsCard().reasonText().contains(told + QStringLiteral(" Tolvaren tries again then.")))
        << view->reviewsCard().reasonText().toStdString();

    // The wait ends (the page is told then): without checks that go on then (no Vendor Number), the page reads again itself.
    serveAccount();
    endAskedWait(*view, QDateTime(QDate(2026, 5, 17), QTime(16, 30), berlin()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && view->reviewsCard().rowIDs().size() == 3; }, patientMs));
    EXPECT_FALSE(view->model().appsError());
    EXPECT_NE(steps.emptyStateTitle(), QStringLiteral("Couldn't check your apps."));
    const auto after = asc.requests();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const FakeServer::Request &r) { return r.path == "/v1/apps"; }), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// A wait App Store Connect asked for when it answered the focus app's reviews
// or versions: no card offers a Retry (it would send nothing) and each says
// when Home tries again. When the wait ends the cards say it is over (Retry
// back), and the refresh that goes on then reads everything, which leaves no
// trace of the wait; where no refresh goes on (the checks off), the page reads
// again itself.
TEST_F(DashboardViewTest, AWaitAskedForByTheFocusAppsListsOffersNoRetryAnywhere) {
    struct Case {
        const char *name;
        QByteArray refusedPath;
        QString failure;   // what the next steps' card names
        bool checksOn;
    };
    const Case cases[] = {
        {"the reviews", "/v1/apps/a1/customerReviews", QStringLiteral("Couldn't load reviews: "), true},
        {"the versions", "/v1/apps/a1/appStoreVersions", QStringLiteral("Couldn't load versions: "), true},
        {"the reviews, with the checks off", "/v1/apps/a1/customerReviews", QStringLiteral("Couldn't load reviews: "), false},
    };
    credentials.setCredentials(testCredentials());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto forget = qScopeGuard([account = testCredentials().accountID()] { RateLimitWaits::shared().forgetAskedWaits(account); });
        clock.advance(LiveStatsRefresher::visitReuseSeconds);   // a visit that refreshes and reads anew
        DashboardModel::forgetKeptDetails();
        ASCService::forgetAppLists();
        defaults.setValue(UIKeys::notifyReviews.name, c.checksOn);
        defaults.setValue(UIKeys::notifySubmissions.name, c.checksOn);
        seedSales();
        serveAccount();
        serveEveryList(asc);
        asc.on("GET", c.refusedPath, tooManyRequests("3600"));
        const QDateTime waitEnds = clock.now().addSecs(3600);
        const QString told = rateLimitedText(qPrintable(RateLimitWaits::untilText(waitEnds, clock.now(), clock.timeZone())));
        auto view = showLoaded();
        ASSERT_TRUE(view->nextStepsPanel());
        NextStepsPanel &steps = *view->nextStepsPanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRefreshing() && steps.emptyStateTitle() == "Couldn't check your apps."; }, patientMs))
            << steps.emptyStateTitle().toStdString();
        EXPECT_EQ(steps.emptyStateHint(), c.failure + told + QStringLiteral(" Tolvaren tries again then."));
        EXPECT_TRUE(steps.emptyStateActions().isEmpty()) << steps.emptyStateActions().join(u',').toStdString();
        const bool reviews = c.refusedPath.endsWith("customerReviews");
        if (reviews) {
            EXPECT_FALSE(view->reviewsCard().showsRetry());
            EXPECT_EQ(view->reviewsCard().reasonText(), told + QStringLiteral(" Tolvaren tries again then."));
        } else {
            EXPECT_EQ(view->reviewsCard().rowIDs().size(), 3);
        }
        // The checks, held by the same wait, go on at its end.
        EXPECT_EQ(refresher.pausedUntil().has_value(), c.checksOn);

        asc.on("GET", c.refusedPath, reviews ? FakeServer::json(dataList({})) : FakeServer::json(dataList({versionItem("v3", "2.4", "IN_REVIEW")})));
        endAskedWait(*view, waitEnds);
        if (c.checksOn) {
            const QString over = ASCError::waitOverText(RateLimitWaits::untilText(waitEnds, clock.now(), clock.timeZone()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateHint().contains(over); }, patientMs)) << steps.emptyStateHint().toStdString();
            EXPECT_EQ(steps.emptyStateActions(), QStringList{"Retry"});
            awaitSync(refresher.refresh(credentials.credentials()));   // the refresh at the time said
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return !view->model().isLoading() && !refresher.isRefreshing() && steps.emptyStateTitle() == "Nothing urgent — nice work.";
            }, patientMs)) << steps.emptyStateTitle().toStdString();
            EXPECT_TRUE(view->checksLineText().isEmpty()) << view->checksLineText().toStdString();
        } else {
            // No failure left: the card says what Settings hold, as the line does.
            const QString off = QStringLiteral("Your apps aren't checked while new-review and submission notifications are off.");
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return !view->model().isLoading() && !view->model().reviewsFailed() && steps.emptyStateTitle() == off;
            }, patientMs)) << steps.emptyStateTitle().toStdString();
            EXPECT_EQ(view->checksLineText(), off);
        }
        EXPECT_FALSE(view->reviewsCard().showsRetry());
        EXPECT_TRUE(view->reviewsCard().reasonText().isEmpty()) << view->reviewsCard().reasonText().toStdString();
        EXPECT_FALSE(steps.emptyStateHint().contains(QStringLiteral("asked Tolvaren to wait"))) << steps.emptyStateHint().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// A peer that takes a request and hangs up without a word (a proxy that
// drops held connections): Qt sends it again on its own, and this peer holds
// that try unanswered. Home doesn't wait on it: it says at once that the
// connection closed, instead of "Loading…" through every try.
TEST_F(DashboardViewTest, AnAppListDroppedUnansweredEndsTheLoadAfterOneWait) {
    signIn();
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QList<QByteArray> apps;
    bool droppedOne = false;
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
        while (auto *socket = peer.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray head = socket->readAll();
                const QByteArray path = head.split(' ').value(1).split('?').first();
                if (path != "/v1/apps") return socket->abort();   // the page's other requests fail plainly
                apps.append(path);
                if (!std::exchange(droppedOne, true)) socket->abort();   // the first try: dropped; later ones held
            });
        }
    });
    auto view = makeView(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.serverPort())));
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel() && view->nextStepsPanel()->emptyStateTitle() == "Couldn't check your apps."; },
                                patientMs));
    EXPECT_LE(apps.size(), 2);   // Qt's own try again may be on the wire already; nothing more
    EXPECT_TRUE(view->nextStepsPanel()->emptyStateHint().contains(Http::droppedText())) << view->nextStepsPanel()->emptyStateHint().toStdString();
    EXPECT_TRUE(view->reviewsCard().reasonText().contains(Http::droppedText())) << view->reviewsCard().reasonText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// Without a vendor number no sales are asked for, and the Downloads card says
// why it shows a dash rather than an average of nothing; once the number is
// saved, the sales are read and the reason goes.
TEST_F(DashboardViewTest, WithoutAVendorNumberTheDownloadsCardSaysWhatIsMissing) {
    signIn();
    serveAccount();
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"status":"404","code":"NOT_FOUND"}]})", 404));
    auto view = showLoaded();
    DownloadsCardView &card = view->downloadsCard();
    EXPECT_EQ(card.todayText(), QStringLiteral("\u2014"));
    EXPECT_EQ(card.averageText(), ASCError::missingVendorNumber().description());
    const auto salesAsked = [&] {
        const auto requests = asc.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto &r) { return r.path == "/v1/salesReports"; });
    };
    EXPECT_EQ(salesAsked(), 0);

    ASCCredentials complete = credentials.credentials();
    complete.vendorNumber = QStringLiteral("85012345");
    credentials.setCredentials(complete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return salesAsked() > 0; }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.averageText() != ASCError::missingVendorNumber().description(); }, patientMs))
        << card.averageText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// Checks that only Settings can start (no Vendor Number; both notifications
// that run them off) say so, and the card offers Settings, not a Retry that
// would change nothing: on the tab that fixes it, not whichever was open last.
TEST_F(DashboardViewTest, ChecksOnlySettingsCanStartOfferSettings) {
    seedSales();
    serveAccount();
    struct Case {
        const char *name;
        QString vendor;
        bool notificationsOn;
        QString line;
        QString tab;
    };
    const Case cases[] = {
        {"no vendor number", QString(), true, QStringLiteral("Your apps aren't checked without a Vendor Number: add it in Settings."),
         QStringLiteral("App Store Connect")},
        {"notifications off", QStringLiteral("85012345"), false,
         QStringLiteral("Your apps aren't checked while new-review and submission notifications are off."), QStringLiteral("Notifications")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValue(UIKeys::notifyReviews.name, c.notificationsOn);
        defaults.setValue(UIKeys::notifySubmissions.name, c.notificationsOn);
        ASCCredentials complete = testCredentials();
        complete.vendorNumber = c.vendor;
        credentials.setCredentials(complete);
        auto view = showLoaded();
        // A state the user chose, no failure: the line is the card's title.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->nextStepsPanel()->emptyStateTitle() == c.line; }, patientMs))
            << view->nextStepsPanel()->emptyStateTitle().toStdString();
        EXPECT_EQ(view->checksLineText(), c.line);
        EXPECT_TRUE(view->nextStepsPanel()->emptyStateHint().isEmpty());
        EXPECT_EQ(view->nextStepsPanel()->emptyStateActions(), QStringList{"Open Settings"});
        settingsOpened.clear();
        view->findChild<QPushButton *>(QStringLiteral("emptyAction"))->click();
        EXPECT_EQ(settingsOpened, QStringList{c.tab});
        if (c.vendor.isEmpty()) {
            // The subscriptions card, which reads nothing either, opens the same tab.
            auto *subscriptions = view->findChild<QWidget *>(QStringLiteral("subscriptions"));
            QPushButton *open = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (open = subscriptions->findChild<QPushButton *>(QStringLiteral("openSettings"))); }, patientMs));
            settingsOpened.clear();
            open->click();
            EXPECT_EQ(settingsOpened, QStringList{c.tab});
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// With submission notifications off the version check doesn't run: a review
// check that read some apps gives the line its count, but the submissions
// tile read no app's state and says "Not checked", not the line's count.
TEST_F(DashboardViewTest, TheSubmissionsTileCountsNoAppWhenTheVersionCheckIsOff) {
    seedSales();
    defaults.setValue(UIKeys::notifyReviews.name, true);
    defaults.setValue(UIKeys::notifySubmissions.name, false);
    ASCCredentials complete = testCredentials();
    complete.vendorNumber = QStringLiteral("85012345");
    credentials.setCredentials(complete);
    QList<QJsonObject> apps;
    for (int i = 1; i <= 3; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    asc.on("GET", "/v1/apps/a3/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    auto view = showLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->checksLineText().startsWith(QStringLiteral("Checked 2 of 3 apps")); }, patientMs))
        << view->checksLineText().toStdString();
    EXPECT_EQ(view->statusTiles().tiles()[0].value, QStringLiteral("Not checked"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// Settings an older version saved with an identifier the settings form
// refuses (a trailing space): Home greets no returning user as a new one (no
// welcome card) but names the field to fix in Settings, and a refused vendor number is one to
// fix, not one to add. Nothing is read with the refused value.
TEST_F(DashboardViewTest, AStoredIdentifierTheFormRefusesIsNamedForFixing) {
    const QString service = testKeyringService();
    ASCCredentials account = testCredentials();
    account.vendorNumber = QStringLiteral("85012345");
    {
        CredentialsStore saved(defaults, service);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isIdle(); }, patientMs));
        saved.setCredentials(account);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isIdle(); }, patientMs));
    }
    const auto removeKey = qScopeGuard([&] { awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount))); });
    const QJsonObject record = defaults.value(QStringLiteral("Tolvaren.ASCCredentials.Public")).toObject();
    serveAccount();
    const struct {
        const char *recordKey;
        const char *subtitle;
        const char *downloadsReason;   // none: not this case's to check
    } cases[] = {
        {"issuerID", "Fix the Issuer ID in Settings \u2192 App Store Connect: the one saved isn't well formed, so nothing is read with it.",
         nullptr},
        {"keyID", "Fix the Key ID in Settings \u2192 App Store Connect: the one saved isn't well formed, so nothing is read with it.", nullptr},
        {"vendorNumber", "Here's what's happening with your apps today.",
         "Fix the Vendor Number in Settings \u2192 App Store Connect: the one saved isn't well formed, so nothing is read with it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recordKey);
        QJsonObject older = record;
        older.insert(QString::fromLatin1(c.recordKey), record.value(QString::fromLatin1(c.recordKey)).toString() + u' ');
        defaults.setValue(QStringLiteral("Tolvaren.ASCCredentials.Public"), older);
        CredentialsStore keys(defaults, service);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isIdle() && keys.isLoaded(); }, patientMs));
        asc.clear();
        auto view = makeView({}, &keys);
        QSignalSpy loaded(view.get(), &DashboardView::loaded);
        view->show();
        ASSERT_TRUE(loaded.wait(patientMs));
        EXPECT_EQ(view->subtitleText(), QString::fromUtf8(c.subtitle));
        EXPECT_FALSE(view->shownItems().contains(QStringLiteral("welcome"))) << view->shownItems().join(u'|').toStdString();
        if (c.downloadsReason) EXPECT_EQ(view->downloadsCard().averageText(), QString::fromUtf8(c.downloadsReason));
        for (const auto &request : asc.requests()) {
            EXPECT_NE(request.path, QByteArray("/v1/salesReports"));
            if (c.recordKey != std::string("vendorNumber")) ADD_FAILURE() << "sent without " << c.recordKey << ": " << request.path.toStdString();
        }
        view.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return keys.isIdle() && !refresher.isRefreshing(); }, patientMs));
    }
}

// App Store Connect refuses the sales for too many requests: the Downloads
// card gives its reason whole, wrapped within the card, in Home's part of a
// 1200x780 and of a 960x600 window.
TEST_F(DashboardViewTest, ARefusedSalesDayIsReadWholeOnTheDownloadsCard) {
    credentials.setCredentials(testCredentials());   // with its vendor number: the sales are asked for
    serveAccount();
    asc.on("GET", "/v1/salesReports", tooManyRequests("3600"));
    auto view = showLoaded();
    const QString told = rateLimitedText("16:30");
    DownloadsCardView &card = view->downloadsCard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.averageText().contains(told); }, patientMs)) << card.averageText().toStdString();
    // The refresh ended there, before its checks: Home says the apps weren't
    // checked, why, and when they are (a refresh goes on then by itself).
    EXPECT_EQ(view->checksLineText(), QStringLiteral("Couldn't check your apps; Tolvaren tries again at 16:30. Couldn't load sales: ") + told);
    EXPECT_TRUE(refresher.pausedUntil());
    expectNoAllClear(*view);
    QLabel *reason = nullptr;
    for (auto *label : card.findChildren<QLabel *>()) {
        if (label->text() == card.averageText()) reason = label;
    }
    ASSERT_TRUE(reason);
    for (const QSize size : {QSize(960, 780), QSize(720, 600)}) {
        view->resize(size);
        settleEvents();
        Screenshot::capture(card, QStringLiteral("dashboard-sales-refused-%1").arg(size.width()));
        const QRect inCard(reason->mapTo(&card, QPoint(0, 0)), reason->size());
        EXPECT_TRUE(card.rect().contains(inCard)) << size.width();
        EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << size.width();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

TEST_F(DashboardViewTest, ARetrysNoteBelongsToThatRetryAlone) {
    std::unique_ptr<DashboardView> view;
    ASSERT_NO_FATAL_FAILURE(showAppsDown(view));
    NextStepsPanel &steps = *view->nextStepsPanel();
    steps.pressRetry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.emptyStateHint().contains("Tried again at"); }, patientMs));

    // Another app chosen: its load is no retry, and its failure carries no note.
    const auto reviewsDown = FakeServer::json(R"({"errors":[{"status":"500","detail":"REVIEWS-DOWN-42"}]})", 500);
    auto gate = std::make_shared<FakeServer::Gate>();
    auto held = reviewsDown;
    held.gate = gate;
    asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a2/customerReviews", held);
    view->chooseApp("a2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_NE(steps.emptyStateTitle(), "Checking your apps…");
    EXPECT_NE(steps.emptyStateHint(), "Trying again…");
    EXPECT_NE(view->reviewsCard().emptyText(), "Trying again…");
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && view->reviewsCard().showsRetry(); }, patientMs));
    EXPECT_FALSE(steps.emptyStateHint().contains("Tried again")) << steps.emptyStateHint().toStdString();
    EXPECT_FALSE(view->reviewsCard().reasonText().contains("Tried again")) << view->reviewsCard().reasonText().toStdString();

    // A Retry that fails says so once more; the next account's failure doesn't.
    view->reviewsCard().pressRetry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->reviewsCard().reasonText().contains("Tried again at"); }, patientMs));
    const ASCCredentials other = otherAccount(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    credentials.setCredentials(other);
    ASSERT_TRUE(loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && steps.emptyStateTitle() == "Couldn't check your apps."; },
                                patientMs));
    EXPECT_FALSE(steps.emptyStateHint().contains("Tried again")) << steps.emptyStateHint().toStdString();
    EXPECT_FALSE(view->reviewsCard().reasonText().contains("Tried again")) << view->reviewsCard().reasonText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

TEST_F(DashboardViewTest, TheFocusAppListOfALargeAccountScrollsTakesTypingAndFitsTheSmallestWindow) {
    signIn();
    QList<QJsonObject> apps;
    for (int i = 1; i <= 230; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0'))));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
    auto view = makeView();
    view->resize(960, 600);
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    view->show();
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsPicker(); }, patientMs));

    // Reached and opened from the keyboard: the list every screen's app picker is.
    auto *picker = view->findChild<QPushButton *>(QStringLiteral("focusAppPicker"));
    ASSERT_TRUE(picker);
    AppPickerChecks::expectLargeListTakesTypingAndEnter(*view, *picker, [&] { return view->pickerPopup(); },
                                                        {230, QStringLiteral("✓ App 001"), QStringLiteral("app 21"), 10, QStringLiteral("App 210"),
                                                         QStringLiteral("dashboard-focus-app-list")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->pickerText() == "App 211"; }, patientMs));
    EXPECT_EQ(view->model().selectedAppID(), std::optional<QString>(QStringLiteral("a211")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// A focus app with a 2,000-character name, in the detail area of the smallest
// window: the capsule cuts the name and leaves the greeting its room.
TEST_F(DashboardViewTest, ALongFocusAppNameLeavesTheGreetingWhole) {
    signIn();
    asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", QStringLiteral("Lengthy ").repeated(250).trimmed())})));
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
    auto view = makeView();
    view->resize(720, 600);
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    view->show();
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsPicker(); }, patientMs));
    settleEvents();
    const auto labels = view->findChildren<ElidingLabel *>();
    const auto greeting = std::find_if(labels.begin(), labels.end(), [&](ElidingLabel *label) { return label->fullText() == view->greetingText(); });
    ASSERT_NE(greeting, labels.end());
    EXPECT_FALSE((*greeting)->isCut()) << view->greetingText().toStdString();
    auto *picker = view->findChild<QPushButton *>(QStringLiteral("focusAppPicker"));
    ASSERT_TRUE(picker);
    EXPECT_GT(picker->width(), 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
}

// Home is open on the first account's record day when the credentials are
// replaced: dropping evaluates nothing, so the second account is never pinned
// the first account's suggestion, then or once its own (empty) account loads.
TEST_F(DashboardViewTest, AReplacedAccountIsNeverPinnedTheSuggestionOfTheOldOne) {
    signIn();
    seedSales();
    const ASCCredentials other = otherAccount();
    serveAccount();
    asc.onHandler("GET", "/v1/apps", [other](const FakeServer::Request &request) {
        if (tokenClaims(request.bearerToken()).value("iss").toString() == other.issuerID) return FakeServer::json(dataList({}));
        return FakeServer::json(dataList({appItem("a1", "Pocket Ledger")}));
    });
    auto view = makeView();
    QSignalSpy loaded(view.get(), &DashboardView::loaded);
    view->show();
    ASSERT_TRUE(loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloadsCard().todayText() == "180"; }, patientMs));
    const QString oldTitle = view->suggestionCard().suggestion().title;
    ASSERT_TRUE(AccountRecord::belongsTo(defaults, DashboardKeys::todaySuggestion, testCredentials().accountID()));
    const auto pinnedFor = [&](const ASCCredentials &account) {
        if (!AccountRecord::belongsTo(defaults, DashboardKeys::todaySuggestion, account.accountID())) return QString();
        return defaults.value(DashboardKeys::todaySuggestion).toObject().value("title").toString();
    };
    ASSERT_EQ(pinnedFor(testCredentials()), oldTitle);

    credentials.setCredentials(other);
    EXPECT_EQ(pinnedFor(other), QString());   // the drop pinned nothing
    EXPECT_FALSE(view->shownItems().contains(QStringLiteral("suggestion")));
    loaded.clear();
    ASSERT_TRUE(loaded.wait(patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().appsListed(); }, patientMs));
    EXPECT_NE(pinnedFor(other), oldTitle);
    if (view->shownItems().contains(QStringLiteral("suggestion"))) {
        EXPECT_NE(view->suggestionCard().suggestion().title, oldTitle);
    }
}

TEST_F(DashboardViewTest, UntilTheKeyringHandsOverTheKeyEveryCardSaysItIsLoading) {
    signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));   // the key an earlier run saved
    serveAccount();
    KeyringSecret::holdReads();   // the keyring hasn't answered: its unlock prompt is still open
    auto release = qScopeGuard([] { KeyringSecret::releaseReads(); });
    CredentialsStore late(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Dashboard"));
    auto view = makeView({}, &late);
    QSignalSpy panels(view.get(), &DashboardView::panelsAdded);
    view->show();
    ASSERT_TRUE(!panels.isEmpty() || panels.wait(patientMs));
    settleEvents();

    // Saved credentials are loading: no welcome card, and no good news about an account never read.
    EXPECT_FALSE(view->shownItems().contains(QStringLiteral("welcome")));
    EXPECT_FALSE(view->shownItems().contains(QStringLiteral("suggestion")));   // nothing to suggest from yet
    EXPECT_EQ(view->subtitleText(), "Here's what's happening with your apps today.");
    const auto tiles = view->statusTiles().tiles();
    ASSERT_GE(tiles.size(), 2);
    EXPECT_EQ(tiles[0].value, QStringLiteral("—"));
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("Loading…"));
    EXPECT_EQ(tiles[1].subtitle, QStringLiteral("Loading…"));
    ASSERT_NE(view->nextStepsPanel(), nullptr);
    EXPECT_EQ(view->nextStepsPanel()->emptyStateTitle(), QStringLiteral("Checking your apps…"));
    // What the page waits for is said, as on every other screen.
    EXPECT_EQ(view->nextStepsPanel()->emptyStateHint(), CredentialsWatch::readingText());
    EXPECT_EQ(view->reviewsCard().emptyText(), CredentialsWatch::readingText());
    EXPECT_EQ(view->downloadsCard().averageText(), CredentialsWatch::readingText());
    EXPECT_EQ(asc.count(), 0);

    KeyringSecret::releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->statusTiles().tiles().first().value == QStringLiteral("1 in review"); }, patientMs));
    EXPECT_EQ(view->pickerText(), "Pocket Ledger");
    // Without a vendor number the live checks don't run, and the card says so rather than that all is well.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view->nextStepsPanel()->emptyStateTitle() == QStringLiteral("Your apps aren't checked without a Vendor Number: add it in Settings.");
    }, patientMs));
    EXPECT_EQ(view->checksLineText(), view->nextStepsPanel()->emptyStateTitle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return late.isIdle(); }, patientMs));
}

// Home's counts are grouped as the locale groups them; the text shared on a
// record day keeps the plain digits its post is written with.
TEST(HomeCounts, AreGroupedWhileTheSharedRecordKeepsPlainDigits) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QList<QUrl> opened;
    DownloadsCardView card([&](const QUrl &url) { opened.append(url); });
    DownloadsCardView::Figures figures;
    figures.todaysDownloads = 10793;
    figures.average = 9000;
    figures.storedBest = 10793;
    card.setFigures(figures);
    EXPECT_EQ(card.todayText(), QStringLiteral("10,793"));
    EXPECT_EQ(card.averageText(), QStringLiteral("vs 9,000 average / 7 days"));
    card.pressShare();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              "🎉 New personal best: 10793 downloads today. Tracking with Tolvaren.");

    SinceVisitCard since;
    since.setCounts({123456, 1200, 2});
    EXPECT_EQ(since.shownTexts(), (QStringList{"123,456 downloads", "1,200 new reviews", "2 submissions moved"}));
}
