// Renders both direct-distribution screens with real data. Set
// TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "direct/NotaryTool.h"
#include "direct/views/NotarizationView.h"
#include "direct/views/NotarizationHistory.h"
#include "direct/views/SparkleView.h"

#include "NotaryTranscripts.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "store/NotarizationSubmission.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FakeTool.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Temp.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QAbstractButton *button(const QWidget &root, const QString &text) {
    for (auto *candidate : root.findChildren<QAbstractButton *>()) {
        if (candidate->text() == text || candidate->accessibleName() == text) return candidate;
    }
    return nullptr;
}

bool shows(const QWidget &root, const QString &text) {
    for (const auto *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root) && label->text().contains(text)) return true;
    }
    return false;
}

bool waitFor(const std::function<bool()> &condition) {
    return QTest::qWaitFor(condition, patientMs);
}

struct NotarizationFixture {
    TempFolder folder;
    ObjectStore store;
    FakeTool xcrun{QStringLiteral("xcrun")};
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};
    QString archive;
    NotarizationFixture() {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        archive = folder.path(QStringLiteral("Focus Timer 2.3.zip"));
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("zip");
    }
    ~NotarizationFixture() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }
    NotarizationModel::Options options(bool complete) {
        credentials.setCredentials({QStringLiteral("69a6de70-03db-47e3-e053-5b8c7c11a4d1"),
                                    complete ? QStringLiteral("2X9R4HXF34") : QStringLiteral("   "),
                                    QStringLiteral("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----"), {}});
        return {xcrun.path(), folder.path(), &credentials, {}};
    }
    // A year of submissions, one every other day, in every status.
    void seedYear() {
        const QStringList statuses{QStringLiteral("Accepted"), QStringLiteral("Invalid"), QStringLiteral("In Progress"),
                                   QStringLiteral("Unknown"), QStringLiteral("Rejected")};
        QList<NotarizationSubmission> records;
        for (int day = 1; day <= 183; ++day) {
            auto record = NotarizationSubmission::create(QStringLiteral("Focus Timer 2.%1.zip").arg(day), archive);
            record.status = statuses[day % statuses.size()];
            record.submittedAt = QDateTime::currentDateTimeUtc().addDays(-2 * day);
            record.submissionID = day % 7 == 0 ? QString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
            record.stapled = day % 3 == 0 && record.status == u"Accepted";
            records.append(record);
        }
        EXPECT_FALSE(store.insert(records));
    }
};

}

