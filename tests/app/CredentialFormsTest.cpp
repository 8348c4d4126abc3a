// Both credential forms (Settings → App Store Connect, the Search Ads screen's
// card) left every way while a field is held back and a new key is loaded:
// what the settings and the real keyring hold afterwards, what the form says,
// and that nothing was sent. A held-back draft never goes silently: the
// leaving asks, "Fix" takes the user back to the field with the draft whole,
// "Discard" drops it and the leaving goes on; Clear removes the stored key
// whatever the form holds.
#include "AdsTestSupport.h"
#include "ConnectTestSupport.h"

#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsKeys.h"
#include "ads/views/SearchAdsView.h"
#include "app/views/DetailContainer.h"
#include "app/views/MainWindow.h"
#include "app/views/settings/ASCSettingsView.h"
#include "app/views/settings/SettingsWindow.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "support/TestKeys.h"
#include "ui/CredentialsStore.h"
#include "ui/ShellRegistry.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"
#include "ui/views/CredentialsEditing.h"
#include "ui/views/StatusLine.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The keyring's item, or empty when there is none.
QByteArray keyringItem(const QString &service, const char *account) {
    // Every KeychainError ends as the same empty array, so a failed read compares equal to a
    // cleared key in the lists stored() builds.
    try {
        return awaitSync(Keychain::read(service, QString::fromLatin1(account)));
    } catch (const KeychainError &) {
        return {};
    }
}

// Matches the whole label and stops at the first hit, so the failure is recorded only after every
// button was tried. The box must exist: callers assert the question before they come here.
void clickButton(QMessageBox *box, const QString &text) {
    for (auto *button : box->buttons())
        if (button->text() == text) return QTest::mouseClick(button, Qt::LeftButton);
    ADD_FAILURE() << "no button " << text.toStdString();
}

// The ways a user can leave or end an edit. Form::leave() turns each into the real event or call,
// and asks() splits them into those that must raise the question and those that must not.
enum class Way { enter, focusOut, escape, close, ctrlW, elsewhere, fold, clear };
// Whether this way of leaving asks about a held-back draft (the others keep the form on show).
bool asks(Way way) { return way == Way::escape || way == Way::close || way == Way::ctrlW || way == Way::elsewhere || way == Way::fold; }

// There is no default case, so a compiler that checks enum switches can point out a way added
// without a name here. The text goes into the trace of a failing combination.
const char *nameOf(Way way) {
    switch (way) {
    case Way::enter: return "Enter";
    case Way::focusOut: return "focus out of the form";
    case Way::escape: return "Escape";
    case Way::close: return "closing the window";
    case Way::ctrlW: return "Ctrl+W";
    case Way::elsewhere: return "another tab or screen";
    case Way::fold: return "folding the card";
    case Way::clear: return "Clear";
    }
    return "";
}

// One form in its window, over its real store, as the table drives it.
struct Form {
    // The table holds forms as unique_ptr<Form>, so deletion goes through this base. Without a
    // virtual destructor the derived ones, which close the window and remove the keyring item,
    // would not be run properly.
    virtual ~Form() = default;
    virtual QWidget &window() = 0;
    // The index follows the form's own field order and is the same one problem() takes, so a draft
    // typed into field(n) is complained about in problem(n).
    virtual QLineEdit *field(int index) = 0;
    virtual StatusLine *problem(int index) = 0;
    virtual StatusLine *pending() = 0;
    virtual QString keyLine() = 0;
    virtual CredentialsEditing &editing() = 0;
    virtual void loadKey(const QString &path) = 0;
    virtual void clear() = 0;
    virtual void focusOut() = 0;
    virtual void goElsewhere() = 0;
    virtual void fold() = 0;
    virtual void ctrlW(QLineEdit *from) { QTest::keyClick(from, Qt::Key_W, Qt::ControlModifier); }
    // The form is on show (its window open, its tab or screen current, its card open).
    virtual bool onShow() = 0;
    // What the settings and the keyring hold, as the store's record texts (the key as the keyring has it).
    virtual QStringList stored() = 0;
    // Must list its parts in the order of stored(), with the private key last: the tests compare
    // the two lists whole, and the Clear case empties the last entry.
    virtual QStringList storedBefore() = 0;
    virtual int sent() = 0;

