// The pre-flight screen as a user sees it: verdict, buttons, the check rows
// and the Publish card with its confirmation, over a real store and a fake
// App Store Connect. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "PreFlightFixture.h"

#include "launch/views/PreFlightView.h"
#include "listing/views/ListingWidgets.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QScrollArea>

#include <atomic>

using namespace PreFlightFixture;

namespace {

// How many pixels of the picture are close to a colour.
int pixelsNear(const QImage &image, const QColor &colour) {
    int found = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) + std::abs(pixel.blue() - colour.blue()) < 40)
                ++found;
        }
    return found;
}

struct PreFlightScreen : Store {
    std::unique_ptr<PreFlightView> view;

    void TearDown() override {
        view.reset();
        Store::TearDown();
    }
    PreFlightView &open() {
        view = std::make_unique<PreFlightView>(store, defaults, credentials, service, asc.url(), clock);
        view->resize(1000, 1300);
        view->show();
        QApplication::processEvents();   // the Publish card's load starts on the turn after the screen shows
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().isSettled() && !view->publishModel().isLoading(); }, patientMs));
        return *view;
    }
    void serveOneApp(const QString &state, const QString &name = QStringLiteral("Focus")) {
        asc.on("GET", "/v1/apps", apps({{"app1", name}}));
        asc.on("GET", "/v1/apps/app1/appStoreVersions",
               document({{"data", QJsonArray{resource("appStoreVersions", "v1", {{"versionString", "2.0"}, {"platform", "IOS"}, {"appStoreState", state}})}}}));
        asc.on("GET", "/v1/apps/app1/reviewSubmissions",
               document({{"data", QJsonArray{resource("reviewSubmissions", "rs1", {{"platform", "IOS"}, {"state", "READY_FOR_REVIEW"}})}}}));
        asc.on("GET", "/v1/reviewSubmissions/rs1/items", document({{"data", QJsonArray()}}));
        asc.on("POST", "/v1/reviewSubmissionItems", document({{"data", resource("reviewSubmissionItems", "item1", {})}}, 201));
        asc.on("PATCH", "/v1/reviewSubmissions/rs1", document({{"data", resource("reviewSubmissions", "rs1", {})}}));
    }
};

}

TEST_F(PreFlightScreen, AnEmptyStoreShowsFailuresAndKeepsTheSubmissionShut) {
    auto &screen = open();
    EXPECT_EQ(screen.verdictTitle(), QStringLiteral("Not ready"));
    EXPECT_EQ(screen.verdictSymbol(), QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(screen.countsText(), QStringLiteral("0 passed \u00B7 1 warning \u00B7 3 failures"));
    EXPECT_EQ(screen.ranText(), QString());
    const auto rows = screen.checkRows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(rows[1].symbol, QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(rows[4].symbol, QStringLiteral("info.circle.fill"));

    // No credentials: no test button, the hint instead of the pickers, the failures named.
    EXPECT_TRUE(screen.testButton()->isHidden());
    EXPECT_TRUE(screen.showsCredentialsHint());
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    EXPECT_EQ(screen.validatorMessage(), QStringLiteral("Fix the 3 failures above first."));
    screen.confirmPublish();
    EXPECT_FALSE(screen.confirmation());

    const QImage image = Screenshot::capture(screen, QStringLiteral("preflight-failing"));
    EXPECT_GT(pixelsNear(image, ListingColors::red(screen.palette())), 40);   // the octagons

    // A run without credentials sends nothing but says when it ran.
    screen.runButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.ranText().isEmpty(); }, patientMs));
    EXPECT_EQ(screen.ranText(), QStringLiteral("Ran now"));
    EXPECT_EQ(asc.count(), 0);
}

