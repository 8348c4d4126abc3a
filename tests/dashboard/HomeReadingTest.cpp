// Home and the tray panel after orders of good and failing refreshes: every
// surface says what the last refresh read, when, and what failed; figures kept
// from an earlier read say their time, and none gives an all-clear for what
// the last refresh didn't read. App Store Connect is a loopback fake.
#include "DashboardFixture.h"

#include "analytics/AnalyticsModel.h"
#include "connect/RateLimitWaits.h"
#include "connect/RequestAllowance.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/MenuBarPanelModel.h"
#include "dashboard/SharedReads.h"
#include "launch/SubmissionsModel.h"
#include "reviews/ReviewsModel.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/views/DownloadsCardView.h"
#include "dashboard/views/LatestReviewsCard.h"
#include "dashboard/views/MenuBarPanel.h"
#include "dashboard/views/NextStepsPanel.h"
#include "dashboard/views/StatusTilesGrid.h"
#include "pricing/views/SubscriptionsCard.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/UIKeys.h"
#include "ui/views/TextStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Every text a surface shows, in one place, to compare and to print.
struct Words {
    QString line, subtitle, submissions, reviews, latest, nextTitle, nextHint, downloads, panelHint, panelUpdated;
    QStringList nextActions, visible;
    StatusTiles::Tint reviewsTint = StatusTiles::Tint::blue;

    std::string dump() const {
        return QStringLiteral("line=%1\nsubtitle=%2\nsubmissions=%3\nreviews=%4\nlatest=%5\nnext=%6 | %7 [%8]\ndownloads=%9\npanel=%10 | %11")
            .arg(line, subtitle, submissions, reviews, latest, nextTitle, nextHint, nextActions.join(u','), downloads)
            .arg(panelHint, panelUpdated)
            .toStdString();
    }
};

QStringList visibleTexts(QWidget &root) {
    QStringList texts;
    for (auto *label : root.findChildren<QLabel *>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts.append(label->text());
    for (auto *button : root.findChildren<QPushButton *>())
        if (button->isVisibleTo(&root) && !button->text().isEmpty()) texts.append(button->text());
    return texts;
}

// Every surface says a refresh read it all (below).
void expectAllRead(const Words &said);

}

struct HomeReadingTest : DashboardFixture {
    AscFakeServer asc;
    FixedClock clock{QDateTime(QDate(2026, 5, 17), QTime(15, 30), berlin()), berlin()};
    CredentialsStore credentials{defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.HomeReading")};
    SidebarSelectionStore selection;
    LiveStatsModel stats{&defaults};
    LiveStatsRefresher refresher{stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr}};
    QStringList settingsOpened;

    void TearDown() override {
        RateLimitWaits::shared().forgetAskedWaits(testCredentials().accountID());
        RequestAllowance::shared().forget(testCredentials().accountID());
        ASCService::forgetAppLists();
        DashboardModel::forgetKeptDetails();
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }

    // Today's sales are cached (no sales request), so what the refreshes read is the account's lists.
    void seedSales() {
        QList<SalesPoint> points;
        for (int day = 20; day >= 1; --day) {
            SalesPoint point;
            point.date = QDateTime(clock.now().date().addDays(-day), QTime(0, 0), AnalyticsModel::pacificTimeZone());
            point.units = 40 + day;
            points.append(point);
        }
        AnalyticsModel::saveCachedPoints(testCredentials(), points, clock.now(), &defaults);
    }

