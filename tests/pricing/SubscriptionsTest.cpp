// The subscription figures: the report's rows per currency, the conversion to
// US dollars, the card's loads and what the card shows.
#include "PricingFakes.h"

#include "analytics/AnalyticsKeys.h"
#include "connect/RateLimitWaits.h"
#include "pricing/PricingKeys.h"
#include "pricing/SubscriptionsCardModel.h"
#include "pricing/views/SubscriptionsCard.h"
#include "support/FixedClock.h"
#include "ui/LiveStatsModel.h"
#include "ui/views/AppShortcuts.h"
#include "support/Patience.h"
#include "support/Screenshot.h"

#include "platform/Http.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

using ReportFixtures::gzip;
using ReportFixtures::tsv;
using Status = SubscriptionsCardModel::Status;

namespace {

QStringList header() {
    return {"App Name", "App Apple ID", "Subscription Name", "Subscription Apple ID", "Subscription Group ID",
            "Standard Subscription Duration", "Customer Currency", "Developer Proceeds", "Proceeds Currency",
            "Active Standard Price Subscriptions", "Active Free Trial Introductory Offer Subscriptions", "Billing Retry", "Grace Period"};
}

QStringList line(const QString &name, const QString &id, const QString &duration, const QString &proceeds, const QString &currency,
                 const QString &active, const QString &trial = "0", const QString &retry = "0", const QString &grace = "0") {
    return {"Focus", "111", name, id, "g1", duration, currency, proceeds, currency, active, trial, retry, grace};
}

// Monthly Pro in dollars and euros, a yearly plan paid in yen, a weekly plan.
QByteArray mixedReport() {
    return tsv({header(),
                line("Pro", "456", "1 Month", "4.99", "USD", "10", "3", "2", "1"),
                line("Pro", "456", "1 Month", "3.00", "USD", "0"),
                line("Pro", "456", "1 Month", "4.20", "EUR", "5"),
                line("Pro", "456", "1 Month", "4.40", "EUR", "0"),
                line("Yearly", "789", "1 Year", "12000", "JPY", "12"),
                line("Weekly", "555", "1 Week", "1.00", "usd", "2", "4")});
}

struct CardFixture : ::testing::Test {
    AscFakeServer asc;
    FakeServer rates;
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    FixedClock clock{QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc())};

    void SetUp() override {
        rates.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2026-05-08","rates":{"EUR":0.9,"GBP":0.8}})"));
    }
    SubscriptionsCardModel::Options options() { return {asc.url(), rates.url(), &defaults, &clock}; }
    void serveReport(const QByteArray &report) {
        asc.on("GET", "/v1/salesReports", FakeServer::text(gzip(report), 200, "application/a-gzip"));
    }
};

}

TEST(SubscriptionReport, RevenueIsEstimatedPerProceedsCurrency) {
    const QDateTime day(QDate(2026, 5, 9), QTime(12, 0), Qt::UTC);
    const auto snapshot = ASCService::parseSubscriptionReport(mixedReport(), day);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->rows.size(), 3);
    const auto find = [&](const char *id) {
        return *std::find_if(snapshot->rows.begin(), snapshot->rows.end(),
                             [id](const auto &row) { return row.subscriptionAppleID == QLatin1String(id); });
    };
    const auto pro = find("456");
    // Each currency: the median of its own positive proceeds × its own active subscribers.
    EXPECT_DOUBLE_EQ(pro.monthlyRevenueByCurrency.value("USD"), (4.99 + 3.00) / 2 * 10);
    EXPECT_DOUBLE_EQ(pro.monthlyRevenueByCurrency.value("EUR"), (4.20 + 4.40) / 2 * 5);
    EXPECT_EQ(pro.monthlyRevenueByCurrency.size(), 2);
    EXPECT_EQ(pro.activeStandard, 15);
    EXPECT_EQ(pro.activeFreeTrial, 3);
    EXPECT_DOUBLE_EQ(find("789").monthlyRevenueByCurrency.value("JPY"), 12000.0 * 12 / 12);
    EXPECT_DOUBLE_EQ(find("555").monthlyRevenueByCurrency.value("USD"), 1.0 * 2 * 4.345);   // currency codes upper-cased
    EXPECT_EQ(snapshot->totalActiveStandard(), 15 + 12 + 2);
    EXPECT_EQ(snapshot->totalFreeTrial(), 7);
    EXPECT_EQ(snapshot->totalAtRisk(), 3);

    // A report without the currency column states its amounts in dollars.
    QStringList plain = header();
    plain.removeAt(8);
    QStringList row = line("Pro", "456", "1 Month", "4.99", "EUR", "10");
    row.removeAt(8);
    const auto old = ASCService::parseSubscriptionReport(tsv({plain, row}), day);
    EXPECT_EQ(old->rows[0].monthlyRevenueByCurrency.keys(), QStringList{"USD"});
    EXPECT_DOUBLE_EQ(old->rows[0].monthlyRevenueByCurrency.value("USD"), 49.9);
}