    // Performs one way of leaving. `from` is the field that receives the key presses; the ways
    // that work on the window, the selection or a button ignore it.
    void leave(Way way, QLineEdit *from) {
        switch (way) {
        case Way::enter: QTest::keyClick(from, Qt::Key_Return); break;
        case Way::focusOut: focusOut(); break;
        case Way::escape: QTest::keyClick(from, Qt::Key_Escape); break;
        case Way::close: window().close(); break;
        case Way::ctrlW: ctrlW(from); break;
        case Way::elsewhere: goElsewhere(); break;
        case Way::fold: fold(); break;
        case Way::clear: clear(); break;
        }
        // Lets pending events run before returning, so callers can look at once for a question, a
        // hidden form or a changed line.
        settleEvents();
    }
};

// Members are built in the order they are declared: the store and the visibility store take
// `defaults`, and the store takes `service` too, so both must stay above them.
struct AscForm : Form {
    TempFolder &folder;
    Defaults defaults;
    QString service = testKeyringService();
    AscFakeServer asc;
    CredentialsStore store{defaults, service};
    SidebarVisibilityStore visibility{defaults};
    std::unique_ptr<SettingsWindow> settings;
    ASCSettingsView *tab = nullptr;

    explicit AscForm(TempFolder &f) : folder(f), defaults(f.path(QStringLiteral("asc.json"))) {
        // Waits out the store's own start before setting the account, and then that write as well,
        // so the window opens over an account that is already stored.
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        ASCCredentials account = testCredentials();
        // storedBefore() repeats this number as a literal; change both together or the first
        // comparison of each combination fails.
        account.vendorNumber = QStringLiteral("85012345");
        store.setCredentials(account);
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        settings = std::make_unique<SettingsWindow>(defaults, visibility, SettingsWindow::Services{store, asc.url(), {}});
        // The tab is found by its title, and the cast gives null if that tab is of another type.
        // Every accessor below goes through this pointer.
        tab = qobject_cast<ASCSettingsView *>(settings->tab(QStringLiteral("App Store Connect")));
        settings->show();
        settings->activateWindow();
        // A widget has the keyboard focus only in the active window, and the tests both move the
        // focus and check hasFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(settings.get(), patientMs));
    }
    ~AscForm() override {
        // The order matters: the window goes first so the form can start no more writes, then the
        // store finishes those under way, and only then is the keyring item removed. Removing it
        // earlier could let a late write put it back.
        settings.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }
    QWidget &window() override { return *settings; }
    QLineEdit *field(int index) override {
        // 0 is the issuer, 1 the key ID, and any other index the vendor number; problem() maps
        // them the same way.
        return index == 0 ? tab->issuerField() : index == 1 ? tab->keyIDField() : tab->vendorField();
    }
    StatusLine *problem(int index) override {
        return index == 0 ? tab->issuerProblem() : index == 1 ? tab->keyIDProblem() : tab->vendorProblem();
    }
    StatusLine *pending() override { return tab->keyPending(); }
    QString keyLine() override { return tab->keyStatus()->text(); }
    CredentialsEditing &editing() override { return *tab->editing(); }
    void loadKey(const QString &path) override { tab->loadPrivateKeyFrom(path); }
    void clear() override { QTest::mouseClick(tab->clearButton(), Qt::LeftButton); }
    void focusOut() override {
        // Moves the focus to a button in the same window but outside the tab's fields, so the form
        // loses focus while it stays on show.
        for (auto *button : settings->findChildren<QToolButton *>())
            if (button->text() == QStringLiteral("About")) button->setFocus(Qt::TabFocusReason);
    }
    void goElsewhere() override { settings->showTab(QStringLiteral("Sidebar")); }
    // This form has no card to fold, and its row in the table does not list that way; the override
    // only satisfies the interface.
    void fold() override { goElsewhere(); }
    bool onShow() override { return settings->isVisible() && settings->currentTabTitle() == QStringLiteral("App Store Connect"); }
    QStringList stored() override {
        // Reads the settings and the keyring directly instead of asking the store, so the result
        // is what was really written and not what the store holds in memory.
        const QJsonObject part = defaults.value(QStringLiteral("Tolvaren.ASCCredentials.Public")).toObject();
        return {part.value("issuerID").toString(), part.value("keyID").toString(), part.value("vendorNumber").toString(),
                QString::fromUtf8(keyringItem(service, CredentialsStore::keychainAccount))};
    }
    QStringList storedBefore() override {
        const ASCCredentials account = testCredentials();
        return {account.issuerID, account.keyID, QStringLiteral("85012345"), account.privateKeyPEM};
    }
    int sent() override { return asc.count(); }
};

