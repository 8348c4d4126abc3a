// The three screens rendered offscreen with real data from fake servers: the
// analytics screen over a seeded sales cache, the funnel with its exports,
// and the crashes screen. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "CrashFixture.h"
#include "connect/ASCService.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "analytics/views/AnalyticsView.h"
#include "analytics/views/ConversionFunnelView.h"
#include "analytics/views/CrashesView.h"
#include "platform/CountText.h"
#include "platform/Keychain.h"
#include "support/KeyringService.h"
#include "ui/CredentialsStore.h"
#include "ui/views/StatusLine.h"
#include "ui/views/ElidingLabel.h"

#include <QTimeZone>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTextLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <optional>

using Screenshot::capture;
using Screenshot::colourCount;

namespace {

QString labelText(QWidget &root, const QString &container, const QString &label = QStringLiteral("value")) {
    QWidget *parent = root.findChild<QWidget *>(container);
    if (!parent) return QStringLiteral("<no %1>").arg(container);
    auto *found = parent->findChild<QLabel *>(label);
    if (auto *eliding = qobject_cast<ElidingLabel *>(found)) return eliding->fullText();   // whole, however narrow the label
    return found ? found->text() : QStringLiteral("<no %1>").arg(label);
}

void settle() { settleEvents(); }

// The chart filter chip's text as shown: its name (cut with "…" when it must be) and its count.
QString chipText(QWidget &root) {
    auto *chip = root.findChild<QToolButton *>(QStringLiteral("filterChip"));
    if (!chip) return QStringLiteral("<no chip>");
    auto *name = chip->findChild<QLabel *>(QStringLiteral("filterChipName"));
    auto *count = chip->findChild<QLabel *>(QStringLiteral("filterChipCount"));
    return name && count ? name->text() + count->text() : QStringLiteral("<no chip labels>");
}

}

TEST(Screens, AnalyticsWithASeededCache) {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", "Focus Timer"), appItem("222", "Tally Counter")})));
    rates.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2024-05-10","rates":{"EUR":0.9}})"));
    AnalyticsModel::saveCachedPoints(testCredentials(), monthOfSales(), QDateTime::currentDateTimeUtc(), &store.defaults);
    // Last month read whole already.
    AnalyticsModel::savePreviousMonthUnits(testCredentials(), SalesForecast::previousMonthDays(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()).first,
                                           0, &store.defaults);

    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");
    AnalyticsView view(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr}, [credentials] { return credentials; }, {}, false, nullptr});
    view.resize(1100, 1900);
    awaitSync(view.load());
    settle();

    EXPECT_EQ(asc.count(), 1);   // today's cache: no sales request
    EXPECT_EQ(view.selectedCurrency(), AnalyticsView::approximateUSD);
    EXPECT_EQ(labelText(view, "banner", "bannerTitle"), QStringLiteral("App Store Connect connected"));
    ASSERT_TRUE(view.findChild<QLabel *>(QStringLiteral("cachedBadge")));
    const QString proceeds = labelText(view, "kpi.Proceeds");
    EXPECT_TRUE(proceeds.startsWith(QStringLiteral("≈ "))) << proceeds.toStdString();
    EXPECT_TRUE(labelText(view, "kpi.Proceeds", "caption").contains(QStringLiteral("excludes XYZ")));
    EXPECT_EQ(labelText(view, "kpi.Downloads", "caption"), QStringLiteral("Last 30 days"));
    EXPECT_TRUE(labelText(view, "kpi.Last 7d", "caption").endsWith(QStringLiteral("% vs prior 7")));
    ASSERT_TRUE(view.findChild<QWidget *>(QStringLiteral("forecastCard")));
    EXPECT_EQ(labelText(view, "chartCard", "chartTitle"), QStringLiteral("Daily downloads"));
    EXPECT_GT(colourCount(capture(view, QStringLiteral("analytics"))), 60);
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("banner"))->isVisible());

    view.setFilterAppID(QStringLiteral("222"));
    settle();
    EXPECT_EQ(labelText(view, "chartCard", "chartTitle"), QStringLiteral("Daily downloads · Tally Counter"));
    EXPECT_TRUE(chipText(view).startsWith(QStringLiteral("Tally Counter · "))) << chipText(view).toStdString();

    view.setSelectedCurrency(QStringLiteral("EUR"));
    settle();
    EXPECT_EQ(labelText(view, "kpi.Proceeds", "caption"), QStringLiteral("3 currencies tracked"));
    view.showBreakdown();
    settle();
    auto *popover = view.findChild<QWidget *>(QStringLiteral("breakdownPopover"));
    ASSERT_TRUE(popover);
    EXPECT_TRUE(labelText(view, "breakdownPopover", "excludedCurrencies").contains(QStringLiteral("XYZ")));
    EXPECT_TRUE(labelText(view, "breakdownPopover", "footnote").contains(QStringLiteral("(via 127.0.0.1)")));
    popover->close();
}

TEST(Screens, AnalyticsWithoutCredentials) {
    TestDefaults store;
    AnalyticsView view(AnalyticsView::Options{{QUrl("http://127.0.0.1:9"), QUrl("http://127.0.0.1:9"), &store.defaults, nullptr},
                                              [] { return ASCCredentials{}; }, {}, false, nullptr});
    view.resize(1000, 700);
    awaitSync(view.load());
    settle();
    EXPECT_EQ(labelText(view, "banner", "bannerTitle"), QStringLiteral("Not connected"));
    EXPECT_EQ(labelText(view, "banner", "bannerCaption"), QStringLiteral("Open Settings → App Store Connect to paste your API credentials."));
    EXPECT_FALSE(view.findChild<QLabel *>(QStringLiteral("cachedBadge")));
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("kpi.Downloads")));
    EXPECT_EQ(view.selectedCurrency(), QStringLiteral("USD"));
    EXPECT_GT(colourCount(capture(view, QStringLiteral("analytics-not-connected"))), 20);
}

