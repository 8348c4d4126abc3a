// What a visit of the crashes screen asks App Store Connect for when an
// earlier visit read some apps a moment ago, also one left mid-way; and what
// the spike check compares when a load shows figures it didn't read itself.
#include "CrashFixture.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/CrashSpikeCheck.h"
#include "analytics/views/CrashesView.h"
#include "connect/KeptAnswers.h"
#include "store/AccountArchive.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "support/Screenshot.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <mutex>

namespace crashvisits {

constexpr int accountApps = 6;

QString appOf(const FakeServer::Request &request) {
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("filter[app]"));
}

// An account of six apps, "a1" to "a6" ("App 1" …), each with one build
// ("b1" …) of version 1.0, no signatures and no analytics reports: three
// requests an app. The builds of the app failing fail; those of the app
// held are answered once its gate opens.
struct CrawlAccount {
    AscFakeServer asc;
    TestDefaults store;
    Notifier notifier{QDBusConnection::sessionBus(), QStringLiteral("org.example.NoNotifications")};
    FixedClock clock{QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc())};
    ASCCredentials credentials = testCredentials();
    std::mutex mutex;   // the server's thread reads what the test sets
    QString heldApp, failingApp;
    std::shared_ptr<FakeServer::Gate> gate;

    CrawlAccount() {
        credentials.lease = AccountLease::issue();
        QJsonArray apps;
        for (int i = 1; i <= accountApps; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList(apps)));
        asc.onHandler("GET", "/v1/builds", [this](const FakeServer::Request &request) {
            const QString app = appOf(request);
            const std::lock_guard lock(mutex);
            auto response = app == failingApp
                                ? FakeServer::json(R"({"errors":[{"status":"500","detail":"Builds are down"}]})", 500)
                                : FakeServer::json(crashfixture::buildList({{"b" + app.mid(1), "1.0", "2024-05-0" + app.mid(1) + "T10:00:00Z"}}));
            if (app == heldApp) response.gate = gate;
            return response;
        });
        asc.setFallback([](const FakeServer::Request &request) {
            if (request.path.endsWith("/analyticsReportRequests")) return FakeServer::json(jsonList({}));
            return FakeServer::json("{}", 404);   // no signatures
        });
    }

    std::shared_ptr<FakeServer::Gate> hold(const QString &app) {
        const std::lock_guard lock(mutex);
        heldApp = app;
        gate = std::make_shared<FakeServer::Gate>();
        return gate;
    }
    void fail(const QString &app) {
        const std::lock_guard lock(mutex);
        failingApp = app;
    }

    // The apps whose builds were asked for since the log was cleared, in order.
    QStringList asked() const {
        QStringList apps;
        for (const auto &request : asc.requests())
            if (request.path == "/v1/builds") apps.append(appOf(request));
        return apps;
    }

    // A visit: the screen made anew and shown, which loads.
    std::unique_ptr<CrashesView> visit() {
        auto view = std::make_unique<CrashesView>(CrashesView::Options{
            CrashesModel::Options{asc.url(), true, &store.defaults, &notifier, &clock}, [this] { return credentials; }});
        view->resize(1100, 1400);
        view->show();
        return view;
    }
    // A visit that stays until its load ends.
    std::unique_ptr<CrashesView> visitToTheEnd() {
        auto view = visit();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().status() == CrashesModel::Status::ok && listed(*view).size() == view->model().rows().size(); },
                                    patientMs));
        return view;
    }

    // The builds the screen lists, sorted.
    static QStringList listed(QWidget &view) {
        QStringList builds;
        if (auto *rows = view.findChild<QWidget *>(QStringLiteral("buildRows")))
            for (auto *frame : rows->findChildren<QFrame *>())
                if (frame->property("buildID").isValid()) builds.append(frame->property("buildID").toString());
        builds.sort();
        return builds;
    }
};

QStringList apps(int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i) list.append(QStringLiteral("a%1").arg(i));
    return list;
}

QStringList builds(std::initializer_list<int> numbers) {
    QStringList list;
    for (int n : numbers) list.append(QStringLiteral("b%1").arg(n));
    return list;
}

}

using crashvisits::CrawlAccount;

