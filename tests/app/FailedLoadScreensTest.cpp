// Every screen that loads from App Store Connect (or Search Ads), when its
// first load fails (offline, or the service answering with an error): it says
// why and offers "Retry" (Sales Analytics its Refresh), and states no figure or
// empty list it never read ("0", "No builds uploaded", "No territories match.").
// Retry asks again.
#include "AdsTestSupport.h"
#include "ConnectTestSupport.h"
#include "ScreenTexts.h"

#include "ads/SearchAdsCredentialsStore.h"
#include "ads/views/SearchAdsView.h"
#include "ai/AIService.h"
#include "analytics/views/AnalyticsView.h"
#include "analytics/views/ConversionFunnelView.h"
#include "analytics/views/CrashesView.h"
#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "launch/views/PreFlightView.h"
#include "listing/ASCPullSheetModel.h"
#include "listing/views/ASCPullSheet.h"
#include "marketing/views/EditorialNominationView.h"
#include "launch/views/SubmissionsView.h"
#include "launch/views/TestFlightView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "pricing/views/DistributionView.h"
#include "site/views/SiteStudioView.h"
#include "store/ObjectStore.h"
#include "store/SiteProject.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ScreenTexts;

namespace {

// What a failing screen is made over.
struct FailingEnvironment {
    // The references point at the fixture's members, which outlive the screen. The struct itself
    // is a local of open(), so a maker may pass on what the references name but must not keep the
    // struct.
    ObjectStore &store;
    Defaults &defaults;
    CredentialsStore &credentials;
    SearchAdsCredentialsStore &ads;
    QString service;
    QUrl asc;   // App Store Connect, the rate service and Search Ads all answer here
};

// One row of the table below. Rows are filled in by position, so the order of the fields matters,
// and a row that stops after `unread` gets "Retry" and no `failed` check.
struct FailingScreen {
    const char *name;
    std::function<QWidget *(FailingEnvironment &)> make;
    // Texts of the screen's empty states and figures (whole label texts), none of which was read.
    QStringList unread;
    // The button that asks again. A screen whose Refresh is that button shows it before
    // the load ends, so it says too when its failure is known.
    QString tryAgain = QStringLiteral("Retry");
    // Receives the widget that the same row's `make` returned, which is why a row may cast it to
    // its concrete view; change the two together. When empty, the button being visible is taken as
    // proof that the failure is known.
    std::function<bool(QWidget *)> failed = {};
};

// Built once and gone through for each kind of failure, so the makers capture nothing and take
// whatever varies from the environment they are handed.
const QList<FailingScreen> &failingScreens() {
    static const QList<FailingScreen> list{
        {"TestFlight",
         [](FailingEnvironment &e) -> QWidget * { return new TestFlightView(e.credentials, [] {}, e.asc); },
         {QStringLiteral("Recent builds"), QStringLiteral("No builds uploaded for this app."), QStringLiteral("Beta groups"),
          QStringLiteral("No beta groups yet. Create one in App Store Connect.")}},
        {"Distribution",
         [](FailingEnvironment &e) -> QWidget * { return new DistributionView(e.credentials, [] {}, e.asc); },
         {QStringLiteral("AVAILABLE IN"), QStringLiteral("AUTO-ADD NEW"), QStringLiteral("Off"), QStringLiteral("No pricing info available."),
          QStringLiteral("No territories match.")}},
        {"Submissions",
         [](FailingEnvironment &e) -> QWidget * { return new SubmissionsView(e.credentials, [] {}, e.asc); },
         {QStringLiteral("No versions")}},
        {"Pre-Flight",
         [](FailingEnvironment &e) -> QWidget * {
             return new PreFlightView(e.store, e.defaults, e.credentials, e.service, e.asc);
         },
         {}},
        {"In-App Events", [](FailingEnvironment &e) -> QWidget * { return new AppEventsView(e.credentials, e.asc); }, {}},
        {"Custom Product Pages", [](FailingEnvironment &e) -> QWidget * { return new CustomProductPagesView(e.credentials, e.asc); }, {}},
        {"Search Ads",
         [](FailingEnvironment &e) -> QWidget * {
             SearchAdsView::Options options;
             // Both the API and the token address are built on the failing base, so signing in
             // meets the same failure as loading and nothing goes out to the real service.
             options.endpoints = {QUrl(e.asc.toString() + QStringLiteral("/api/v5")), QUrl(e.asc.toString() + QStringLiteral("/auth/oauth2/token"))};
             options.store = &e.ads;
             options.aiEndpoint = AIEndpoint{QUrl(e.asc.toString() + QStringLiteral("/v1")), {}};
             return new SearchAdsView(options);
         },
         {QStringLiteral("No campaigns found for this org."), QStringLiteral("No data in the selected range.")}},
        {"Sales Analytics",
         [](FailingEnvironment &e) -> QWidget * {
             return new AnalyticsView(AnalyticsView::Options{{e.asc, e.asc, &e.defaults, nullptr}, {}, {}, false, nullptr, &e.credentials});
         },
         {},
         QStringLiteral("Refresh"),
         [](QWidget *view) { return static_cast<AnalyticsView *>(view)->model().loadFailed(); }},
        {"Editorial Nomination",
         [](FailingEnvironment &e) -> QWidget * {
             // The view needs the service in its constructor, so the service is made first without
             // a parent. Parenting it to the view afterwards makes it go when the view does.
             auto *ai = new AIService(AIEndpoint{QUrl(e.asc.toString() + QStringLiteral("/v1")), {}});
             auto *view = new EditorialNominationView(e.store, e.credentials, e.asc, ai);
             ai->setParent(view);
             return view;
         },
         {}},
        {"Pull sheet",
         [](FailingEnvironment &e) -> QWidget * { return new ASCPullSheet(new ASCPullSheetModel(e.store, e.credentials, {}, e.asc)); },
         {}},
        {"Site Studio",   // its reviews card, which offers the account's apps
         [](FailingEnvironment &e) -> QWidget * {
             // The reviews card has something to load because SetUp stores a site with reviews
             // switched on; both bases lead to the failing address.
             SiteStudioModel::Options options;
             options.ascBase = e.asc;
             options.lookupBase = e.asc;
             options.credentials = &e.credentials;
             return new SiteStudioView(e.store, options);
         },
         {QStringLiteral("Loading apps from App Store Connect\u2026")}},
        {"Conversion Funnel",
         [](FailingEnvironment &e) -> QWidget * {
             return new ConversionFunnelView(ConversionFunnelView::Options{{e.asc, true, nullptr}, {}, {}, &e.credentials});
         },
         {}},
        {"Crashes",
         [](FailingEnvironment &e) -> QWidget * {
             return new CrashesView(CrashesView::Options{CrashesModel::Options{e.asc, true, &e.defaults, nullptr, nullptr}, {}, &e.credentials});
         },
         {}},
    };
    return list;
}

// A figure that stands alone for a count, an amount or a share: "0", "0 / 0", "0%", "$0.00".
bool isZeroFigure(const QString &text) {
    // Anchored at both ends, so the zero must be the whole text: "0.00", "0 / 0" and "0%" match,
    // while "10", "0.5" and "0 builds" don't. One dollar, euro or pound sign may come first, and
    // the decimals may follow a point or a comma.
    static const QRegularExpression zero(QStringLiteral("^[$\u20AC\u00A3]?0([.,]0+)?(\\s*/\\s*0)?%?$"));
    return zero.match(text.trimmed()).hasMatch();
}

// Gives the screens a real store and two signed-in accounts, so that a load fails for want of an
// answer and not for want of credentials. Declaration order matters: the folder comes first
// because the files lie in it, and `defaults` and the service names come before the credential
// stores built from them. Members are destroyed in reverse, so the folder goes last.
class FailedLoadScreens : public ::testing::Test {
protected:
    TempFolder folder;
    ObjectStore store;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};
    QString adsService = testKeyringService();
    SearchAdsCredentialsStore ads{defaults, adsService};

