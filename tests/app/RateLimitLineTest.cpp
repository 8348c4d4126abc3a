// The line above the screen while App Store Connect has asked the app to slow
// down: a fake App Store Connect answers 429 with Retry-After, the request's
// wait holds until the test lets it go, and the window's clock is fixed, so
// the seconds shown depend on nothing but the test.
#include "ConnectTestSupport.h"

#include "app/views/DetailContainer.h"
#include "app/views/MainWindow.h"
#include "app/views/RateLimitLine.h"
#include "connect/ASCService.h"
#include "connect/ConnectKeys.h"
#include "connect/RateLimitWaits.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"

#include <QAction>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace {

const QByteArray oneApp = R"({"data":[{"type":"apps","id":"a1","attributes":{"name":"Pocket Ledger","bundleId":"com.me.ledger"}}]})";

// A main window of its own, on a clock the test sets, at the minimum size.
struct RateLimitLineWindow {
    FixedClock clock{QDateTime(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc())};
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility{defaults};
    ShellRegistry registry;
    MainWindow window{selection, visibility, defaults, registry, {}, nullptr, clock};

    RateLimitLineWindow() {
        window.resize(MainWindow::minimumWindowSize);
        window.show();
    }
};

}

TEST(RateLimitLine, SaysTheWaitCountsItDownAndGoesWhenNothingWaits) {
    RateLimitLineWindow shown;
    FixedClock &clock = shown.clock;
    MainWindow &window = shown.window;
    RateLimitLine *line = window.rateLimitLine();
    settleEvents();
    EXPECT_TRUE(line->isHidden());

    for (const bool replaceCredentials : {false, true}) {
        SCOPED_TRACE(replaceCredentials ? "credentials replaced during the wait" : "sent again and answered");
        AscFakeServer api;
        api.on("GET", "/v1/apps", {tooManyRequests("30"), FakeServer::json(oneApp)});
        ASCService service(api.url(), clock);
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        QAction waitOver;   // triggered: the wait asked for is over
        service.setRateLimitWait([&waitOver](std::chrono::milliseconds) -> QCoro::Task<> {
            co_await qCoro(&waitOver, &QAction::triggered);
        });
        std::optional<QList<ASCApp>> apps;
        std::exception_ptr error;
        auto request = detail::captureTask(service.listApps(credentials), &apps, &error);

        const QString in30s = RateLimitLine::message(30);
        EXPECT_EQ(in30s, QStringLiteral("App Store Connect asked Tolvaren to slow down. Trying again in 30 s."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return line->text() == in30s; }, patientMs));
        // Above the screen, across the detail column, and whole at either size.
        EXPECT_EQ(line->parentWidget(), window.detail());
        for (const QSize size : {MainWindow::defaultWindowSize, MainWindow::minimumWindowSize}) {
            window.resize(size);
            const QString name = QStringLiteral("rate-limit-line-%1x%2").arg(size.width()).arg(size.height());
            Screenshot::capture(window, name);   // laid out at this size (kept with TOLVAREN_SCREENSHOT_DIR)
            EXPECT_LT(line->geometry().bottom(), window.detail()->currentScreen()->geometry().top());
            EXPECT_LE(line->geometry().right(), window.detail()->rect().right());
            EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        }
        clock.advance(5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return line->text() == RateLimitLine::message(25); }, patientMs));

        if (replaceCredentials) {
            // Nothing is sent again with them: the line goes without waiting for the wait to end.
            credentials.lease.revoke();
            ASSERT_TRUE(QTest::qWaitFor([&] { return line->isHidden(); }, patientMs));
            waitOver.trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return bool(error); }, patientMs));
            EXPECT_EQ(api.count(), 1);
        } else {
            waitOver.trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return apps || error; }, patientMs));
            ASSERT_TRUE(apps);
            EXPECT_EQ(apps->size(), 1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return line->isHidden(); }, patientMs));
        }
        EXPECT_FALSE(RateLimitWaits::shared().isWaiting());
    }
}