// The lines a word-wrapped label shows its text in at `width` (by default its own), joined by "|".
std::string shownLines(const QLabel &label, std::optional<int> width = {}) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width.value_or(label.contentsRect().width()));
        lines.append(label.text().mid(line.textStart(), line.textLength()).replace(QChar::Nbsp, QLatin1Char(' ')).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('|')).toStdString();
}

// The banner keeps "Issuer … · Key …" on one line while the window leaves
// room for it, and a caption too narrow for it breaks only after the "·".
TEST(Screens, AnalyticsBannerKeepsIssuerAndKeyTogether) {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", "Focus Timer")})));
    rates.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2024-05-10","rates":{"EUR":0.9}})"));
    AnalyticsModel::saveCachedPoints(testCredentials(), monthOfSales(), QDateTime::currentDateTimeUtc(), &store.defaults);
    const auto credentials = testCredentials();
    AnalyticsView view(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr}, [credentials] { return credentials; }, {}, false, nullptr});
    view.resize(1100, 900);
    view.show();
    awaitSync(view.load());
    const QString issuer = QStringLiteral("Issuer ") + credentials.issuerID.left(8) + QStringLiteral("…");
    const QString key = QStringLiteral("Key ") + credentials.keyID;
    const std::string whole = (issuer + QStringLiteral(" · ") + key).toStdString();
    for (const int width : {1100, 720}) {   // 720: about the detail area of the smallest window
        view.resize(width, 900);
        settle();
        auto *caption = view.findChild<QLabel *>(QStringLiteral("bannerCaption"));
        ASSERT_TRUE(caption);
        EXPECT_EQ(shownLines(*caption), whole) << width;
        const int room = caption->fontMetrics().horizontalAdvance(issuer + QStringLiteral(" · Key")) + 4;
        EXPECT_EQ(shownLines(*caption, room), (issuer + QStringLiteral(" ·|") + key).toStdString());
    }
}

// Refused by App Store Connect with cached figures on screen, the notice card
// (its reason, "Cached", Open Settings and Refresh) and the four figure tiles fit
// the room the smallest window leaves beside the sidebar and a scroll bar.
TEST(Screens, AnalyticsRefusedWithCachedFiguresFitsTheSmallestWindow) {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    FakeServer::Response refused = FakeServer::json(R"({"errors":[{"status":"429","code":"RATE_LIMIT_EXCEEDED"}]})", 429);
    refused.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("3600")));
    asc.on("GET", "/v1/apps", refused);
    asc.on("GET", "/v1/salesReports", refused);
    rates.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2024-05-10","rates":{"EUR":0.9}})"));
    auto points = monthOfSales();
    for (auto &point : points) {
        point.units *= 100000;   // six-figure totals, as a large account's
        for (auto &amount : point.proceedsByCurrency) amount *= 100000;
    }
    AnalyticsModel::saveCachedPoints(testCredentials(), points, QDateTime::currentDateTimeUtc().addSecs(-13 * 60), &store.defaults);
    const auto credentials = testCredentials();
    AnalyticsView view(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr}, [credentials] { return credentials; }, {}, false, nullptr});
    view.resize(1100, 900);
    view.show();
    awaitSync(view.load());
    ASSERT_EQ(view.model().connection(), AnalyticsModel::Connection::failed);
    settle();
    const int room = 708;   // 960 less the sidebar and the vertical scroll bar
    EXPECT_LE(view.minimumSizeHint().width(), room);
    view.resize(room, 900);
    settle();
    Screenshot::capture(view, QStringLiteral("analytics-refused-708"));
    for (const char *name : {"kpi.Downloads", "kpi.Proceeds", "kpi.Last 7d", "kpi.Apps"}) {
        auto *tile = view.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(tile) << name;
        EXPECT_LE(tile->mapTo(&view, QPoint(tile->width(), 0)).x(), room) << name;
    }
}

TEST(Screens, ConversionFunnelWithItsExports) {
    AscFakeServer asc;
    AnalyticsReportsFake reports{asc};
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus Timer")})));
    reports.funnelFortnight(900, 120, 20);

    TempFolder folder;
    QString chosen = folder.path(QStringLiteral("funnel.png"));
    ConversionFunnelView view(ConversionFunnelView::Options{{asc.url(), true, nullptr}, [] { return testCredentials(); },
                                                            [&chosen](const QString &, const QString &) { return chosen; }});
    view.resize(1100, 1500);
    view.show();   // appearing loads the apps and the first app's funnel
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading() && !view.model().points().isEmpty(); }, patientMs));
    settle();
    ASSERT_EQ(view.model().points().size(), 14);
    auto *stageTiles = view.findChild<QWidget *>(QStringLiteral("stageTiles"));
    ASSERT_TRUE(stageTiles);
    QStringList captions;
    for (auto *label : stageTiles->findChildren<QLabel *>()) captions.append(label->text());
    EXPECT_TRUE(captions.contains(QStringLiteral("Imp → Page"))) << captions.join(u'|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("1.84%"))) << captions.join(u'|').toStdString();
    EXPECT_GT(colourCount(capture(view, QStringLiteral("conversion-funnel"))), 60);

    view.copyCSV();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.model().csvText());
    EXPECT_EQ(view.copyConfirm(), QStringLiteral("CSV copied"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.copyConfirm(); }, patientMs));   // it goes by itself

    ASSERT_TRUE(view.saveImage());
    const QImage saved(chosen);
    EXPECT_EQ(saved.size(), QSize(1800, 1400));
    if (const auto dir = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR"); !dir.isEmpty()) saved.save(QDir(dir).filePath("funnel-share-card.png"));
    chosen = folder.path(QStringLiteral("funnel.csv"));
    ASSERT_TRUE(view.shareCSV());
    QFile csv(chosen);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), view.model().csvText());
    chosen.clear();   // a cancelled dialog writes nothing
    EXPECT_FALSE(view.saveImage());
}