    void SetUp() override {
        // A true result from open or insert means failure here, hence ASSERT_FALSE.
        ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        auto site = SiteProject::create(QStringLiteral("Site"));
        site.includeReviews = true;   // its reviews come from an app of the account
        ASSERT_FALSE(store.insert(site));
        // The credentials are set once the store reports that it is idle, so they don't cross with
        // work it began when it was made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        auto account = testCredentials();
        account.vendorNumber = QStringLiteral("85012345");   // sales are asked for too
        credentials.setCredentials(account);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ads.isIdle(); }, patientMs));
        ads.setCredentials(adsCredentials());
        // Waits for both stores again after the change, so that a screen opened by the test finds
        // the credentials settled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle() && ads.isIdle(); }, patientMs));
    }
    void TearDown() override {
        // Waiting first keeps a write still under way from putting an entry back after its
        // removal. It is an EXPECT so that the removals below run even when the wait times out;
        // the keyring entries would otherwise outlast the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle() && ads.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
        awaitSync(Keychain::remove(adsService, QStringLiteral("SearchAdsPrivateKey")));
    }

    // The widget has no parent, so the returned pointer owns it. It is really shown, because the
    // test reads visible texts and looks for a visible button.
    std::unique_ptr<QWidget> open(const FailingScreen &screen, const QUrl &asc) {
        FailingEnvironment environment{store, defaults, credentials, ads, service, asc};
        std::unique_ptr<QWidget> widget(screen.make(environment));
        widget->resize(1100, 900);
        widget->show();
        return widget;
    }
};