    // Two apps, the focus one on sale with no review this week: the page's every all-clear is at stake.
    void serveGood() {
        asc.setAnswerFilter({});
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "Pocket Ledger"), appItem("a2", "Tide Tables")})));
        asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "1.0", "READY_FOR_SALE", clock.now().addDays(-60))})));
        asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({})));
        asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({})));
        asc.setFallback([](const FakeServer::Request &request) {
            if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
            return FakeServer::json(dataList({}));
        });
        RateLimitWaits::shared().forgetAskedWaits(testCredentials().accountID());
        RequestAllowance::shared().forget(testCredentials().accountID());
        ASCService::forgetAppLists();
    }

    std::unique_ptr<DashboardView> makeView() {
        DashboardView::Options options;
        options.store = &store;
        options.credentials = &credentials;
        options.selection = &selection;
        options.stats = &stats;
        options.refresher = &refresher;
        options.defaults = &defaults;
        options.clock = &clock;
        options.ascBase = asc.url();
        options.lookupBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        options.fullName = QStringLiteral("Ada Lovelace");
        options.openUrl = [](const QUrl &) {};
        options.openSettingsTab = [this](const QString &tab) { settingsOpened.append(tab); };
        options.subscriptionsCard = [this](QWidget *parent) {
            return new SubscriptionsCard(credentials, {asc.url(), QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock}, parent);
        };
        auto view = std::make_unique<DashboardView>(options);
        view->resize(1100, 1500);
        return view;
    }

    std::unique_ptr<MenuBarPanel> makeTray() {
        MenuBarPanel::Options options;
        options.live = &stats;
        options.credentials = &credentials;
        options.defaults = &defaults;
        options.clock = &clock;
        return std::make_unique<MenuBarPanel>(store, options);
    }

    std::unique_ptr<DashboardView> showLoaded() {
        auto view = makeView();
        QSignalSpy loaded(view.get(), &DashboardView::loaded);
        QSignalSpy panels(view.get(), &DashboardView::panelsAdded);
        view->show();
        EXPECT_TRUE(loaded.wait(patientMs));
        EXPECT_TRUE(!panels.isEmpty() || panels.wait(patientMs));
        return view;
    }

    // Once every read has ended: what each surface says.
    Words words(DashboardView &view, MenuBarPanel &tray) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !refresher.isRefreshing() && !view.model().isLoading() && !view.loader().isLoading() && stats.checks() &&
                   view.nextStepsPanel() && !view.nextStepsPanel()->emptyStateTitle().isEmpty();
        }, patientMs));
        settleEvents();
        Words said;
        said.line = view.checksLineText();
        said.subtitle = view.subtitleText();
        const auto tiles = view.statusTiles().tiles();
        said.submissions = tiles.value(0).value + QStringLiteral(" · ") + tiles.value(0).subtitle;
        said.reviews = tiles.value(1).value + QStringLiteral(" · ") + tiles.value(1).subtitle;
        said.reviewsTint = tiles.value(1).tint;
        said.latest = view.reviewsCard().emptyText().isEmpty() ? view.reviewsCard().reasonText() : view.reviewsCard().emptyText();
        said.nextTitle = view.nextStepsPanel()->emptyStateTitle();
        said.nextHint = view.nextStepsPanel()->emptyStateHint();
        said.nextActions = view.nextStepsPanel()->emptyStateActions();
        said.downloads = view.downloadsCard().averageText();
        said.panelHint = tray.hintText();
        said.panelUpdated = tray.updatedText();
        said.visible = visibleTexts(view) + visibleTexts(tray);
        for (const auto &tile : tiles) said.visible << tile.value << tile.subtitle;
        return said;
    }

    // The sales reports of `kind` ("SALES", "SUBSCRIPTION") asked for so far.
    qsizetype reportAsks(const char *kind) const {
        const auto requests = asc.requests();
        return std::count_if(requests.begin(), requests.end(), [kind](const FakeServer::Request &r) {
            return r.path == "/v1/salesReports" && r.query.contains(kind);
        });
    }

    // Signed in with the sales kept and every app answering: Home shown once loaded, the tray's
    // panel beside it (its "Refresh now" runs the refresher), and every surface saying the refresh read it all.
    struct Shown {
        std::unique_ptr<DashboardView> view;
        std::unique_ptr<MenuBarPanel> tray;
    };
    Shown showAllRead() {
        credentials.setCredentials(testCredentials());
        seedSales();
        serveGood();
        Shown shown{showLoaded(), makeTray()};
        stats.setRefreshEngine([this](ASCCredentials asked) { return refresher.refresh(std::move(asked)); });
        expectAllRead(words(*shown.view, *shown.tray));
        return shown;
    }

    void refreshFromTray() {
        ASCService::forgetAppLists();
        awaitSync(refresher.refresh(credentials.credentials()));
    }
};

// What the page says after a good read, and after one that failed.
namespace {

const char *const allClears[] = {"All clear", "Quiet week", "Nothing urgent — nice work.", "nice work"};

void expectAllRead(const Words &said) {
    SCOPED_TRACE(said.dump());
    EXPECT_TRUE(said.line.isEmpty());
    EXPECT_EQ(said.subtitle, QStringLiteral("Here's what's happening with your apps today."));
    EXPECT_TRUE(said.submissions.startsWith(QStringLiteral("All clear · v1.0 · "))) << said.submissions.toStdString();
    EXPECT_FALSE(said.submissions.contains(QLatin1String("as of"))) << said.submissions.toStdString();
    EXPECT_EQ(said.reviews, QStringLiteral("0 new · Quiet week"));
    EXPECT_EQ(said.nextTitle, QStringLiteral("Nothing urgent — nice work."));
    EXPECT_TRUE(said.panelHint.isEmpty());
    for (const QString &text : said.visible) EXPECT_FALSE(text.contains(QLatin1String("as of"), Qt::CaseInsensitive)) << text.toStdString();
}

}