// The screen factory captures `this` and hands out pointers to members, so the form must not move
// while its window lives; the destructor therefore resets the window before any member goes.
struct AdsForm : Form {
    Defaults defaults;
    QString service = testKeyringService();
    FakeSearchAds fake;
    SearchAdsCredentialsStore store{defaults, service};
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility{defaults};
    ShellRegistry registry;
    std::unique_ptr<MainWindow> main;
    int sentAtStart = 0;

    explicit AdsForm(TempFolder &folder) : defaults(folder.path(QStringLiteral("ads.json"))) {
        // Empty but well-formed answers let the screen's first load run through to its report
        // request, which the constructor waits for.
        fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"data":[]})"));
        fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(R"({"data":{"reportingDataResponse":{"row":[]}}})"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(adsCredentials());
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        registry.addScreen(SidebarItem::searchAds, [this](const ScreenEnvironment &) {
            SearchAdsView::Options options;
            options.endpoints = fake.endpoints();
            options.store = &store;
            options.aiEndpoint = AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:9/v1")), QStringLiteral("none")};
            return new SearchAdsView(options);
        });
        // Selected before the window is built, so the Search Ads screen is the one it opens with
        // and its first load starts without a click.
        selection.setSelection(SidebarItem::searchAds);
        main = std::make_unique<MainWindow>(selection, visibility, defaults, registry, ScreenEnvironment{});
        main->resize(1100, 900);
        main->show();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get(), patientMs));
        // The screen's own first load, with the stored credentials, before anything is typed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.calls("/api/v5/reports/campaigns").size() == 1; }, patientMs));
        settleEvents();
        // The first load's requests are subtracted in sent(), which then counts only what the
        // test's own actions caused. With 2 requests at the start and 2 at the end, sent() is 0.
        sentAtStart = fake.server.count();
    }
    ~AdsForm() override {
        main.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(SearchAdsKeys::keychainAccount)));
    }
    // Looked up anew on each call, because the current screen changes with the selection. On
    // another screen the cast gives null, so use it only while Search Ads is current.
    SearchAdsView *view() { return qobject_cast<SearchAdsView *>(main->findChild<DetailContainer *>()->currentScreen()); }
    QWidget &window() override { return *main; }
    QLineEdit *field(int index) override { return view()->field(index); }
    StatusLine *problem(int index) override { return view()->fieldProblem(index); }
    StatusLine *pending() override { return view()->keyPending(); }
    QString keyLine() override { return view()->keyLine()->text(); }
    CredentialsEditing &editing() override { return *view()->editing(); }
    void loadKey(const QString &path) override { view()->loadKeyFileFrom(path); }
    void clear() override { QTest::mouseClick(view()->clearKeyButton(), Qt::LeftButton); }
    void focusOut() override { view()->testButton()->setFocus(Qt::TabFocusReason); }
    void goElsewhere() override { selection.setSelection(SidebarItem::home); }
    void fold() override { view()->toggleCredentials(); }
    // The main window's Ctrl+W is its menu's "Close Window" (menus are not driven from the keyboard offscreen).
    void ctrlW(QLineEdit *) override {
        // Finds the action by the platform's standard Close shortcut and not by its label, and
        // triggers just the first match.
        for (auto *action : main->findChildren<QAction *>()) {
            if (action->shortcut() != QKeySequence(QKeySequence::Close)) continue;
            action->trigger();
            return;
        }
        ADD_FAILURE() << "no Close Window action";
    }
    bool onShow() override {
        // The order protects the last step: view() is null once another screen is current, so it
        // is tested before its form is asked for.
        return main->isVisible() && selection.selection() == SidebarItem::searchAds && view() && view()->credentialsForm()->isVisible();
    }
    // Five entries here against four in the other form; the key is last in both, which is what the
    // shared Clear check relies on.
    QStringList stored() override {
        const QJsonObject part = defaults.value(QString::fromLatin1(SearchAdsKeys::publicPart)).toObject();
        return {part.value("orgID").toString(), part.value("clientID").toString(), part.value("teamID").toString(),
                part.value("keyID").toString(), QString::fromUtf8(keyringItem(service, SearchAdsKeys::keychainAccount))};
    }
    QStringList storedBefore() override {
        const SearchAdsCredentials account = adsCredentials();
        return {account.orgID, account.clientID, account.teamID, account.keyID, account.privateKeyPEM};
    }
    int sent() override { return fake.server.count() - sentAtStart; }
};