TEST_F(CardFixture, TheEstimateConvertsEachCurrencyAndNamesWhatHasNoRate) {
    serveReport(mixedReport());
    SubscriptionsCardModel model(options());
    QCoro::waitFor(model.load(false, testCredentials()));
    ASSERT_EQ(model.status(), Status::ok);
    const double pro = (4.99 + 3.00) / 2 * 10 + (4.20 + 4.40) / 2 * 5 / 0.9;
    const double weekly = 2 * 4.345;
    ASSERT_TRUE(model.mrrUSD());
    EXPECT_NEAR(*model.mrrUSD(), pro + weekly, 1e-9);
    EXPECT_EQ(model.excludedCurrencies(), QStringList{"JPY"});
    EXPECT_EQ(model.exclusionNote(), QStringLiteral("Not counted in MRR: JPY (no exchange rate)."));
    ASSERT_EQ(model.rows().size(), 3);
    EXPECT_EQ(model.rows()[0].row.subscriptionAppleID, QStringLiteral("456"));
    EXPECT_EQ(model.rows()[1].row.subscriptionAppleID, QStringLiteral("555"));
    EXPECT_EQ(model.rows()[2].monthlyUSD, std::nullopt);   // yen only: no dollar figure
    EXPECT_EQ(rates.last().target, "/latest?from=USD");

    // Without rates only the dollars count; every other currency is named.
    rates.on("GET", "/latest", FakeServer::json(R"({"errors":[]})", 500));
    defaults.remove(AnalyticsKeys::exchangeRates);
    SubscriptionsCardModel offline(options());
    QCoro::waitFor(offline.load(false, testCredentials()));
    EXPECT_EQ(offline.status(), Status::ok);
    EXPECT_NEAR(*offline.mrrUSD(), (4.99 + 3.00) / 2 * 10 + weekly, 1e-9);
    EXPECT_EQ(offline.excludedCurrencies(), (QStringList{"EUR", "JPY"}));

    // Only dollars: no rate is asked for.
    const int asked = rates.count();
    serveReport(tsv({header(), line("Pro", "456", "1 Month", "4.99", "USD", "10")}));
    SubscriptionsCardModel dollars(options());
    QCoro::waitFor(dollars.load(false, testCredentials()));
    EXPECT_EQ(rates.count(), asked);
    EXPECT_DOUBLE_EQ(*dollars.mrrUSD(), 49.9);
    EXPECT_TRUE(dollars.exclusionNote().isEmpty());
}

// A wait App Store Connect asked for is said as asked until it ends; after
// that it is said to be over, and the card is told when it ends.
TEST_F(CardFixture, AnAskedWaitIsSaidAsAskedOnlyUntilItEnds) {
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    const auto forget = qScopeGuard([account = credentials.accountID()] { RateLimitWaits::shared().forgetAskedWaits(account); });
    asc.on("GET", "/v1/salesReports", tooManyRequests("3600"));
    SubscriptionsCardModel model(options());
    QCoro::waitFor(model.load(false, credentials));
    ASSERT_EQ(model.status(), Status::error);
    EXPECT_EQ(model.errorText(), rateLimitedText("13:00"));

    const auto timers = model.findChildren<QTimer *>();
    const auto ending = std::find_if(timers.begin(), timers.end(), [](QTimer *timer) { return timer->isActive(); });
    ASSERT_NE(ending, timers.end());
    EXPECT_EQ((*ending)->interval(), 3600 * 1000);
    EXPECT_EQ((*ending)->timerType(), Qt::PreciseTimer);   // said over when it is, not a second later
    clock.set(QDateTime(QDate(2026, 5, 10), QTime(13, 0), QTimeZone::utc()));
    QSignalSpy changed(&model, &SubscriptionsCardModel::changed);
    QMetaObject::invokeMethod(*ending, "timeout", Qt::DirectConnection);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.errorText(), QStringLiteral("App Store Connect asked Tolvaren to wait until 13:00; that wait is over."));
    EXPECT_EQ(model.status(), Status::error);   // nothing is asked by itself: Retry reads again
}