namespace {

// `focusRead`: the refresh read the focus app (another app failed), whose quiet week it may say.
void expectNoAllClear(const Words &said, bool focusRead = false) {
    SCOPED_TRACE(said.dump());
    for (const QString &text : said.visible)
        for (const char *good : allClears)
            if (!(focusRead && QLatin1String(good) == QLatin1String("Quiet week"))) EXPECT_FALSE(text.contains(QString::fromUtf8(good))) << text.toStdString();
    EXPECT_NE(said.nextTitle, QStringLiteral("Nothing urgent — nice work."));
    EXPECT_FALSE(said.line.isEmpty());
    // The tray's panel says the line's first words, so both tell the same failure.
    EXPECT_TRUE(said.panelHint.startsWith(said.line.left(20))) << said.panelHint.toStdString();
}

// Lists kept from the good read at `asOf` say that time on every card showing them. `versionsKept`:
// the versions weren't read either (where only the reviews failed, they are this refresh's).
void expectKeptAsOf(const Words &said, const QString &asOf, bool versionsKept = true) {
    SCOPED_TRACE(said.dump());
    EXPECT_EQ(said.reviews, QStringLiteral("0 new · None as of ") + asOf);
    // The words tell the age; the tint stays the reviews' own (none unreplied: green).
    EXPECT_EQ(said.reviewsTint, StatusTiles::Tint::green);
    // ("Not checked" without the app list; the line's count where it was read.)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(Not checked|\\d+ of \\d+ checked) · v1\\.0 · ")).match(said.submissions).hasMatch())
        << said.submissions.toStdString();
    EXPECT_EQ(said.submissions.endsWith(QStringLiteral(" · as of ") + asOf), versionsKept) << said.submissions.toStdString();
    if (!versionsKept) EXPECT_FALSE(said.submissions.contains(QLatin1String("as of"))) << said.submissions.toStdString();
    EXPECT_TRUE(said.latest.startsWith(QStringLiteral("As of ") + asOf + u'.')) << said.latest.toStdString();
    EXPECT_EQ(said.subtitle, QStringLiteral("Here's what Tolvaren last read of your apps, as of ") + asOf + u'.');
}

}