TEST(Screens, CrashesWhenNoAppsBuildsCouldBeListed) {
    CrashServers s;
    s.asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) {
        return FakeServer::json(R"({"errors":[{"status":"500","detail":"down"}]})", 500);
    });
    CrashesView view(CrashesView::Options{CrashesModel::Options{s.asc.url(), true, &s.store.defaults, &s.notifier, nullptr},
                                          [] { return testCredentials(); }});
    view.resize(1100, 900);
    awaitSync(view.refresh());
    settle();
    // Every app failed: the screen says so instead of only claiming there is nothing yet.
    auto *problems = view.findChild<QWidget *>(QStringLiteral("problemsCard"));
    ASSERT_TRUE(problems);
    QStringList named;
    for (auto *label : problems->findChildren<QLabel *>()) {
        for (const char *app : {"Focus: ", "Tally: ", "Quiet: "}) {
            if (label->text().startsWith(QLatin1String(app))) named.append(QLatin1String(app));
        }
    }
    EXPECT_EQ(named.size(), 3) << named.join(QLatin1Char('|')).toStdString();
    // Nothing could be listed: not a reassuring "No crash diagnostics yet".
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("emptyCard")));
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("buildRows")));
}

TEST(Screens, CrashesWithAnExpandedBuild) {
    CrashServers s;
    CrashesView view(CrashesView::Options{CrashesModel::Options{s.asc.url(), true, &s.store.defaults, &s.notifier, nullptr},
                                          [] { return testCredentials(); }});
    view.resize(1100, 1700);
    awaitSync(view.refresh());
    view.model().toggleExpanded(QStringLiteral("b12"));
    settle();
    auto *more = view.findChild<QLabel *>(QStringLiteral("moreLine"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("+ 1 more — open in App Store Connect for the full list"));
    EXPECT_EQ(labelText(view, "tile.Total crashes"), QStringLiteral("8"));
    ASSERT_TRUE(view.findChild<QWidget *>(QStringLiteral("problemsCard")));
    EXPECT_GT(colourCount(capture(view, QStringLiteral("crashes"))), 60);

    // Returning to the screen with figures shown loads nothing again but the
    // instance that couldn't be read (Tally's, which lacks its version column).
    const int requests = s.asc.count();
    awaitSync(view.appear());
    const auto sent = s.asc.requests();
    for (qsizetype i = requests; i < sent.size(); ++i)
        EXPECT_TRUE(sent[i].path.startsWith("/v1/analyticsReportInstances/j1/")) << sent[i].target.toStdString();
}

namespace {

// App Store Connect with one app and 14 days of funnel reports.
struct FunnelReports {
    AscFakeServer asc;
    AnalyticsReportsFake reports{asc};

    FunnelReports() {
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus Timer")})));
        reports.funnelFortnight(900, 120, 20);
    }
};

QString pickerText(QWidget &view) {
    auto *picker = view.findChild<QComboBox *>(QStringLiteral("appPicker"));
    return picker ? picker->currentText() : QStringLiteral("<no picker>");
}

}

TEST(Screens, FunnelSaveFailuresShowInTheShareRowsStatusLine) {
    FunnelReports s;
    TempFolder folder;
    QFile blocker(folder.path(QStringLiteral("a file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString chosen;
    ConversionFunnelView view(ConversionFunnelView::Options{{s.asc.url(), true, nullptr}, [] { return testCredentials(); },
                                                            [&chosen](const QString &, const QString &) { return chosen; }});
    view.resize(1100, 1500);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading() && !view.model().points().isEmpty(); }, patientMs));

    // A folder that isn't there, a folder where the file should be, a file where a folder should be:
    // the CSV to each, the image (drawn before it is written) to the first.
    const QString gone = folder.path(QStringLiteral("gone/funnel.png"));
    const struct {
        QString place;
        bool image;
    } attempts[] = {{gone, true}, {gone, false}, {folder.path(), false}, {folder.path(QStringLiteral("a file/funnel.png")), false}};
    for (const auto &attempt : attempts) {
        const std::string name = attempt.place.toStdString() + (attempt.image ? " (image)" : " (CSV)");
        view.copyCSV();   // a success first: the failure must replace it
        chosen = attempt.place;
        EXPECT_FALSE(attempt.image ? view.saveImage() : view.shareCSV()) << name;
        settle();
        const auto status = view.exportStatus();
        ASSERT_TRUE(status) << name;
        EXPECT_TRUE(status->failed) << name;
        EXPECT_TRUE(status->text.startsWith(QStringLiteral("Save failed: "))) << status->text.toStdString();
        EXPECT_GT(status->text.size(), QStringLiteral("Save failed: ").size()) << name;
        auto *line = view.findChild<StatusLine *>(QStringLiteral("exportStatus"));
        ASSERT_TRUE(line) << name;
        EXPECT_EQ(line->kind(), StatusLine::Kind::failure);
        EXPECT_EQ(line->text(), status->text);
    }
    EXPECT_GT(colourCount(capture(view, QStringLiteral("conversion-funnel-save-failed"))), 60);

    // The next export that works replaces the failure.
    chosen = folder.path(QStringLiteral("funnel.csv"));
    EXPECT_TRUE(view.shareCSV());
    settle();
    EXPECT_EQ(view.copyConfirm(), QStringLiteral("Saved funnel.csv"));
    EXPECT_EQ(view.findChild<StatusLine *>(QStringLiteral("exportStatus"))->kind(), StatusLine::Kind::success);
}

TEST(Screens, FunnelPickerAfterAFailedLoadOffersRetry) {
    FunnelReports s;
    s.asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"503","detail":"down"}]})", 503));
    ConversionFunnelView view(ConversionFunnelView::Options{{s.asc.url(), true, nullptr}, [] { return testCredentials(); }, {}});
    view.resize(1100, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().appsState() == ConversionFunnelModel::AppsState::failed; }, patientMs));
    settle();
    EXPECT_EQ(pickerText(view), QStringLiteral("Couldn't load apps"));
    ASSERT_TRUE(view.model().status());
    EXPECT_TRUE(view.model().status()->startsWith(QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 503 (Service Unavailable)")));
    auto *refresh = view.findChild<QPushButton *>(QStringLiteral("refreshButton"));
    auto *retry = view.findChild<QPushButton *>(QStringLiteral("retryButton"));
    ASSERT_TRUE(refresh && retry);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_GT(colourCount(capture(view, QStringLiteral("conversion-funnel-apps-failed"))), 20);

    // Retry when App Store Connect answers again: the apps and the first app's funnel.
    s.asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus Timer")})));
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading() && !view.model().points().isEmpty(); }, patientMs));
    settle();
    EXPECT_EQ(pickerText(view), QStringLiteral("Focus Timer"));
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("retryButton")));

    // Without credentials nothing loads, and the picker neither pretends it does nor claims an empty account.
    ConversionFunnelView signedOut(ConversionFunnelView::Options{{s.asc.url(), true, nullptr}, [] { return ASCCredentials{}; }, {}});
    signedOut.show();
    settle();
    EXPECT_EQ(pickerText(signedOut), QStringLiteral("\u2014"));

    // An account without apps says so, and Refresh asks for the list again instead of doing nothing.
    s.asc.on("GET", "/v1/apps", FakeServer::json(jsonList({})));
    ASCService::forgetAppLists();   // the list read a moment ago is no longer fresh
    ConversionFunnelView empty(ConversionFunnelView::Options{{s.asc.url(), true, nullptr}, [] { return testCredentials(); }, {}});
    empty.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty.model().appsState() == ConversionFunnelModel::AppsState::loaded; }, patientMs));
    settle();
    EXPECT_EQ(pickerText(empty), QStringLiteral("No apps"));
    s.asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus Timer")})));
    auto *refreshEmpty = empty.findChild<QPushButton *>(QStringLiteral("refreshButton"));
    ASSERT_TRUE(refreshEmpty && refreshEmpty->isEnabled());
    refreshEmpty->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !empty.model().apps().isEmpty() && !empty.model().isLoading(); }, patientMs));
    settle();
    EXPECT_EQ(pickerText(empty), QStringLiteral("Focus Timer"));
}

