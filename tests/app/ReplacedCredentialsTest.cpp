// Replacing the App Store Connect credentials in Settings while a screen that
// loads with them is open: the user selects the issuer, types the new one, tabs
// on to the key ID, types it, loads the new key and presses Enter. Over the real
// keyring and a fake App Store Connect that checks every request's token
// against the accounts it knows.
#include "ConnectTestSupport.h"
#include "ReportFixtures.h"

#include "app/views/settings/ASCSettingsView.h"
#include "app/views/settings/SettingsWindow.h"
#include "dashboard/LiveStatsRefresher.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "support/TestKeys.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarVisibilityStore.h"
#include "ui/views/StatusLine.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include <qcoro/qcorotask.h>

namespace {

struct Account {
    ASCCredentials credentials;
    QByteArray publicPem;
};

// What the token of a request names (issuer, key ID) and whether that account's key signed it.
QString signer(const FakeServer::Request &request, const QList<Account> &accounts) {
    const QByteArray token = request.bearerToken();
    const auto header = QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.').value(0), QByteArray::Base64UrlEncoding)).object();
    const QString issuer = tokenClaims(token).value(QStringLiteral("iss")).toString();
    for (const auto &account : accounts) {
        if (account.credentials.issuerID != issuer) continue;
        const bool whole = header.value(QStringLiteral("kid")).toString() == account.credentials.keyID &&
                           TestKeys::verifyJwtES256(account.publicPem, token);
        return whole ? issuer : QStringLiteral("mixed: ") + issuer;
    }
    return QStringLiteral("unknown: ") + issuer;
}

class ReplacedCredentials : public ::testing::Test {
protected:
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    AscFakeServer asc;
    TestKeys::P256 newKey = TestKeys::generateP256();
    Account oldAccount{testCredentials(), testKey().publicPem};
    Account newAccount{{QStringLiteral("7c0ffee0-2222-47e3-e053-5b8c7c11a4d1"), QStringLiteral("NEWKEY9999"),
                        QString::fromLatin1(newKey.pkcs8Pem), testCredentials().vendorNumber},
                       newKey.publicPem};

    void SetUp() override {
        asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
        asc.on("GET", "/v1/salesReports", FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(
            {ReportFixtures::salesHeader(), ReportFixtures::salesRow("1", "3", "0.5", "USD", "USD", "111", "Focus")})), 200, "application/a-gzip"));
    }
    void TearDown() override { awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount))); }

    QList<FakeServer::Request> salesRequests() const {
        QList<FakeServer::Request> found;
        for (const auto &request : asc.requests())
            if (request.path == "/v1/salesReports") found << request;
        return found;
    }
};

}

TEST_F(ReplacedCredentials, NothingIsSentWhileEditingNorWithNewIdentifiersAndTheOldKey) {
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    store.setCredentials(oldAccount.credentials);

    // Home, as far as credentials go: the live figures load per account and go with it.
    LiveStatsModel stats(&defaults);
    LiveStatsRefresher refresher(stats, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, nullptr});
    QWidget home;
    auto *watch = new CredentialsWatch(store, &home);
    int loads = 0, drops = 0, changes = 0;
    QObject::connect(watch, &CredentialsWatch::loadDue, &home, [&] {
        ++loads;
        QCoro::connect(refresher.refresh(store.credentials()), &home, [] {});
    });
    QObject::connect(watch, &CredentialsWatch::dropDue, &home, [&] {
        ++drops;
        refresher.forgetAccount();
    });
    QObject::connect(watch, &CredentialsWatch::changed, &home, [&] { ++changes; });
    home.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 1 && salesRequests().size() >= 30 && !refresher.isRefreshing(); }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    asc.clear();
    changes = 0;

    QFile keyFile(folder.path(QStringLiteral("AuthKey_NEWKEY9999.p8")));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(newKey.pkcs8Pem);
    keyFile.close();

    ASCSettingsView tab(store, asc.url());
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab, patientMs));
    tab.issuerField()->setFocus();
    tab.issuerField()->selectAll();
    QTest::keyClicks(tab.issuerField(), newAccount.credentials.issuerID);
    QTest::keyClick(tab.issuerField(), Qt::Key_Tab);
    ASSERT_TRUE(tab.keyIDField()->hasFocus());
    tab.keyIDField()->selectAll();
    QTest::keyClicks(tab.keyIDField(), newAccount.credentials.keyID);
    tab.loadPrivateKeyFrom(keyFile.fileName());
    EXPECT_EQ(tab.draft(), newAccount.credentials);

    // All typed, nothing finished: every screen is still on the old account, and nothing was asked for.
    EXPECT_EQ(store.credentials(), oldAccount.credentials);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(drops, 0);
    EXPECT_EQ(asc.count(), 0);

    // Enter: the new account as one record, loaded once.
    tab.keyIDField()->setFocus();
    QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
    EXPECT_EQ(store.credentials(), newAccount.credentials);
    EXPECT_EQ(drops, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 2 && salesRequests().size() >= 30 && !refresher.isRefreshing(); }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));   // the new key is in the keyring

    const QList<Account> accounts{oldAccount, newAccount};
    for (const auto &request : asc.requests()) EXPECT_EQ(signer(request, accounts), newAccount.credentials.issuerID) << request.target.constData();
    // The 30 days of sales (and the days of last month before them), each asked for once.
    QSet<QByteArray> days;
    for (const auto &request : salesRequests()) days.insert(request.target);
    EXPECT_GE(days.size(), 30);
    EXPECT_EQ(salesRequests().size(), days.size());
    EXPECT_EQ(loads, 2);
}

