// The import and push sheets as widgets, against the fake App Store Connect:
// what they show, what their buttons allow, the submission confirmation, the
// entry button, and how the editor finds them. Set TOLVAREN_SCREENSHOT_DIR
// to keep renders of both sheets.
#include "SyncTestSupport.h"

#include "listing/views/ASCPullSheet.h"
#include "listing/views/ASCSyncSheet.h"
#include "listing/views/ListingSyncSheets.h"
#include "listing/views/ListingWidgets.h"
#include "listing/views/PullFromASCButton.h"
#include "ui/ShellRegistry.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

namespace listing {
// The registry test at the end calls this to fill in ListingSyncSheets, the way the shell does for
// the running editor.
void registerWithShell(ShellRegistry &registry);
}

using namespace SyncTest;

namespace {

// Returns the entries in order, so one comparison checks their number, their order and any
// placeholder such as "Select app…" at once.
QStringList items(const QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts.append(box->itemText(i));
    return texts;
}

// The blank check runs on every call; the environment variable decides just whether the picture is
// also written to disk. The check is an EXPECT, so a picture that fails it is still saved for a
// look.
void keepRender(QWidget &widget, const QString &name) {
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    settleEvents();   // layouts settle over a few passes of the event loop
    const QImage image = widget.grab().toImage();
    // Sampling every third pixel in both directions reads about one in nine, which keeps the check
    // cheap. A bare background gives a handful of colours, while smoothed text, icons and borders
    // give many more than 20.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << "the sheet rendered nearly blank";
    // qEnvironmentVariable returns an empty string when the variable is unset, so an ordinary run
    // stops here and leaves no files behind.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Two servers stand behind these tests: the fixture's asc answers as App Store Connect, and files
// answers the lookup and the icon download. Keeping them apart lets a test check that the
// account's token goes to one and not to the other.
struct PullView : Fixture {
    FakeServer files;   // the store lookup and the icon host
    // Filled by the callback that model() passes on, one entry per draft handed over. Within
    // PullView tests this name hides the helper function created(), which the PushView tests use
    // to build responses.
    QList<PersistentId> created;

    void SetUp() override {
        // This override replaces the base set-up, so it has to call it itself before it adds
        // answers to the servers.
        Fixture::SetUp();
        servePullAccount();
        // The lookup names a 512x512 picture on this same server, but the picture is served below
        // under 1024x1024bb.png. The icon is therefore found only if the size in the address is
        // rewritten before the download.
        files.on("GET", "/lookup",
                 FakeServer::json(QByteArray(R"({"resultCount":1,"results":[{"artworkUrl512":")") + files.url().toString().toUtf8() +
                                  R"(/art/512x512bb.png"}]})"));
        // A real PNG, encoded in memory, so that the thumbnail has something to decode. The format
        // is named in save() because a buffer has no file suffix to take it from.
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(QColor(0x2a, 0x7a, 0xe2));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        files.on("GET", "/art/1024x1024bb.png", FakeServer::text(png, 200, "image/png"));
    }

    // Builds a model wired to both fake servers. The callback captures the fixture, so the model
    // must not outlive the test. The lookup address and the asset hosts have to be set before the
    // sheet is shown, since showing it starts the loading; the loopback setting lets the icon come
    // from a local address over plain HTTP.
    ASCPullSheetModel *model() {
        auto *model = new ASCPullSheetModel(store, credentials, [this](const PersistentId &draft) { created.append(draft); }, asc.url());
        model->service().setLookupUrl(files.url());
        model->service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        return model;
    }
};

// Opens with an account to push to and a draft in two locales: en-US, which has a name to send,
// and tlh, which has nothing. The draft member is a copy, and the sheet's model is given its id
// and the store, so a test that changes the draft must save it before it builds the sheet.
struct PushView : Fixture {
    MetadataDraft draft;

    void SetUp() override {
        Fixture::SetUp();
        servePushAccount();
        draft = addDraft(QStringLiteral("en-US"), QStringLiteral("Focus"));
        addLocale(draft, QStringLiteral("tlh"));   // no App Store locale: a globe, and "—" for its empty name
        // The answer to a new app info localization. It is what turns the en-US row into "✓ app
        // info (new)" in the tests below.
        asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
    }

    // Shows the sheet and waits until it can push. An ASSERT inside a helper returns from the
    // helper alone, so after a timeout the failure is recorded and the test body still goes on.
    void open(ASCSyncSheet &sheet) {
        sheet.show();
        // Both halves are needed: the model may not be loading yet just after show(), and the
        // versions may already be there while other requests are still running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().versions().isEmpty() && !sheet.model().isLoading(); }, patientMs));
    }
};

}