// A draft for one field: the text replaces the field's whole content, and the form is expected to
// hold it back as not well formed.
struct Typed {
    int field;
    QString text;
};

// Account B's .p8, as the user saves it.
QString writeKeyFile(TempFolder &folder, const TestKeys::P256 &key) {
    const QString path = folder.path(QStringLiteral("new-key.p8"));
    QFile file(path);
    // The file is closed when `file` goes out of scope, so the whole key is on disk before the
    // caller gets to use the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(key.pkcs8Pem);
    return path;
}

// Holds a factory and not a form, because each pair of draft and way needs a new window over the
// account as first stored.
struct Case {
    const char *form;
    std::function<std::unique_ptr<Form>(TempFolder &)> make;
    QList<Typed> heldBack;
    QList<Way> ways;
};

}

// Runs 56 combinations: 5 drafts by 7 ways for App Store Connect, and 3 by 7 for Search Ads. In
// each, a draft is typed, a key is loaded, the form is left, and the store, the lines and the
// question are checked.
TEST(CredentialForms, AHeldBackDraftIsNeverStoredNorDroppedUnsaid) {
    TempFolder folder;
    const TestKeys::P256 newKey = TestKeys::generateP256();
    const QString keyPath = writeKeyFile(folder, newKey);
    // The waiting key is recognised by its file's size in bytes, which both the pending line and
    // the question are expected to mention.
    const QString newKeyBytes = QString::number(newKey.pkcs8Pem.size());

    const Case cases[] = {
        {"App Store Connect", [](TempFolder &f) -> std::unique_ptr<Form> { return std::make_unique<AscForm>(f); },
         {{0, QStringLiteral("b2b2b2b2-1111-4222-8333-")}, {0, testCredentials().issuerID + u' '}, {1, QStringLiteral("NEWKEY99")},
          {2, QStringLiteral("8765")}, {2, QStringLiteral("8500 1234")}},
         {Way::enter, Way::focusOut, Way::escape, Way::close, Way::ctrlW, Way::elsewhere, Way::clear}},
        {"Search Ads", [](TempFolder &f) -> std::unique_ptr<Form> { return std::make_unique<AdsForm>(f); },
         {{0, QStringLiteral("12a45")}, {1, QStringLiteral("SEARCHADS.c1c1")}, {2, QStringLiteral("7ea77ea7")}},
         {Way::enter, Way::focusOut, Way::close, Way::ctrlW, Way::elsewhere, Way::fold, Way::clear}},
    };
    for (const Case &formCase : cases) {
        for (const Typed &typed : formCase.heldBack) {
            for (const Way way : formCase.ways) {
                SCOPED_TRACE(std::string(formCase.form) + ": \"" + typed.text.toStdString() + "\" left by " + nameOf(way));
                // All forms share one folder, so this one opens the settings file the previous
                // combination left. Its constructor stores the test account again, and the
                // assertion below confirms that before anything is typed.
                auto form = formCase.make(folder);
                const QStringList before = form->storedBefore();
                ASSERT_EQ(form->stored(), before);
                const QString oldKeyLine = form->keyLine();
                ASSERT_TRUE(oldKeyLine.startsWith(QStringLiteral("Private key loaded (")));

                QLineEdit *field = form->field(typed.field);
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, typed.text);
                form->loadKey(keyPath);
                // The key line says what is stored; the new key is said to be waiting.
                EXPECT_EQ(form->keyLine(), oldKeyLine);
                EXPECT_TRUE(form->pending()->text().contains(newKeyBytes));
                // Loading a key may move the focus. The field needs it back, since leaving by
                // focus only means something when the focus starts inside the form.
                field->setFocus();

                form->leave(way, field);
                EXPECT_EQ(form->sent(), 0);
                if (way == Way::clear) {
                    // The stored key goes whatever the form holds; the identifiers stay those stored.
                    QStringList cleared = before;
                    // For App Store Connect the expected list becomes issuer, key ID, "85012345"
                    // and an empty string, which is what keyringItem() yields once the item is
                    // gone.
                    cleared.last().clear();
                    // The removal reaches the keyring asynchronously, so the result is waited for.
                    // The waiting key is dropped with the stored one, while the typed text and its
                    // complaint stay.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return form->stored() == cleared; }, patientMs));
                    EXPECT_EQ(form->keyLine(), QStringLiteral("No key loaded"));
                    EXPECT_TRUE(form->pending()->text().isEmpty());
                    EXPECT_EQ(field->text(), typed.text);
                    EXPECT_FALSE(form->problem(typed.field)->text().isEmpty());
                    continue;
                }
                EXPECT_EQ(form->stored(), before);
                EXPECT_FALSE(form->problem(typed.field)->text().isEmpty());
                EXPECT_EQ(form->keyLine(), oldKeyLine);
                EXPECT_TRUE(form->pending()->text().startsWith(QStringLiteral("Not saved: ")));
                QMessageBox *question = form->editing().question();
                // Enter and a focus change leave the form on show with the draft in it, so nothing
                // is about to be lost and no question may appear.
                if (!asks(way)) {
                    EXPECT_FALSE(question);
                    EXPECT_TRUE(form->onShow());
                    continue;
                }
                // Left with a held-back draft: it asks, and the form stays until answered.
                ASSERT_TRUE(question);
                EXPECT_TRUE(question->isVisible());
                EXPECT_TRUE(form->onShow());
                EXPECT_TRUE(question->text().contains(newKeyBytes));
                // First answer: Fix must cancel the leaving, put the focus back in the offending
                // field, and keep both the typed text and the waiting key.
                clickButton(question, CredentialsEditing::fixText());
                settleEvents();
                EXPECT_FALSE(form->editing().question());
                EXPECT_TRUE(form->onShow());
                EXPECT_TRUE(form->field(typed.field)->hasFocus());
                EXPECT_EQ(form->field(typed.field)->text(), typed.text);
                EXPECT_TRUE(form->pending()->text().contains(newKeyBytes));

                // Left again and discarded: gone, with the stored account as it was.
                form->leave(way, form->field(typed.field));
                // Fetched again because the first question ended with its answer; the second
                // leaving has to raise one of its own.
                question = form->editing().question();
                ASSERT_TRUE(question);
                clickButton(question, CredentialsEditing::discardText());
                settleEvents();
                // Discard lets the interrupted leaving finish, so the form is now off show, unlike
                // after Fix.
                EXPECT_FALSE(form->onShow());
                EXPECT_EQ(form->stored(), before);
                EXPECT_EQ(form->sent(), 0);
            }
        }
    }
}