TEST_F(PreFlightScreen, ACompleteStoreIsReadyAndSubmitsAfterConfirmation) {
    fillCompleteStore();
    signIn();
    serveOneApp(QStringLiteral("PREPARE_FOR_SUBMISSION"), QStringLiteral("Focus <b>Pro</b>"));
    auto &screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.appPicker()->count() == 2 && screen.versionPicker()->count() == 2; }, patientMs));
    EXPECT_EQ(screen.verdictTitle(), QStringLiteral("Ready to ship"));   // the untested connection is only info
    EXPECT_EQ(screen.appPicker()->currentText(), QStringLiteral("Focus <b>Pro</b>"));
    EXPECT_EQ(screen.versionPicker()->currentText(), QStringLiteral("v2.0 \u00B7 Prepare For Submission"));
    EXPECT_EQ(screen.validatorMessage(), QString());

    screen.testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().ascValid() == true; }, patientMs));
    EXPECT_EQ(screen.countsText(), QStringLiteral("5 passed \u00B7 0 warnings \u00B7 0 failures"));
    EXPECT_EQ(screen.verdictSymbol(), QStringLiteral("checkmark.seal.fill"));
    ASSERT_TRUE(screen.submitButton()->isEnabled());
    const QImage image = Screenshot::capture(screen, QStringLiteral("preflight-passing"));
    EXPECT_GT(pixelsNear(image, ListingColors::green(screen.palette())), 40);   // the seals
    EXPECT_LT(pixelsNear(image, ListingColors::red(screen.palette())), 10);

    // Cancel sends nothing. The question comes once the open review submission is read.
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.confirmation() != nullptr; }, patientMs));
    EXPECT_EQ(screen.confirmation()->informativeText(),
              QStringLiteral("Submits v2.0 of Focus <b>Pro</b> to Apple. Once submitted you can't make further metadata changes until reviewed or rejected."));
    const auto *informative = screen.confirmation()->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);   // a name from outside is never markup
    screen.confirmation()->button(QMessageBox::Cancel)->click();
    settleEvents();
    EXPECT_TRUE(requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1").isEmpty());

    // Agreeing submits once, into the open review submission.
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.confirmation() != nullptr; }, patientMs));
    QAbstractButton *submit = nullptr;
    for (auto *button : screen.confirmation()->buttons())
        if (screen.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) submit = button;
    ASSERT_TRUE(submit);
    EXPECT_EQ(submit->text(), QStringLiteral("Submit for review"));
    submit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.publishStatus() == PreFlightPublishModel::successText(); }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.publishModel().isPublishing(); }, patientMs));
    EXPECT_TRUE(requestsTo(asc, "POST", "/v1/reviewSubmissions").isEmpty());
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1").size(), 1);
    EXPECT_FALSE(screen.submitButton()->isEnabled());   // same state as right after: no second submission
    Screenshot::capture(screen, QStringLiteral("preflight-submitted"));
}

// App Store Connect makes the submission but doesn't answer it: the state read
// again decides, so the card says the version was submitted, and Submit stays
// off for it, with the state line saying why.
TEST_F(PreFlightScreen, AnUnansweredSubmissionIsToldByTheStateReadAgain) {
    fillCompleteStore();
    signIn();
    serveOneApp(QStringLiteral("PREPARE_FOR_SUBMISSION"));
    auto submitted = std::make_shared<std::atomic_bool>(false);
    asc.onHandler("PATCH", "/v1/reviewSubmissions/rs1", [submitted](const FakeServer::Request &) {
        *submitted = true;
        return FakeServer::hungUp();
    });
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [submitted](const FakeServer::Request &) {
        const char *state = *submitted ? "WAITING_FOR_REVIEW" : "PREPARE_FOR_SUBMISSION";
        return document({{"data", QJsonArray{resource("appStoreVersions", "v1", {{"versionString", "2.0"}, {"platform", "IOS"}, {"appStoreState", state}})}}});
    });
    auto &screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.versionPicker()->count() == 2 && screen.submitButton()->isEnabled(); }, patientMs));
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.confirmation() != nullptr; }, patientMs));
    for (auto *button : screen.confirmation()->buttons())
        if (screen.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.publishModel().isPublishing() && !screen.publishModel().isLoading(); }, patientMs));
    EXPECT_EQ(screen.publishStatus(), QStringLiteral("v2.0 was submitted for review: App Store Connect didn't answer, but now shows it "
                                                     "as Waiting For Review. Track progress in the Submissions tab."));
    EXPECT_EQ(screen.versionPicker()->currentText(), QStringLiteral("v2.0 \u00B7 Waiting For Review"));
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    EXPECT_EQ(screen.stateWarning(), QStringLiteral("Version state (Waiting For Review) isn't submittable. Pick a draft version."));
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1").size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/reviewSubmissionItems").size(), 1);
}