// While the wait App Store Connect asked for holds, the card offers nothing
// that would send: no Retry, and its refresh button is off, saying the wait.
// Once the wait is over the card reads again by itself, and both are back.
TEST_F(CardFixture, AnAskedWaitOffersNoRetryNorRefreshUntilItEnds) {
    KeyringCredentials credentials;
    const auto forget = qScopeGuard([account = credentials.store.credentials().accountID()] {
        RateLimitWaits::shared().forgetAskedWaits(account);
    });
    asc.on("GET", "/v1/salesReports", tooManyRequests("3600"));
    SubscriptionsCard card(credentials.store, options());
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.bodyKind() == QStringLiteral("error"); }, patientMs));
    const auto retries = [&] {
        qsizetype shown = 0;
        for (auto *button : card.findChildren<QPushButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("Retry")) ++shown;
        return shown;
    };
    EXPECT_EQ(card.errorText(), rateLimitedText("13:00"));
    EXPECT_EQ(retries(), 0);
    EXPECT_FALSE(card.refreshButton()->isEnabled());
    EXPECT_EQ(card.refreshButton()->toolTip(), rateLimitedText("13:00"));

    const auto asked = asc.count();
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"status":"503","detail":"STILL-DOWN"}]})", 503));
    clock.set(QDateTime(QDate(2026, 5, 10), QTime(13, 0), QTimeZone::utc()));
    for (auto *timer : card.model().findChildren<QTimer *>())
        if (timer->isActive()) QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asc.count() > asked && card.errorText().contains(QStringLiteral("STILL-DOWN")); }, patientMs))
        << card.errorText().toStdString();
    EXPECT_EQ(retries(), 1);
    EXPECT_TRUE(card.refreshButton()->isEnabled());
    EXPECT_EQ(card.refreshButton()->toolTip(), QStringLiteral("Refresh from App Store Connect"));
}

TEST_F(CardFixture, LoadOutcomesAndTheirStatus) {
    // No vendor number: the vendor text, nothing sent.
    ASCCredentials noVendor = testCredentials();
    noVendor.vendorNumber = QStringLiteral("  ");
    SubscriptionsCardModel model(options());
    QCoro::waitFor(model.load(false, noVendor));
    EXPECT_EQ(model.status(), Status::error);
    EXPECT_EQ(model.errorText(), SubscriptionsCardModel::vendorNumberHint());
    EXPECT_EQ(asc.count(), 0);

    // An HTTP failure keeps the text of the client.
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"detail":"nope"}]})", 401));
    QCoro::waitFor(model.load(true, testCredentials()));
    EXPECT_EQ(model.status(), Status::error);
    EXPECT_TRUE(model.errorText().startsWith(QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)")));

    // No report in five days: empty, and the card takes no space.
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[]})", 404));
    QCoro::waitFor(model.load(true, testCredentials()));
    EXPECT_EQ(model.status(), Status::empty);
    EXPECT_FALSE(model.isVisible(testCredentials()));

    // Incomplete credentials: nothing happens.
    ASCCredentials incomplete;
    SubscriptionsCardModel idle(options());
    QCoro::waitFor(idle.load(true, incomplete));
    EXPECT_EQ(idle.status(), Status::idle);
    EXPECT_FALSE(idle.isVisible(incomplete));
}

