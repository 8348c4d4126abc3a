// The next-steps card, the apps grid card and the tray panel as widgets:
// what they show for a seeded store, where their buttons lead, and how they
// render (set TOLVAREN_SCREENSHOT_DIR to keep the images).
#include "DashboardFixture.h"

#include "connect/RateLimitWaits.h"

#include "analytics/AnalyticsModel.h"
#include "dashboard/AppsGridModel.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/MenuBarPanelModel.h"
#include "dashboard/SharedReads.h"
#include "ui/UIKeys.h"
#include "dashboard/views/AppsGridCard.h"
#include "dashboard/views/MenuBarPanel.h"
#include "dashboard/views/NextStepsPanel.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A card on a window-coloured page of a dashboard column's width.
struct Page {
    // Adding the card to this widget's layout makes the widget its parent, so a card made with new
    // is deleted together with the page and the tests never delete it themselves.
    QWidget widget;
    explicit Page(QWidget *card, int width = 960) {
        widget.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(card);
        // The stretch takes up spare height, so the card keeps its own height at the top of the
        // page.
        layout->addStretch();
        // Fixing the width first leaves only the height for adjustSize to settle.
        widget.setFixedWidth(width);
        widget.adjustSize();
    }
};

// Laid out as a scrolling column would: the height its width needs.
QImage shot(QWidget &widget, const QString &name) {
    // The widget must already have a layout, as it is used below without a check. It is shown
    // before it is measured, so that pending layout work has been done when the height is asked
    // for, and it stays shown after the picture is taken.
    widget.show();
    QApplication::processEvents();
    QApplication::processEvents();
    widget.layout()->activate();
    const int height = widget.layout()->totalHeightForWidth(widget.width());
    widget.resize(widget.width(), height);
    return Screenshot::capture(widget, name);
}

// A null image ends this helper but not the calling test, which goes on with its next line. The
// count has to exceed the limit, so an image of exactly 40 colours fails; a card that drew nothing
// but its background would have far fewer.
void expectDrawn(const QImage &image, int colours = 40) {
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(Screenshot::colourCount(image), colours);
}

