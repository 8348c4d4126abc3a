// The nomination text, answer cleaning, the four-step drafting run against a
// fake model, and the app list against a fake App Store Connect.
#include "MarketingFixture.h"

#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "marketing/EditorialNominationModel.h"
#include "marketing/views/EditorialNominationView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "ui/CredentialsStore.h"

#include <QPushButton>
#include <QUuid>

namespace {

// Adds nothing to the fixture but a suite name of its own. The request check at the end picks its
// test by that name, so the two must change together.
struct NominationTest : MarketingFixture {};

}

TEST_F(NominationTest, TheCopiedTextFollowsTheFormsOrderWithValuesAsTyped) {
    // The test loads no apps, so the address needs no server behind it.
    EditorialNominationModel nomination(store, QUrl(QStringLiteral("http://127.0.0.1:1")));
    nomination.releaseDate = QDateTime(QDate(2026, 3, 5), QTime(14, 0));
    nomination.hookLine = QStringLiteral("  Focus, finally.  ");
    nomination.pressLinks = QStringLiteral("https://a.example\nhttps://b.example");
    // Passed in so that the date reads Mar 5, 2026 whatever the machine's own locale is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Fields left empty keep their headings, the title keeps its dash with nothing after it, and
    // the blanks around the hook survive. The devices and languages come from the model's
    // defaults, as the test sets neither.
    EXPECT_EQ(nomination.nominationText(english),
              QStringLiteral("Editorial Nomination \u2014 \n\nRelease date: Mar 5, 2026\n\nHook:\n  Focus, finally.  \n\nWhat's new:\n\n\n"
                             "Differentiators:\n\n\nMarketing plans:\n\n\nSupported devices: iPhone, iPad\nLocalised languages: English\n\n"
                             "Press / preview links:\nhttps://a.example\nhttps://b.example"));

    // Without an app the draft's app name labels it, even when empty; an app wins over the draft.
    const auto draft = addDraft(QStringLiteral("Project"), QStringLiteral("Focus Timer"));
    nomination.selectDraft(draft.id);
    EXPECT_TRUE(nomination.nominationText(english).startsWith(QStringLiteral("Editorial Nomination \u2014 Focus Timer\n")));
    // The draft stays selected, so this shows which of the two names wins when both are there.
    nomination.selectedApp = ASCApp{QStringLiteral("1"), QStringLiteral("Timer Pro"), {}, {}, {}};
    EXPECT_TRUE(nomination.nominationText(english).startsWith(QStringLiteral("Editorial Nomination \u2014 Timer Pro\n")));

    // The confirmation clears itself.
    nomination.copyNomination();
    EXPECT_EQ(nomination.statusMessage(), QStringLiteral("Copied \u2014 paste into App Store Connect"));
    // qWaitFor keeps the event loop running while it waits; a plain sleep would never let the
    // message be cleared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return nomination.statusMessage().isEmpty(); }, patientMs));
}

// Both functions are called without a model, so no fixture or store is needed.
TEST(Nomination, AnswerCleaningAndTheDraftContext) {
    const struct {
        QString answer;
        // Counts characters as a reader sees them, not UTF-16 units: the flag takes four units but
        // uses up one of the two allowed.
        int limit;
        QString cleaned;
    } cases[] = {
        {QStringLiteral("\"Quoted hook\""), 200, QStringLiteral("Quoted hook")},
        {QStringLiteral("Say \"hi\" and 'bye' \u201cnow\u201d"), 200, QStringLiteral("Say hi and 'bye' \u201cnow\u201d")},
        {QStringLiteral("\n  trailing space \"  "), 200, QStringLiteral("trailing space ")},
        {QString(250, QLatin1Char('h')), 200, QString(200, QLatin1Char('h'))},
        {QString(500, QLatin1Char('m')), 500, QString(500, QLatin1Char('m'))},
        {QStringLiteral("\U0001F1EB\U0001F1F7ab"), 2, QStringLiteral("\U0001F1EB\U0001F1F7a")},   // a flag is one character
    };
    // The answer is trimmed first and straight double quotes are taken out afterwards, wherever
    // they stand. That is why the third case keeps a blank at its end: it stood before the quote
    // when the trimming was done. Single and curly quotes stay.
    for (const auto &c : cases) EXPECT_EQ(EditorialNominationModel::cleanAnswer(c.answer, c.limit), c.cleaned) << c.answer.toStdString();

    MetadataDraft draft;
    draft.name = QStringLiteral("Project");
    draft.appDescription = QString(5000, QLatin1Char('d'));
    const QString context = EditorialNominationModel::draftContext(draft);
    // With no app name the draft's own name takes its place, and empty fields keep their labels,
    // so the model gets the same layout for each draft.
    EXPECT_TRUE(context.startsWith(QStringLiteral("App name: Project\nSubtitle: \nDescription: ddd")));
    EXPECT_TRUE(context.endsWith(QString(1200, QLatin1Char('d')) + QStringLiteral("\nKeywords: \nWhat's New: ")));
}