// The funnel's sections are built anew at each change: a Refresh pressed from
// the keyboard is disabled while its load runs, the focus waits on the screen
// (never handed on to the sidebar) and comes back to Refresh once it ends.
TEST(Screens, TheFunnelsRefreshHasTheFocusBackOnceItsLoadEnds) {
    AscFakeServer asc;
    AnalyticsReportsFake reports{asc};
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus Timer")})));
    reports.funnelFortnight(900, 120, 20);
    ConversionFunnelView view(ConversionFunnelView::Options{{asc.url(), true, nullptr}, [] { return testCredentials(); }, {}});
    view.resize(1100, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading() && !view.model().points().isEmpty(); }, patientMs));
    settle();
    const auto refresh = [&] { return view.findChild<QPushButton *>(QStringLiteral("refreshButton")); };
    ASSERT_TRUE(refresh() && refresh()->isEnabled());
    refresh()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(refresh(), Qt::Key_Space);
    ASSERT_TRUE(view.model().isLoading());
    settle();
    EXPECT_FALSE(refresh()->isEnabled());
    EXPECT_EQ(view.focusWidget(), &view) << "the focus waits on the screen while Refresh runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading(); }, patientMs));
    settle();
    EXPECT_EQ(view.focusWidget(), refresh());
}

