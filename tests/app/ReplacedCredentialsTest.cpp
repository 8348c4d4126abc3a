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
#include "ui/views/CredentialsEditing.h"
#include "ui/views/StatusLine.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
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

// Whether one of the accounts signed the request's token whole: its issuer,
// its key ID and its key. App Store Connect refuses any other (HTTP 401).
bool signedWhole(const FakeServer::Request &request, const QList<Account> &accounts) {
    const QByteArray token = request.bearerToken();
    const auto header = QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.').value(0), QByteArray::Base64UrlEncoding)).object();
    const QString issuer = tokenClaims(token).value(QStringLiteral("iss")).toString();
    return std::any_of(accounts.begin(), accounts.end(), [&](const Account &account) {
        return account.credentials.issuerID == issuer && header.value(QStringLiteral("kid")).toString() == account.credentials.keyID &&
               TestKeys::verifyJwtES256(account.publicPem, token);
    });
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

    // The requests App Store Connect would refuse: signed by none of the accounts.
    int refused(const QList<Account> &accounts) const {
        const auto all = asc.requests();
        return int(std::count_if(all.begin(), all.end(), [&](const auto &request) { return !signedWhole(request, accounts); }));
    }
    QString writeKey(const QByteArray &pem, const QString &name) {
        QFile file(folder.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pem);
        return file.fileName();
    }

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
    const QString newKeyPath = writeKey(newKey.pkcs8Pem, QStringLiteral("AuthKey_NEWKEY9999.p8"));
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
            // Another key ID goes over with its own key only.
            const bool keyID = typed.field == &ASCSettingsView::keyIDField;
            if (keyID) tab->loadPrivateKeyFrom(newKeyPath);
            QTest::keyClick(field, Qt::Key_Return);
            ASCCredentials expected = oldAccount.credentials;
            if (!keyID) {
                expected.issuerID = typed.wellFormed;
            } else {
                expected.keyID = typed.wellFormed;
                expected.privateKeyPEM = newAccount.credentials.privateKeyPEM;
            }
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

namespace {

// Home, as far as credentials go: the live figures load per account and go with it.
struct HomeScreen {
    LiveStatsModel stats;
    LiveStatsRefresher refresher;
    QWidget screen;
    CredentialsWatch *watch;
    int loads = 0;
    HomeScreen(CredentialsStore &store, Defaults &defaults, const QUrl &url)
        : stats(&defaults), refresher(stats, LiveStatsRefresher::Options{url, &defaults, nullptr, nullptr}),
          watch(new CredentialsWatch(store, &screen)) {
        QObject::connect(watch, &CredentialsWatch::loadDue, &screen, [this, &store] {
            ++loads;
            QCoro::connect(refresher.refresh(store.credentials()), &screen, [] {});
        });
        QObject::connect(watch, &CredentialsWatch::dropDue, &screen, [this] { refresher.forgetAccount(); });
        screen.show();
    }
    bool idle() const { return !refresher.isRefreshing(); }
};

void activateForm(QWidget &window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));
}

void typeInto(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

}