TEST_F(HomeReadingTest, EverySurfaceSaysWhatTheLastRefreshReadInEveryOrderAndEveryEarlyEnd) {
    credentials.setCredentials(testCredentials());
    seedSales();
    struct Failure {
        const char *name;
        std::function<void(AscFakeServer &)> breakIt;
        bool listFails;   // the app list is unknown: the focus app's lists shown are the good read's
        // The refresh didn't read the focus app: the lists shown are the good read's. (Where it
        // read the focus app, its quiet week is this read's.)
        bool focusUnread = listFails;
        // Of the focus app only the reviews failed: its versions are this refresh's.
        bool versionsRead = false;
    };
    const Failure failures[] = {
        {"offline", [](AscFakeServer &asc) { asc.setFallback([](const FakeServer::Request &) { return FakeServer::hungUp(); });
                                             asc.on("GET", "/v1/apps", FakeServer::hungUp()); }, true},
        {"500", [](AscFakeServer &asc) { asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500","detail":"APPS-DOWN"}]})", 500)); }, true},
        {"429 with a wait", [](AscFakeServer &asc) { asc.on("GET", "/v1/apps", tooManyRequests("3600")); }, true},
        {"malformed JSON", [](AscFakeServer &asc) { asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[{"type":"apps",)")); }, true},
        {"the hour's allowance",
         [](AscFakeServer &asc) {
             asc.setAnswerFilter([](const FakeServer::Request &, FakeServer::Response &response) {
                 response.headers.append({QByteArrayLiteral("X-Rate-Limit"), QByteArrayLiteral("user-hour-lim:3600;user-hour-rem:0")});
             });
         },
         false, true},
        {"one app failing", [](AscFakeServer &asc) { asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(R"({"errors":[]})", 500)); }, false},
        {"the focus app failing", [](AscFakeServer &asc) { asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(R"({"errors":[]})", 500)); },
         false, true, true},
    };
    stats.setRefreshEngine([this](ASCCredentials asked) { return refresher.refresh(std::move(asked)); });
    // The moment the line names for the next try ("the rest at 16:30", "tries again at 16:30").
    const auto triesAt = [](const QString &line) {
        return QRegularExpression(QStringLiteral("(?:again|rest) at (\\d\\d:\\d\\d)")).match(line).captured(1);
    };
    const auto lineTinted = [](DashboardView &view) {
        auto *line = view.findChild<QLabel *>(QStringLiteral("checksLine"));
        return line && line->palette().color(line->foregroundRole()) == TextStyle::warning(view.palette());
    };
    auto tray = makeTray();
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        // Good, then failing, then good: the tray's refreshes, Home shown throughout.
        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        serveGood();
        auto view = showLoaded();
        const QString asOf = clock.now().toTimeZone(clock.timeZone()).time().toString(QStringLiteral("HH:mm"));
        expectAllRead(words(*view, *tray));

        clock.advance(10 * 60);
        failure.breakIt(asc);
        refreshFromTray();
        const Words failed = words(*view, *tray);
        // As drawn at the window's usual and smallest sizes (TOLVAREN_SCREENSHOT_DIR keeps them).
        if (QLatin1String(failure.name) == QLatin1String("500")) {
            for (const QSize size : {QSize(1200, 780), QSize(960, 600)}) {
                view->resize(size);
                EXPECT_GT(Screenshot::colourCount(Screenshot::capture(*view, QStringLiteral("home-kept-%1").arg(size.width()))), 40);
            }
            view->resize(1100, 1500);
        }
        expectNoAllClear(failed, !failure.focusUnread);
        if (failure.focusUnread) expectKeptAsOf(failed, asOf, !failure.versionsRead);
        else EXPECT_EQ(failed.reviews, QStringLiteral("0 new · Quiet week")) << failed.dump();
        if (!failure.listFails) EXPECT_TRUE(failed.line.startsWith(QStringLiteral("Checked "))) << failed.dump();
        const bool allowance = QLatin1String(failure.name) == QLatin1String("the hour's allowance");
        if (allowance) {
            // Both apps were read ten minutes ago and nothing failed: no "so far", no warning colour.
            EXPECT_TRUE(failed.line.startsWith(QStringLiteral("Checked 2 of 2 apps at "))) << failed.dump();
            EXPECT_EQ(failed.nextTitle, QStringLiteral("Nothing urgent in your apps.")) << failed.dump();
            EXPECT_FALSE(lineTinted(*view));
        } else {
            EXPECT_TRUE(lineTinted(*view)) << failed.dump();
        }

        // The same failure a minute later, from the tray's Refresh (which reads the sales anew):
        // the moment Tolvaren tries again is the one already said, on every surface. (Not the
        // hour's allowance: when that frees is what App Store Connect's newest answer says.)
        ASSERT_FALSE(triesAt(failed.line).isEmpty()) << failed.dump();
        clock.advance(60);
        ASCService::forgetAppLists();
        tray->pressRefreshNow();
        const Words again = words(*view, *tray);
        const QString at = allowance ? triesAt(again.line) : triesAt(failed.line);
        EXPECT_EQ(triesAt(again.line), at) << again.dump();
        EXPECT_EQ(triesAt(again.panelHint), at) << again.dump();
        EXPECT_EQ(triesAt(again.nextHint), at) << again.dump();
        if (QLatin1String(failure.name) == QLatin1String("429 with a wait")) {
            // One wait of the account, said once: what waits is the apps and the sales, not a failure of the sales.
            EXPECT_TRUE(again.line.contains(QStringLiteral("Couldn't load apps and sales: App Store Connect asked Tolvaren to wait until ")))
                << again.dump();
            EXPECT_FALSE(again.line.contains(QStringLiteral("Couldn't load sales"))) << again.dump();
            EXPECT_EQ(again.panelHint.count(QStringLiteral("asked Tolvaren to wait")), 1) << again.dump();
        }

        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        serveGood();
        refreshFromTray();
        expectAllRead(words(*view, *tray));

        // Failing again after that good read: what is kept is as of the good read, not of the page's load.
        if (!failure.focusUnread) continue;
        const QString goodAt = clock.now().toTimeZone(clock.timeZone()).time().toString(QStringLiteral("HH:mm"));
        clock.advance(10 * 60);
        failure.breakIt(asc);
        refreshFromTray();
        expectKeptAsOf(words(*view, *tray), goodAt, !failure.versionsRead);
        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        serveGood();
        refreshFromTray();
        expectAllRead(words(*view, *tray));
    }

    // Failing from the start, then good: nothing was read before, so nothing is kept; then every card fills.
    for (const Failure &failure : failures) {
        if (!failure.listFails) continue;
        SCOPED_TRACE(std::string("from the start: ") + failure.name);
        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        serveGood();
        failure.breakIt(asc);
        DashboardModel::forgetKeptDetails();
        auto view = showLoaded();
        const Words failed = words(*view, *tray);
        expectNoAllClear(failed);
        EXPECT_EQ(failed.reviews, QStringLiteral("— · Couldn't load apps")) << failed.dump();
        EXPECT_EQ(failed.nextTitle, QStringLiteral("Couldn't check your apps.")) << failed.dump();

        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        serveGood();
        refreshFromTray();
        expectAllRead(words(*view, *tray));
    }
}