TEST(Screens, AnalyticsChartFilterOfAnAppNoLongerReportedFallsBackToAllApps) {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", "Focus Timer"), appItem("222", "Tally Counter")})));
    AnalyticsModel::saveCachedPoints(testCredentials(), monthOfSales(), QDateTime::currentDateTimeUtc(), &store.defaults);
    AnalyticsView view(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr}, [] { return testCredentials(); }, {}, false, nullptr});
    view.resize(1100, 1900);
    awaitSync(view.load());
    view.setFilterAppID(QStringLiteral("222"));
    settle();
    ASSERT_EQ(labelText(view, "chartCard", "chartTitle"), QStringLiteral("Daily downloads · Tally Counter"));

    // Reloaded days in which Tally Counter no longer appears.
    QList<SalesPoint> focusOnly = monthOfSales();
    qint64 total = 0;
    for (auto &point : focusOnly) {
        point.units = point.unitsByApp.value("111");
        point.unitsByApp.remove("222");
        point.titlesByApp.remove("222");
        total += point.units;
    }
    AnalyticsModel::saveCachedPoints(testCredentials(), focusOnly, QDateTime::currentDateTimeUtc(), &store.defaults);
    view.model().applyCachedPoints(testCredentials().accountID());
    settle();
    EXPECT_EQ(view.filterAppID(), std::nullopt);
    EXPECT_EQ(labelText(view, "chartCard", "chartTitle"), QStringLiteral("Daily downloads"));
    EXPECT_EQ(chipText(view), QStringLiteral("All apps · ") + CountText::of(total));

    // With no days at all the filter goes too.
    view.setFilterAppID(QStringLiteral("111"));
    settle();
    AnalyticsModel::saveCachedPoints(testCredentials(), {}, QDateTime::currentDateTimeUtc(), &store.defaults);
    view.model().applyCachedPoints(testCredentials().accountID());
    settle();
    EXPECT_EQ(view.filterAppID(), std::nullopt);
}

// The crash figures use no vendor number: saving another one leaves the
// rows on screen (never dropped to be read again) and the walk as it was.
TEST(Screens, CrashesKeepTheirFiguresWhenOnlyTheVendorNumberChanges) {
    CrashServers s;
    const QString service = testKeyringService();
    ASCCredentials account = testCredentials();
    account.vendorNumber = QStringLiteral("85012345");
    CredentialsStore keys(s.store.defaults, service);
    const auto removeKey = qScopeGuard([&] { awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount))); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isIdle(); }, patientMs));
    keys.setCredentials(account);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isIdle() && keys.credentials().isComplete(); }, patientMs));
    CrashesView::Options options{CrashesModel::Options{s.asc.url(), true, &s.store.defaults, &s.notifier, nullptr}, {}, &keys};
    CrashesView view(options);
    view.resize(1100, 1400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().status() == CrashesModel::Status::ok && view.isListWhole(); }, patientMs));
    const auto rows = view.model().rows();
    ASSERT_FALSE(rows.isEmpty());
    qsizetype fewest = rows.size();
    QObject::connect(&view.model(), &CrashesModel::changed, &view, [&] { fewest = std::min(fewest, view.model().rows().size()); });

    account.vendorNumber = QStringLiteral("85099999");
    keys.setCredentials(account);
    QTest::qWait(CredentialsWatch::settleMs * 2);
    settle();
    EXPECT_EQ(fewest, rows.size()) << "the rows were dropped";
    EXPECT_EQ(view.model().status(), CrashesModel::Status::ok);
    EXPECT_EQ(view.model().rows(), rows);
}

// A vendor number an older version saved in a form the settings refuse (a
// trailing space): the sales notice says to fix it, not to add one, and no
// sales are asked for with it.
TEST(Screens, AnalyticsNamesAStoredVendorNumberTheFormRefusesForFixing) {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", "Focus Timer")})));
    const QString service = testKeyringService();
    ASCCredentials account = testCredentials();
    account.vendorNumber = QStringLiteral("85012345");
    {
        CredentialsStore saved(store.defaults, service);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isIdle(); }, patientMs));
        saved.setCredentials(account);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isIdle(); }, patientMs));
    }
    const auto removeKey = qScopeGuard([&] { awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount))); });
    QJsonObject record = store.defaults.value(QStringLiteral("Tolvaren.ASCCredentials.Public")).toObject();
    record.insert(QStringLiteral("vendorNumber"), account.vendorNumber + u' ');
    store.defaults.setValue(QStringLiteral("Tolvaren.ASCCredentials.Public"), record);
    CredentialsStore keys(store.defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isIdle() && keys.isLoaded(); }, patientMs));
    ASSERT_EQ(keys.refusedFields(), QStringList{QStringLiteral("Vendor Number")});

    AnalyticsView::Options options{{asc.url(), rates.url(), &store.defaults, nullptr}, {}, {}, false, nullptr};
    options.store = &keys;
    AnalyticsView view(options);
    view.resize(1100, 900);
    // Shown, the screen loads once its stored credentials are read (a queued
    // load, which a load asked of it directly would only overtake): its end is
    // the notice, not a number of event passes.
    view.show();
    const auto noticeTexts = [&] {
        QStringList texts;
        if (auto *notice = view.findChild<QWidget *>(QStringLiteral("statusCard")))
            for (auto *label : notice->findChildren<QLabel *>()) texts.append(label->text());
        return texts;
    };
    const QString fix = CredentialsStore::fixInSettingsText({QStringLiteral("Vendor Number")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return noticeTexts().contains(fix); }, patientMs)) << noticeTexts().join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys.isIdle() && !view.model().isRefreshing(); }, patientMs));
    settle();
    EXPECT_TRUE(noticeTexts().contains(fix)) << noticeTexts().join(u'|').toStdString();
    EXPECT_FALSE(noticeTexts().contains(AnalyticsModel::vendorNumberHint));
    for (const auto &request : asc.requests()) EXPECT_NE(request.path, QByteArray("/v1/salesReports"));
}