// Account A saved, B's issuer ID, key ID and vendor number typed and Enter
// pressed before B's key is loaded: A's key belongs to A's key ID, so the
// change waits for B's key and says so where the key line was, and nothing
// is signed with A's key for B. With B's key loaded, Enter hands B over whole.
TEST_F(ReplacedCredentials, ANewKeyIDWaitsForItsOwnKey) {
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    store.setCredentials(oldAccount.credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    HomeScreen home(store, defaults, asc.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.loads == 1 && home.idle(); }, patientMs));
    const QString keyPath = writeKey(newKey.pkcs8Pem, QStringLiteral("AuthKey_NEWKEY9999.p8"));

    ASCSettingsView tab(store, asc.url());
    activateForm(tab);
    QSignalSpy changes(&store, &CredentialsStore::credentialsChanged);
    const int sentBefore = asc.count();
    typeInto(tab.issuerField(), newAccount.credentials.issuerID);
    typeInto(tab.keyIDField(), newAccount.credentials.keyID);
    typeInto(tab.vendorField(), QStringLiteral("85012399"));
    QTest::keyClick(tab.vendorField(), Qt::Key_Return);
    settleEvents();

    EXPECT_EQ(store.credentials(), oldAccount.credentials);
    EXPECT_EQ(changes.count(), 0);
    const QString needed = QStringLiteral("Not saved: key ID NEWKEY9999 needs its private key. Load its .p8 file (the same file "
                                          "again if it holds that key), or put back key ID %1.")
                               .arg(oldAccount.credentials.keyID);
    EXPECT_EQ(tab.keyPending()->text(), needed);
    EXPECT_EQ(tab.keyPending()->kind(), StatusLine::Kind::failure);
    EXPECT_FALSE(tab.keyStatus()->isVisibleTo(&tab)) << "the old key shown as loaded beside the new key ID";
    EXPECT_FALSE(tab.testButton()->isEnabled());
    // Leaving asks first and names the key; "Fix" leads to loading it.
    EXPECT_FALSE(tab.editing()->mayLeave({}));
    ASSERT_TRUE(tab.editing()->question());
    EXPECT_TRUE(tab.editing()->question()->text().contains(QStringLiteral("Private key: key ID NEWKEY9999 needs its private key.")))
        << tab.editing()->question()->text().toStdString();
    for (auto *button : tab.editing()->question()->findChildren<QPushButton *>())
        if (button->text() == CredentialsEditing::fixText()) button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.editing()->question(); }, patientMs));
    EXPECT_EQ(asc.count(), sentBefore);

    tab.loadPrivateKeyFrom(keyPath);
    EXPECT_EQ(tab.keyPending()->text(), CredentialsEditing::pendingKeyText(newKey.pkcs8Pem.size(), false));
    QTest::keyClick(tab.vendorField(), Qt::Key_Return);
    ASCCredentials expected = newAccount.credentials;
    expected.vendorNumber = QStringLiteral("85012399");
    EXPECT_EQ(store.credentials(), expected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.loads == 2 && home.idle() && store.isIdle(); }, patientMs));
    EXPECT_GT(asc.count(), sentBefore);
    EXPECT_EQ(refused({oldAccount, newAccount}), 0);
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("Private key loaded (%1 bytes)").arg(newKey.pkcs8Pem.size()));
    EXPECT_TRUE(tab.keyPending()->text().isEmpty());
}