// The steps fill the hook, the news, the differentiators and the marketing plans in that order.
// Each answer goes into its field before the next prompt is sent, so a failure keeps what has
// arrived and leaves the later fields as they were.
TEST_F(NominationTest, DraftingRunsFourPromptsInOneConversationAndStopsAtAFailure) {
    const auto draft = addDraft(QStringLiteral("Project"), QStringLiteral("Focus Timer"));
    auto ai = readyService();
    EditorialNominationModel nomination(store, QUrl(QStringLiteral("http://127.0.0.1:1")), ai.get());
    nomination.selectDraft(draft.id);
    // Fills the two fields that the failing run won't reach, so that a stray write to them would
    // show.
    nomination.differentiators = QStringLiteral("typed");
    nomination.marketingPlans = QStringLiteral("mine");
    // Lists the fields by their labels on the form. Generating replaces them without asking, so
    // this has to be read beforehand.
    EXPECT_EQ(nomination.typedFieldsAGenerateReplaces(), (QStringList{QStringLiteral("Differentiators"), QStringLiteral("Marketing plans")}));

    // The answers are used up in order, one to a request: two good ones, then the failure at the
    // third step.
    model.server.on("POST", "/v1/chat/completions",
                    QList<FakeServer::Response>{completion(QStringLiteral("\"The hook.\"")), completion(QStringLiteral(" New things. ")),
                                                FakeServer::json(R"({"error":"overloaded"})", 503)});
    awaitSync(nomination.generate());
    EXPECT_EQ(nomination.hookLine, QStringLiteral("The hook."));
    EXPECT_EQ(nomination.whatsNewSummary, QStringLiteral("New things."));
    EXPECT_EQ(nomination.differentiators, QStringLiteral("typed"));
    EXPECT_EQ(nomination.marketingPlans, QStringLiteral("mine"));
    ASSERT_TRUE(nomination.generateError().has_value());
    EXPECT_FALSE(nomination.isGenerating());

    // The third prompt carried the first two exchanges, answers as the model wrote them.
    const auto third = messages(2);
    // One system message, two exchanges of two messages each and the new prompt: 1 + 2 x 2 + 1 =
    // 6.
    ASSERT_EQ(third.size(), 6);
    EXPECT_EQ(third[0].toObject().value(QStringLiteral("content")).toString(), EditorialNominationModel::instructions());
    EXPECT_EQ(third[2].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
    // Still in its quotes: the cleaning applies to the form's field, while the conversation keeps
    // the answer as it came.
    EXPECT_EQ(third[2].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("\"The hook.\""));
    const QString prompt = third[5].toObject().value(QStringLiteral("content")).toString();
    // The whole draft context is sent again with the third prompt, not just with the first one.
    EXPECT_EQ(prompt, EditorialNominationModel::draftContext(draft) + EditorialNominationModel::steps()[2].suffix);

    // Fields the model wrote don't count as typed; a later edit does.
    EXPECT_EQ(nomination.typedFieldsAGenerateReplaces().size(), 2);
    nomination.hookLine += QStringLiteral(" Edited.");
    // The list follows the order of the form, so the edited hook comes before the two fields that
    // were there already.
    EXPECT_EQ(nomination.typedFieldsAGenerateReplaces().first(), QStringLiteral("Hook (1 sentence)"));

    // Another run hides the old error and fills every field.
    model.answer(QStringLiteral("All good"));
    awaitSync(nomination.generate());
    EXPECT_FALSE(nomination.generateError().has_value());
    // The typed text is replaced this time, as no step failed before reaching it.
    EXPECT_EQ(nomination.marketingPlans, QStringLiteral("All good"));
}

// Three models meet the same store with no credentials, with a working server and with a failing
// one.
TEST_F(NominationTest, ListsTheAppsWithCompleteCredentialsAndSaysWhyAFailedListIsMissing) {
    addDraft(QStringLiteral("Old"), QStringLiteral("Old App"), 30);
    const auto newest = addDraft(QStringLiteral("New"), QStringLiteral("New App"), 1);
    AscFakeServer server;
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[
      {"type":"apps","id":"11","attributes":{"name":"Focus Timer","bundleId":"com.example.focus"}},
      {"type":"apps","id":"12","attributes":{"name":"Habit Hero","bundleId":"com.example.habit"}}],"links":{"self":"x"}})"));

    EditorialNominationModel incomplete(store, server.url());
    // Empty credentials end the call before a request is made; the task still finishes, so waiting
    // for it is fine.
    awaitSync(incomplete.loadApps(ASCCredentials{}));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(incomplete.draftSource().has_value());   // no draft picked either

    EditorialNominationModel nomination(store, server.url());
    awaitSync(nomination.loadApps(testCredentials()));
    ASSERT_EQ(nomination.ascApps().size(), 2);
    // The first app of the answer is selected without being asked for, and the newest draft along
    // with it.
    EXPECT_EQ(nomination.selectedApp->id, QStringLiteral("11"));
    EXPECT_EQ(nomination.draftSource()->id, newest.id);
    nomination.selectApp(QStringLiteral("12"));
    EXPECT_EQ(nomination.selectedApp->name, QStringLiteral("Habit Hero"));
    // An id that isn't in the list clears the selection; it doesn't leave the previous app in
    // place.
    nomination.selectApp(QStringLiteral("99"));
    EXPECT_FALSE(nomination.selectedApp.has_value());

    server.clear();
    server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    // The list outlives the model that loaded it. Without this call the new model could be handed
    // the two apps again and never meet the error.
    ASCService::forgetAppLists();   // the list read a moment ago is no longer fresh
    EditorialNominationModel failing(store, server.url());
    awaitSync(failing.loadApps(testCredentials()));
    EXPECT_TRUE(failing.ascApps().isEmpty());
    ASSERT_TRUE(failing.appsError().has_value());
    EXPECT_TRUE(failing.appsError()->startsWith(QStringLiteral("Couldn't load apps: "))) << failing.appsError()->toStdString();
    EXPECT_TRUE(failing.appsError()->contains(QStringLiteral("500"))) << failing.appsError()->toStdString();
    // The draft doesn't depend on the apps: the newest one is picked even though the list failed.
    EXPECT_EQ(failing.draftSource()->id, newest.id);
}