// The tab closed (Settings closed) with an edit still open: the edit is kept,
// whole; leaving the tab for a field elsewhere in the window does the same.
TEST_F(ReplacedCredentials, AnEditIsFinishedWhenTheFormIsLeftOrClosed) {
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    store.setCredentials(oldAccount.credentials);

    QWidget window;
    auto *tab = new ASCSettingsView(store, asc.url(), &window);
    auto *elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 700);
    window.resize(700, 760);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));

    tab->vendorField()->setFocus();
    tab->vendorField()->selectAll();
    QTest::keyClicks(tab->vendorField(), QStringLiteral("89000001"));
    EXPECT_EQ(store.credentials().vendorNumber, oldAccount.credentials.vendorNumber);
    elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(store.credentials().vendorNumber, QStringLiteral("89000001"));

    // Minimizing the window, say to copy the rest from the web console, is no end.
    tab->vendorField()->setFocus();
    QTest::keyClicks(tab->vendorField(), QStringLiteral("2"));
    window.showMinimized();
    settleEvents();
    EXPECT_EQ(store.credentials().vendorNumber, QStringLiteral("89000001"));
    window.showNormal();
    settleEvents();
    EXPECT_EQ(store.credentials().vendorNumber, QStringLiteral("89000001"));

    window.close();
    EXPECT_EQ(store.credentials().vendorNumber, QStringLiteral("890000012"));
    EXPECT_EQ(store.credentials().privateKeyPEM, oldAccount.credentials.privateKeyPEM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    EXPECT_EQ(asc.count(), 0);
}