// The picture is split along its diagonal: pixel (0, 63) adds up to 63 and gets the first colour,
// (1, 63) adds up to 64 and gets the second. The large flat areas keep their exact colour when the
// picture is scaled.
QByteArray twoTonePng(const QColor &a, const QColor &b) {
    QImage image(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, x + y < 64 ? a : b);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG is written through the buffer into bytes, which needs the buffer open for writing
    // first.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}

struct HomeCardsTest : DashboardFixture {
    // The cards write their navigation here and the assertions read it back. Each test gets its
    // own, since googletest builds a new fixture object for every test.
    SidebarSelectionStore sidebar;

    // Inserts a draft whose keywords are set but short, 19 characters, so it earns the
    // ".keywords.short" step and not ".keywords.empty". The stored draft is returned, and its id
    // is what the tests build step IDs from.
    MetadataDraft draft(const QString &name, const QString &appName, const QString &subtitle, int minutesAgo) {
        auto d = MetadataDraft::create(name);
        d.appName = appName;
        d.subtitle = subtitle;
        d.keywords = QStringLiteral("notes,journal,diary");
        // A larger minutesAgo means an older draft: 90 puts the change 5400 seconds back. The
        // cards list the newest first, so this sets the order.
        d.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        return insert(d);
    }

    // The panel has no parent yet; the caller hands it to a Page, which then owns it. It is given
    // pointers to the fixture's settings and sidebar, which outlive anything local to a test.
    NextStepsPanel *nextSteps() { return new NextStepsPanel(store, NextStepsPanel::Options{&defaults, &sidebar}); }
};

TEST_F(HomeCardsTest, NextStepsFollowTheDraftsDismissalsAndSettings) {
    auto *panel = nextSteps();
    Page page(panel);
    EXPECT_FALSE(panel->showsScopePicker());   // no drafts, no steps
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_TRUE(panel->showsExplainer());

    const auto d = draft(QStringLiteral("Untitled draft"), {}, {}, 5);
    EXPECT_TRUE(panel->showsScopePicker());    // the store's change reached the card
    const QString key = d.id.toString();
    // A step ID is the draft's id followed by the step's suffix. Three are listed out of the nine
    // this draft has, as the scope for everything shows at the end of the test.
    EXPECT_EQ(panel->listedStepIDs(), (QStringList{key + ".title.empty", key + ".subtitle.empty", key + ".keywords.short"}));

    // The action hands the draft over, then opens the tool.
    panel->pressAction(key + ".keywords.short");
    EXPECT_EQ(sidebar.pendingDraftID(), key);
    EXPECT_EQ(sidebar.selection(), SidebarItem::keywordOpportunity);

    // A dismissed step makes room for the next one; with all gone the empty card shows, the picker stays.
    panel->pressDismiss(key + ".title.empty");
    EXPECT_EQ(panel->listedStepIDs().first(), key + ".subtitle.empty");
    // The guard ends the loop after 20 presses if a dismissal ever failed to shorten the list;
    // with nine steps in all, that is more than enough.
    for (int guard = 0; guard < 20 && !panel->listedStepIDs().isEmpty(); ++guard) panel->pressDismiss(panel->listedStepIDs().first());
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_TRUE(panel->showsScopePicker());

    // The explainer's stages and the audit button never hand a draft over.
    sidebar.setPendingDraftID(std::nullopt);
    panel->pressStage(0);
    EXPECT_EQ(sidebar.selection(), SidebarItem::keywordResearch);
    panel->pressOpenAudit();
    EXPECT_EQ(sidebar.selection(), SidebarItem::asoAudit);
    EXPECT_FALSE(sidebar.pendingDraftID());

    // Hiding the explainer brings the header's button; folding hides both it and the picker.
    panel->pressHideExplainer();
    EXPECT_TRUE(panel->showsExplainerButton());
    panel->pressFold();
    EXPECT_FALSE(panel->showsExplainerButton());
    EXPECT_FALSE(panel->showsScopePicker());
    EXPECT_TRUE(panel->listedStepIDs().isEmpty());

    // A new card (the dashboard shown again) keeps the settings and forgets the dismissals.
    panel->pressFold();
    defaults.setValue(DashboardKeys::nextStepsScope, QStringLiteral("everything"));   // reads like "top"
    // The first card dismissed every step over this same store and settings. Three steps here
    // therefore mean that dismissals are kept by the card itself, while the hidden explainer came
    // through the settings.
    NextStepsPanel again(store, NextStepsPanel::Options{&defaults, &sidebar});
    EXPECT_FALSE(again.showsExplainer());
    EXPECT_EQ(again.listedStepIDs().size(), 3);
    again.chooseScope(NextSteps::allScope);
    EXPECT_EQ(again.listedStepIDs().size(), 9);
}

TEST_F(HomeCardsTest, AStepHandsItsDraftOnlyToAToolThatTakesItAndNoFurther) {
    auto older = MetadataDraft::create(QStringLiteral("Older"));
    older.updatedAt = QDateTime::currentDateTimeUtc().addDays(-3);
    older = insert(older);
    auto newer = MetadataDraft::create(QStringLiteral("Newer"));
    newer.updatedAt = QDateTime::currentDateTimeUtc();
    newer = insert(newer);
    const QList<MetadataDraft> drafts{newer, older};   // the editor's order: newest first
    auto *panel = nextSteps();
    Page page(panel);
    // The steps pressed below belong to the older draft and are more than the short list holds, so
    // the full scope is needed to have them all listed.
    panel->chooseScope(NextSteps::allScope);
    const QString key = older.id.toString();

    std::optional<QString> pendingWhenShown;
    // The pending draft is noted at the moment the selection changes, which is when a tool would
    // be opened. Reading it after the press would not show whether the draft was handed over
    // before the change.
    QObject::connect(&sidebar, &SidebarSelectionStore::selectionChanged, &sidebar, [&] { pendingWhenShown = sidebar.pendingDraftID(); });
    struct Case {
        const char *step;
        SidebarItem tool;
        bool takesDraft;
    };
    const QList<Case> cases{
        {".keywords.empty", SidebarItem::keywordResearch, false},
        {".track", SidebarItem::keywordResearch, false},
        {".shots", SidebarItem::screenshotStudio, false},
        {".title.empty", SidebarItem::metadataEditor, true},
        {".audit", SidebarItem::asoAudit, true},
        {".preview", SidebarItem::searchPreview, true},
    };
    for (const auto &c : cases) {
        // Starting from home makes every press a real change of selection. The first two cases
        // both lead to keywordResearch, so without this the second would start on the tool it
        // opens.
        sidebar.setSelection(SidebarItem::home);
        panel->pressAction(key + QLatin1String(c.step));
        EXPECT_EQ(sidebar.selection(), c.tool) << c.step;
        EXPECT_EQ(pendingWhenShown, c.takesDraft ? std::optional<QString>(key) : std::nullopt) << c.step;
        // Whether or not the tool took the draft, the next tool the user picks
        // in the sidebar opens on its own choice (the newest draft), even one
        // that takes drafts.
        const SidebarItem next = c.tool == SidebarItem::metadataEditor ? SidebarItem::asoAudit : SidebarItem::metadataEditor;
        // The next tool takes drafts and is never the one already open: asoAudit follows
        // metadataEditor, and metadataEditor follows every other tool.
        sidebar.setSelection(next);
        EXPECT_FALSE(pendingWhenShown) << c.step;
        // Both drafts are offered, the older one included, so an empty answer means that no
        // hand-over is left and not that its draft couldn't be found.
        EXPECT_FALSE(sidebar.resolvePendingDraft(drafts)) << c.step;
    }
}

TEST_F(HomeCardsTest, AppsGridHeaderBodyAndNavigation) {
    int pullSheets = 0;
    // The callback only counts, so no sheet opens during the test. The lookup address is the
    // machine's own, which keeps artwork lookups off the network.
    AppsGridCard::Options options{&defaults, &sidebar, QUrl(QStringLiteral("http://127.0.0.1:9")), [&pullSheets](QWidget *) { ++pullSheets; }};
    auto *card = new AppsGridCard(store, options);
    Page page(card);
    EXPECT_TRUE(card->countText().isEmpty());
    EXPECT_FALSE(card->showsPullButton());
    EXPECT_TRUE(card->showsEmptyState());
    card->pressFold();
    EXPECT_FALSE(card->showsPullButton());   // folded without drafts: no way into the sheet
    EXPECT_FALSE(card->showsBody());
    card->pressFold();

    const auto older = draft(QStringLiteral("Older"), {}, {}, 90);
    EXPECT_EQ(card->countText(), QStringLiteral("1 app"));
    const auto newer = draft(QStringLiteral("n"), QStringLiteral("Newer"), QStringLiteral("Sub"), 1);
    EXPECT_EQ(card->countText(), QStringLiteral("2 apps"));
    // A tile is titled with the app name if there is one and with the draft's name otherwise:
    // "Newer" is the app name of the draft called "n", while "Older" has no app name.
    EXPECT_EQ(card->tileTitles(), (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
    EXPECT_FALSE(card->showsPullButton());   // expanded: the grid's last tile pulls instead
    // The titles are known at once, but the tiles themselves may be made later, so the test waits
    // for both before it presses anything on them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->tileCount() == 2; }, patientMs));

    // Index 1 is the older draft, as the newest comes first.
    card->pressChip(1, SidebarItem::searchPreview);
    EXPECT_EQ(sidebar.selection(), SidebarItem::searchPreview);
    EXPECT_EQ(sidebar.pendingDraftID(), older.id.toString());
    card->clickTile(0);
    EXPECT_EQ(sidebar.selection(), SidebarItem::metadataEditor);
    EXPECT_EQ(sidebar.pendingDraftID(), newer.id.toString());

    // The last tile pulls wherever it is clicked, its words as much as its symbol.
    page.widget.show();
    QLabel *pullWords = nullptr;
    for (auto *label : card->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Pull another app")) pullWords = label;
    }
    ASSERT_NE(pullWords, nullptr);
    // The click goes to the label and not to the tile around it, so the count rises only if clicks
    // on the words reach the pull action.
    QTest::mouseClick(pullWords, Qt::LeftButton);
    EXPECT_EQ(pullSheets, 1);

    card->pressFold();
    EXPECT_TRUE(card->showsPullButton());
    card->pressPull();
    EXPECT_EQ(pullSheets, 2);
    EXPECT_TRUE(defaults.read(DashboardKeys::yourAppsCollapsed));
    // On screen the grid slides shut before it goes, and opens to its full height again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->showsBody(); }, patientMs));
    card->pressFold();
    // The body counts as shown as soon as it starts to open, so this needs no wait, unlike the
    // closing above.
    EXPECT_TRUE(card->showsBody());
    QWidget *tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto *widget : card->findChildren<QWidget *>()) {
            // Tiles are found by their accessible name, which is the app's title. Only a visible
            // one will do, because the body is reached from it below.
            if (widget->accessibleName() == QStringLiteral("Newer") && widget->isVisible()) tile = widget;
        }
        return tile != nullptr;
    }, patientMs));
    // The body is two parents above a tile, so this line depends on how the grid is nested. Its
    // maximum height is limited while it slides; QWIDGETSIZE_MAX means the limit has been lifted,
    // without which rows added later would be cut off.
    QWidget *body = tile->parentWidget()->parentWidget();
    EXPECT_TRUE(QTest::qWaitFor([&] { return body->maximumHeight() == QWIDGETSIZE_MAX; }, patientMs));
}