TEST_F(PreFlightScreen, AFailedAppLoadShowsItsReasonWithRetryInsteadOfLoadingForGood) {
    signIn();
    asc.on("GET", "/v1/apps", failure(500, "<b>bold</b> " + QByteArray(3000, 'x')));
    auto &screen = open();
    EXPECT_FALSE(screen.showsLoadingApps());
    EXPECT_TRUE(screen.appsError().startsWith(QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 500 (Internal Server Error).")))
        << screen.appsError().toStdString();
    ASSERT_TRUE(screen.retryButton()->isVisible());
    EXPECT_TRUE(screen.retryButton()->isEnabled());
    EXPECT_FALSE(screen.appPicker()->isVisible());
    // The body's endless word is cut within the card instead of widening it: Retry stays in the window.
    QApplication::processEvents();
    const QPoint retryEnd = screen.retryButton()->mapTo(&screen, QPoint(screen.retryButton()->width(), 0));
    EXPECT_LE(retryEnd.x(), screen.width());
    Screenshot::capture(screen, QStringLiteral("preflight-apps-failed"));

    // Retry, with App Store Connect back: the apps arrive and the error goes.
    serveOneApp(QStringLiteral("PREPARE_FOR_SUBMISSION"));
    screen.retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.appPicker()->count() == 2 && !screen.publishModel().isLoading(); }, 60'000));
    EXPECT_EQ(screen.appsError(), QString());
    EXPECT_FALSE(screen.retryButton()->isVisible());
    EXPECT_FALSE(screen.showsLoadingApps());
    EXPECT_TRUE(screen.appPicker()->isVisible());

    // An account without apps: no "Loading apps…" that never ends either.
    asc.on("GET", "/v1/apps", apps({}));
    view.reset();
    auto &empty = open();
    EXPECT_FALSE(empty.showsLoadingApps());
    EXPECT_EQ(empty.appsError(), QString());
}

TEST_F(PreFlightScreen, WarningsAreNamedButDoNotBlockAndAStateThatIsNoDraftDoes) {
    fillCompleteStore();
    checklist(1, 0);   // 3 of 4 done: a warning
    signIn();
    serveOneApp(QStringLiteral("READY_FOR_SALE"), QStringLiteral("Focus Timer Pro — the calm Pomodoro timer for deep work, study and long sessions"));
    auto &screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.versionPicker()->count() == 2; }, patientMs));
    EXPECT_EQ(screen.verdictTitle(), QStringLiteral("Ship-able with warnings"));
    EXPECT_TRUE(screen.countsText().contains(QStringLiteral(" 1 warning "))) << screen.countsText().toStdString();
    // A version past submission: no "submit anyway?" beside a Submit that can't submit it.
    EXPECT_EQ(screen.validatorMessage(), QString());
    EXPECT_EQ(screen.stateWarning(), QStringLiteral("Version state (Ready For Sale) isn't submittable. Pick a draft version."));
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    Screenshot::capture(screen, QStringLiteral("preflight-warnings"));

    // In the narrowest detail column everything still fits the page's width: the run card's
    // caption and the Publish card's lines wrap instead of pushing the buttons out.
    screen.resize(720, 900);
    QApplication::processEvents();
    auto *page = screen.findChild<QScrollArea *>();
    ASSERT_TRUE(page && page->widget());
    EXPECT_LE(page->widget()->minimumSizeHint().width(), page->viewport()->width());
    for (QWidget *control : {static_cast<QWidget *>(screen.submitButton()), static_cast<QWidget *>(screen.versionPicker()),
                             static_cast<QWidget *>(screen.appPicker())})
        EXPECT_LE(control->mapTo(page->viewport(), QPoint(control->width(), 0)).x(), page->viewport()->width());
    Screenshot::capture(screen, QStringLiteral("preflight-narrow"));
    screen.resize(1000, 1300);

    // "Select…" in the version picker: no version, no state line, no submission.
    screen.versionPicker()->setCurrentIndex(0);
    Q_EMIT screen.versionPicker()->activated(0);
    EXPECT_EQ(screen.stateWarning(), QString());
    EXPECT_FALSE(screen.submitButton()->isEnabled());
}