TEST_F(CardFixture, ALoadOvertakenByARefreshPublishesNothing) {
    auto slow = FakeServer::text(gzip(tsv({header(), line("Old", "1", "1 Month", "1.00", "USD", "1")})), 200, "application/a-gzip");
    slow.gate = std::make_shared<FakeServer::Gate>();   // the first load's answer comes last
    const auto fast = FakeServer::text(gzip(tsv({header(), line("New", "2", "1 Month", "2.00", "USD", "2")})), 200, "application/a-gzip");
    asc.on("GET", "/v1/salesReports", QList<FakeServer::Response>{slow, fast});
    SubscriptionsCardModel model(options());
    auto first = model.load(false, testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asc.count() == 1; }, patientMs));   // the first load has the slow answer
    auto ignored = model.load(false, testCredentials());   // a load runs: an unforced one does nothing
    QCoro::waitFor(std::move(ignored));
    auto second = model.load(true, testCredentials());
    QCoro::waitFor(std::move(second));
    slow.gate->open();
    QCoro::waitFor(std::move(first));
    ASSERT_EQ(model.rows().size(), 1);
    EXPECT_EQ(model.rows()[0].name(), QStringLiteral("New"));
    EXPECT_EQ(model.status(), Status::ok);
    EXPECT_EQ(asc.count(), 2);
}

// A peer that takes the report's request and hangs up without a word, every
// time: Qt sends it again on its own, and the card doesn't wait through
// those tries behind its progress bar (as Home's app list doesn't): it fails
// after one wait, saying the connection closed.
TEST_F(CardFixture, AReportDroppedUnansweredFailsAfterOneWait) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    int tries = 0;
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
        while (auto *socket = peer.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&tries, socket] {
                if (socket->readAll().startsWith("GET ")) ++tries;
                socket->abort();
            });
        }
    });
    auto options = this->options();
    options.ascBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.serverPort()));
    SubscriptionsCardModel model(options);
    QCoro::waitFor(model.load(true, testCredentials()));
    EXPECT_EQ(model.status(), Status::error);
    EXPECT_TRUE(model.errorText().contains(Http::droppedText())) << model.errorText().toStdString();
    EXPECT_LE(tries, 2);   // Qt's own try again may be on the wire already; nothing more
}

TEST(SubscriptionsCardModel, MoneyAndCountTexts) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SubscriptionsCardModel::formatMRR(999.99), QStringLiteral("$999.99"));
    EXPECT_EQ(SubscriptionsCardModel::formatMRR(1000), QStringLiteral("$1,000"));
    EXPECT_EQ(SubscriptionsCardModel::formatMRR(12345.678), QStringLiteral("$12,346"));
    EXPECT_EQ(SubscriptionsCardModel::formatMRR(std::numeric_limits<double>::infinity()), QStringLiteral("\u2014"));
    EXPECT_EQ(SubscriptionsCardModel::formatCount(1234567), QStringLiteral("1,234,567"));
    QLocale::setDefault(QLocale::c());
}

// Without a vendor number the card offers Settings, where it is added, not a Retry that reads nothing.
TEST_F(CardFixture, WithoutAVendorNumberTheCardOffersSettings) {
    int opened = 0;
    AppShortcuts::setHandlers({{}, [&opened] { ++opened; }, {}});
    const auto reset = qScopeGuard([] { AppShortcuts::setHandlers({}); });
    ASCCredentials noVendor = testCredentials();
    noVendor.vendorNumber.clear();
    KeyringCredentials credentials(noVendor);
    SubscriptionsCard card(credentials.store, options());
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.bodyKind() == QStringLiteral("error"); }, patientMs));
    EXPECT_EQ(card.errorText(), SubscriptionsCardModel::vendorNumberHint());
    QStringList buttons;
    for (auto *button : card.findChildren<QPushButton *>())
        if (button->isVisible()) buttons.append(button->text());
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Open Settings")});
    EXPECT_FALSE(card.refreshButton()->isEnabled());
    EXPECT_EQ(card.refreshButton()->toolTip(), SubscriptionsCardModel::vendorNumberHint());
    card.findChild<QPushButton *>(QStringLiteral("openSettings"))->click();
    EXPECT_EQ(opened, 1);
    // Where the window can open a tab (Home), the button opens the one that holds the vendor number.
    QStringList tabs;
    card.setOpenSettingsTab([&tabs](const QString &tab) { tabs.append(tab); });
    card.findChild<QPushButton *>(QStringLiteral("openSettings"))->click();
    EXPECT_EQ(tabs, QStringList{QStringLiteral("App Store Connect")});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(asc.count(), 0);
}