TEST_F(PullView, MissingCredentialsShowOnlyTheNotice) {
    // Cleared before the model is built, so the sheet opens without credentials instead of losing
    // them while open.
    clearCredentials();
    ASCPullSheet sheet(model());
    sheet.show();
    settleEvents();
    EXPECT_TRUE(sheet.credentialsNoticeShown());
    EXPECT_FALSE(sheet.listingShown());
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    EXPECT_TRUE(sheet.closeButton()->isEnabled());

    // Completing them brings up the app row, loading nothing until the next opening.
    credentials.setCredentials(testCredentials());
    EXPECT_FALSE(sheet.credentialsNoticeShown());
    EXPECT_EQ(items(sheet.appPicker()), QStringList{"Loading\u2026"});
    EXPECT_FALSE(sheet.refreshButton()->isEnabled());
    // Runs the event loop so that a request queued by the credentials change would have gone out
    // by now. Without it the zero below could just mean "not yet".
    settleEvents();
    EXPECT_EQ(asc.count(), 0);
}

TEST_F(PullView, ShowsTheListingItsLocalesAndTheImportOutcome) {
    ASCPullSheet sheet(model());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.listingShown(); }, patientMs));

    // The name and the bundle ID are joined by a dash, which tells apart apps that share a name.
    EXPECT_EQ(items(sheet.appPicker()), (QStringList{"Focus \u2014 com.example.focus", "Tides \u2014 com.example.tides"}));
    EXPECT_EQ(sheet.summaryText(), QStringLiteral("com.example.focus \u00B7 v2.0 \u00B7 3 locales"));
    // The parts of a row are the locale, the primary mark, the name and the texts found. fr-FR has
    // neither name nor texts, so it shows a dash and an empty last part, and it starts unticked
    // below while en-US starts ticked.
    EXPECT_EQ(sheet.localeRowTexts(), (QStringList{"en-US | PRIMARY | Focus | name \u00B7 desc", "de-DE |  | Fokus | name",
                                                    "fr-FR |  | \u2014 | "}));
    EXPECT_TRUE(sheet.localeBox(QStringLiteral("en-US"))->isChecked());
    EXPECT_FALSE(sheet.localeBox(QStringLiteral("fr-FR"))->isChecked());
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Found 3 locales. Choose which to import."));
    // The option boxes are reached by position: 0 is the icon, 1 the screenshots, 2 the previews.
    EXPECT_TRUE(sheet.optionBox(0)->isEnabled());   // the lookup found an icon
    // The thumbnail is a download of its own that may end after the listing is shown, so it gets
    // its own wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.thumbnailShown(); }, patientMs));
    // The lookup and the icon host are outside the account, so the App Store Connect token must
    // not be sent to them.
    for (const auto &request : files.requests()) EXPECT_FALSE(request.hasHeader("Authorization"));
    keepRender(sheet, QStringLiteral("pull-sheet"));

    // Unticking the icon hides its thumbnail; previews bring up the folder row.
    sheet.optionBox(0)->click();
    EXPECT_FALSE(sheet.thumbnailShown());
    sheet.optionBox(2)->click();
    EXPECT_EQ(sheet.folderText(), QStringLiteral("No folder chosen"));
    // Previews are ticked and no folder is chosen, yet the import stays available: a missing
    // folder does not block it.
    EXPECT_TRUE(sheet.importButton()->isEnabled());

    // Locale ticks follow the buttons and the rows.
    for (auto *button : sheet.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Clear")) button->click();
    // With every locale unticked there is nothing to import. One tick, on de-DE below, is enough
    // to enable the button again.
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    sheet.localeBox(QStringLiteral("de-DE"))->click();
    EXPECT_TRUE(sheet.importButton()->isEnabled());
    // Read from the model and not from the boxes, which shows that Clear and the row click both
    // reached what the import will use.
    EXPECT_EQ(sheet.model().selectedLocales(), QSet<QString>{QStringLiteral("de-DE")});

    sheet.optionBox(1)->click();   // no screenshots
    sheet.importButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.model().didImport(); }, patientMs));
    // One locale was ticked, so the count is 1 and the word is singular. The icon and the
    // screenshots were unticked above and are not named in the line.
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Imported 1 locale, site project."));
    EXPECT_EQ(sheet.statusSymbol(), QStringLiteral("checkmark.circle.fill"));
    // One import calls back once, whatever number of locales it brings.
    EXPECT_EQ(created.size(), 1);
    EXPECT_TRUE(sheet.isVisible());   // the sheet stays with its summary
    EXPECT_EQ(sheet.importButton()->text(), QStringLiteral("Import as new draft"));
}