namespace {

// The line of an account in use, as the main window has one: the credentials
// of a store of the test's own, at the fake's address.
struct AccountLine {
    FixedClock clock{QDateTime(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc())};
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString keyring = testKeyringService();
    CredentialsStore store{defaults, keyring};
    AscFakeServer api;
    RateLimitLine line{clock, store, api.url()};
    RateLimitWaits &waits = RateLimitWaits::shared();

    AccountLine() {
        waits.keepIn(&defaults, clock.now());
        use(testCredentials());
        line.show();
    }
    ~AccountLine() {
        waits.keepIn(nullptr, clock.now());
        awaitSync(Keychain::remove(keyring, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }
    void use(const ASCCredentials &credentials) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(credentials);
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle() && store.credentials().isComplete(); }, patientMs));
    }
    // What a screen of the account in use is told by its request.
    QString screenTold() {
        ASCService service(api.url(), clock);
        try {
            awaitSync(service.listApps(store.credentials()));
        } catch (const ASCError &error) {
            return error.description();
        }
        return {};
    }
};

ASCCredentials otherAccount() {
    ASCCredentials other = testCredentials();
    other.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    return other;
}

}

// A wait longer than a request waits out: the line says until when, above
// every screen, for as long as it lasts and the account is in use.
TEST(RateLimitLine, SaysUntilWhenTheAccountWasAskedToWait) {
    for (const bool replaceCredentials : {false, true}) {
        SCOPED_TRACE(replaceCredentials ? "credentials replaced" : "the wait ends");
        AccountLine shown;
        shown.api.on("GET", "/v1/apps", tooManyRequests("3600"));
        EXPECT_EQ(shown.screenTold(), rateLimitedText("16:30"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.line.text() == rateLimitedText("16:30"); }, patientMs))
            << shown.line.text().toStdString();
        if (replaceCredentials) shown.use(otherAccount());
        else shown.clock.advance(3600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.line.isHidden(); }, patientMs));
    }
}

// A profile restored or copied holds another account's wait in its settings:
// the line says only the wait of the account in use, the end its screens are told.
TEST(RateLimitLine, SaysOnlyTheWaitOfTheAccountInUse) {
    const auto dateAt = [](int hour, int minute) {
        return Defaults::dateText(QDateTime(QDate(2026, 5, 17), QTime(hour, minute), QTimeZone::utc()));
    };
    AccountLine shown;
    shown.api.on("GET", "/v1/apps", FakeServer::json(oneApp));
    const QString address = shown.api.url().toString();
    shown.defaults.setValue(ConnectKeys::askedWaits,
                            QJsonObject{{address, QJsonObject{{otherAccount().accountID(), dateAt(16, 4)}}}});
    shown.waits.keepIn(&shown.defaults, shown.clock.now());
    settleEvents();
    EXPECT_TRUE(shown.line.isHidden()) << shown.line.text().toStdString();
    EXPECT_EQ(shown.screenTold(), QString());

    // The account's own wait ends sooner than the other's: the line says the account's.
    shown.defaults.setValue(ConnectKeys::askedWaits,
                            QJsonObject{{address, QJsonObject{{otherAccount().accountID(), dateAt(16, 4)},
                                                              {shown.store.credentials().accountID(), dateAt(15, 50)}}}});
    shown.waits.keepIn(&shown.defaults, shown.clock.now());
    EXPECT_EQ(shown.screenTold(), rateLimitedText("15:50"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.line.text() == rateLimitedText("15:50"); }, patientMs))
        << shown.line.text().toStdString();

    // The other account in use: its wait.
    shown.use(otherAccount());
    EXPECT_EQ(shown.screenTold(), rateLimitedText("16:04"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.line.text() == rateLimitedText("16:04"); }, patientMs))
        << shown.line.text().toStdString();
}