TEST(DirectScreens, NotarizationRunsFromItsButtonsAndListsAYearOfHistory) {
    NotarizationFixture f;
    f.seedYear();
    using namespace NotaryTranscripts;
    f.xcrun.setBehaviour({.stdoutText = submitHead + uploaded + progress + finalBlock("Accepted")});
    NotarizationView view(&f.store, {}, f.options(true));
    QString picked = f.archive;
    view.setDialogs({[&] { return std::optional(picked); }, {}, {}});
    view.resize(980, 1900);
    view.show();

    EXPECT_TRUE(shows(view, QStringLiteral("No submissions yet.")) == false);
    EXPECT_TRUE(shows(view, QStringLiteral("183")));
    auto *submit = button(view, QStringLiteral("Submit (in-app)"));
    ASSERT_TRUE(submit);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(view.commandPreview().contains(QStringLiteral("/path/to/your-app.zip")));

    button(view, QStringLiteral("Choose .zip / .dmg / .app…"))->click();
    EXPECT_TRUE(shows(view, QStringLiteral("Focus Timer 2.3.zip")));
    EXPECT_TRUE(view.commandPreview().contains(NotaryTool::shellQuoted(f.archive)));
    button(view, QStringLiteral("Copy command"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.commandPreview());
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    ASSERT_TRUE(waitFor([&] { return !view.model().isRunning() && view.model().status().has_value(); }));
    EXPECT_TRUE(shows(view, QStringLiteral("notarytool exited with code 0 · status: Accepted")));
    EXPECT_TRUE(button(view, QStringLiteral("Staple ticket"))->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QPlainTextEdit *>()->toPlainText().contains(QStringLiteral("status: Accepted")));
    EXPECT_TRUE(shows(view, QStringLiteral("184")));

    const QImage image = Screenshot::capture(view, QStringLiteral("direct-notarization"));
    EXPECT_GT(Screenshot::colourCount(image), 50);

    // Another file picked: no staple for it with that submission; the submitted one again brings it back.
    picked = f.folder.path(QStringLiteral("Other.dmg"));
    button(view, QStringLiteral("Change…"))->click();
    EXPECT_FALSE(button(view, QStringLiteral("Staple ticket"))->isVisibleTo(&view));
    picked = f.archive;
    button(view, QStringLiteral("Change…"))->click();
    EXPECT_TRUE(button(view, QStringLiteral("Staple ticket"))->isVisibleTo(&view));

    // A row's copy and delete buttons, with the mouse and from the keyboard.
    const auto newest = f.store.fetch(
        Query<NotarizationSubmission>().orderBy(&NotarizationSubmission::submittedAt, SortOrder::Descending).limit(2));
    ASSERT_EQ(newest.size(), 2);
    ASSERT_FALSE(newest[1].submissionID.isEmpty());
    auto *history = view.findChild<QListView *>();
    const QRect firstRow = history->visualRect(history->model()->index(0, 0));
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, HistoryDelegate::copyButtonRect(firstRow).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), newest[0].submissionID);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, HistoryDelegate::deleteButtonRect(firstRow).center());
    EXPECT_FALSE(f.store.fetch<NotarizationSubmission>(newest[0].id));
    EXPECT_TRUE(shows(view, QStringLiteral("183")));

    history->setFocus();
    history->setCurrentIndex(history->model()->index(0, 0));
    QTest::keyClick(history, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), newest[1].submissionID);
    QTest::keyClick(history, Qt::Key_Delete);
    EXPECT_FALSE(f.store.fetch<NotarizationSubmission>(newest[1].id));
    EXPECT_TRUE(shows(view, QStringLiteral("182")));
}

TEST(DirectScreens, NotarizationAsksForCredentialsAndSaysWhenXcrunIsMissing) {
    NotarizationFixture f;
    {
        NotarizationView view(&f.store, {}, f.options(false));
        view.resize(980, 760);
        view.show();
        EXPECT_TRUE(shows(view, QStringLiteral("Connect App Store Connect")));
        EXPECT_FALSE(button(view, QStringLiteral("Submit (in-app)"))->isVisibleTo(&view));
        EXPECT_FALSE(view.findChild<QListView *>()->isVisibleTo(&view));
        Screenshot::capture(view, QStringLiteral("direct-notarization-connect"));
    }
    auto options = f.options(true);
    options.xcrunPath = QStringLiteral("/usr/bin/no-such-xcrun");
    NotarizationView view(&f.store, {}, options);
    QString picked = f.archive;
    view.setDialogs({[&] { return std::optional(picked); }, {}, {}});
    view.resize(980, 1300);
    view.show();
    button(view, QStringLiteral("Choose .zip / .dmg / .app…"))->click();
    EXPECT_TRUE(shows(view, QStringLiteral("xcrun isn't installed on this computer")));
    EXPECT_FALSE(button(view, QStringLiteral("Submit (in-app)"))->isEnabled());
    EXPECT_TRUE(button(view, QStringLiteral("Run in Terminal"))->isEnabled());
    EXPECT_TRUE(shows(view, QStringLiteral("No submissions yet.")));
    Screenshot::capture(view, QStringLiteral("direct-notarization-no-xcrun"));
}