TEST_F(PullView, AFailedAppListEndsTheLoadingStateAndOffersRetry) {
    // Replaces the answer that SetUp gave for this path, as a later on() takes the place of an
    // earlier one. That is also how servePullAccount() brings the account back before the retry.
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"detail":"<i>offline</i>"}]})", 503));
    ASCPullSheet sheet(model());
    // The smallest size the sheet allows is the hardest case for the error line and the Retry
    // button, and the render below keeps a picture of it.
    sheet.resize(sheet.minimumSize());
    sheet.show();
    // Waits for the failure and for the end of loading, since the checks below are about the state
    // the sheet comes to rest in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.model().appsFailed() && !sheet.model().isLoading(); }, patientMs));
    EXPECT_EQ(items(sheet.appPicker()), QStringList{"\u2014"});   // no "Loading…" for good
    EXPECT_FALSE(sheet.loadingShown());
    EXPECT_FALSE(sheet.listingShown());
    EXPECT_TRUE(sheet.statusText().startsWith(QStringLiteral("Couldn't load apps: "))) << sheet.statusText().toStdString();
    EXPECT_EQ(sheet.statusSymbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_TRUE(sheet.retryButton()->isVisible());
    EXPECT_TRUE(sheet.refreshButton()->isEnabled());
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    keepRender(sheet, QStringLiteral("pull-sheet-failed-minimum"));

    servePullAccount();
    sheet.retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.listingShown(); }, patientMs));
    EXPECT_EQ(items(sheet.appPicker()), (QStringList{"Focus \u2014 com.example.focus", "Tides \u2014 com.example.tides"}));
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Found 3 locales. Choose which to import."));
    EXPECT_FALSE(sheet.retryButton()->isVisible());
}

TEST_F(PullView, AnAccountWithoutAppsSaysSo) {
    // An empty list is a successful answer. The picker says "No apps" where a failed load shows a
    // dash, and there is no Retry because nothing went wrong.
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
    ASCPullSheet sheet(model());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.model().appsLoaded() && !sheet.model().isLoading(); }, patientMs));
    EXPECT_EQ(items(sheet.appPicker()), QStringList{"No apps"});
    EXPECT_FALSE(sheet.retryButton()->isVisible());
}

TEST_F(PullView, AnImportCanNotBeClosedAway) {
    auto slowIcon = FakeServer::text("x", 404);
    // The gate holds the answer back until open(), which stops the import at the icon step for as
    // long as the checks need. The answer is a 404, so the import then ends with a warning instead
    // of a clean success.
    slowIcon.gate = std::make_shared<FakeServer::Gate>();
    files.on("GET", "/art/1024x1024bb.png", slowIcon);
    ASCPullSheet sheet(model());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.listingShown(); }, patientMs));
    sheet.optionBox(1)->click();
    sheet.importButton()->click();
    // Progress text appears once the import is really under way. Checking straight after the click
    // could look at the sheet too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.progressText().isEmpty(); }, patientMs));
    EXPECT_EQ(sheet.progressText(), QStringLiteral("Downloading marketing icon\u2026"));
    EXPECT_EQ(sheet.importButton()->text(), QStringLiteral("Importing\u2026"));
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.localeBox(QStringLiteral("en-US"))->isEnabled());
    // QDialog routes the Escape key and the window's close button through reject(), so disabling
    // the Close button alone would not keep the sheet open.
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible());
    slowIcon.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isPulling(); }, patientMs));
    EXPECT_EQ(sheet.statusSymbol(), QStringLiteral("exclamationmark.triangle.fill"));   // the icon didn't come
    // The same call now closes the sheet. The block lasts as long as the import, and an import
    // that ended with a warning lifts it too.
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(PullView, TheEntryButtonOpensTheSheetAndPassesTheDraftOn) {
    QWidget window;
    QList<PersistentId> handed;
    auto *button = new PullFromASCButton(store, Clock::system(), QStringLiteral("Import from App Store"), true,
                                         [&](const PersistentId &draft) { handed.append(draft); }, &window);
    // The factory puts a model that talks to the fake servers in place of the button's own. It
    // must pass the forward callback to that model, because this is the path a new draft's id
    // takes back through the button to handed.
    button->setSheetFactory([this](QWidget *parent, ASCPullSheetModel::DraftCallback forward) {
        auto *model = new ASCPullSheetModel(store, credentials, std::move(forward), asc.url());
        model->service().setLookupUrl(files.url());
        return new ASCPullSheet(model, parent);
    });
    EXPECT_TRUE(button->text().isEmpty());   // compact: the symbol alone
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->toolTip(), PullFromASCButton::tooltipText);
    window.show();
    button->click();
    // Checked with no wait in between: the click itself creates the sheet.
    ASSERT_TRUE(button->sheet());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->sheet()->listingShown(); }, patientMs));
    button->sheet()->optionBox(1)->click();
    button->sheet()->importButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, patientMs));
    // The id passed on must be that of the draft in the store, so that the receiver can open it.
    EXPECT_EQ(handed.first(), store.fetch<MetadataDraft>().first().id);

    // With the last flag false the button shows its label, where the compact one above keeps just
    // the symbol.
    PullFromASCButton labelled(store, Clock::system(), QStringLiteral("Import from App Store"), false);
    EXPECT_EQ(labelled.text(), QStringLiteral("Import from App Store"));
}