// Reports App Store Connect refuses say what mends them and where, decided by the answer's status
// and code, not its words. A Vendor Number of another account or a key that may not read the
// reports: Settings, no Retry. An agreement missing or expired: accepted on App Store Connect's
// website, neither Settings (which can't mend it) nor a Retry (refused the same). Any other failure
// offers Retry, whatever its words say. The downloads and subscriptions cards, the next steps and
// the tray's panel each say it.
TEST_F(HomeReadingTest, AReportRefusalSaysWhatMendsItAndWhereOnEverySurface) {
    enum class Mend { retry, settings, website };
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString says;   // the words of what mends it, on every surface (none for a Retry)
        Mend mend;
    };
    const QString checkNumber = QStringLiteral("check it in Settings \u2192 App Store Connect");
    const QString acceptAgreement = QStringLiteral("Business \u2192 Agreements");
    const Case cases[] = {
        {"a vendor number of another account", 403,
         R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","title":"Forbidden","detail":"The vendor number does not belong to this account."}]})",
         checkNumber, Mend::settings},
        {"a key without the Sales role", 403,
         R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","title":"This request is forbidden for security reasons","detail":"The API key in use does not allow this request"}]})",
         checkNumber, Mend::settings},
        {"an agreement missing or expired", 403,
         R"({"errors":[{"status":"403","code":"FORBIDDEN.REQUIRED_AGREEMENTS_MISSING_OR_EXPIRED","title":"A required agreement is missing or has expired.","detail":"This request requires an in-effect agreement that has not been signed or has expired."}]})",
         acceptAgreement, Mend::website},
        {"a 500 whose words say HTTP 403", 500,
         R"({"errors":[{"status":"500","code":"UNEXPECTED_ERROR","title":"An unexpected error occurred.","detail":"The report service answered HTTP 403 upstream."}]})",
         QString(), Mend::retry},
    };
    credentials.setCredentials(testCredentials());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        AnalyticsModel::removeCachedPoints(&defaults);   // the sales are asked for
        ASCService::forgetMissingReports();
        stats.forgetAccount();
        DashboardModel::forgetKeptDetails();
        serveGood();
        asc.setFallback([&c](const FakeServer::Request &request) {
            if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(c.body, c.status);
            return FakeServer::json(dataList({}));
        });
        settingsOpened.clear();
        auto view = showLoaded();
        auto tray = makeTray();
        auto *subscriptions = view->findChild<SubscriptionsCard *>();
        ASSERT_TRUE(subscriptions);
        ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptions->bodyKind() == "error" && stats.salesError(); }, patientMs));
        const Words said = words(*view, *tray);
        SCOPED_TRACE(said.dump());
        QStringList buttons;
        for (auto *button : view->findChildren<QPushButton *>())
            if (button->isVisibleTo(view.get())) buttons.append(button->text());
        const QString cardError = subscriptions->errorText();
        SCOPED_TRACE("subscriptions: " + cardError.toStdString() + "\nbuttons: " + buttons.join(u',').toStdString());
        // App Store Connect's own words stay beside what to do.
        EXPECT_TRUE(cardError.contains(QStringLiteral("HTTP %1").arg(c.status)));

        if (c.mend == Mend::retry) {
            EXPECT_TRUE(said.downloads.contains(QStringLiteral("Couldn't load sales: App Store Connect answered HTTP 500")));
            EXPECT_FALSE(view->downloadsCard().showsOpenSettings());
            EXPECT_TRUE(cardError.startsWith(QStringLiteral("App Store Connect answered HTTP 500")));
            EXPECT_TRUE(buttons.contains(QStringLiteral("Retry")));
            EXPECT_FALSE(buttons.contains(QStringLiteral("Open Settings")));
            EXPECT_TRUE(subscriptions->retryHelps());
            EXPECT_TRUE(subscriptions->refreshButton()->isEnabled());
            EXPECT_TRUE(said.panelHint.startsWith(QStringLiteral("Couldn't load sales: App Store Connect answered HTTP 500")));
            EXPECT_FALSE(said.nextTitle.contains(checkNumber) || said.nextTitle.contains(acceptAgreement));
            EXPECT_FALSE(said.nextActions.contains(QStringLiteral("Open Settings")));
            // A Retry reads the report again.
            const auto asked = reportAsks("SUBSCRIPTION");
            Q_EMIT view->nextStepsPanel()->retryRequested();
            ASSERT_TRUE(QTest::qWaitFor([&] { return reportAsks("SUBSCRIPTION") > asked; }, patientMs));
            words(*view, *tray);
            continue;
        }

        EXPECT_TRUE(said.downloads.contains(c.says));
        EXPECT_TRUE(said.nextTitle.contains(c.says));
        EXPECT_TRUE(said.panelHint.contains(c.says)) << said.panelHint.toStdString();
        EXPECT_TRUE(cardError.section(u'\n', 0, 0).contains(c.says));
        EXPECT_TRUE(cardError.contains(QStringLiteral(" with the code ")));
        EXPECT_FALSE(buttons.contains(QStringLiteral("Retry")));
        EXPECT_FALSE(subscriptions->retryHelps());
        const bool settings = c.mend == Mend::settings;
        EXPECT_EQ(view->downloadsCard().showsOpenSettings(), settings);
        EXPECT_EQ(bool(subscriptions->findChild<QPushButton *>(QStringLiteral("openSettings"))), settings);
        EXPECT_EQ(said.nextActions, settings ? QStringList{"Open Settings"} : QStringList{});
        // The header's refresh: off while the number is refused (a change in Settings reads again);
        // an agreement accepted on the website changes nothing here, so it stays to read again.
        EXPECT_EQ(subscriptions->refreshButton()->isEnabled(), !settings);
        if (settings) {
            view->downloadsCard().pressOpenSettings();
            EXPECT_EQ(settingsOpened, QStringList{"App Store Connect"});
        }

        // A Retry elsewhere on Home doesn't send the refused report again.
        const auto asked = reportAsks("SUBSCRIPTION");
        Q_EMIT view->nextStepsPanel()->retryRequested();
        words(*view, *tray);
        EXPECT_EQ(reportAsks("SUBSCRIPTION"), asked);

        // Beside checks that failed in part, the next steps name both.
        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
        refreshFromTray();
        const Words partly = words(*view, *tray);
        EXPECT_FALSE(partly.line.isEmpty()) << partly.dump();
        EXPECT_TRUE(partly.nextHint.contains(partly.line)) << partly.dump();
        EXPECT_TRUE(partly.nextHint.contains(c.says)) << partly.dump();
        asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(dataList({})));

        if (c.mend == Mend::website) {
            // Accepted on the website: the next refresh reads the sales, and the subscriptions card reads with it.
            serveGood();
            clock.advance(LiveStatsRefresher::visitReuseSeconds);
            refreshFromTray();
            ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptions->bodyKind() != "error" && subscriptions->model().status() != SubscriptionsCardModel::Status::loading; }, patientMs))
                << subscriptions->errorText().toStdString();
            const Words accepted = words(*view, *tray);
            for (const QString &text : accepted.visible) EXPECT_FALSE(text.contains(acceptAgreement)) << text.toStdString();
        }
    }
}