// An identifier that isn't well formed stays in the form when the edit ends
// there (Enter, the focus on the tab row): the store, and so every screen,
// keeps the old account whole, and the field says why right below it.
// Written out well formed, it is handed over. (Leaving the form with it asks
// first: CredentialFormsTest.)
TEST_F(ReplacedCredentials, AnIdentifierThatIsNotWellFormedIsNeverHandedOver) {
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    SidebarVisibilityStore visibility(defaults);
    const QString issuerWhy = ASCSettingsView::issuerIDProblem(QStringLiteral("x"));
    const QString keyIDWhy = ASCSettingsView::keyIDProblem(QStringLiteral("x"));
    ASSERT_FALSE(issuerWhy.isEmpty());
    ASSERT_FALSE(keyIDWhy.isEmpty());

    using Leave = std::function<void(SettingsWindow &, QLineEdit *)>;
    const std::pair<const char *, Leave> ways[] = {
        {"Enter", [](SettingsWindow &, QLineEdit *field) { QTest::keyClick(field, Qt::Key_Return); }},
        {"focus out to the tab row", [](SettingsWindow &window, QLineEdit *) {
             for (auto *button : window.findChildren<QToolButton *>())
                 if (button->text() == QStringLiteral("About")) button->setFocus(Qt::TabFocusReason);
             ASSERT_EQ(QApplication::focusWidget()->property("text").toString(), QStringLiteral("About"));
         }},
    };
    struct Typed {
        const char *name;
        QLineEdit *(ASCSettingsView::*field)() const;
        StatusLine *(ASCSettingsView::*problem)() const;
        QString text, why, wellFormed;
    };
    const Typed typings[] = {
        {"half an issuer", &ASCSettingsView::issuerField, &ASCSettingsView::issuerProblem,
         QStringLiteral("b2b2b2b2-1111-4222-8333-"), issuerWhy, newAccount.credentials.issuerID},
        {"an issuer with a space", &ASCSettingsView::issuerField, &ASCSettingsView::issuerProblem,
         newAccount.credentials.issuerID + u' ', issuerWhy, newAccount.credentials.issuerID},
        {"a short key ID", &ASCSettingsView::keyIDField, &ASCSettingsView::keyIDProblem, QStringLiteral("NEWKEY99"), keyIDWhy,
         newAccount.credentials.keyID},
        {"a key ID in lower case", &ASCSettingsView::keyIDField, &ASCSettingsView::keyIDProblem, QStringLiteral("newkey9999"),
         keyIDWhy, newAccount.credentials.keyID},
    };
    for (const auto &typed : typings) {
        for (const auto &[way, leave] : ways) {
            SCOPED_TRACE(std::string(typed.name) + ", left by " + way);
            store.setCredentials(oldAccount.credentials);
            ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
            SettingsWindow window(defaults, visibility, {store, asc.url(), {}});
            auto *tab = qobject_cast<ASCSettingsView *>(window.tab(QStringLiteral("App Store Connect")));
            ASSERT_TRUE(tab);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));
            QSignalSpy changes(&store, &CredentialsStore::credentialsChanged);

            QLineEdit *field = (tab->*typed.field)();
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, typed.text);
            leave(window, field);
            settleEvents();
            EXPECT_EQ(store.credentials(), oldAccount.credentials);
            EXPECT_EQ(changes.count(), 0);
            StatusLine *problem = (tab->*typed.problem)();
            EXPECT_EQ(problem->text(), typed.why);
            EXPECT_EQ(problem->kind(), StatusLine::Kind::failure);
            EXPECT_TRUE(problem->isVisibleTo(tab));
            if (std::string(way) == "Enter") Screenshot::capture(window, QStringLiteral("settings-held-back-") + QString::fromLatin1(typed.name).replace(u' ', u'-'));

            // Back in the form, the draft is as it was left; written out well formed, it goes over.
            window.showTab(QStringLiteral("App Store Connect"));
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));
            EXPECT_EQ(field->text(), typed.text);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, typed.wellFormed);
            EXPECT_FALSE(problem->isVisibleTo(tab));   // the reason goes as the typing mends it
            QTest::keyClick(field, Qt::Key_Return);
            ASCCredentials expected = oldAccount.credentials;
            if (typed.field == &ASCSettingsView::issuerField) expected.issuerID = typed.wellFormed;
            else expected.keyID = typed.wellFormed;
            EXPECT_EQ(store.credentials(), expected);
            EXPECT_EQ(changes.count(), 1);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    EXPECT_EQ(asc.count(), 0);
}

// Clear removes the key from the store at once, even while an identifier
// being typed is held back; that identifier stays in the form only.
TEST_F(ReplacedCredentials, ClearRemovesTheKeyWhileAnIdentifierIsHeldBack) {
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    store.setCredentials(oldAccount.credentials);
    ASCSettingsView tab(store, asc.url());
    tab.show();
    tab.issuerField()->setFocus();
    tab.issuerField()->selectAll();
    QTest::keyClicks(tab.issuerField(), QStringLiteral("b2b2b2b2-1111-"));
    tab.commitEdits();
    ASSERT_EQ(store.credentials(), oldAccount.credentials);
    tab.clearButton()->click();
    ASCCredentials withoutKey = oldAccount.credentials;
    withoutKey.privateKeyPEM.clear();
    EXPECT_EQ(store.credentials(), withoutKey);
    EXPECT_EQ(tab.issuerField()->text(), QStringLiteral("b2b2b2b2-1111-"));
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("No key loaded"));
    EXPECT_FALSE(tab.issuerProblem()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
}