TEST_F(PushView, ShowsTargetsRowsAndTheirReports) {
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    EXPECT_FALSE(sheet.credentialsNoticeShown());
    EXPECT_EQ(items(sheet.appPicker()), (QStringList{"Select app\u2026", "Focus", "Tides"}));
    // Nothing was picked by hand. Opening the sheet chose Focus for the draft, and below it chose
    // v1.1, the version that takes changes, although v1.0 comes first in the list.
    EXPECT_EQ(sheet.appPicker()->currentText(), QStringLiteral("Focus"));
    EXPECT_EQ(items(sheet.versionPicker()),
              (QStringList{"Select version\u2026", "v1.0 \u00B7 Ready For Sale", "v1.1 \u00B7 Prepare For Submission"}));
    EXPECT_EQ(sheet.versionPicker()->currentText(), QStringLiteral("v1.1 \u00B7 Prepare For Submission"));
    EXPECT_EQ(sheet.editableCaption(), QStringLiteral("Editable states: Prepare for Submission, Rejected, Metadata Rejected, Developer Rejected."));
    EXPECT_TRUE(sheet.warningText().isEmpty());
    EXPECT_EQ(sheet.localesHeader(), QStringLiteral("Locales (2)"));
    ASSERT_EQ(sheet.rows().size(), 2);
    // The two code points are the regional letters U and S, which are drawn together as the flag
    // of the locale's region. tlh names no region and gets the globe, U+1F310.
    EXPECT_EQ(sheet.rows()[0].locale, QStringLiteral("\U0001F1FA\U0001F1F8 en-US"));
    EXPECT_EQ(sheet.rows()[1].locale, QStringLiteral("\U0001F310 tlh"));
    EXPECT_EQ(sheet.rows()[1].name, QStringLiteral("\u2014"));
    EXPECT_TRUE(sheet.pushButton()->isEnabled());
    EXPECT_FALSE(sheet.submitButton()->isVisible());

    // A version that doesn't take changes can't be pushed, and the line under it says why.
    sheet.versionPicker()->setCurrentIndex(1);
    // QComboBox emits activated() when a user picks an entry, not when code calls
    // setCurrentIndex(). The tests emit it themselves after setting the index, otherwise the sheet
    // would not hear of the choice.
    Q_EMIT sheet.versionPicker()->activated(1);
    EXPECT_EQ(sheet.warningText(), QStringLiteral("v1.0 is Ready For Sale: App Store Connect doesn't take changes to it now. Pick a draft "
                                                  "version if available."));
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    sheet.versionPicker()->setCurrentIndex(2);
    Q_EMIT sheet.versionPicker()->activated(2);

    // Only "What's New" sends nothing the push can carry on its own.
    sheet.groupBox(0)->click();
    sheet.groupBox(1)->click();
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    // A second click on each box ticks it again, so the push below has app info to send.
    sheet.groupBox(0)->click();
    sheet.groupBox(1)->click();

    sheet.pushButton()->click();
    // No event loop has run since the click, so the label and the locked Close button are set by
    // the click itself, before any answer can arrive.
    EXPECT_EQ(sheet.pushButton()->text(), QStringLiteral("Pushing\u2026"));
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    // The draft has a name but no description, so en-US makes one write, for app info, and its
    // report has one part. tlh has nothing to send and reads "no changes".
    EXPECT_EQ(sheet.rows()[0].report, QStringLiteral("\u2713 app info (new)"));
    EXPECT_EQ(sheet.rows()[1].report, QStringLiteral("no changes"));
    EXPECT_NE(sheet.rows()[0].reportColour, sheet.rows()[1].reportColour);   // green, red
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect."));
    EXPECT_TRUE(sheet.submitButton()->isVisible());
    keepRender(sheet, QStringLiteral("push-sheet"));

    // No app: the targets go, and with them the rows and the line of what was sent to the previous one.
    sheet.appPicker()->setCurrentIndex(0);
    Q_EMIT sheet.appPicker()->activated(0);
    // Just the "Select version…" placeholder is left, so no version of the previous app can still
    // be chosen.
    EXPECT_EQ(sheet.versionPicker()->count(), 1);
    EXPECT_FALSE(sheet.versionPicker()->isEnabled());
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    EXPECT_FALSE(sheet.submitButton()->isVisible());
    EXPECT_EQ(sheet.rows()[0].report, QString());
    EXPECT_EQ(sheet.statusText(), QString());
}