// The first visit reads apps 1 to 3 (app 2 fails) and is left while app 4's
// builds are asked for. A visit a minute later lists the apps read at once and
// asks only for the others, app 2 included; an hour after a read every app is
// asked again, and Refresh lists them all anew.
TEST(CrashesVisits, AVisitAsksOnlyForTheAppsNotReadAMomentAgo) {
    CrawlAccount account;
    account.fail(QStringLiteral("a2"));
    auto held = account.hold(QStringLiteral("a4"));
    {
        auto left = account.visit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1 && CrawlAccount::listed(*left) == crashvisits::builds({1, 3}); }, patientMs));
        // The apps read so far stand under the loading card.
        EXPECT_TRUE(left->findChild<QWidget *>(QStringLiteral("loadingCard")));
        EXPECT_EQ(account.asked(), crashvisits::apps(1, 4));
    }
    held->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.asc.answering() == 0; }, patientMs));

    account.clock.advance(60);
    account.asc.clear();
    held = account.hold(QStringLiteral("a2"));
    auto back = account.visit();
    // Apps 1 and 3 show before any answer arrives; app 2, which failed, is asked again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1 && CrawlAccount::listed(*back) == crashvisits::builds({1, 3}); }, patientMs));
    EXPECT_EQ(account.asked(), QStringList{"a2"});
    EXPECT_TRUE(back->findChild<QWidget *>(QStringLiteral("loadingCard")));
    Screenshot::capture(*back, QStringLiteral("crashes-visit-reading"));
    held->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->model().status() == CrashesModel::Status::ok && CrawlAccount::listed(*back).size() == 5; }, patientMs));
    EXPECT_EQ(account.asked(), (QStringList{"a2", "a4", "a5", "a6"}));
    EXPECT_EQ(account.asc.count(), 1 + 3 * 3);   // app 2's builds, and the three requests of apps 4 to 6
    // The failure is said as before.
    auto *problems = back->findChild<QWidget *>(QStringLiteral("problemsCard"));
    ASSERT_TRUE(problems);
    bool named = false;
    for (auto *label : problems->findChildren<QLabel *>()) named = named || label->text().startsWith(QLatin1String("App 2: "));
    EXPECT_TRUE(named);
    EXPECT_EQ(CrawlAccount::listed(*back), crashvisits::builds({1, 3, 4, 5, 6}));
    back.reset();

    // Within the hour a visit asks only for the app that failed; after it, for every app.
    account.fail({});
    account.clock.advance(60);
    account.asc.clear();
    account.visitToTheEnd();
    EXPECT_EQ(account.asked(), QStringList{"a2"});
    account.clock.advance(CrashesModel::holdSeconds);
    account.asc.clear();
    account.visitToTheEnd();
    EXPECT_EQ(account.asked(), crashvisits::apps(1, 6));

    // Refresh lists every app's builds and report anew; the signatures are of the hour.
    account.asc.clear();
    auto refreshed = account.visitToTheEnd();
    EXPECT_TRUE(account.asked().isEmpty());
    awaitSync(refreshed->refresh());
    EXPECT_EQ(account.asked(), crashvisits::apps(1, 6));
    EXPECT_EQ(account.asc.count(), 1 + 2 * crashvisits::accountApps);   // the app list too
}