// An address where nothing listens: the machine is offline for App Store Connect.
QUrl nothingListens() {
    QTcpServer probe;
    // With no port given, the system picks a free one.
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Read before close(), after which the server no longer reports a port. Connections to the
    // closed port are then refused at once, with no timeout to wait for.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}

TEST_F(FailedLoadScreens, AFailedFirstLoadShowsWhyAndRetryAndNoFigureItNeverRead) {
    AscFakeServer down;
    // No route is set on this server, so the fallback answers whatever path a screen asks for with
    // the same 503.
    down.setFallback([](const FakeServer::Request &) {
        return FakeServer::json(R"({"errors":[{"status":"503","title":"Service Unavailable","detail":"Down for maintenance"}]})", 503);
    });
    const struct {
        const char *name;
        QUrl asc;
        FakeServer *server;   // where Retry's requests are seen; none offline
    } failures[] = {{"offline", nothingListens(), nullptr}, {"service error", down.url(), &down}};
    for (const auto &failure : failures) {
        for (const auto &screen : failingScreens()) {
            SCOPED_TRACE(std::string(failure.name) + " · " + screen.name);
            auto widget = open(screen, failure.asc);
            // Looks the button up afresh at each call, since a screen may replace it while
            // loading. For a row with a `failed` check it gives nullptr until that check agrees,
            // so a Refresh visible during the load doesn't count.
            const auto retry = [&]() -> QAbstractButton * {
                if (screen.failed && !screen.failed(widget.get())) return nullptr;
                return visibleButton(widget.get(), screen.tryAgain);
            };
            // Kept in a variable and not asserted at once, so the texts on screen can be printed
            // with the failure and the remaining screens still get their turn.
            const bool retryShown = QTest::qWaitFor([&] { return retry() != nullptr; }, patientMs);
            settleEvents();
            const auto texts = visibleTexts(widget.get());
            EXPECT_TRUE(retryShown) << texts.join(u'|').toStdString();
            for (const auto &text : texts) {
                EXPECT_FALSE(isZeroFigure(text)) << text.toStdString() << " in " << texts.join(u'|').toStdString();
                // Compares whole trimmed texts: "Off" is caught, but a message that merely begins
                // with those letters, such as "Offline", is not.
                EXPECT_FALSE(screen.unread.contains(text.trimmed())) << text.toStdString() << " in " << texts.join(u'|').toStdString();
            }
            if (retryShown && failure.server) {
                // The server is shared by the screens and its count keeps growing, so Retry is
                // judged by the increase: with 7 requests before the click, an 8th has to arrive.
                const int asked = failure.server->count();
                retry()->click();
                EXPECT_TRUE(QTest::qWaitFor([&] { return failure.server->count() > asked; }, patientMs)) << "Retry asked nothing";
                // The repeated load fails as well, so the button has to come back. Waiting until
                // no request is being answered also keeps this screen's traffic out of the next
                // one's count.
                EXPECT_TRUE(QTest::qWaitFor([&] { return failure.server->answering() == 0 && retry() != nullptr; }, patientMs));
            }
            widget.reset();
        }
    }
}