// A result row belongs to the app it was sent for: another app picked while a
// push to the first still writes shows none of its rows, then or after, and
// a version Waiting For Review is offered neither Push nor Submit, saying why.
TEST_F(PushView, RowsFollowThePickedAppAndAVersionInReviewTakesNoPush) {
    // A description gives en-US a version text as well, so the push makes two writes: app info
    // first, then the version localization. The second is the one held below.
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    // save() returns something that tests true on failure, so false here means the draft was
    // stored. The model reads it from there.
    ASSERT_FALSE(store.save(draft));
    asc.on("GET", "/v1/apps/app2/appStoreVersions",
           list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("t-next"), QStringLiteral("3.1"), QStringLiteral("WAITING_FOR_REVIEW")),
                                                     version(QStringLiteral("t-live"), QStringLiteral("3.0"), QStringLiteral("READY_FOR_SALE"))}));
    const auto gate = std::make_shared<FakeServer::Gate>();
    auto held = created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl1"));
    held.gate = gate;
    asc.on("POST", "/v1/appStoreVersionLocalizations", held);
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    sheet.pushButton()->click();
    // waiting() counts the requests the gate is holding. At 1 the version write has reached the
    // server and is unanswered, so the push is certain to be in the middle of its work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));

    sheet.appPicker()->setCurrentIndex(2);
    Q_EMIT sheet.appPicker()->activated(2);
    // Three entries are the placeholder and the two versions of app2. Opening the gate after this
    // makes the answer for Focus arrive while Tides is on show, which is the case under test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.versionPicker()->count() == 3 && !sheet.model().isLoading(); }, patientMs));
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    // Gives a late row update the chance to appear, so the empty reports below mean that none
    // came.
    settleEvents();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appStoreVersionLocalizations").size(), 1);   // the push to Focus went on
    for (const auto &row : sheet.rows()) EXPECT_EQ(row.report, QString());
    EXPECT_EQ(sheet.statusText(), QString());

    EXPECT_EQ(sheet.versionPicker()->currentText(), QStringLiteral("v3.1 \u00B7 Waiting For Review"));   // the first, none editable
    EXPECT_EQ(sheet.warningText(), QStringLiteral("v3.1 is Waiting For Review: App Store Connect doesn't take changes to it now. Pick a "
                                                  "draft version if available."));
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    EXPECT_FALSE(sheet.submitButton()->isVisible());
    keepRender(sheet, QStringLiteral("push-sheet-in-review"));
    asc.clear();
    // Calls the model directly, past the disabled button: the model itself must refuse a version
    // in review. clear() above emptied the list of recorded requests, so a write found here could
    // come from this call alone.
    awaitSync(sheet.model().push());
    EXPECT_TRUE(writes(asc).isEmpty());
}

TEST_F(PushView, SubmissionAsksFirst) {
    // The app already has an open review submission with no items in it. The flow adds the version
    // to that one and does not create another, which the list of writes at the end confirms.
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {{QStringLiteral("open1"), QJsonObject{}}}));
    asc.on("GET", "/v1/reviewSubmissions/open1/items", list(QStringLiteral("reviewSubmissionItems"), {}));
    asc.on("POST", "/v1/reviewSubmissionItems", created(QStringLiteral("reviewSubmissionItems"), QStringLiteral("it1")));
    asc.on("PATCH", "/v1/reviewSubmissions/open1", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"open1"}})"));
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    sheet.pushButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.submitButton()->isVisible(); }, patientMs));

    // Empties the recorded requests but keeps the answers set above, so that writes() below counts
    // what the submission sends and not what the push sent.
    asc.clear();
    sheet.submitButton()->click();
    // What the open review submission holds is read before the question: the button only reads.
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    EXPECT_EQ(sheet.submitButton()->text(), UnansweredWrite::readingLabel());
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Reading what App Store Connect's open review submission holds\u2026 App Store Connect "
                                                 "may take up to 30 seconds to answer."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.confirmation() != nullptr; }, patientMs));
    // The line about reading was temporary, and the outcome of the push is back once the question
    // is up.
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect."));
    EXPECT_EQ(sheet.confirmation()->text(), QStringLiteral("Submit this version for App Store review?"));
    EXPECT_EQ(sheet.confirmation()->informativeText(),
              QStringLiteral("Sends v1.1 to Apple for review. Once submitted you can't make further metadata changes until it's reviewed or rejected."));
    // The buttons are found by their labels, as a user would find them. The ASSERT after the loop
    // ends the test if a label has changed, before a null pointer is used.
    QAbstractButton *submit = nullptr;
    QAbstractButton *cancel = nullptr;
    for (auto *button : sheet.confirmation()->buttons()) {
        if (button->text() == QStringLiteral("Submit for review")) submit = button;
        if (button->text() == QStringLiteral("Cancel")) cancel = button;
    }
    ASSERT_TRUE(submit && cancel);
    EXPECT_EQ(sheet.confirmation()->buttonRole(submit), QMessageBox::DestructiveRole);
    cancel->click();
    // Lets the closed message box finish and go, so that confirmation() is empty again and the
    // next click can raise a new one.
    settleEvents();
    EXPECT_TRUE(writes(asc).isEmpty());
    EXPECT_FALSE(sheet.confirmation());

    // Cancelling leaves the submission on offer, and a second click goes through the reading and
    // the question again.
    sheet.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.confirmation() != nullptr; }, patientMs));
    for (auto *button : sheet.confirmation()->buttons())
        if (button->text() == QStringLiteral("Submit for review")) button->click();
    // Seen right after the click with no event loop in between: the sheet is locked before the
    // first request can be answered.
    EXPECT_EQ(sheet.submitButton()->text(), QStringLiteral("Submitting\u2026"));
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSubmitting(); }, patientMs));
    EXPECT_EQ(sheet.statusText(), QStringLiteral("Submitted for review. Track status in the Submissions tab."));
    // The order matters: the version is added to the submission first, and the PATCH that sends
    // the submission off comes last.
    EXPECT_EQ(writes(asc), (QList<QByteArray>{"POST /v1/reviewSubmissionItems", "PATCH /v1/reviewSubmissions/open1"}));
    EXPECT_TRUE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.submitButton()->isVisible());   // submitted: not offered again
}