// The subscription report refused alone, the sales read: the next steps name what mends it, never an all-clear.
TEST_F(HomeReadingTest, ASubscriptionReportRefusedAloneIsNamedByTheNextSteps) {
    credentials.setCredentials(testCredentials());
    seedSales();
    serveGood();
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports") && request.query.contains("SUBSCRIPTION"))
            return FakeServer::json(
                R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","title":"Forbidden","detail":"The vendor number does not belong to this account."}]})", 403);
        return FakeServer::json(dataList({}));
    });
    auto view = showLoaded();
    auto tray = makeTray();
    auto *subscriptions = view->findChild<SubscriptionsCard *>();
    ASSERT_TRUE(subscriptions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptions->bodyKind() == "error"; }, patientMs));
    settleEvents();
    const Words said = words(*view, *tray);
    SCOPED_TRACE(said.dump());
    EXPECT_FALSE(stats.salesError());
    EXPECT_TRUE(said.nextTitle.contains(QStringLiteral("check it in Settings \u2192 App Store Connect")));
    EXPECT_EQ(said.nextActions, QStringList{"Open Settings"});
}

// The subscriptions card refused for a wait App Store Connect asked for reads again when it ends, with Home.
TEST_F(HomeReadingTest, TheSubscriptionsCardReadsAgainAtTheEndOfAnAskedWait) {
    credentials.setCredentials(testCredentials());
    seedSales();
    serveGood();
    asc.on("GET", "/v1/salesReports", tooManyRequests("600"));
    auto view = showLoaded();
    auto *subscriptions = view->findChild<SubscriptionsCard *>();
    ASSERT_TRUE(subscriptions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptions->bodyKind() == "error"; }, patientMs));
    ASSERT_TRUE(subscriptions->model().waitHolds());
    const auto asked = reportAsks("SUBSCRIPTION");
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"status":"503","detail":"LATER"}]})", 503));

    const auto timers = subscriptions->model().findChildren<QTimer *>();
    const auto ending = std::find_if(timers.begin(), timers.end(), [](QTimer *timer) { return timer->isActive(); });
    ASSERT_NE(ending, timers.end()) << "nothing waits for the end";
    clock.set(clock.now().addMSecs((*ending)->remainingTime() + 1000));
    QMetaObject::invokeMethod(*ending, "timeout", Qt::DirectConnection);
    // It asks again by itself: its line says the new answer, not that the wait is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reportAsks("SUBSCRIPTION") > asked && subscriptions->bodyKind() == "error"; }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptions->errorText().contains(QStringLiteral("LATER")); }, patientMs))
        << subscriptions->errorText().toStdString();
}