// Walks one view through its states in turn: no apps and no draft, a draft that isn't chosen, a
// chosen draft, and the apps after a retry. Each part starts from what the one before left, so the
// order matters.
TEST_F(NominationTest, AFailedAppListSaysWhyAndADisabledGenerateSaysWhatItWaitsFor) {
    AscFakeServer server;
    server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500","title":"Server error"}]})", 500));
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    // The name the credentials are stored under in the keyring; the last line needs it again to
    // remove them.
    const QString service = testKeyringService();
    {
        // Declared before the view, so it is destroyed after it: the view is given these
        // credentials and must not outlive them.
        CredentialsStore credentials(defaults, service);
        credentials.setCredentials(testCredentials());
        auto ai = readyService();
        EditorialNominationView view(store, credentials, server.url(), ai.get());
        view.resize(1000, 900);
        // Needed for the checks on the Retry button, since isVisible is false for a child of a
        // window that was never shown.
        view.show();

        // With credentials, no drafts and a failed app list the first card says why, with a Retry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.appsLine().isEmpty() && !view.model().isLoadingApps(); }, patientMs));
        EXPECT_TRUE(view.showsSourceCard());
        EXPECT_TRUE(view.appsLine().startsWith(QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 500 (Internal Server Error)")))
            << view.appsLine().toStdString();
        EXPECT_TRUE(view.retryButton()->isVisible());
        EXPECT_FALSE(view.generateButton()->isEnabled());
        EXPECT_EQ(view.generateHint(), QStringLiteral("Generate needs a listing draft as context. Create one in the Metadata Editor first."));

        // A draft made elsewhere: Generate waits for it to be chosen.
        addDraft(QStringLiteral("Spring"), QStringLiteral("Focus Timer"));
        // The hint has changed with no call on the view; adding the draft to the store was enough.
        EXPECT_EQ(view.generateHint(), QStringLiteral("Generate needs a listing draft as context. Choose one in the Draft row above."));
        view.model().selectDraft(view.model().drafts().first().id);
        // The app list is still missing at this point: Generate needs a chosen draft and the AI
        // service, but no app.
        EXPECT_TRUE(view.generateButton()->isEnabled());
        EXPECT_EQ(view.generateHint(), QString());

        // Retry, with App Store Connect back: the apps arrive and the reason goes.
        server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[{"type":"apps","id":"11","attributes":{"name":"Focus Timer","bundleId":"com.example.focus"}}]})"));
        view.retryButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().ascApps().size() == 1; }, patientMs));
        EXPECT_EQ(view.appsLine(), QString());
        EXPECT_FALSE(view.retryButton()->isVisible());
        // Saving the credentials goes on in the background. Leaving the block earlier could let a
        // late write put the entry back after its removal below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }
    // Outside the block, so the view and the credentials store are gone by the time the entry is
    // removed.
    awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
}

// Checks what the app list test sends against what App Store Connect accepts, apart from the fake
// server's answers.
TEST(MarketingConformance, EveryRequestOfTheNominationTestsIsOneAppStoreConnectAccepts) {
    // With the variable set, this process is the run being recorded, so the check stands aside.
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    // The pattern picks the test by the start of its name, so renaming that test means changing it
    // here. The list holds the one request expected from it, page limit included.
    expectRecordedRequestsConform(QStringLiteral("NominationTest.ListsTheApps*"), {"/v1/apps?limit=200"});
}