TEST_F(HomeCardsTest, ATileLooksItsArtworkUpWhenFirstDrawn) {
    FakeServer itunes;
    const QByteArray artwork = twoTonePng(QColor(20, 120, 220), QColor(250, 200, 40));
    // One server plays both the lookup and the image host. The reply names a 512x512 picture, but
    // only the 1024x1024 path is served, so the artwork arrives only if the card asks for the
    // larger size.
    itunes.on("GET", "/lookup",
              FakeServer::json(QByteArray(R"({"results":[{"artworkUrl512":")") + itunes.url().toEncoded() + R"(/a/512x512bb.png"}]})"));
    itunes.on("GET", "/a/1024x1024bb.png", FakeServer::text(artwork, 200, "image/png"));
    auto d = MetadataDraft::create(QStringLiteral("Lookup"));
    // The bundle ID has to be on the draft for the lookup, which is why the draft is built here
    // and not with the helper, which sets none.
    d.cachedBundleID = QStringLiteral("com.example.lookup");
    d = insert(d);

    auto *card = new AppsGridCard(store, AppsGridCard::Options{&defaults, &sidebar, itunes.url(), {}});
    EXPECT_EQ(itunes.count(), 0);   // nothing before a tile is drawn
    Page page(card);
    // Taking this picture is what draws the tile for the first time and so starts the lookup.
    shot(page.widget, QStringLiteral("apps-grid-lookup-before"));
    // The artwork is saved on the draft, so the store shows when it has arrived. The two requests
    // counted next are the lookup and the image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(store.fetch<MetadataDraft>(d.id)->cachedIconData); }, patientMs));
    EXPECT_EQ(itunes.count(), 2);
    const QImage after = shot(page.widget, QStringLiteral("apps-grid-lookup-after"));
    // The artwork's two colours are on the tile now.
    bool blue = false;
    // One pixel of exactly the first colour settles it, and both loops stop there.
    for (int y = 0; y < after.height() && !blue; ++y)
        for (int x = 0; x < after.width() && !blue; ++x) blue = after.pixelColor(x, y) == QColor(20, 120, 220);
    EXPECT_TRUE(blue);
}

TEST_F(HomeCardsTest, TrayPanelFiguresAndActions) {
    LiveStatsModel live(&defaults);
    int refreshes = 0;
    // This engine stands in for the network and only counts its calls. The co_return makes the
    // lambda a coroutine, as the engine must return a task.
    live.setRefreshEngine([&refreshes](ASCCredentials) -> QCoro::Task<> {
        ++refreshes;
        co_return;
    });
    QList<SalesPoint> points;
    for (int i = 0; i < 8; ++i) {
        SalesPoint p;
        p.date = QDateTime(QDate(2026, 4, 1).addDays(i), QTime(0, 0), QTimeZone::utc());
        // Seven days of 10 and then one of 15 give an average of 10 and a change of (15 - 10) /
        // 10, or 50%.
        p.units = i == 7 ? 15 : 10;
        points.append(p);
    }
    live.applySalesPoints(points);
    // The figures were read five minutes before the app's clock, which isn't the system's.
    const FixedClock clock(QDateTime(QDate(2026, 4, 9), QTime(9, 30), QTimeZone::utc()));
    live.setLastUpdated(clock.now().addSecs(-300));
    // The pill adds the three counts up: 2 + 1 + 2 makes 5.
    live.setNewReviewCount(2);
    live.setStateChangeCount(1);
    live.setRankChangeCount(2);
    insert(ScreenshotProject::create(QStringLiteral("one")));
    insert(ScreenshotProject::create(QStringLiteral("two")));
    draft(QStringLiteral("d"), QStringLiteral("App"), {}, 1);
    for (int i = 0; i < 4; ++i) {
        auto item = ChecklistItem::create(QStringLiteral("Task"), {}, ChecklistCategory::general, i);
        // Items 0 to 2 are done and item 3 isn't, so progress is 3 of 4, or 75%.
        item.isDone = i < 3;
        insert(item);
    }

    // The keychain service name belongs to this test alone, which keeps its entries apart from the
    // app's and from other tests'.
    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.TrayPanel"));
    // The credentials settle asynchronously, so the panel is built only once the store is idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    QStringList opened;
    // The options carry plain pointers to locals. All of them are declared before the panel and so
    // are destroyed after it.
    MenuBarPanel::Options options;
    options.live = &live;
    options.credentials = &credentials;
    options.defaults = &defaults;
    options.openWindow = [&opened](const QString &id) { opened.append(id); };
    options.version = QStringLiteral("1.4.2");
    options.clock = &clock;
    MenuBarPanel panel(store, options);
    EXPECT_EQ(panel.updatedText(), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(panel.changeText(), QStringLiteral("▲ 50%"));
    EXPECT_EQ(panel.averageText(), QStringLiteral("7-day avg: 10"));
    EXPECT_EQ(panel.unreadPillText(), QStringLiteral("5"));
    EXPECT_EQ(panel.progressText(), QStringLiteral("75%"));
    EXPECT_EQ(panel.counterTexts(), (QStringList{"2 Screens", "0 Icons", "0 Promos", "1 Drafts"}));
    EXPECT_EQ(panel.hintText(), QStringLiteral("Connect App Store Connect in Settings to see live numbers."));

    expectDrawn(shot(panel, QStringLiteral("tray-panel")));
    // A refresh started by showing the panel gets its chance to run here, so the zero below isn't
    // merely read too early.
    settleEvents();
    EXPECT_EQ(refreshes, 0);   // without credentials showing the panel loads nothing
    // An explicit refresh reaches the engine even without credentials, unlike showing the panel.
    panel.refreshNow();
    EXPECT_EQ(refreshes, 1);

    panel.markAllSeen();
    EXPECT_TRUE(panel.unreadPillText().isEmpty());
    EXPECT_FALSE(defaults.read(UIKeys::menuBarHasUnread));

    // Only the help window open: a new main window is asked for.
    QWidget help;
    help.setWindowTitle(QStringLiteral("Tolvaren Help"));
    help.show();
    // The visible help window must not pass for a main window; the titles are what tells the two
    // apart here.
    panel.newProject(int(MenuBarPanelModel::ProjectKind::screenshot));
    EXPECT_EQ(opened, QStringList{QStringLiteral("main")});
    // The new project is numbered after those already stored: two exist, so it becomes "Screenshot
    // 3".
    EXPECT_EQ(store.fetch<ScreenshotProject>().last().name, QStringLiteral("Screenshot 3"));
    EXPECT_EQ(panel.counterTexts().first(), QStringLiteral("3 Screens"));
    // With a main window open it is raised instead.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Tolvaren"));
    main.show();
    panel.openMainWindow();
    // The count stays at 1, as raising the open window asks for no new one.
    EXPECT_EQ(opened.size(), 1);
    panel.openHelp();
    EXPECT_EQ(opened.last(), QStringLiteral("help"));
}

// The last run saved the dot without a count: the pill is the dot alone, not "0".
TEST_F(HomeCardsTest, ADotSavedWithoutACountShowsThePillWithoutZero) {
    // The settings are written before the model is built, because it takes its saved state from
    // them.
    defaults.setValue(UIKeys::menuBarHasUnread, true);
    defaults.setValue(UIKeys::menuBarUnreadCount, 0);
    LiveStatsModel live(&defaults);
    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.TrayDot"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    MenuBarPanel::Options options;
    options.live = &live;
    options.credentials = &credentials;
    options.defaults = &defaults;
    MenuBarPanel panel(store, options);
    EXPECT_TRUE(panel.showsUnreadPill());
    EXPECT_EQ(panel.unreadPillText(), QString());
    // Once a real count arrives, its number joins the dot.
    live.setNewReviewCount(2);
    EXPECT_EQ(panel.unreadPillText(), QStringLiteral("2"));
}

TEST_F(HomeCardsTest, TheTrayPanelShowsADashAndTheReasonUntilFiguresAreRead) {
    // Offline from the start: no cached sales, and App Store Connect answers every request with an error.
    AscFakeServer asc;
    // The fallback answers whatever request has no route of its own, so the sales and the apps
    // both fail with 503.
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(R"({"errors":[{"status":"503"}]})", 503); });
    LiveStatsModel live(&defaults);
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, nullptr});
    live.setRefreshEngine([&refresher](ASCCredentials credentials) { return refresher.refresh(std::move(credentials)); });
    const QString service = QStringLiteral("com.ulmora.Tolvaren.Tests.TrayOffline");
    CredentialsStore credentials(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    auto complete = testCredentials();
    // App Store Connect's sales reports are requested by vendor number, so the shared test
    // credentials are completed with one.
    complete.vendorNumber = QStringLiteral("85012345");
    credentials.setCredentials(complete);

    MenuBarPanel::Options options;
    options.live = &live;
    options.credentials = &credentials;
    options.defaults = &defaults;
    options.openWindow = [](const QString &) {};
    options.version = QStringLiteral("1.4.2");
    MenuBarPanel panel(store, options);
    EXPECT_EQ(panel.todayText(), QStringLiteral("—"));   // nothing read yet
    panel.show();   // showing the panel refreshes
    // The hint can show the sales' failure before the apps' is known. Waiting for the refresher to
    // finish as well makes both lines available.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.hintText().startsWith(QStringLiteral("Couldn't load sales: ")) && !refresher.isRefreshing(); },
                                patientMs));
    // Each failure's first line: the sales', then that the apps weren't checked and why.
    const QStringList lines = panel.hintText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << panel.hintText().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("503")));
    ASSERT_TRUE(refresher.nextRefreshAt());
    // The expected text is built from the refresher's own retry time, so it holds at whatever hour
    // and in whatever time zone the test runs.
    const QString unchecked = QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1. Couldn't load apps: "
                                             "App Store Connect answered HTTP 503 (Service Unavailable).")
                                  .arg(RateLimitWaits::untilText(*refresher.nextRefreshAt(), QDateTime::currentDateTimeUtc(),
                                                                 QTimeZone::systemTimeZone()));
    EXPECT_EQ(lines[1], unchecked);
    EXPECT_EQ(panel.todayText(), QStringLiteral("—"));
    EXPECT_EQ(panel.averageText(), QStringLiteral("7-day avg: —"));
    EXPECT_TRUE(panel.changeText().isEmpty());
    expectDrawn(shot(panel, QStringLiteral("tray-panel-offline")), 10);

    // Today's figures arrive (another screen read them, as the app follows its cache): the count
    // replaces the dash and the sales' reason goes; the apps still weren't checked.
    SharedReads::followSalesCache(live, defaults, [] { return testCredentials().accountID(); });
    SalesPoint yesterday;
    yesterday.date = QDateTime::currentDateTimeUtc().addDays(-1);
    yesterday.units = 12;
    // The points are saved under the same test credentials whose account ID the follower above was
    // given; for another account the panel would not pick them up.
    AnalyticsModel::saveCachedPoints(testCredentials(), {yesterday}, QDateTime::currentDateTimeUtc(), &defaults);
    panel.refreshNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.todayText() == QStringLiteral("12") && panel.hintText() == unchecked; }, patientMs))
        << panel.hintText().toStdString();
    // The latest day is left out of the average: had the 12 been counted, 12 / 7 would be cut to
    // 1, not 0.
    EXPECT_EQ(panel.averageText(), QStringLiteral("7-day avg: 0"));
    // Saving the credentials and refreshing must both have ended before the key is removed, or a
    // late write could put it back. The removal is then waited for, so nothing stays in the
    // keychain after the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle() && !refresher.isRefreshing(); }, patientMs));
    awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
}