// Whichever screen reads a newer figure, Home and the tray follow at once, Home shown throughout:
// Submissions' versions, the Reviews screen's list, the tray's check, Analytics' sales; and the
// tray's "Refresh now" reads the sales even when today's are cached.
TEST_F(HomeReadingTest, HomeAndTheTrayFollowEveryScreensNewerRead) {
    auto [view, tray] = showAllRead();
    const auto tile = [&](int index) { return view->statusTiles().tiles().value(index).value; };

    // Submissions reads the focus app in review.
    clock.advance(60);
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v2", "1.1", "IN_REVIEW", clock.now().addDays(-1)),
                                                                             versionItem("v1", "1.0", "READY_FOR_SALE", clock.now().addDays(-60))})));
    SubmissionsModel submissions(asc.url(), clock);
    submissions.setLiveStats(&stats);
    awaitSync(submissions.refresh(credentials.credentials(), true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile(0) == QStringLiteral("1 in review"); }, patientMs)) << tile(0).toStdString();

    // The Reviews screen reads two new reviews.
    const auto reviews = [&](int count) {
        QList<QJsonObject> items;
        for (int i = 0; i < count; ++i) items.append(reviewItem(QStringLiteral("r%1").arg(i), 4, clock.now().addSecs(-3600 * (i + 1))));
        asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList(items)));
    };
    reviews(2);
    clock.advance(KeptAnswers::freshSeconds + 60);   // opened a while later: it reads its own list
    ReviewsModel reviewsScreen(ReviewsModel::Options{asc.url(), &clock, &stats});
    awaitSync(reviewsScreen.loadApps(credentials.credentials()));
    ASSERT_EQ(reviewsScreen.reviews().size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile(1) == QStringLiteral("2 new"); }, patientMs)) << tile(1).toStdString();

    // The tray's check reads a third: the badge and the tile say it together.
    clock.advance(10 * 60);
    reviews(3);
    refreshFromTray();
    EXPECT_GE(stats.newReviewCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile(1) == QStringLiteral("3 new"); }, patientMs)) << tile(1).toStdString();

    // Analytics' Refresh reads today's sales: the shared figures and the tray's count follow.
    SharedReads::followSalesCache(stats, defaults, [] { return testCredentials().accountID(); });
    clock.advance(60);
    QList<SalesPoint> points = AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &defaults)->points;
    points.last().units = 22796;
    AnalyticsModel::saveCachedPoints(testCredentials(), points, clock.now(), &defaults);
    EXPECT_EQ(stats.todaysDownloads(), 22796);
    EXPECT_EQ(defaults.read(UIKeys::menuBarTodayCount), 22796);
    EXPECT_EQ(stats.lastUpdated(), clock.now());
    // (The figure's digits: how each surface groups them is its own.)
    const auto digits = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\D"))); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return digits(tray->todayText()) == "22796" && digits(view->downloadsCard().todayText()) == "22796"; },
                                patientMs))
        << tray->todayText().toStdString() << " / " << view->downloadsCard().todayText().toStdString();

    // "Refresh now" asks for the sales although today's are cached.
    const auto before = reportAsks("SALES");
    stats.setRefreshEngine([this](ASCCredentials asked) { return refresher.refresh(std::move(asked)); });
    tray->pressRefreshNow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reportAsks("SALES") > before && !refresher.isRefreshing(); }, patientMs));
}

// A newer read by another screen while Home's own load is under way (begun before it) is followed
// once that load ends, not lost to the older answer the load publishes.
TEST_F(HomeReadingTest, ANewerReadWhileHomeLoadsIsFollowedWhenTheLoadEnds) {
    auto [view, tray] = showAllRead();

    // Home reads its focus app again; its reviews are held while Submissions reads the app in review.
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::json(dataList({}));
    held.gate = gate;
    asc.on("GET", "/v1/apps/a1/customerReviews", held);
    view->chooseApp(QStringLiteral("a1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    ASSERT_TRUE(view->model().isLoading());
    clock.advance(60);
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v2", "1.1", "IN_REVIEW", clock.now().addDays(-1)),
                                                                             versionItem("v1", "1.0", "READY_FOR_SALE", clock.now().addDays(-60))})));
    SubmissionsModel submissions(asc.url(), clock);
    submissions.setLiveStats(&stats);
    awaitSync(submissions.refresh(credentials.credentials(), true));
    gate->open();
    const auto tile = [&] { return view->statusTiles().tiles().value(0).value; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && tile() == QStringLiteral("1 in review"); }, patientMs))
        << tile().toStdString();
}