// An app name far longer than the chart filter's room is cut with "…" in its
// chip, the count kept whole and the whole name in the tooltip; the page keeps
// its width, and a wider window shows more of the name.
TEST(Screens, AnalyticsChartFilterCutsALongAppNameAndKeepsItsCount) {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    const QString name = QString(2000, QLatin1Char('W'));
    asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", name), appItem("222", "Tally Counter")})));
    const QList<SalesPoint> points = monthOfSales(name);
    qint64 focus = 0;
    for (const auto &point : points) focus += point.unitsByApp.value("111");
    AnalyticsModel::saveCachedPoints(testCredentials(), points, QDateTime::currentDateTimeUtc(), &store.defaults);
    AnalyticsView view(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr}, [] { return testCredentials(); }, {}, false, nullptr});
    view.resize(900, 1900);
    view.show();
    awaitSync(view.load());
    view.setFilterAppID(QStringLiteral("111"));
    settle();
    auto *filterCard = view.findChild<QWidget *>(QStringLiteral("filterCard"));
    auto *chip = view.findChild<QToolButton *>(QStringLiteral("filterChip"));
    ASSERT_TRUE(filterCard && chip);
    const QString suffix = QStringLiteral(" · ") + CountText::of(focus);
    EXPECT_TRUE(chipText(view).endsWith(QStringLiteral("…") + suffix)) << chipText(view).left(40).toStdString();
    EXPECT_TRUE(name.startsWith(chipText(view).chopped(suffix.size() + 1)));
    EXPECT_TRUE(chip->toolTip().contains(name));
    EXPECT_EQ(chip->accessibleName(), name + suffix);
    EXPECT_LE(chip->mapTo(filterCard, QPoint(chip->width(), 0)).x(), filterCard->width());
    EXPECT_LE(filterCard->width(), view.width());
    capture(view, QStringLiteral("analytics-filter-long-name"));

    const qsizetype narrowShown = chipText(view).size();
    view.resize(1300, 1900);
    settle();
    EXPECT_GT(chipText(view).size(), narrowShown);
    EXPECT_TRUE(chipText(view).endsWith(QStringLiteral("…") + suffix));
}

// App Store Connect out of reach (a connection that closes unanswered): each
// Refresh ends as the banner says why, and asks for no sales day, which would
// wait out its own time-out under that banner (a peer that never answers
// keeps each one 30 s) and hold the connections the next press needs.
TEST(Screens, AnalyticsRefreshOfflineEndsWithTheReasonOnEveryPress) {
    AscFakeServer asc;
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::hungUp(); });
    TestDefaults store;
    AnalyticsModel::saveCachedPoints(testCredentials(), monthOfSales(), QDateTime::currentDateTimeUtc(), &store.defaults);
    AnalyticsView analytics(AnalyticsView::Options{{asc.url(), QUrl("http://127.0.0.1:9"), &store.defaults, nullptr},
                                                  [] { return testCredentials(); }, {}, false, nullptr});
    analytics.resize(1100, 1900);
    awaitSync(analytics.load());
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        settle();
        auto *refresh = analytics.findChild<QPushButton *>(QStringLiteral("refreshButton"));
        ASSERT_TRUE(refresh && refresh->isEnabled());
        refresh->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return analytics.model().connection() == AnalyticsModel::Connection::failed; }, patientMs));
        // Free the moment the failure shows.
        EXPECT_FALSE(analytics.model().isRefreshing());
        EXPECT_FALSE(analytics.model().isLoading());
        settle();
        EXPECT_EQ(labelText(analytics, "banner", "bannerTitle"), QStringLiteral("Couldn't connect to App Store Connect"));
        EXPECT_TRUE(labelText(analytics, "banner", "bannerCaption").startsWith(QStringLiteral("Couldn't reach App Store Connect.")));
        refresh = analytics.findChild<QPushButton *>(QStringLiteral("refreshButton"));
        ASSERT_TRUE(refresh);
        EXPECT_TRUE(refresh->isEnabled());
        EXPECT_EQ(refresh->text(), QStringLiteral("Refresh"));
        EXPECT_EQ(labelText(analytics, "kpi.Downloads", "caption"), QStringLiteral("Last 30 days"));   // the cached days
    }
    // Only the app list was asked, for the visit and for each press (the network
    // layer may send a read again once when its connection closes unanswered).
    QStringList asked;
    for (const auto &request : asc.requests()) asked.append(QString::fromLatin1(request.path));
    EXPECT_GE(asked.size(), 4);
    EXPECT_EQ(asked.count(QStringLiteral("/v1/apps")), asked.size()) << asked.join(u' ').toStdString();
}