namespace {

// A version write that App Store Connect holds until the test opens its gate.
std::shared_ptr<FakeServer::Gate> holdVersionWrites(FakeServer &asc, FakeServer::Response answer) {
    // The response is taken by value, so the caller's copy stays without a gate. The gate is
    // shared between the server's stored answer and the test, which uses it to see the write
    // arrive and to let it go.
    auto gate = std::make_shared<FakeServer::Gate>();
    answer.gate = gate;
    asc.on("POST", "/v1/appStoreVersionLocalizations", answer);
    return gate;
}

}

// A submission sent while a push still writes would go out before the version
// it submits has its texts: Submit for review stays in view, disabled, saying why.
TEST_F(PushView, SubmitForReviewWaitsUntilThePushEnds) {
    // The test needs two pushes. The first runs through freely, because Submit is offered once a
    // push has landed something; the second is held, to catch the button while writes are still
    // going out.
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    asc.on("POST", "/v1/appStoreVersionLocalizations", created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl1")));
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    sheet.pushButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    ASSERT_TRUE(sheet.submitButton()->isVisible());
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
    EXPECT_EQ(sheet.submitWaitText(), QString());

    // Replaces the ungated answer from above. The second push creates the localization with a POST
    // again, so it runs into this gate.
    const auto gate = holdVersionWrites(asc, created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl2")));
    sheet.pushButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_TRUE(sheet.submitButton()->isVisible());
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    EXPECT_EQ(sheet.submitWaitText(), QStringLiteral("Submit once the push has ended: its writes are still going to App Store Connect."));
    EXPECT_EQ(sheet.submitButton()->toolTip(), sheet.submitWaitText());
    keepRender(sheet, QStringLiteral("push-sheet-submit-waits"));
    // Qt ignores click() on a disabled button, so this shows the button's side. The direct call on
    // the next line shows that the model refuses too, and not even the first read of the
    // submissions goes out.
    sheet.submitButton()->click();
    awaitSync(sheet.model().submitForReview());
    EXPECT_FALSE(sheet.confirmation());
    EXPECT_TRUE(requestsTo(asc, "GET", "/v1/apps/app1/reviewSubmissions").isEmpty());

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
    EXPECT_EQ(sheet.submitWaitText(), QString());
}

// Each write of a row says how it went; a row of which only some landed reads orange.
TEST_F(PushView, EachWriteOfARowSaysItsOwnOutcome) {
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    // The error carries a status and no detail text, so the row falls back to "HTTP 409
    // (Conflict)".
    asc.on("POST", "/v1/appStoreVersionLocalizations", FakeServer::json(R"({"errors":[{"status":"409"}]})", 409));
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    sheet.pushButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    EXPECT_EQ(sheet.rows()[0].report,
              QStringLiteral("\u2713 app info (new) \u00B7 \u2717 version: App Store Connect answered HTTP 409 (Conflict)."));
    // App info landed and the version was refused: one of two gives orange. A row where nothing
    // landed is red.
    EXPECT_EQ(sheet.rows()[0].reportColour, ListingColors::orange(sheet.palette()));
    EXPECT_EQ(sheet.rows()[1].reportColour, ListingColors::red(sheet.palette()));   // "no changes"
    // One accepted write is enough for this to be true, even with another refused and a row in
    // red.
    EXPECT_TRUE(sheet.model().didSyncOK());
}

// Credentials replaced while a write is under way: the push stops after it,
// its rows keep what landed on the previous account, and the new account's
// app is the user's to choose.
TEST_F(PushView, APushStoppedByAnAccountChangeKeepsWhatLanded) {
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    const auto gate = holdVersionWrites(asc, created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl1")));
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    sheet.pushButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));

    // The rest of the credentials stays the same; a different issuer alone is enough to count as
    // another account.
    auto other = testCredentials();
    other.issuerID = QStringLiteral("issuer-other");
    credentials.setCredentials(other);
    // The held write has already been sent and can't be called back, so the push stays active and
    // the sheet stays locked until its answer comes.
    EXPECT_TRUE(sheet.model().isSyncing());
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_EQ(sheet.statusText(),
              QStringLiteral("The App Store Connect credentials changed: the push stops once the write under way is answered."));
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    // The write under way when the credentials changed still counts as accepted. The stop falls
    // after it and before tlh, whose row stays empty below.
    EXPECT_EQ(sheet.rows()[0].report,
              QStringLiteral("\u2713 app info (new) \u00B7 \u2713 version (new) \u00B7 stopped: the credentials changed"));
    EXPECT_EQ(sheet.rows()[1].report, QString());   // never sent
    EXPECT_EQ(sheet.statusText(),
              QStringLiteral("The push stopped when the App Store Connect credentials changed. The rows show what the previous "
                             "account accepted; nothing more was sent to it. Choose an app of this account to push to."));
    EXPECT_FALSE(sheet.submitButton()->isVisible());
    EXPECT_TRUE(sheet.closeButton()->isEnabled());

    // The new account's apps come, and none is chosen for the draft.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.model().apps().size() == 2 && !sheet.model().isLoading(); }, patientMs));
    // An ordinary opening chooses Focus for this draft by itself. After an account change it must
    // not, or the next push could go to an app nobody picked.
    EXPECT_FALSE(sheet.model().selectedAppID());
    EXPECT_EQ(sheet.appPicker()->currentIndex(), 0);
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    // Checked again after the new apps have loaded, because that reload must not wipe the record
    // of what the previous account accepted.
    EXPECT_EQ(sheet.rows()[0].report,
              QStringLiteral("\u2713 app info (new) \u00B7 \u2713 version (new) \u00B7 stopped: the credentials changed"));
    keepRender(sheet, QStringLiteral("push-sheet-stopped"));
    // The token's iss claim names the issuer that signed the request, so this shows that no
    // version write went out under the new credentials.
    for (const auto &request : requestsTo(asc, "POST", "/v1/appStoreVersionLocalizations"))
        EXPECT_NE(tokenClaims(request.bearerToken()).value(QStringLiteral("iss")).toString(), other.issuerID);
}

// A version write that gets no answer: while its localization is read back
// the row reads orange and says it may have been saved, and the status says
// the push stopped there; then the row shows what App Store Connect holds.
TEST_F(PushView, AnUnansweredWriteShowsItsOutcomeUnknownThenWhatWasReadBack) {
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    const QByteArray texts = "/v1/appStoreVersions/v-next/appStoreVersionLocalizations";
    // The server drops the connection without a reply, so the client can't tell whether the write
    // was saved.
    asc.on("POST", "/v1/appStoreVersionLocalizations", FakeServer::hungUp());
    // Holds the same description that the draft sends. That match is what lets the sheet report
    // the write as saved.
    auto readBack = list(QStringLiteral("appStoreVersionLocalizations"),
                         {{QStringLiteral("vl-new"), attrs({{"locale", "en-US"}, {"description", "Calm focus sessions."}})}});
    const auto gate = std::make_shared<FakeServer::Gate>();
    readBack.gate = gate;
    // A list answers one request after another. The first GET comes before the write and finds no
    // localization, so the push creates one; the second is the read-back and waits at the gate.
    asc.on("GET", texts, QList<FakeServer::Response>{list(QStringLiteral("appStoreVersionLocalizations"), {}), readBack});
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    asc.clear();
    sheet.pushButton()->click();
    // The gate is on the second GET, so reaching it means the write has already failed to get an
    // answer and the sheet is in its "may have been saved" state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));

    // Shared by the status texts of this stage, which end with what the sheet is doing now.
    const QString lead = QStringLiteral("en-US's version texts may have been saved: App Store Connect didn't answer. The push "
                                        "stopped there and sent nothing more. ");
    EXPECT_EQ(sheet.rows()[0].report,
              QStringLiteral("\u2713 app info (new) \u00B7 \u26A0 version: may have been saved (App Store Connect didn't answer)"));
    EXPECT_EQ(sheet.rows()[0].reportColour, ListingColors::orange(sheet.palette()));
    EXPECT_EQ(sheet.statusText(), lead + QStringLiteral("Reading back what App Store Connect holds\u2026"));
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    keepRender(sheet, QStringLiteral("push-sheet-unanswered"));

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSyncing(); }, patientMs));
    EXPECT_EQ(sheet.rows()[0].report, QStringLiteral("\u2713 app info (new) \u00B7 \u2713 version (new, read back after no answer)"));
    EXPECT_EQ(sheet.rows()[0].reportColour, ListingColors::green(sheet.palette()));
    EXPECT_EQ(sheet.rows()[1].report, QString());   // never sent
    EXPECT_EQ(sheet.statusText(), QStringLiteral("en-US's version texts were saved: App Store Connect didn't answer, but holds what "
                                                 "was sent. The push stopped there and sent nothing more."));
    // The unanswered POST is there once. It is read back and not sent again, since a repeat could
    // create a second localization.
    EXPECT_EQ(writes(asc), (QList<QByteArray>{"POST /v1/appInfoLocalizations", "POST /v1/appStoreVersionLocalizations"}));
    // One read before the write and one after it. The requests made while the sheet opened were
    // cleared above.
    EXPECT_EQ(requestsTo(asc, "GET", texts).size(), 2);
    EXPECT_TRUE(sheet.submitButton()->isVisible());
    EXPECT_TRUE(sheet.closeButton()->isEnabled());
}