// Another account, or the same one signed in anew (its lease replaced), is
// given nothing the first read: every app is asked again.
TEST(CrashesVisits, AnotherAccountGetsNothingOfTheFirsts) {
    CrawlAccount account;
    account.visitToTheEnd();
    const ASCCredentials first = account.credentials;
    struct Case {
        const char *name;
        std::function<ASCCredentials()> next;
    };
    const Case cases[] = {
        {"another key", [&] {
             auto other = first;
             other.keyID = QStringLiteral("7QW2ZK9P1M");
             return other;
         }},
        {"the account replaced", [&] {
             // As the credentials store does: the lease goes, and the records kept on disk for the account.
             first.lease.revoke();
             AccountArchive::shared().forgetAccount(first.accountID());
             auto replaced = testCredentials();
             replaced.lease = AccountLease::issue();
             return replaced;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        account.credentials = c.next();
        account.asc.clear();
        auto view = account.visitToTheEnd();
        EXPECT_EQ(account.asked(), crashvisits::apps(1, 6));
        EXPECT_EQ(CrawlAccount::listed(*view), crashvisits::builds({1, 2, 3, 4, 5, 6}));
    }
}

namespace crashvisits {

// The crash servers with Tally's report readable (version 1.0 crashed 6
// times) and totals stored by an earlier check: Focus's builds 2, 2 and 1,
// Tally's 0. Focus now has 7, 7 and 1: its two 2.1 builds spiked, as Tally's did.
struct SpikeServers : CrashServers {
    PrivateBus &bus;
    FixedClock clock{QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc())};

    explicit SpikeServers(PrivateBus &privateBus) : CrashServers(privateBus.bus(), testbus::notifications), bus(privateBus) {
        app2.segments("j1", {segmentFile({{"Date", "App Name", "App Version", "Crashes"}, {"2024-05-04", "Tally", "1.0", "6"}})});
        store.defaults.setValue(AnalyticsKeys::crashesLastSeen, QJsonObject{{"b12", 2}, {"b11", 2}, {"b10", 1}, {"b20", 0}});
    }
    std::unique_ptr<CrashesModel> screenModel(ASC::DiagnosticType type = ASC::DiagnosticType::hangs) {
        auto made = std::make_unique<CrashesModel>(CrashesModel::Options{asc.url(), true, &store.defaults, &notifier, &clock});
        made->setDiagnosticType(type);
        return made;
    }
    void visit(bool force = false, ASC::DiagnosticType type = ASC::DiagnosticType::hangs) {
        auto visiting = screenModel(type);
        awaitSync(visiting->load(testCredentials(), force));
        EXPECT_EQ(visiting->status(), CrashesModel::Status::ok);
    }
    QStringList notified() const {
        QStringList said;
        for (const auto &call : bus.notifyCalls()) said.append(call.arguments.value(3).toString() + " | " + call.arguments.value(4).toString());
        return said;
    }
};

}

// Focus is read by a visit left before its check; the next visit shows Focus
// as read and reads Tally: one check compares both, and a visit after that,
// showing the same figures, notifies nothing again.
TEST(CrashesVisits, FiguresOfAVisitLeftMidWayAreCheckedOnceByTheVisitThatShowsThem) {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    crashvisits::SpikeServers s(bus);
    auto held = std::make_shared<FakeServer::Gate>();
    s.asc.onHandler("GET", "/v1/builds", [held](const FakeServer::Request &request) {
        if (request.query.contains("filter[app]=app1"))
            return FakeServer::json(crashfixture::buildList({{"b12", "2.1", "2024-05-03T10:00:00Z"}, {"b11", "2.1", "2024-05-02T10:00:00Z"}, {"b10", "2.0", ""}}));
        auto response = FakeServer::json(crashfixture::buildList({{request.query.contains("filter[app]=app2") ? "b20" : "b30", "1.0", ""}}));
        response.gate = held;
        return response;
    });
    auto left = s.screenModel();
    auto loading = left->load(testCredentials(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1; }, patientMs));
    EXPECT_EQ(left->rows().size(), 3);   // Focus's builds, read
    left.reset();   // the screen is left
    held->open();
    awaitSync(std::move(loading));
    EXPECT_TRUE(bus.notifyCalls().isEmpty());
    EXPECT_EQ(CrashSpikeCheck::storedTotals(s.store.defaults).value(QStringLiteral("b12")), 2);

    s.clock.advance(60);
    s.asc.clear();
    s.visit();
    for (const auto &request : s.asc.requests())   // nothing of Focus is asked again
        EXPECT_FALSE(request.query.contains("app1") || request.path.contains("app1") || request.path.contains("/b1")) << request.target.toStdString();
    EXPECT_EQ(s.notified(), QStringList{QStringLiteral("3 crash spikes detected | Focus 2.1 (12): 2 → 7 · Focus 2.1 (11): 2 → 7 · Tally 1.0 (20): 0 → 6")});

    s.clock.advance(30);
    s.asc.clear();
    s.visit();
    EXPECT_EQ(s.asc.count(), 0);
    EXPECT_EQ(s.notified().size(), 1);
}

// Figures a check compared once are never compared again, however old: a
// visit that shows the hang signatures read a moment ago doesn't put Focus's
// older total over the one another type's Refresh read since, so the next
// read of that same total raises no second notification.
TEST(CrashesVisits, ReusedFiguresNeverTakeTheStoredTotalsBack) {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    crashvisits::SpikeServers s(bus);
    s.visit();
    ASSERT_EQ(s.notified().size(), 1);   // 2 → 7 and 0 → 6

    s.crashes(12, 1);
    s.clock.advance(20);
    s.visit(true, ASC::DiagnosticType::launches);   // the signatures picked anew, and the report listed anew
    ASSERT_EQ(s.notified().size(), 2);              // 7 → 12
    EXPECT_TRUE(s.notified().last().startsWith(QStringLiteral("2 crash spikes detected | Focus 2.1 (12): 7 → 12")));

    s.clock.advance(20);
    s.asc.clear();
    s.visit();   // hangs again: Focus's 7, read a moment ago
    EXPECT_EQ(s.asc.count(), 0);
    EXPECT_EQ(CrashSpikeCheck::storedTotals(s.store.defaults).value(QStringLiteral("b12")), 12);
    s.visit(true);
    EXPECT_EQ(s.notified().size(), 2);
}