// With every field well formed, each way of leaving hands the new key over
// with the identifiers, and nothing asks.
TEST(CredentialForms, AWellFormedDraftGoesOverHoweverTheFormIsLeft) {
    TempFolder folder;
    const TestKeys::P256 newKey = TestKeys::generateP256();
    const QString keyPath = writeKeyFile(folder, newKey);
    // Clear is left out because it removes the key instead of saving it, and fold because for this
    // form it is the same as going elsewhere.
    for (const Way way : {Way::enter, Way::focusOut, Way::escape, Way::close, Way::ctrlW, Way::elsewhere}) {
        SCOPED_TRACE(nameOf(way));
        // A form per way, destroyed at the end of each pass, so its window and keyring item are
        // gone before the next one starts.
        AscForm form(folder);
        form.field(2)->setFocus();
        form.field(2)->selectAll();
        // Eight digits, like the stored "85012345", so the field is accepted; the other test's
        // "8765" is held back.
        QTest::keyClicks(form.field(2), QStringLiteral("86000099"));
        form.loadKey(keyPath);
        form.field(2)->setFocus();
        form.leave(way, form.field(2));
        EXPECT_FALSE(form.editing().question());
        QStringList expected = form.storedBefore();
        // Positions follow AscForm::stored(): 2 is the vendor number and 3 the key. The issuer and
        // key ID were not touched and must come back unchanged.
        expected[2] = QStringLiteral("86000099");
        expected[3] = QString::fromLatin1(newKey.pkcs8Pem);
        // Waits for both parts together, since the settings and the keyring need not be written at
        // the same moment.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.stored() == expected; }, patientMs));
        EXPECT_EQ(form.sent(), 0);
    }
}