// The submission's last step gets no answer: its state read back as submitted,
// the sheet says it was, the version list shows it, and neither Submit nor
// Push is offered for it any more.
TEST_F(PushView, AnUnansweredSubmissionShowsTheVersionsStateReadBack) {
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {{QStringLiteral("open1"), QJsonObject{}}}));
    asc.on("GET", "/v1/reviewSubmissions/open1/items", list(QStringLiteral("reviewSubmissionItems"), {}));
    asc.on("POST", "/v1/reviewSubmissionItems", created(QStringLiteral("reviewSubmissionItems"), QStringLiteral("it1")));
    asc.on("PATCH", "/v1/reviewSubmissions/open1", FakeServer::hungUp());
    ASCSyncSheet sheet(new ASCSyncSheetModel(store, draft.id, credentials, asc.url()), store);
    open(sheet);
    sheet.pushButton()->click();
    // Waits for enabled as well as visible, because Submit can be in view and disabled while a
    // push still writes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.submitButton()->isVisible() && sheet.submitButton()->isEnabled(); }, patientMs));
    // Changed only now, after the push: with this answer in place from the start, v1.1 would have
    // taken no changes and there would have been nothing to submit. From here on the server shows
    // the state that the lost PATCH left behind.
    asc.on("GET", "/v1/apps/app1/appStoreVersions",
           list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("v-live"), QStringLiteral("1.0"), QStringLiteral("READY_FOR_SALE")),
                                                     version(QStringLiteral("v-next"), QStringLiteral("1.1"), QStringLiteral("WAITING_FOR_REVIEW"))}));
    asc.clear();
    // Starts the submission without the button; the question still comes up and has to be
    // answered.
    sheet.confirmSubmission();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.confirmation() != nullptr; }, patientMs));
    for (auto *button : sheet.confirmation()->buttons())
        if (button->text() == QStringLiteral("Submit for review")) button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isSubmitting(); }, patientMs));

    EXPECT_EQ(sheet.statusText(), QStringLiteral("v1.1 was submitted for review: App Store Connect didn't answer, but now shows it as "
                                                 "Waiting For Review. Track status in the Submissions tab."));
    // The PATCH without an answer is not repeated. Its outcome is taken from the version's state
    // instead.
    EXPECT_EQ(writes(asc), (QList<QByteArray>{"POST /v1/reviewSubmissionItems", "PATCH /v1/reviewSubmissions/open1"}));
    EXPECT_EQ(sheet.versionPicker()->currentText(), QStringLiteral("v1.1 \u00B7 Waiting For Review"));
    EXPECT_FALSE(sheet.submitButton()->isVisible());
    EXPECT_TRUE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.pushButton()->isEnabled());
    EXPECT_EQ(sheet.warningText(), QStringLiteral("v1.1 is Waiting For Review: App Store Connect doesn't take changes to it now. Pick a "
                                                  "draft version if available."));
}