TEST(Screens, OfflineFiguresReadAsUnknownWithTheReasonNeverAsGoodNews) {
    struct Case {
        const char *name;
        int status;   // 0: nothing listens
        const char *reason;
        const char *title;   // what happened: no connection, or an answer that refused
    };
    for (const auto c : {Case{"unreachable", 0, "Couldn't reach App Store Connect.", "Couldn't connect to App Store Connect"},
                         Case{"refused key", 401, "App Store Connect answered HTTP 401 (Unauthorized).", "App Store Connect refused the request"}}) {
        SCOPED_TRACE(c.name);
        AscFakeServer asc;
        asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"401"}]})", 401));
        const QUrl ascUrl = c.status == 0 ? QUrl("http://127.0.0.1:9") : asc.url();
        TestDefaults store;
        AnalyticsModel::saveCachedPoints(testCredentials(), monthOfSales(), QDateTime::currentDateTimeUtc(), &store.defaults);

        AnalyticsView analytics(AnalyticsView::Options{{ascUrl, QUrl("http://127.0.0.1:9"), &store.defaults, nullptr},
                                                      [] { return testCredentials(); }, {}, false, nullptr});
        analytics.resize(1100, 1900);
        awaitSync(analytics.load());
        settle();
        EXPECT_EQ(labelText(analytics, "banner", "bannerTitle"), QLatin1String(c.title));
        // The failure with its reason, and Refresh, free at once, as the one way to try again.
        const QString caption = labelText(analytics, "banner", "bannerCaption");
        EXPECT_TRUE(caption.startsWith(QLatin1String(c.reason))) << caption.toStdString();
        if (c.status == 0) {
            EXPECT_GT(caption.section(QLatin1Char('\n'), 1).trimmed().size(), 0) << caption.toStdString();
        }
        EXPECT_FALSE(analytics.findChild<QPushButton *>(QStringLiteral("retryButton")));
        auto *refresh = analytics.findChild<QPushButton *>(QStringLiteral("refreshButton"));
        ASSERT_TRUE(refresh);
        EXPECT_TRUE(refresh->isEnabled());
        EXPECT_EQ(refresh->text(), QStringLiteral("Refresh"));
        EXPECT_EQ(labelText(analytics, "kpi.Apps"), QStringLiteral("—"));
        EXPECT_EQ(labelText(analytics, "kpi.Apps", "caption"), QStringLiteral("Couldn't load apps"));
        EXPECT_EQ(labelText(analytics, "kpi.Downloads", "caption"), QStringLiteral("Last 30 days"));   // the cached days still show
        capture(analytics, QStringLiteral("analytics-offline-") + QLatin1String(c.name));

        CrashServers crashes;
        crashes.asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"401"}]})", 401));
        const QUrl crashesUrl = c.status == 0 ? QUrl("http://127.0.0.1:9") : crashes.asc.url();
        CrashesView view(CrashesView::Options{CrashesModel::Options{crashesUrl, true, &crashes.store.defaults, &crashes.notifier, nullptr},
                                              [] { return testCredentials(); }});
        view.resize(1100, 900);
        awaitSync(view.refresh());
        settle();
        for (const char *tile : {"tile.Total crashes", "tile.Affected builds", "tile.Top signature", "tile.Apps tracked"}) {
            EXPECT_EQ(labelText(view, tile), QStringLiteral("—")) << tile;
        }
        ASSERT_TRUE(view.findChild<QWidget *>(QStringLiteral("errorCard")));
        EXPECT_TRUE(labelText(view, "errorCard", "errorMessage").startsWith(QLatin1String(c.reason)));
        capture(view, QStringLiteral("crashes-offline-") + QLatin1String(c.name));
    }

    // Builds of no app could be listed: the load ended, but the totals are unknown, not zero.
    CrashServers s;
    s.asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) { return FakeServer::json("{}", 500); });
    CrashesView view(CrashesView::Options{CrashesModel::Options{s.asc.url(), true, &s.store.defaults, &s.notifier, nullptr},
                                          [] { return testCredentials(); }});
    awaitSync(view.refresh());
    settle();
    EXPECT_EQ(view.model().tiles().totalCrashes, std::nullopt);
    EXPECT_EQ(labelText(view, "tile.Total crashes"), QStringLiteral("—"));
    EXPECT_EQ(labelText(view, "tile.Affected builds"), QStringLiteral("—"));
    EXPECT_EQ(labelText(view, "tile.Top signature"), QStringLiteral("—"));
}

TEST(Screens, AnalyticsSaysAFailureOnceAndShowsItsRefreshUnderWay) {
    AscFakeServer asc;
    const auto down = FakeServer::json(R"({"errors":[{"status":"503","detail":"ASC-DOWN-5"}]})", 503);
    asc.on("GET", "/v1/apps", down);
    asc.on("GET", "/v1/salesReports", down);
    TestDefaults store;
    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");   // the sales are asked for, and fail alike
    AnalyticsView analytics(AnalyticsView::Options{{asc.url(), QUrl("http://127.0.0.1:9"), &store.defaults, nullptr},
                                                  [credentials] { return credentials; }, {}, false, nullptr});
    analytics.resize(1100, 900);
    const auto saidAt = [&] {
        int places = 0;
        for (auto *label : analytics.findChildren<QLabel *>())
            if (label->isVisibleTo(&analytics) && label->text().contains(QLatin1String("HTTP 503"))) ++places;
        return places;
    };
    const auto refreshButton = [&] { return analytics.findChild<QPushButton *>(QStringLiteral("refreshButton")); };
    awaitSync(analytics.load());
    settle();
    // It connected, and App Store Connect answered with a failure.
    EXPECT_EQ(labelText(analytics, "banner", "bannerTitle"), QStringLiteral("App Store Connect couldn't answer"));
    EXPECT_EQ(saidAt(), 1);
    EXPECT_FALSE(analytics.findChild<QWidget *>(QStringLiteral("statusCard")));
    // One button tries again: Refresh, with no Retry beside it.
    EXPECT_FALSE(analytics.findChild<QPushButton *>(QStringLiteral("retryButton")));
    ASSERT_TRUE(refreshButton());
    EXPECT_TRUE(refreshButton()->isEnabled());

    // Refresh: from its first request on, the screen says it is connecting and the button is busy.
    auto gate = std::make_shared<FakeServer::Gate>();
    auto held = down;
    held.gate = gate;
    asc.on("GET", "/v1/apps", held);
    refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelText(analytics, "banner", "bannerTitle") == QStringLiteral("Connecting to App Store Connect…"); },
                                patientMs))
        << labelText(analytics, "banner", "bannerTitle").toStdString();
    EXPECT_EQ(saidAt(), 0);
    ASSERT_TRUE(refreshButton());
    EXPECT_FALSE(refreshButton()->isEnabled());

    // It fails again: said once more, once.
    gate->open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshButton() && refreshButton()->isEnabled(); }, patientMs));
    settle();
    EXPECT_EQ(labelText(analytics, "banner", "bannerTitle"), QStringLiteral("App Store Connect couldn't answer"));
    EXPECT_EQ(saidAt(), 1);
    // Not as it read before the Refresh: when it was tried again.
    const QString caption = labelText(analytics, "banner", "bannerCaption");
    EXPECT_TRUE(caption.contains(QStringLiteral("\nTried again at ")) && caption.endsWith(QStringLiteral("; it failed again."))) << caption.toStdString();
    EXPECT_FALSE(analytics.findChild<QWidget *>(QStringLiteral("statusCard")));
    EXPECT_FALSE(analytics.findChild<QPushButton *>(QStringLiteral("retryButton")));
}