// Identifiers an older version stored with a space after them are read by
// the form's own rules: each is left out of what the screens use, so nothing
// is sent with it, and the form says why at once. A key loaded meanwhile is
// saved with Enter, as the line under it promises; the identifier, written
// out well formed, goes over.
TEST_F(ReplacedCredentials, StoredIdentifiersAreReadByTheFormsOwnRules) {
    struct Stored {
        const char *name;
        QString ASCCredentials::*part;
        QLineEdit *(ASCSettingsView::*field)() const;
        StatusLine *(ASCSettingsView::*problem)() const;
        const char *key;   // in the stored record
    };
    const Stored cases[] = {
        {"issuer ID", &ASCCredentials::issuerID, &ASCSettingsView::issuerField, &ASCSettingsView::issuerProblem, "issuerID"},
        {"key ID", &ASCCredentials::keyID, &ASCSettingsView::keyIDField, &ASCSettingsView::keyIDProblem, "keyID"},
        {"vendor number", &ASCCredentials::vendorNumber, &ASCSettingsView::vendorField, &ASCSettingsView::vendorProblem, "vendorNumber"},
    };
    // The account with the key the user loads: the same identifiers, B's key.
    ASCCredentials rekeyed = oldAccount.credentials;
    rekeyed.privateKeyPEM = QString::fromLatin1(newKey.pkcs8Pem);
    const QList<Account> accounts{oldAccount, {rekeyed, newKey.publicPem}};
    const QString keyPath = writeKey(newKey.pkcs8Pem, QStringLiteral("AuthKey.p8"));
    for (const Stored &stored : cases) {
        SCOPED_TRACE(stored.name);
        {
            CredentialsStore earlier(defaults, service);
            ASSERT_TRUE(QTest::qWaitFor([&] { return earlier.isIdle(); }, patientMs));
            earlier.setCredentials(oldAccount.credentials);
            ASSERT_TRUE(QTest::qWaitFor([&] { return earlier.isIdle(); }, patientMs));
        }
        const QString wellFormed = oldAccount.credentials.*stored.part;
        const QString spaced = wellFormed + u' ';
        QJsonObject record = defaults.value(QStringLiteral("Tolvaren.ASCCredentials.Public")).toObject();
        record.insert(QString::fromLatin1(stored.key), spaced);
        defaults.setValue(QStringLiteral("Tolvaren.ASCCredentials.Public"), record);
        asc.clear();

        CredentialsStore store(defaults, service);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle() && store.isLoaded(); }, patientMs));
        EXPECT_EQ(store.stored().*stored.part, spaced);
        EXPECT_TRUE((store.credentials().*stored.part).isEmpty());
        const bool namesAccount = stored.part != &ASCCredentials::vendorNumber;
        HomeScreen home(store, defaults, asc.url());
        if (namesAccount) {
            settleEvents();
            EXPECT_EQ(home.watch->state(), CredentialsWatch::State::missing);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return home.loads == 1 && home.idle(); }, patientMs));
            EXPECT_TRUE(salesRequests().isEmpty()) << "sales asked for with a vendor number the form refuses";
        }

        ASCSettingsView tab(store, asc.url());
        activateForm(tab);
        StatusLine *problem = (tab.*stored.problem)();
        EXPECT_EQ((tab.*stored.field)()->text(), spaced);
        EXPECT_EQ(problem->text(), ASCCredentials::problemOf(stored.part, spaced));
        EXPECT_FALSE(problem->text().isEmpty());
        EXPECT_TRUE(problem->isVisibleTo(&tab));

        tab.loadPrivateKeyFrom(keyPath);
        EXPECT_EQ(tab.keyPending()->text(), CredentialsEditing::pendingKeyText(newKey.pkcs8Pem.size(), false));
        EXPECT_EQ(tab.keyPending()->kind(), StatusLine::Kind::warning);
        QTest::keyClick(tab.issuerField(), Qt::Key_Return);
        EXPECT_EQ(store.stored().privateKeyPEM, rekeyed.privateKeyPEM) << "Enter held the loaded key back";
        EXPECT_EQ(store.stored().*stored.part, spaced);
        EXPECT_TRUE(tab.keyPending()->text().isEmpty());
        EXPECT_EQ(problem->text(), ASCCredentials::problemOf(stored.part, spaced));
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle() && home.idle(); }, patientMs));
        if (namesAccount) {
            EXPECT_EQ(asc.count(), 0);
        }

        typeInto((tab.*stored.field)(), wellFormed);
        EXPECT_TRUE(problem->text().isEmpty());
        QTest::keyClick((tab.*stored.field)(), Qt::Key_Return);
        EXPECT_EQ(store.credentials().*stored.part, wellFormed);
        if (namesAccount) ASSERT_TRUE(QTest::qWaitFor([&] { return home.loads == 1 && home.idle(); }, patientMs));
        else awaitSync(home.refresher.refresh(store.credentials()));   // the next refresh asks for the sales
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle() && home.idle(); }, patientMs));
        EXPECT_GT(asc.count(), 0);
        if (!namesAccount) {
            EXPECT_FALSE(salesRequests().isEmpty());
        }
        EXPECT_EQ(refused(accounts), 0);
    }
}

// A new user types the three identifiers and loads the key: one line says
// the key is loaded and not saved yet, none says there is no key.
TEST_F(ReplacedCredentials, ANewUsersFirstKeyIsSaidInOneLine) {
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    ASCSettingsView tab(store, asc.url());
    activateForm(tab);
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("No key loaded"));
    EXPECT_TRUE(tab.keyStatus()->isVisibleTo(&tab));
    typeInto(tab.issuerField(), newAccount.credentials.issuerID);
    typeInto(tab.keyIDField(), newAccount.credentials.keyID);
    typeInto(tab.vendorField(), newAccount.credentials.vendorNumber);
    tab.loadPrivateKeyFrom(writeKey(newKey.pkcs8Pem, QStringLiteral("AuthKey_NEWKEY9999.p8")));
    EXPECT_FALSE(tab.keyStatus()->isVisibleTo(&tab));
    EXPECT_EQ(tab.keyPending()->text(), CredentialsEditing::pendingKeyText(newKey.pkcs8Pem.size(), false));
    EXPECT_TRUE(tab.keyPending()->isVisibleTo(&tab));
    QTest::keyClick(tab.vendorField(), Qt::Key_Return);
    EXPECT_EQ(store.credentials(), newAccount.credentials);
    EXPECT_TRUE(tab.keyStatus()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.keyPending()->isVisibleTo(&tab));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
}