TEST_F(HomeCardsTest, CardsRenderWithASeededStore) {
    const auto a = draft(QStringLiteral("a"), QStringLiteral("Sample Notes"), QStringLiteral("Quick notes, tags and search"), 3);
    auto withIcon = draft(QStringLiteral("b"), QStringLiteral("Pocket Ledger"), {}, 60 * 30);
    withIcon.cachedIconData = ExternalData(twoTonePng(QColor(40, 170, 90), QColor(240, 240, 240)));
    withIcon.cachedBundleID = QStringLiteral("com.example.ledger");
    // The helper has already inserted this draft, so the icon and bundle ID are added by saving it
    // again, not by a second insert.
    store.save(withIcon);
    draft(QStringLiteral("Untitled draft"), {}, {}, 60 * 24 * 3);
    Q_UNUSED(a);

    Page steps(nextSteps());
    expectDrawn(shot(steps.widget, QStringLiteral("next-steps")));
    AppsGridCard::Options options{&defaults, &sidebar, QUrl(QStringLiteral("http://127.0.0.1:9")), [](QWidget *) {}};
    Page grid(new AppsGridCard(store, options));
    expectDrawn(shot(grid.widget, QStringLiteral("apps-grid")));

    AppsGridCard::Options emptyOptions = options;
    ObjectStore empty;
    // Opening returns an error on failure and nothing on success, hence the ASSERT_FALSE. The file
    // is a separate one, so this store holds no drafts.
    ASSERT_FALSE(empty.open(folder.path(QStringLiteral("empty.sqlite"))));
    Page nothing(new AppsGridCard(empty, emptyOptions));
    expectDrawn(shot(nothing.widget, QStringLiteral("apps-grid-empty")), 10);
}