// A refresh that read only the versions (review notifications off) stands for the versions alone:
// the reviews kept from the earlier read still say when they were read.
TEST_F(HomeReadingTest, ARefreshThatReadOnlyVersionsLeavesTheReviewsAsOfTheirRead) {
    const QString asOf = clock.now().toTimeZone(clock.timeZone()).time().toString(QStringLiteral("HH:mm"));
    auto [view, tray] = showAllRead();

    clock.advance(10 * 60);
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500","detail":"APPS-DOWN"}]})", 500));
    refreshFromTray();
    expectKeptAsOf(words(*view, *tray), asOf);

    clock.advance(LiveStatsRefresher::visitReuseSeconds);
    serveGood();
    defaults.setValue(UIKeys::notifyReviews, false);
    refreshFromTray();
    const Words said = words(*view, *tray);
    SCOPED_TRACE(said.dump());
    EXPECT_EQ(said.reviews, QStringLiteral("0 new · None as of ") + asOf);
    EXPECT_TRUE(said.latest.startsWith(QStringLiteral("As of ") + asOf + u'.')) << said.latest.toStdString();
    EXPECT_FALSE(said.submissions.contains(QLatin1String("as of"))) << said.submissions.toStdString();
}

// "Refresh now" pressed while a refresh runs past its sales (today's cached) joins it, then reads
// the sales it asked for.
TEST_F(HomeReadingTest, RefreshNowDuringARefreshReadsTheSalesOnceItEnds) {
    credentials.setCredentials(testCredentials());
    seedSales();
    serveGood();
    auto tray = makeTray();
    stats.setRefreshEngine([this](ASCCredentials asked) { return refresher.refresh(std::move(asked)); });
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::json(dataList({appItem("a1", "Pocket Ledger"), appItem("a2", "Tide Tables")}));
    held.gate = gate;
    asc.on("GET", "/v1/apps", held);
    bool ended = false;
    QCoro::connect(refresher.refresh(credentials.credentials()), tray.get(), [&] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    const auto before = reportAsks("SALES");   // the run's sales are behind it

    tray->pressRefreshNow();
    gate->open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended && reportAsks("SALES") > before && !refresher.isRefreshing(); }, patientMs)) << reportAsks("SALES");
    EXPECT_FALSE(stats.salesAnewAsked());
}


// A refused Vendor Number stays said until the sales are read again: a later check that would have
// taken today's cached sales reads them, and is refused again, rather than clearing the refusal.
TEST_F(HomeReadingTest, AReportRefusalStaysUntilTheSalesAreReadAgain) {
    auto [view, tray] = showAllRead();
    const QString asOf = clock.now().toTimeZone(clock.timeZone()).time().toString(QStringLiteral("HH:mm"));
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports"))
            return FakeServer::json(R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","detail":"The vendor number does not belong to this account."}]})", 403);
        return FakeServer::json(dataList({}));
    });
    const QString checkNumber = QStringLiteral("check it in Settings \u2192 App Store Connect");
    clock.advance(60);
    tray->pressRefreshNow();
    const Words refused = words(*view, *tray);
    ASSERT_TRUE(refused.nextTitle.contains(checkNumber)) << refused.dump();

    // A check of the apps half a minute later (no sales asked anew).
    clock.advance(30);
    refreshFromTray();
    const Words later = words(*view, *tray);
    SCOPED_TRACE(later.dump());
    EXPECT_TRUE(later.nextTitle.contains(checkNumber));
    EXPECT_EQ(later.nextActions, QStringList{"Open Settings"});
    EXPECT_TRUE(later.downloads.contains(checkNumber));
    EXPECT_TRUE(later.downloads.contains(QStringLiteral("as of ") + asOf));
    EXPECT_TRUE(later.panelHint.contains(checkNumber));
    EXPECT_EQ(later.panelUpdated, QStringLiteral("as of ") + asOf);

    // Mended: the next refresh reads the sales, and every word of the refusal goes.
    serveGood();
    clock.advance(60);
    refreshFromTray();
    expectAllRead(words(*view, *tray));
}

// Opening the tray's panel a moment after a full read shows that read; its Refresh reads.
TEST_F(HomeReadingTest, OpeningThePanelAfterAFullReadDoesNotReadEveryAddressAgain) {
    auto [view, tray] = showAllRead();
    const auto appReads = [&] {
        const auto requests = asc.requests();
        return std::count_if(requests.begin(), requests.end(), [](const FakeServer::Request &r) { return r.path.startsWith("/v1/apps"); });
    };
    const auto before = appReads();
    clock.advance(20);
    tray->show();
    settleEvents();
    EXPECT_FALSE(refresher.isRefreshing());
    EXPECT_TRUE(tray->hintText().isEmpty());
    tray->hide();
    clock.advance(20);
    tray->show();
    settleEvents();
    EXPECT_EQ(appReads(), before);

    tray->pressRefreshNow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return appReads() > before && !refresher.isRefreshing(); }, patientMs));
    expectAllRead(words(*view, *tray));
}