// Credentials cleared while a run waits on the notary service: the run stops,
// and its outcome stays on screen below the connect card; its submission
// wasn't accepted, so there is no ticket to staple.
TEST(DirectScreens, NotarizationKeepsAStoppedRunsOutcomeInSightAfterClear) {
    NotarizationFixture f;
    using namespace NotaryTranscripts;
    f.xcrun.setBehaviour({.extraScript = "printf '%s' '" + submitHead + "'\nwhile :; do sleep 1; done\n"});
    NotarizationView view(&f.store, {}, f.options(true));
    view.setDialogs({[&] { return std::optional(f.archive); }, {}, {}});
    view.resize(960, 1300);
    view.show();
    button(view, QStringLiteral("Choose .zip / .dmg / .app…"))->click();
    button(view, QStringLiteral("Submit (in-app)"))->click();
    ASSERT_TRUE(waitFor([&] { return view.model().output().contains(QStringLiteral("id: 2efe2717")); }));
    f.credentials.setCredentials({});
    ASSERT_TRUE(waitFor([&] { return !view.model().isRunning(); }));
    EXPECT_TRUE(shows(view, QStringLiteral("Connect App Store Connect")));
    EXPECT_TRUE(shows(view, QStringLiteral("notarytool was stopped: the App Store Connect credentials were replaced or removed.")));
    EXPECT_FALSE(button(view, QStringLiteral("Staple ticket"))->isVisibleTo(&view));
    EXPECT_FALSE(button(view, QStringLiteral("Submit (in-app)"))->isEnabled());
}

TEST(DirectScreens, SparkleGeneratesSignsAndWritesTheAppcastFromItsButtons) {
    TempFolder folder;
    ObjectStore store;
    ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
    const QString service = testKeyringService();
    const QString archive = folder.path(QStringLiteral("FocusTimer-2.3.zip"));
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4'200'000, 'q'));
    }
    int confirmations = 0;
    SparkleView view(&store, {service, nullptr});
    view.setDialogs({{}, [&] { return std::optional(archive); }, {}, [&](const QString &, const QString &, const QString &) {
                         ++confirmations;
                         return false;
                     }});
    view.resize(980, 2300);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.model().keyState() == SparkleModel::KeyState::none; }));
    EXPECT_TRUE(shows(view, QStringLiteral("No key yet")));
    EXPECT_TRUE(shows(view, QStringLiteral("Generate a key first.")));
    EXPECT_FALSE(button(view, QStringLiteral("Choose file to sign…"))->isEnabled());
    EXPECT_FALSE(button(view, QStringLiteral("Generate appcast.xml"))->isEnabled());

    button(view, QStringLiteral("Generate new key"))->click();
    ASSERT_TRUE(waitFor([&] { return view.model().keyState() == SparkleModel::KeyState::usable; }));
    EXPECT_TRUE(shows(view, QStringLiteral("New key generated — back it up NOW")));
    EXPECT_TRUE(shows(view, *view.model().publicKeyDisplay()));
    const QString publicKey = *view.model().publicKeyDisplay();

    // Regenerating asks first; declining keeps the key.
    button(view, QStringLiteral("Regenerate key…"))->click();
    EXPECT_EQ(confirmations, 1);
    settleEvents();
    EXPECT_EQ(view.model().publicKeyDisplay(), publicKey);

    button(view, QStringLiteral("Choose file to sign…"))->click();
    ASSERT_TRUE(waitFor([&] { return !view.model().config().edSignature.isEmpty(); }));
    EXPECT_TRUE(shows(view, QStringLiteral("Last signature")));
    button(view, QStringLiteral("Generate appcast.xml"))->click();
    EXPECT_TRUE(shows(view, QStringLiteral("Appcast.xml generated.")));
    EXPECT_TRUE(button(view, QStringLiteral("Copy XML"))->isVisibleTo(&view));
    const auto editors = view.findChildren<QPlainTextEdit *>();
    EXPECT_TRUE(std::any_of(editors.begin(), editors.end(), [](auto *editor) {
        return editor->toPlainText().contains(QStringLiteral("length=\"4200000\""));
    }));

    const QImage image = Screenshot::capture(view, QStringLiteral("direct-sparkle"));
    EXPECT_GT(Screenshot::colourCount(image), 50);
    awaitSync(Keychain::remove(service, QString::fromLatin1(SparkleService::keychainAccount)));
}