TEST_F(HomeCardsTest, FiveHundredDraftsStayWithinReach) {
    QList<MetadataDraft> drafts;
    for (int i = 0; i < 500; ++i) {
        auto d = MetadataDraft::create(QStringLiteral("App %1").arg(i));
        // Every seventh draft, from 0 to 497, has no app name: 72 of the 500. This mixes both
        // kinds of title in the grid.
        d.appName = i % 7 == 0 ? QString() : QStringLiteral("Application number %1 with a long name").arg(i);
        d.subtitle = QStringLiteral("Subtitle %1").arg(i);
        d.cachedBundleID = QStringLiteral("com.example.app%1").arg(i);
        d.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-i * 3600);
        drafts.append(d);
    }
    // All drafts go in with a single call, so the store isn't asked to insert 500 times.
    ASSERT_FALSE(store.insert(drafts));

    FakeServer itunes;
    // An empty result offers no picture to fetch, so the request count stands for lookups alone.
    itunes.on("GET", "/lookup", FakeServer::json(R"({"results":[]})"));
    // The scope is set before the panel is made, as a new panel reads it from the settings.
    defaults.setValue(DashboardKeys::nextStepsScope, NextSteps::allScope);
    auto *steps = nextSteps();
    Page stepsPage(steps);
    EXPECT_EQ(steps->listedStepIDs().size(), 50);   // "All" lists a batch at a time
    expectDrawn(shot(stepsPage.widget, QStringLiteral("next-steps-500")));

    auto *grid = new AppsGridCard(store, AppsGridCard::Options{&defaults, &sidebar, itunes.url(), [](QWidget *) {}});
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(grid);
    QScrollArea area;
    // The column follows the width of the viewport but may grow taller than it, so most of the 500
    // tiles lie below the visible 760 pixels.
    area.setWidgetResizable(true);
    area.setWidget(column);
    area.resize(1000, 760);
    expectDrawn(Screenshot::capture(area, QStringLiteral("apps-grid-500")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->tileCount() == 500; }, patientMs));   // the rest fill in batches
    // Only the tiles in view asked the store.
    EXPECT_TRUE(QTest::qWaitFor([&] { return itunes.count() > 0; }, patientMs));
    // Room for any further lookups to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return itunes.answering() == 0; }, patientMs));
    settleEvents();
    // The waits above come first because a count read too early would pass for the wrong reason.
    // The limit leaves room for the tiles in view and stays far below 500, which a lookup for each
    // draft would reach.
    EXPECT_LT(itunes.count(), 40);
}

TEST_F(HomeCardsTest, HostileNamesKeepTheCardsWithinTheColumn) {
    // The name has 5000 wide letters without a space to wrap at, then a right-to-left override
    // character and markup that a label could take for rich text.
    const QString huge = QString(QStringLiteral("W")).repeated(5000) + QStringLiteral("\u202e<b>x</b>");
    auto d = MetadataDraft::create(huge);
    d.subtitle = huge;
    d.cachedBundleID = huge;
    insert(d);
    auto *steps = nextSteps();
    auto *grid = new AppsGridCard(store, AppsGridCard::Options{&defaults, &sidebar, QUrl(QStringLiteral("http://127.0.0.1:9")), [](QWidget *) {}});
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->addWidget(steps);
    layout->addWidget(grid);
    column.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->tileCount() == 1; }, patientMs));
    QApplication::processEvents();
    // A label that demanded room for its whole text would force the column far wider than this.
    // The minimum is the stricter check, since the layout can't shrink below it; the preferred
    // width may be larger but must not follow the name either.
    EXPECT_LT(column.minimumSizeHint().width(), 900);
    EXPECT_LT(column.sizeHint().width(), 2000);
}