// The exchange rates come from another service: one that doesn't answer keeps
// the screen busy no longer than App Store Connect's part of the refresh.
TEST(Screens, AnalyticsFreesItsRefreshOnceAppStoreConnectFailedWhateverTheRatesDo) {
    AscFakeServer asc;
    const auto down = FakeServer::json(R"({"errors":[{"status":"503","detail":"ASC-DOWN-5"}]})", 503);
    asc.on("GET", "/v1/apps", down);
    asc.on("GET", "/v1/salesReports", down);
    FakeServer rates;
    auto held = std::make_shared<FakeServer::Gate>();
    rates.setFallback([held](const FakeServer::Request &) {
        auto response = FakeServer::json(R"({"base":"USD","rates":{"EUR":0.9}})");
        response.gate = held;
        return response;
    });
    TestDefaults store;
    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");
    AnalyticsView analytics(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr},
                                                  [credentials] { return credentials; }, {}, false, nullptr});
    analytics.resize(1100, 900);
    QCoro::connect(analytics.load(), &analytics, [] {});
    const auto refresh = [&] { return analytics.findChild<QPushButton *>(QStringLiteral("refreshButton")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return analytics.model().connection() == AnalyticsModel::Connection::failed && refresh() && refresh()->isEnabled(); },
                                patientMs));
    // The rates are asked once App Store Connect's part is over; while their
    // answer is held, Refresh stays free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1; }, patientMs));
    EXPECT_TRUE(refresh() && refresh()->isEnabled());
    EXPECT_FALSE(analytics.findChild<QPushButton *>(QStringLiteral("retryButton")));
    held->open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rates.answering() == 0; }, patientMs));
}

// Every count reads as the locale groups it: the tiles', the chart filter's, the
// per-app rows', the breakdown's sentence and the forecast's figures; month
// names are English as every other text, whatever the locale.
TEST(Screens, AnalyticsGroupsEveryCountAndNamesTheMonthInEnglish) {
    const QLocale before;
    for (const char *name : {"en_US", "de_DE"}) {
        SCOPED_TRACE(name);
        const QLocale locale{QString::fromLatin1(name)};
        QLocale::setDefault(locale);
        AscFakeServer asc;
        FakeServer rates;
        TestDefaults store;
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", "Focus Timer"), appItem("222", "Tally Counter")})));
        QList<SalesPoint> points = monthOfSales();
        qint64 total = 0, focus = 0;
        for (auto &point : points) {
            point.units *= 1000;
            for (auto &units : point.unitsByApp) units *= 1000;
            total += point.units;
            focus += point.unitsByApp.value("111");
        }
        AnalyticsModel::saveCachedPoints(testCredentials(), points, QDateTime::currentDateTimeUtc(), &store.defaults);
        AnalyticsView view(AnalyticsView::Options{{asc.url(), rates.url(), &store.defaults, nullptr}, [] { return testCredentials(); }, {}, false, nullptr});
        view.resize(1100, 1900);
        awaitSync(view.load());
        settle();

        EXPECT_EQ(labelText(view, "kpi.Downloads"), locale.toString(total));
        EXPECT_EQ(chipText(view), QStringLiteral("All apps · ") + locale.toString(total));
        QStringList focusRow;
        for (auto *label : view.findChild<QWidget *>(QStringLiteral("appRow.111"))->findChildren<QLabel *>()) focusRow.append(label->text());
        EXPECT_TRUE(focusRow.contains(locale.toString(focus))) << focusRow.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(labelText(view, "breakdownCard", "breakdownSummary"), QStringLiteral("2 apps · %1 installs").arg(locale.toString(total)));

        // The forecast's figures: the projection, and month to date, the daily average and what remains.
        auto *forecastCard = view.findChild<QWidget *>(QStringLiteral("forecastCard"));
        ASSERT_TRUE(forecastCard);
        QStringList figures{labelText(view, "forecastCard", "forecastTotal")};
        for (const char *stat : {"stat.MTD", "stat.Avg_/_day", "stat.Projected_remaining"}) figures.append(labelText(view, stat));
        for (const QString &figure : figures) {
            bool number = false;
            const qint64 value = locale.toLongLong(figure, &number);
            EXPECT_TRUE(number) << figure.toStdString();
            EXPECT_EQ(figure, locale.toString(value));
        }
        EXPECT_TRUE(figures.first().contains(locale.groupSeparator())) << figures.first().toStdString();

        QStringList headings;
        for (auto *label : forecastCard->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Forecast · "))) headings.append(label->text());
        const QString month = QLocale(QLocale::English).standaloneMonthName(QDate::currentDate().month());
        EXPECT_EQ(headings, QStringList{QStringLiteral("Forecast · ") + month});
    }
    QLocale::setDefault(before);
}