// "1 warning — submit anyway?" asks about a submission still to make: it
// stands beside Submit until the version is submitted (answered, or found
// made once App Store Connect didn't answer), and goes then with Submit.
void warningsQuestionAfterSubmission(PreFlightScreen &test, bool answered) {
    auto &asc = test.asc;
    test.fillCompleteStore();
    test.checklist(1, 0);   // 3 of 4 done: a warning
    test.signIn();
    test.serveOneApp(QStringLiteral("PREPARE_FOR_SUBMISSION"));
    auto submitted = std::make_shared<std::atomic_bool>(false);
    if (!answered) {
        asc.onHandler("PATCH", "/v1/reviewSubmissions/rs1", [submitted](const FakeServer::Request &) {
            *submitted = true;
            return FakeServer::hungUp();
        });
        asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [submitted](const FakeServer::Request &) {
            const char *state = *submitted ? "WAITING_FOR_REVIEW" : "PREPARE_FOR_SUBMISSION";
            return document({{"data", QJsonArray{resource("appStoreVersions", "v1", {{"versionString", "2.0"}, {"platform", "IOS"}, {"appStoreState", state}})}}});
        });
    }
    auto &screen = test.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.versionPicker()->count() == 2 && screen.submitButton()->isEnabled(); }, patientMs));
    EXPECT_EQ(screen.validatorMessage(), QStringLiteral("1 warning \u2014 submit anyway?"));
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.confirmation() != nullptr; }, patientMs));
    for (auto *button : screen.confirmation()->buttons())
        if (screen.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.publishModel().isPublishing() && !screen.publishModel().isLoading(); }, patientMs));
    settleEvents();
    EXPECT_TRUE(screen.publishStatus().contains(QStringLiteral("ubmitted for review"))) << screen.publishStatus().toStdString();
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    EXPECT_EQ(screen.validatorMessage(), QString());
    EXPECT_TRUE(screen.countsText().contains(QStringLiteral(" 1 warning "))) << screen.countsText().toStdString();   // still named above
    Screenshot::capture(screen, answered ? QStringLiteral("preflight-submitted-with-a-warning") : QStringLiteral("preflight-found-submitted-with-a-warning"));
}

TEST_F(PreFlightScreen, TheWarningsQuestionGoesOnceTheVersionIsSubmitted) { warningsQuestionAfterSubmission(*this, true); }

TEST_F(PreFlightScreen, TheWarningsQuestionGoesOnceAnUnansweredSubmissionIsFoundMade) { warningsQuestionAfterSubmission(*this, false); }

// Submit reads what App Store Connect's open review submission holds before
// it asks: an in-app event left there is named in the question (it would go
// to review too); another version stops it, the status saying which.
TEST_F(PreFlightScreen, TheQuestionNamesWhatTheOpenSubmissionTakesAlongAndAnotherVersionStopsIt) {
    fillCompleteStore();
    signIn();
    serveOneApp(QStringLiteral("PREPARE_FOR_SUBMISSION"));
    const auto holding = [&](const char *relationship, const char *type, const char *id, const char *attribute, const char *name) {
        const QJsonObject linked{{"type", type}, {"id", id}};
        asc.on("GET", "/v1/reviewSubmissions/rs1/items",
               document({{"data", QJsonArray{QJsonObject{{"type", "reviewSubmissionItems"},
                                                         {"id", "held1"},
                                                         {"relationships", QJsonObject{{relationship, QJsonObject{{"data", linked}}}}}}}},
                         {"included", QJsonArray{QJsonObject{{"type", type}, {"id", id}, {"attributes", QJsonObject{{attribute, name}}}}}}}));
    };
    holding("appEvent", "appEvents", "ev1", "referenceName", "Spring <b>Sale</b>");
    auto &screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.versionPicker()->count() == 2 && screen.submitButton()->isEnabled(); }, patientMs));
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.confirmation() != nullptr; }, patientMs));
    EXPECT_EQ(screen.confirmation()->informativeText(),
              QStringLiteral("Submits v2.0 of Focus to Apple, together with what App Store Connect's open review submission already holds: "
                             "the in-app event \u201CSpring <b>Sale</b>\u201D. Once submitted you can't make further metadata changes "
                             "until reviewed or rejected."));
    screen.confirmation()->button(QMessageBox::Cancel)->click();
    settleEvents();

    holding("appStoreVersion", "appStoreVersions", "v9", "versionString", "2.1");
    asc.clear();
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.publishModel().isPreparing(); }, patientMs));
    settleEvents();
    EXPECT_FALSE(screen.confirmation());
    EXPECT_EQ(screen.publishStatus(), QStringLiteral("v2.0 can't be submitted now: App Store Connect's open review submission already holds "
                                                     "v2.1, and a submission takes one version. Submit v2.1, or remove it from that "
                                                     "submission in App Store Connect first."));
    for (const auto &request : asc.requests()) EXPECT_EQ(request.method, "GET") << request.path.constData();
    EXPECT_TRUE(screen.submitButton()->isEnabled());
    Screenshot::capture(screen, QStringLiteral("preflight-submission-holds-another-version"));
}