// A Vendor Number App Store Connect refuses is mended in Settings: the header's refresh, which
// would send the same number again, is off and says what to check until the number changes.
TEST_F(CardFixture, ARefusedVendorNumberTurnsTheRefreshOffUntilTheNumberChanges) {
    KeyringCredentials credentials;
    asc.on("GET", "/v1/salesReports",
           FakeServer::json(R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","detail":"The vendor number does not belong to this account."}]})", 403));
    SubscriptionsCard card(credentials.store, options());
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.bodyKind() == QStringLiteral("error"); }, patientMs));
    ASSERT_EQ(card.model().refusal(), LiveStatsModel::ReportRefusal::settings) << card.model().errorText().toStdString();
    EXPECT_FALSE(card.retryHelps());
    EXPECT_FALSE(card.refreshButton()->isEnabled());
    EXPECT_EQ(card.refreshButton()->toolTip(), LiveStatsModel::vendorNumberRefusedText());
    const auto asked = asc.count();
    QTest::mouseClick(card.refreshButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(asc.count(), asked);

    // Another number in Settings: the card reads it, and the refresh is back.
    serveReport(mixedReport());
    ASCCredentials mended = credentials.store.credentials();
    mended.vendorNumber = QStringLiteral("87654321");
    credentials.store.setCredentials(mended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asc.count() > asked && card.bodyKind() != QStringLiteral("error") &&
                                             card.model().status() != Status::loading; }, patientMs))
        << card.bodyKind().toStdString();
    EXPECT_TRUE(card.refreshButton()->isEnabled());
    EXPECT_EQ(card.refreshButton()->toolTip(), QStringLiteral("Refresh from App Store Connect"));
}

TEST_F(CardFixture, TheCardListsFiveProductsThenAllAndFolds) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QList<QStringList> lines{header()};
    for (int i = 1; i <= 6; ++i) {
        lines.append(line(i == 4 ? QString() : QStringLiteral("Plan %1").arg(i), QStringLiteral("90%1").arg(i), "1 Month",
                          QString::number(10 - i), "USD", QString::number(100 * i), "1", i == 2 ? "2" : "0", i == 2 ? "1" : "0"));
    }
    serveReport(tsv(lines));
    KeyringCredentials credentials;
    SubscriptionsCard card(credentials.store, options());
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.model().status() == Status::ok; }, patientMs));
    EXPECT_EQ(card.bodyKind(), QStringLiteral("figures"));
    EXPECT_FALSE(card.showsSpinner());
    EXPECT_EQ(card.dateText(), QStringLiteral("As of May 9, 2026"));
    EXPECT_EQ(card.tileValues()[1], QStringLiteral("2,100"));
    EXPECT_EQ(card.tileValues()[2], QStringLiteral("6"));
    EXPECT_EQ(card.tileValues()[3], QStringLiteral("3"));
    EXPECT_EQ(card.productNames().size(), 5);
    EXPECT_EQ(card.dividerCount(), 4);
    EXPECT_EQ(card.showAllText(), QStringLiteral("Show all 6"));
    EXPECT_TRUE(card.productNames().contains(QStringLiteral("904")));   // no name: its Apple ID
    const auto planTwo = card.productLines()[card.productNames().indexOf(QStringLiteral("Plan 2"))];
    EXPECT_EQ(planTwo, QStringLiteral("Focus \u00B7 1 Month \u00B7 3 at risk"));
    Screenshot::capture(card, QStringLiteral("subscriptions-card"));

    card.pressShowAll();
    EXPECT_EQ(card.productNames().size(), 6);
    EXPECT_EQ(card.dividerCount(), 5);
    EXPECT_EQ(card.showAllText(), QStringLiteral("Show top 5"));

    card.pressFold();
    EXPECT_EQ(card.bodyKind(), QString());
    EXPECT_FALSE(card.dateText().isEmpty());
    EXPECT_TRUE(defaults.read(PricingKeys::subscriptionsCollapsed));
    card.pressFold();
    EXPECT_EQ(card.bodyKind(), QStringLiteral("figures"));

    // A failed refresh keeps the date and shows the error card with Retry.
    asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[]})", 500));
    card.refresh();
    EXPECT_EQ(card.bodyKind(), QStringLiteral("loading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.model().status() == Status::error; }, patientMs));
    EXPECT_EQ(card.bodyKind(), QStringLiteral("error"));
    EXPECT_FALSE(card.dateText().isEmpty());
    Screenshot::capture(card, QStringLiteral("subscriptions-card-error"));
    QLocale::setDefault(QLocale::c());
}