TEST_F(PushView, TheEditorFindsBothSheetsThroughTheRegistry) {
    auto &sheets = ListingSyncSheets::shared();
    // A copy, while sheets refers to the shared object itself and so sees what the registration
    // puts there.
    const ListingSyncSheets before = sheets;
    // A destructor does the restoring, so it also happens when an ASSERT below leaves the test
    // early. It refers to before, which is declared first and therefore still exists when it runs.
    struct Restore {
        const ListingSyncSheets &saved;
        ~Restore() { ListingSyncSheets::shared() = saved; }   // other tests see the editor without sheets
    } restore{before};
    ShellRegistry registry;
    listing::registerWithShell(registry);
    // Both entries are called below, so the test has to end here if either was left empty.
    ASSERT_TRUE(sheets.pullSheet && sheets.pushSheet);
    QWidget parent;
    // The unique_ptrs are declared after the parent and so delete the dialogs first. A deleted
    // QObject takes itself off its parent's list, so the parent does not delete them a second
    // time.
    std::unique_ptr<QDialog> pull(sheets.pullSheet(&parent, store, Clock::system(), {}));
    std::unique_ptr<QDialog> push(sheets.pushSheet(&parent, store, Clock::system(), draft.id));
    EXPECT_TRUE(qobject_cast<ASCPullSheet *>(pull.get()));
    EXPECT_TRUE(qobject_cast<ASCSyncSheet *>(push.get()));
    EXPECT_EQ(push->windowTitle(), QStringLiteral("Push to App Store Connect"));
}
