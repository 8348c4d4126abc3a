// The event sheet's writes against a fake App Store Connect: identity create
// and update, submission, localizations, images and the schedule.
#include "EventsFixture.h"
#include "ReviewSubmissionFake.h"

#include "events/AppEventsModel.h"
#include "events/EventImagesModel.h"
#include "events/EventSheetModel.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

using namespace EventsFixture;
using namespace EventVocabulary;
using namespace std::chrono_literals;

namespace {

// Drives the event sheet's model, and in places the image and event list models, against a
// scripted HTTP server held by the fixture. A test registers answers by method and path, builds a
// sheet, awaits one of its coroutines, then compares the requests sent, the status line and the
// state the sheet goes on with. Registering a path again replaces its answer, which is how the
// tests move the server from before to after a write. Writes without an answer are remembered in a
// process-wide registry that outlives a sheet, so loops that repeat a write for the same event
// clear it before each round.
struct EventSheet : Account {
    // With no argument the sheet is for a new event, so its first identity save is a create; with
    // an event, saves update that event. The id "app1" and the name "Focus" come back in the
    // expected paths and in texts ending "in Focus", so changing either here breaks those
    // expectations. The caller owns the sheet, and destroying it is how the tests close it.
    std::unique_ptr<EventSheetModel> sheet(std::optional<ASCService::ASCEvent> existing = std::nullopt) {
        auto model = std::make_unique<EventSheetModel>("app1", "Focus", std::move(existing), store, asc.url(), clock);
        // The fake upload host is reached over plain http. Without this setting the image parts
        // would be refused before sending, as the reservation test shows when it switches to
        // httpsOnly.
        model->service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        return model;
    }
    // The values are filled in by position, so their order has to follow the fields of ASCEvent.
    // The single nullopt is the purchase requirement: the prefill test expects it to show as
    // PurchaseReq::noCost, and the answers that confirm a rename spell it NO_COST_ASSOCIATED.
    // Those answers also repeat the badge, priority, purpose and deep link set here, so change
    // them together.
    static ASCService::ASCEvent draft(QString state = QStringLiteral("DRAFT")) {
        return {"ev1", "Summer Cup", "LIVE_EVENT", state, "en-US", QStringLiteral("HIGH"), QStringLiteral("KEEP_ACTIVE_USERS_INFORMED"),
                std::nullopt, QStringLiteral("focus://cup"), {}};
    }
};

}

// Saves twice on the same sheet. The first save has no event id and goes out as a POST; the id in
// its answer, ev9, turns the second into a PATCH of that event.
TEST_F(EventSheet, ANewEventWithTheStartValuesCreatesADraftThenUpdatesIt) {
    asc.on("POST", "/v1/appEvents", created("appEvents", "ev9"));
    asc.on("PATCH", "/v1/appEvents/ev9", noContent());
    auto model = sheet();
    // Localizations hang on an event id, which a new event doesn't have, so the tab stays closed
    // until the create is answered.
    EXPECT_FALSE(model->isTabUsable(Tab::localizations));
    // The blanks at both ends are there to be found again in the body: the name is sent as typed,
    // not trimmed.
    model->referenceName = QStringLiteral("  Summer Launch ");
    awaitSync(model->saveIdentity());

    ASSERT_EQ(asc.count(), 1);
    // The primary locale and the link to the app belong to the create alone; the update further
    // down carries neither. There is no deep link in the body, because none was typed.
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":{"type":"appEvents","attributes":{"referenceName":"  Summer Launch ",
        "badge":"SPECIAL_EVENT","primaryLocale":"en-US","priority":"NORMAL","purpose":"APPROPRIATE_FOR_ALL_USERS",
        "purchaseRequirement":"NO_COST_ASSOCIATED"},"relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"));
    // The id comes from the create's answer. It is what opens the other tabs and makes the next
    // save an update.
    EXPECT_EQ(model->eventID(), "ev9");
    EXPECT_EQ(model->status(), "Draft created. Now add a localization and event images.");
    EXPECT_EQ(model->tab(), Tab::localizations);
    EXPECT_TRUE(model->isTabUsable(Tab::schedule));
    EXPECT_EQ(model->saveIdentityLabel(), "Create draft event");   // presented as new all along

    // The next save updates that draft, with today's codes and the deep link.
    model->purpose = Purpose::keepActive;
    // The sheet's own name and the code sent differ: subRequired goes out as IN_APP_PURCHASE.
    model->purchaseReq = PurchaseReq::subRequired;
    model->deepLink = QStringLiteral("focus://summer");
    awaitSync(model->saveIdentity());
    ASSERT_EQ(asc.count(), 2);
    EXPECT_EQ(asc.last().method, "PATCH");
    // The update repeats the whole form, the unchanged name, badge and priority included, rather
    // than just the fields that changed.
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":{"type":"appEvents","id":"ev9","attributes":{"referenceName":"  Summer Launch ",
        "badge":"SPECIAL_EVENT","priority":"NORMAL","purpose":"KEEP_ACTIVE_USERS_INFORMED","purchaseRequirement":"IN_APP_PURCHASE",
        "deepLink":"focus://summer"}}})"));
    EXPECT_EQ(model->status(), "Identity saved.");
}

// A create App Store Connect never answered: it went out once, the app's
// events are read again, and an event of the name that the list didn't hold
// before is the one created, the sheet's own from then on (the next save
// updates it rather than creating a second); none means App Store Connect
// doesn't show it yet (and it is watched).
// An older event of the same name is never taken for it, and only a failed
// read leaves "may have been created".
TEST_F(EventSheet, AnUnansweredCreateIsSaidAsTheEventsReadAgainShowIt) {
    // Shared start of the two outcomes where the read-back can't settle the matter: a same-named
    // event that can't be told from an older one, and a read that fails.
    const QString mayHave = QStringLiteral("Your event may have been created: App Store Connect didn't answer.");
    const QString notCreated = notShownYet(QStringLiteral("your event \u201cWinter Cup\u201d in Focus"));
    struct Case {
        const char *name;
        // No value means the events were not read before the create; an empty set means they were
        // read and there were none. The difference decides the outcome: without a list, a listed
        // event of the same name can't be shown to be new.
        std::optional<QSet<QString>> listedBefore;
        FakeServer::Response listedAfter;
        std::optional<QString> taken;   // the event the sheet goes on with
        QString status;
    };
    // Builds the app's event list from pairs of id and name, with the events as drafts, so that
    // the cases differ in ids and names alone.
    const auto events = [](const QList<QPair<QString, QString>> &named) {
        QList<QPair<QString, QJsonObject>> items;
        for (const auto &[id, name] : named) items.append({id, event(name, "DRAFT")});
        return list(QStringLiteral("appEvents"), items);
    };
    // In the first case ev1, ev2 and ev9 are read back. ev1 has the right name but was listed
    // before, ev2 was listed too, so ev9 is the new one and is taken. In "listed, no list before"
    // the same ev9 is read back, but with nothing to compare it to it could be an older event, so
    // the sheet takes none and asks the user to look.
    const Case cases[] = {
        {"created", QSet<QString>{"ev1", "ev2"}, events({{"ev1", "Winter Cup"}, {"ev2", "Spring"}, {"ev9", "Winter Cup"}}), QStringLiteral("ev9"),
         "Your event was created: App Store Connect didn't answer, but it is listed now. This sheet goes on with it: add a localization "
         "and event images."},
        {"not created", QSet<QString>{"ev1"}, events({{"ev1", "Winter Cup"}}), std::nullopt, notCreated},
        {"not created, no list before", std::nullopt, events({{"ev2", "Spring"}}), std::nullopt, notCreated},
        {"listed, no list before", std::nullopt, events({{"ev9", "Winter Cup"}}), std::nullopt,
         mayHave + " An event of this name is listed now: look at the app's events before creating it again."},
        {"unreadable", QSet<QString>{}, FakeServer::json("{}", 503), std::nullopt,
         mayHave + "\nCouldn't load events: App Store Connect answered HTTP 503 (Service Unavailable)."},
    };
    // The server takes the request and drops the connection without an answer, so the client can't
    // tell whether the event was made.
    asc.on("POST", "/v1/appEvents", FakeServer::hungUp());
    asc.on("PATCH", "/v1/appEvents/ev9", noContent());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventWrites::forgetUnsettled();   // each case as the first write of its account
        asc.on("GET", "/v1/apps/app1/appEvents", c.listedAfter);
        // Drops the requests recorded so far but keeps the answers registered above, so the counts
        // below are those of one case.
        asc.clear();
        auto model = sheet();
        model->setListedEventIDs(c.listedBefore);
        int rereads = 0;
        QObject::connect(model.get(), &EventSheetModel::eventsMayHaveChanged, [&] { ++rereads; });
        model->referenceName = QStringLiteral("Winter Cup");
        awaitSync(model->saveIdentity());

        // A lost answer must not lead to a silent second POST, which could leave two events; the
        // sheet reads the list once instead.
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size(), 1);
        EXPECT_EQ(rereads, 1);
        EXPECT_TRUE(says(model->status(), c.status)) << model->status().value_or(QString()).toStdString();
        EXPECT_EQ(model->eventID(), c.taken);
        EXPECT_EQ(model->isTabUsable(Tab::localizations), c.taken.has_value());
        EXPECT_FALSE(model->isWorking());
        // The rest needs an event to go on with. Where none was taken, another save would be a
        // create again and not an update.
        if (!c.taken) continue;
        EXPECT_EQ(model->tab(), Tab::localizations);
        // Saving again proves that the sheet adopted ev9: the count of POSTs stays at 1 and a
        // PATCH goes to ev9's own path.
        awaitSync(model->saveIdentity());
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
        EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appEvents/ev9").size(), 1);
    }
}

// The sheet's other writes, never answered, applied or not: each went out
// once, what it touched is read again and shown as App Store Connect holds
// it, and the status says from that read whether the write was made (and,
// when not, what App Store Connect holds instead; what wasn't saved stays to
// send again). The event's state decides whether submitting is still offered.
TEST_F(EventSheet, AnUnansweredWriteOfTheSheetIsSaidAsWhatItTouchedReadsBack) {
    // The event as App Store Connect holds it, scheduled for CAN. The schedule case sends USA and
    // GBR, so the territories tell what is held from what was sent.
    auto withSchedule = event("Summer Cup", "DRAFT");
    withSchedule.insert("territorySchedules", QJsonArray{QJsonObject{{"territories", QJsonArray{"CAN"}}, {"publishStart", "2027-01-05T14:00:00Z"},
                                                                     {"eventStart", "2027-01-06T14:00:00Z"}, {"eventEnd", "2027-01-10T14:00:00Z"}}});
    const auto earlier = list("appEvents", {{"ev1", withSchedule}});
    // The draft's identity as the sheet sends it with the name changed.
    const auto renamed = list("appEvents", {{"ev1", {{"referenceName", "Summer Cup II"}, {"badge", "LIVE_EVENT"}, {"eventState", "DRAFT"},
                                                     {"primaryLocale", "en-US"}, {"priority", "HIGH"}, {"purpose", "KEEP_ACTIVE_USERS_INFORMED"},
                                                     {"purchaseRequirement", "NO_COST_ASSOCIATED"}, {"deepLink", "focus://cup"}}}});
    const auto waiting = list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}});
    // No review submission is open, so the sheet makes rs1 first. Both of these steps are
    // answered; in the submission cases it is the item's POST that is dropped.
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    const auto unsaved = list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}});
    const auto saved = list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", "Coupe"}}}});
    // This answer and the next differ in the name alone, so the outcome of the save, and the note
    // on the card, turn on that one field.
    const auto nameOne = list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}, {"name", "Name One"}, {"shortDescription", "Short"}}}});
    const auto nameTwo = list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}, {"name", "Name Two"}, {"shortDescription", "Short"}}}});
    const auto none = list("appEventLocalizations", {});

    // One unanswered write with the server's answers around it: what the sheet loads as it opens,
    // what it reads back afterwards, the status expected from that read, and a check of what the
    // sheet then holds.
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray path;
        FakeServer::Response localizationsBefore;
        FakeServer::Response localizationsAfter;
        std::function<QCoro::Task<>(EventSheetModel &)> write;
        QString status;
        std::function<void(EventSheetModel &)> check;
        int rereads;   // times the list behind the sheet is told to read the events again
        std::optional<FakeServer::Response> events = std::nullopt;   // the app's events read back, when not `earlier`
    };
    const auto rename = [](EventSheetModel &m) -> QCoro::Task<> {
        m.referenceName = QStringLiteral("Summer Cup II");
        co_await m.saveIdentity();
    };
    // What was typed stays in the form whether the change was held, not held or couldn't be read
    // back, so the user can press save again without typing it anew.
    const auto keepsTheForm = [](EventSheetModel &m) {
        EXPECT_EQ(m.referenceName, "Summer Cup II");
        EXPECT_EQ(m.stateAction(), EventSheetModel::StateAction::submitForReview);
        EXPECT_FALSE(m.isWorking());
    };
    const auto stillADraft = [](EventSheetModel &m) {
        EXPECT_EQ(m.stateAction(), EventSheetModel::StateAction::submitForReview);
        EXPECT_EQ(m.existing()->eventState, "DRAFT");
        EXPECT_FALSE(m.isWorking());
    };
    // Saves "Name Two" over "Name One": `saved` is what the save should give.
    const auto saveNameTwo = [](bool saved) {
        // A coroutine lambda reads its captures from the closure object, not from a copy in its
        // own frame, so the closure has to outlive the coroutine. Here it sits in the `write`
        // member of a case, which lives until awaitSync has returned.
        return [saved](EventSheetModel &m) -> QCoro::Task<> {
            const bool result = co_await m.saveLocalization("loc1", "Name Two", "Short", "");
            EXPECT_EQ(result, saved);
        };
    };
    const auto deleteIt = [](bool deleted) {
        return [deleted](EventSheetModel &m) -> QCoro::Task<> {
            const bool result = co_await m.deleteLocalization("loc1");
            EXPECT_EQ(result, deleted);
        };
    };
    const auto submit = [](EventSheetModel &m) -> QCoro::Task<> { co_await m.submitForReview(); };
    // Start of the line for a submission that the read-back can't settle: the event itself is
    // missing from the list, so its state is unknown.
    const QString submitted = QStringLiteral("The event may have been submitted for review: App Store Connect didn't answer.");
    // The identity, schedule and submission cases expect one call to reread the events, because
    // these writes change what the list behind the sheet shows. The locale and localization cases
    // expect none: their read-back is of the event's localizations. A write read back as not made
    // is still counted, as in "identity, not held".
    const Case cases[] = {
        {"identity, held", "PATCH", "/v1/appEvents/ev1", unsaved, unsaved, rename,
         "Your changes to the event were saved: App Store Connect didn't answer, but it holds what you sent.", keepsTheForm, 1, renamed},
        {"identity, not held", "PATCH", "/v1/appEvents/ev1", unsaved, unsaved, rename,
         notShownYet(QStringLiteral("your changes to the event \u201cSummer Cup\u201d in Focus")),
         keepsTheForm, 1},
        {"identity, unreadable", "PATCH", "/v1/appEvents/ev1", unsaved, unsaved, rename,
         "Your changes to the event may have been saved: App Store Connect didn't answer.\nCouldn't load events: App Store Connect "
         "answered HTTP 503 (Service Unavailable).",
         keepsTheForm, 1, FakeServer::json("{}", 503)},
        {"locale added", "POST", "/v1/appEventLocalizations", none, unsaved,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.createLocale(QStringLiteral("fr-FR")); },
         "The locale was added: App Store Connect didn't answer, but it is listed now.",
         [](EventSheetModel &m) {
             // ASSERT leaves this lambda alone and not the test, which is enough: it keeps first()
             // from being called on an empty list, and the loop goes on with the next case.
             ASSERT_EQ(m.localizations().size(), 1);
             EXPECT_EQ(m.localizations().first().locale, "fr-FR");
         }, 0},
        {"locale not added", "POST", "/v1/appEventLocalizations", none, none,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.createLocale(QStringLiteral("fr-FR")); },
         notShownYet(QStringLiteral("the locale fr-FR of the event \u201cSummer Cup\u201d in Focus")),
         [](EventSheetModel &m) { EXPECT_TRUE(m.localizations().isEmpty()); }, 0},
        {"localization saved", "PATCH", "/v1/appEventLocalizations/loc1", nameOne, nameTwo, saveNameTwo(true),
         "The localization was saved: App Store Connect didn't answer, but it holds what you sent.",
         [](EventSheetModel &m) {
             ASSERT_EQ(m.localizations().size(), 1);
             EXPECT_EQ(m.localizations().first().name, "Name Two");
             EXPECT_FALSE(m.notSavedNote("loc1"));
         }, 0},
        {"localization not saved", "PATCH", "/v1/appEventLocalizations/loc1", nameOne, nameOne, saveNameTwo(false),
         notShownYet(QStringLiteral("your texts for the locale en-US of the event \u201cSummer Cup\u201d in Focus")),
         [](EventSheetModel &m) {
             // The list shows what App Store Connect holds; the card says its texts aren't saved.
             ASSERT_EQ(m.localizations().size(), 1);
             EXPECT_EQ(m.localizations().first().name, "Name One");
             EXPECT_EQ(m.notSavedNote("loc1"), "Not saved: App Store Connect holds the name \u201CName One\u201D.");
         }, 0},
        {"localization, unreadable", "PATCH", "/v1/appEventLocalizations/loc1", nameOne, FakeServer::json("{}", 503), saveNameTwo(false),
         "The localization may have been saved: App Store Connect didn't answer.\nCouldn't refresh localizations: App Store Connect answered "
         "HTTP 503 (Service Unavailable).",
         [](EventSheetModel &m) { EXPECT_FALSE(m.notSavedNote("loc1")); }, 0},
        {"localization deleted", "DELETE", "/v1/appEventLocalizations/loc1", unsaved, none, deleteIt(true),
         "The localization was deleted: App Store Connect didn't answer, but it isn't listed now.",
         [](EventSheetModel &m) { EXPECT_TRUE(m.localizations().isEmpty()); }, 0},
        {"localization not deleted", "DELETE", "/v1/appEventLocalizations/loc1", unsaved, unsaved, deleteIt(false),
         notShownYet(QStringLiteral("the delete of the locale fr-FR of the event \u201cSummer Cup\u201d in Focus")),
         [](EventSheetModel &m) { EXPECT_EQ(m.localizations().size(), 1); }, 0},
        {"schedule not saved", "PATCH", "/v1/appEvents/ev1", unsaved, unsaved,
         [](EventSheetModel &m) -> QCoro::Task<> {
             // Starts from the sheet's own draft, so the dates are valid and the save reaches the
             // server; a draft with its dates out of order would be turned down before sending.
             auto draft = m.scheduleDraft();
             draft.selected = {"USA", "GBR"};
             const bool saved = co_await m.saveSchedule(draft);
             EXPECT_FALSE(saved);
         },
         notShownYet(QStringLiteral("your schedule of the event \u201cSummer Cup\u201d in Focus")),
         [](EventSheetModel &m) {
             // The next schedule tab starts from what App Store Connect holds, not from what was sent.
             EXPECT_EQ(m.scheduleDraft().selected, QSet<QString>{"CAN"});
             EXPECT_FALSE(m.isSavingSchedule());
         }, 1},
        {"submission, made", "POST", "/v1/reviewSubmissionItems", unsaved, unsaved, submit,
         "The event was submitted for review: App Store Connect didn't answer, but its state is now WAITING FOR REVIEW.",
         [](EventSheetModel &m) {
             // Submitting is offered no more: a second press can't send it again.
             EXPECT_EQ(m.stateAction(), EventSheetModel::StateAction::none);
             EXPECT_EQ(m.existing()->eventState, "WAITING_FOR_REVIEW");
             EXPECT_FALSE(m.isWorking());
         }, 1, waiting},
        {"submission, not made", "POST", "/v1/reviewSubmissionItems", unsaved, unsaved, submit,
         notShownYet(QStringLiteral("your submission of the event \u201cSummer Cup\u201d in Focus")),
         stillADraft, 1},
        {"submission, not listed", "POST", "/v1/reviewSubmissionItems", unsaved, unsaved, submit, submitted + " It isn't listed now.",
         stillADraft, 1, list("appEvents", {})},
    };
    // The order within a round matters. The sheet has to load its localizations from the "before"
    // answer, and only then may the write's path and the "after" answer be registered, or it would
    // open already holding the result.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventWrites::forgetUnsettled();   // each case as the first write of its account
        asc.on("GET", "/v1/appEvents/ev1/localizations", c.localizationsBefore);
        auto model = sheet(draft());
        awaitSync(model->loadLocalizations());
        asc.on(c.method, c.path, FakeServer::hungUp());
        asc.on("GET", "/v1/appEvents/ev1/localizations", c.localizationsAfter);
        asc.on("GET", "/v1/apps/app1/appEvents", c.events.value_or(earlier));
        // Clears the load's requests, so what is counted afterwards belongs to the write and its
        // read-back.
        asc.clear();
        int rereads = 0;
        bool finished = false;
        QObject::connect(model.get(), &EventSheetModel::eventsMayHaveChanged, [&] { ++rereads; });
        QObject::connect(model.get(), &EventSheetModel::finished, [&] { finished = true; });
        awaitSync(c.write(*model));
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        EXPECT_TRUE(says(model->status(), c.status)) << model->status().value_or(QString()).toStdString();
        EXPECT_EQ(rereads, c.rereads);
        // Even "submission, made" must not emit finished. A submission known from a read-back
        // leaves the sheet open with its line on show, while one that is answered does emit it, as
        // the submit test checks.
        EXPECT_FALSE(finished);
        c.check(*model);
    }

    // An image the same way, in the images tab's own status and list: deleted, then (the next read) still listed.
    asc.on("GET", "/v1/appEvents/ev1/localizations", list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}}}}));
    const auto card = list("appEventScreenshots", {{"img1", {{"appEventAssetType", "EVENT_CARD"}}}});
    // The answers are used up in order, two for each round of the loop below. The first round
    // loads the card and then reads an empty list, so the delete was made; the second loads the
    // card and reads it again, so it wasn't. An extra read of the images would shift the second
    // round.
    asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots",
           QList<FakeServer::Response>{card, list("appEventScreenshots", {}), card, card});
    asc.on("DELETE", "/v1/appEventScreenshots/img1", FakeServer::hungUp());
    for (const bool applied : {true, false}) {
        SCOPED_TRACE(applied ? "image deleted" : "image not deleted");
        EventWrites::forgetUnsettled();
        auto model = sheet(draft());
        awaitSync(model->loadLocalizations());
        // The images model works on the sheet passed to it and reports through that sheet's
        // status. It is declared after the sheet, so it is destroyed first.
        EventImagesModel images(*model);
        awaitSync(images.load());
        // The delete below dereferences this optional, so the test has to stop here if the load
        // brought no card image.
        ASSERT_TRUE(images.imageOf(EventImagesModel::Kind::card));
        asc.clear();
        awaitSync(images.deleteImage(*images.imageOf(EventImagesModel::Kind::card)));
        EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEventScreenshots/img1").size(), 1);
        EXPECT_TRUE(says(model->status(), applied ? QStringLiteral("The image was deleted: App Store Connect didn't answer, but it isn't listed now.")
                                                  : notShownYet(QStringLiteral("the delete of the card image of the locale en-US of the event \u201cSummer Cup\u201d in Focus"))))
            << model->status().value_or(QString()).toStdString();
        EXPECT_EQ(images.imageOf(EventImagesModel::Kind::card).has_value(), !applied);
    }
}

// A schedule save App Store Connect applied before dropping the line: the
// event read back holds what was sent, so the status says it was saved.
TEST_F(EventSheet, AnUnansweredScheduleSaveAppliedIsSaidToBeSaved) {
    // The fake keeps what the save sent and lists the event with it.
    auto sent = std::make_shared<QJsonArray>();
    // Both handlers hold the shared pointers, because the server belongs to the fixture and keeps
    // its handlers after the locals of this test are gone. The lock covers a PATCH and a GET that
    // may be handled away from the test's thread.
    auto mutex = std::make_shared<std::mutex>();
    // Stores the schedules before hanging up, which is the case under test: the write is applied,
    // but its answer is lost.
    asc.onHandler("PATCH", "/v1/appEvents/ev1", [sent, mutex](const FakeServer::Request &request) {
        std::lock_guard lock(*mutex);
        *sent = QJsonDocument::fromJson(request.body)["data"]["attributes"]["territorySchedules"].toArray();
        return FakeServer::hungUp();
    });
    // Builds the list from what the save sent, so the comparison is with the sheet's own output
    // and not with a schedule written out here that could drift from it.
    asc.onHandler("GET", "/v1/apps/app1/appEvents", [sent, mutex](const FakeServer::Request &) {
        std::lock_guard lock(*mutex);
        auto held = event("Summer Cup", "DRAFT");
        held.insert("territorySchedules", *sent);
        return list("appEvents", {{"ev1", held}});
    });
    auto model = sheet(draft());
    auto draft = model->scheduleDraft();
    draft.selected = {"USA", "GBR"};
    // The result is true although no answer came, because the read-back found the schedules that
    // were sent. In the table above, the same save read back as CAN returns false.
    EXPECT_TRUE(awaitSync(model->saveSchedule(draft)));
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appEvents/ev1").size(), 1);
    EXPECT_EQ(model->status(), "The schedule was saved: App Store Connect didn't answer, but it holds what you sent.");
    EXPECT_EQ(model->scheduleDraft().selected, (QSet<QString>{"USA", "GBR"}));
}

// Opens a sheet on an existing event, checks that the stored codes become the form's choices, then
// clears the deep link and looks at what the update leaves out.
TEST_F(EventSheet, AnExistingEventPrefillsAndAnEmptyDeepLinkIsLeftOut) {
    asc.on("PATCH", "/v1/appEvents/ev1", noContent());
    auto model = sheet(draft());
    EXPECT_EQ(model->referenceName, "Summer Cup");
    EXPECT_EQ(model->badge, Badge::liveEvent);
    EXPECT_EQ(model->priority, Priority::high);
    EXPECT_EQ(model->purpose, Purpose::keepActive);
    // The event carries no purchase requirement; the form shows the no-cost choice for it.
    EXPECT_EQ(model->purchaseReq, PurchaseReq::noCost);
    EXPECT_EQ(model->saveIdentityLabel(), "Save identity");
    EXPECT_TRUE(model->isTabUsable(Tab::images));
    // A cleared link is left out of the body altogether, not sent as an empty text.
    model->deepLink.clear();
    awaitSync(model->saveIdentity());
    const QJsonObject attributes = jsonBody(asc.last())["data"].toObject()["attributes"].toObject();
    EXPECT_FALSE(attributes.contains("deepLink"));
    // The primary locale is given when the event is created; updates don't name it.
    EXPECT_FALSE(attributes.contains("primaryLocale"));
}

// First what counts as a name: blanks and tabs don't, a line break does. Then a refused create,
// after which the form must be as it was.
TEST_F(EventSheet, SaveNeedsMoreThanBlanksAndFailuresKeepTheForm) {
    auto model = sheet();
    model->referenceName = QStringLiteral(" \t ");
    EXPECT_FALSE(model->canSaveIdentity());
    model->referenceName = QStringLiteral("\n");   // a line break is no blank
    EXPECT_TRUE(model->canSaveIdentity());

    // The detail is 600 characters long, and the whole status further down must stay under 460.
    // The error text is therefore cut and can't fill the sheet.
    const QByteArray conflict(R"({"errors":[{"status":"409","detail":")" + QByteArray(600, 'x') + R"("}]})");
    asc.on("POST", "/v1/appEvents", failure(409, conflict));
    model->referenceName = QStringLiteral("Cup");
    awaitSync(model->saveIdentity());
    EXPECT_TRUE(model->status()->startsWith("Save failed: App Store Connect answered HTTP 409 (Conflict)"));
    EXPECT_LT(model->status()->size(), 460);
    // A 409 is a refusal, so no event is assumed to exist. Without an id the next save is a create
    // again, with the typed name still in place.
    EXPECT_FALSE(model->eventID());
    EXPECT_FALSE(model->isWorking());
    EXPECT_EQ(model->referenceName, "Cup");
}

// Follows a submission through its four requests: look for an open review submission, make one
// since there is none, add the event to it as an item, then mark it as submitted. The last two are
// compared body by body.
TEST_F(EventSheet, SubmitForReviewAddsTheEventToAReviewSubmission) {
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    asc.on("POST", "/v1/reviewSubmissionItems", created("reviewSubmissionItems", "item1"));
    // The last step. Adding the item doesn't submit anything by itself; it is this PATCH with
    // submitted set to true that does.
    asc.on("PATCH", "/v1/reviewSubmissions/rs1", document({{"data", resource("reviewSubmissions", "rs1", {})}}));
    auto model = sheet(draft());
    ASSERT_EQ(model->stateAction(), EventSheetModel::StateAction::submitForReview);
    bool finished = false;
    QObject::connect(model.get(), &EventSheetModel::finished, [&] { finished = true; });
    awaitSync(model->submitForReview());
    // value(0) gives an empty request when none was sent, so a missing step fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/reviewSubmissionItems").value(0)),
              json(R"({"data":{"type":"reviewSubmissionItems","relationships":{
                  "reviewSubmission":{"data":{"type":"reviewSubmissions","id":"rs1"}},
                  "appEvent":{"data":{"type":"appEvents","id":"ev1"}}}}})"));
    EXPECT_EQ(jsonBody(requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1").value(0))["data"].toObject()["attributes"].toObject(),
              json(R"({"submitted":true})"));
    EXPECT_EQ(model->status(), "Submitted for review.");
    // An answered submission ends the sheet's work, so finished is emitted here, in contrast to
    // the submissions that were settled by a read-back.
    EXPECT_TRUE(finished);

    // A published event offers archiving, on the web: there is no request for it.
    auto published = sheet(draft(QStringLiteral("PUBLISHED")));
    EXPECT_EQ(published->stateAction(), EventSheetModel::StateAction::archive);
    EXPECT_EQ(published->eventWebURL(), QUrl("https://appstoreconnect.apple.com/apps/app1/distribution/events/ev1"));
    // An event already waiting for review offers neither submitting nor archiving.
    EXPECT_EQ(sheet(draft(QStringLiteral("WAITING_FOR_REVIEW")))->stateAction(), EventSheetModel::StateAction::none);
}

// The event's item went into the review submission but the answer never
// came, and the event still reads as a draft: pressing Submit again sends
// only the last step, into the same review submission.
TEST_F(EventSheet, ASubmissionWhoseItemWentUnansweredGoesOnFromThereWhenPressedAgain) {
    using Step = ReviewSubmissionFake::Step;
    // Serves the review submission requests from state of its own, so the second press meets what
    // the first one left behind. Fixed answers couldn't show that the sheet goes on with the same
    // submission.
    ReviewSubmissionFake submissions(asc, QStringLiteral("app1"));
    // The item is taken into the submission and the connection dropped after it, so the sheet
    // doesn't learn that this step went through.
    submissions.hangUpAfter(Step::addItem);
    asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", event("Summer Cup", "DRAFT")}}));
    auto model = sheet(draft());
    awaitSync(model->submitForReview());
    ASSERT_EQ(model->stateAction(), EventSheetModel::StateAction::submitForReview);   // read back: still a draft

    // Connected after the first press, so the flag speaks for the second one alone.
    bool finished = false;
    QObject::connect(model.get(), &EventSheetModel::finished, [&] { finished = true; });
    awaitSync(model->submitForReview());
    EXPECT_EQ(model->status(), "Submitted for review.");
    EXPECT_TRUE(finished);
    // Over both presses there is one submission, one item and one submit. The second press must
    // find the item already in place; sending it again, or starting a second submission, would
    // raise these counts.
    EXPECT_EQ(submissions.submissions(), 1);
    EXPECT_EQ(submissions.sent(Step::addItem), 1);
    EXPECT_EQ(submissions.sent(Step::submit), 1);
    EXPECT_TRUE(submissions.isSubmitted(QStringLiteral("appEvents"), QStringLiteral("ev1")));
}

// Takes one locale through its life: made with empty texts, a save that is refused, then the
// delete.
TEST_F(EventSheet, LocalizationsAreCreatedEmptySavedAsTypedAndDeleted) {
    // Two answers in order: the first for the load as the sheet opens, the second for the read
    // after the locale is made. The new locale gets into the sheet's list through that second
    // read.
    asc.on("GET", "/v1/appEvents/ev1/localizations",
           QList<FakeServer::Response>{list("appEventLocalizations", {}),
                                       list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}})});
    asc.on("POST", "/v1/appEventLocalizations", created("appEventLocalizations", "loc1"));
    // Refused on arrival: a 409 proves nothing was saved (a 5xx wouldn't, and is read back).
    asc.on("PATCH", "/v1/appEventLocalizations/loc1", failure(409));
    asc.on("DELETE", "/v1/appEventLocalizations/loc1", noContent());
    auto model = sheet(draft());
    awaitSync(model->loadLocalizations());
    EXPECT_TRUE(model->localizations().isEmpty());

    awaitSync(model->createLocale(QStringLiteral("fr-FR")));
    // The locale is made with its three texts present but empty; the texts follow later through a
    // save.
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/appEventLocalizations").value(0))["data"].toObject()["attributes"].toObject(),
              json(R"({"locale":"fr-FR","name":"","shortDescription":"","longDescription":""})"));
    ASSERT_EQ(model->localizations().size(), 1);
    EXPECT_EQ(model->localizations().first().locale, "fr-FR");

    // An accent, an emoji and 30 more letters make 45 UTF-16 units. The whole name must arrive
    // unchanged, so the sheet neither cuts nor rewrites it and leaves judging it to the server.
    const QString name = QStringLiteral("Coupe d'été 🏆 ") + QString(30, QLatin1Char('x'));
    // False tells the caller that the texts are still unsaved. The 409 is an answer, so unlike a
    // dropped line it is reported as a failure at once.
    EXPECT_FALSE(awaitSync(model->saveLocalization("loc1", name, "court", "long")));
    EXPECT_EQ(jsonBody(requestsTo(asc, "PATCH", "/v1/appEventLocalizations/loc1").value(0))["data"].toObject()["attributes"].toObject()["name"],
              name);
    EXPECT_TRUE(model->status()->startsWith("Couldn't save localization: App Store Connect answered HTTP 409 (Conflict)"));

    EXPECT_TRUE(awaitSync(model->deleteLocalization("loc1")));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEventLocalizations/loc1").size(), 1);
    EXPECT_FALSE(model->status());   // the refused save's line goes with the next write
}

// Covers three saves: dates that are turned down before anything is sent, a staggered schedule
// that is accepted, and one the server refuses.
TEST_F(EventSheet, TheScheduleIsCheckedBeforeSendingAndReplacesTheEventsSchedules) {
    asc.on("PATCH", "/v1/appEvents/ev1", noContent());
    auto model = sheet(draft());
    EventSchedule::Draft schedule = model->scheduleDraft();
    // A new draft starts five days after the fixture's clock. The clock is fixed, which is what
    // allows exact times in the body below.
    EXPECT_EQ(schedule.eventStart, clock.now().addDays(5));

    // Moves the end to one minute before the start, the smallest kind of mistake the check has to
    // catch.
    schedule.eventEnd = schedule.eventStart.addSecs(-60);
    EXPECT_FALSE(awaitSync(model->saveSchedule(schedule)));
    // The count of 0 shows that the dates are checked in the sheet and the server isn't asked.
    EXPECT_EQ(asc.count(), 0);
    EXPECT_EQ(model->status(), "Save failed: " + EventSchedule::datesOutOfOrderText());

    // Takes a fresh draft, because the one above still has its end before its start. The refused
    // save has changed nothing in the sheet.
    schedule = model->scheduleDraft();
    schedule.selected = {"USA", "GBR"};
    // With stagger on, the same clock time is used in each territory. GBR starts at 05:30:15Z; USA
    // starts at 10:30:15Z, which is 05:30:15 again at five hours behind UTC. Both publish one day
    // before the start and end seven days after it.
    schedule.stagger = true;
    EXPECT_TRUE(awaitSync(model->saveSchedule(schedule)));
    // The whole list goes out in one PATCH and takes the place of the event's schedules. The
    // selection is a set without an order, yet the body is compared with GBR ahead of USA, so the
    // order sent has to be stable.
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":{"type":"appEvents","id":"ev1","attributes":{"territorySchedules":[
        {"territories":["GBR"],"publishStart":"2026-12-17T05:30:15Z","eventStart":"2026-12-18T05:30:15Z","eventEnd":"2026-12-25T05:30:15Z"},
        {"territories":["USA"],"publishStart":"2026-12-17T10:30:15Z","eventStart":"2026-12-18T10:30:15Z","eventEnd":"2026-12-25T10:30:15Z"}]}}})"));
    EXPECT_EQ(model->status(), "Schedule saved for 2 territories.");
    // The tab built next starts from what was saved.
    EXPECT_EQ(model->scheduleDraft().selected, (QSet<QString>{"USA", "GBR"}));
    EXPECT_TRUE(model->scheduleDraft().stagger);

    asc.on("PATCH", "/v1/appEvents/ev1", failure(409));
    EXPECT_FALSE(awaitSync(model->saveSchedule(schedule)));
    EXPECT_TRUE(model->status()->startsWith("Save failed: App Store Connect answered HTTP 409 (Conflict)"));
    // The busy mark must go after a refusal as well, or the tab could not save again.
    EXPECT_FALSE(model->isSavingSchedule());
}

// Follows an upload through its steps: reserve the image with its name and size, send the file in
// the parts that the answer lists, commit with uploaded set to true, then read the images again.
TEST_F(EventSheet, AnImageIsReservedSentInPartsWithoutTheTokenAndCommitted) {
    // A second server plays the upload host, so the part requests are recorded apart from the API
    // calls and their headers can be looked at separately.
    FakeServer uploadHost;
    uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
    uploadHost.on("PUT", "/part/2", FakeServer::text("", 200));
    QByteArray png(3000, '\0');
    // Gives the file varied bytes: 13 for i = 1, and 4 for i = 20, since 260 wraps at 256. Zero
    // bytes and bytes above 127 are among them, so treating the file as text would show in the
    // comparison.
    for (int i = 0; i < png.size(); ++i) png[i] = char(i * 13);
    const QString path = folder.path(QStringLiteral("detail art.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    // Closing writes out what is still buffered; the upload opens the same path by itself and must
    // find all 3000 bytes.
    file.close();

    // The server decides how the file is cut: 2048 bytes from offset 0, then 952 from offset 2048,
    // which makes the 3000 bytes of the file.
    const QJsonArray parts{QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/1"}, {"offset", 0}, {"length", 2048}},
                           QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/2"}, {"offset", 2048}, {"length", 952}}};
    asc.on("GET", "/v1/appEvents/ev1/localizations", list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}}}}));
    asc.on("POST", "/v1/appEventScreenshots",
           document({{"data", resource("appEventScreenshots", "img1", {{"uploadOperations", parts}})}}, 201));
    asc.on("PATCH", "/v1/appEventScreenshots/img1", document({{"data", resource("appEventScreenshots", "img1", {})}}));
    asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots",
           list("appEventScreenshots", {{"img1", {{"fileName", "detail art.png"}, {"appEventAssetType", "EVENT_DETAILS_PAGE"},
                                                  {"assetDeliveryState", QJsonObject{{"state", "UPLOAD_COMPLETE"}}}}}}));
    auto model = sheet(draft());
    // The image is reserved for a localization, here loc1, so the localizations have to be loaded
    // before the upload.
    awaitSync(model->loadLocalizations());
    EventImagesModel images(*model);
    awaitSync(images.upload(path, EventImagesModel::Kind::detail));

    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/appEventScreenshots").value(0)),
              json(R"({"data":{"type":"appEventScreenshots","attributes":{"fileName":"detail art.png","fileSize":3000,
                  "appEventAssetType":"EVENT_DETAILS_PAGE"},"relationships":{"appEventLocalization":{"data":{"type":"appEventLocalizations","id":"loc1"}}}}})"));
    const auto sent = uploadHost.requests();
    ASSERT_EQ(sent.size(), 2);
    // The bodies are joined in the order they arrived, so the test also requires that the first
    // part is sent before the second.
    EXPECT_EQ(sent[0].body + sent[1].body, png);
    // The upload host is another server than the API, and the account's token must not be sent to
    // it.
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    EXPECT_EQ(jsonBody(requestsTo(asc, "PATCH", "/v1/appEventScreenshots/img1").value(0)),
              json(R"({"data":{"type":"appEventScreenshots","id":"img1","attributes":{"uploaded":true}}})"));
    EXPECT_EQ(model->status(), "Detail image uploaded.");
    ASSERT_TRUE(images.imageOf(EventImagesModel::Kind::detail));
    // The commit's answer has no attributes, so the uploaded mark can't come from there. It comes
    // from the list read afterwards, where the delivery state is UPLOAD_COMPLETE.
    EXPECT_TRUE(images.imageOf(EventImagesModel::Kind::detail)->uploaded);
    EXPECT_FALSE(images.imageOf(EventImagesModel::Kind::card));
    EXPECT_FALSE(images.isLoading());
}

// Goes through the ways an upload can stop: a refused reservation, one without an answer, a part
// address the rule forbids, and a file that can't be opened. In none of them may a part reach the
// upload host.
TEST_F(EventSheet, AFailedReservationSendsNoPartAndAPartOffHttpsIsRefused) {
    FakeServer uploadHost;
    uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
    const QString path = folder.path(QStringLiteral("card.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three bytes, matching the length of the single part offered further down.
    file.write("PNG");
    file.close();
    asc.on("GET", "/v1/appEvents/ev1/localizations", list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}}}}));
    asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots", list("appEventScreenshots", {}));
    asc.on("POST", "/v1/appEventScreenshots", failure(403));
    auto model = sheet(draft());
    awaitSync(model->loadLocalizations());
    EventImagesModel images(*model);
    awaitSync(images.upload(path, EventImagesModel::Kind::card));
    EXPECT_TRUE(model->status()->startsWith("Upload failed: App Store Connect answered HTTP 403 (Forbidden)"));
    EXPECT_EQ(uploadHost.count(), 0);

    // App Store Connect takes the reservation and hangs up: it went once, and the images are read back.
    asc.on("POST", "/v1/appEventScreenshots", FakeServer::hungUp());
    // Earlier steps may already have read the images, so the count is taken here and the check
    // below asks for exactly one more read.
    const auto reads = requestsTo(asc, "GET", "/v1/appEventLocalizations/loc1/appEventScreenshots").size();
    awaitSync(images.upload(path, EventImagesModel::Kind::card));
    EXPECT_TRUE(says(model->status(), notShownYet(QStringLiteral("your card image \u201c""card.png\u201d for the locale en-US of the event \u201cSummer Cup\u201d in Focus")))) << model->status().value_or(QString()).toStdString();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEventScreenshots").size(), 2);   // the refused one above, and this one
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/appEventLocalizations/loc1/appEventScreenshots").size(), reads + 1);
    EXPECT_EQ(uploadHost.count(), 0);

    // With the strict rule of the app, a plain-http part address is refused before sending.
    model->service().setAssetHosts(ASCService::AssetHosts::httpsOnly);
    const QJsonArray parts{QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/1"}, {"offset", 0}, {"length", 3}}};
    // This time the reservation succeeds and is answered with a part, so the upload gets as far as
    // the address check before it stops.
    asc.on("POST", "/v1/appEventScreenshots", document({{"data", resource("appEventScreenshots", "img2", {{"uploadOperations", parts}})}}, 201));
    asc.on("DELETE", "/v1/appEventScreenshots/img2", FakeServer::text("", 204));
    awaitSync(images.upload(path, EventImagesModel::Kind::card));
    EXPECT_EQ(model->status(), "Upload failed: Upload chunk failed");
    EXPECT_EQ(uploadHost.count(), 0);
    // The commit would declare the file complete, so it must not be sent when a part wasn't.
    EXPECT_TRUE(requestsTo(asc, "PATCH", "/v1/appEventScreenshots/img2").isEmpty());
    // Nothing committed: the reservation is taken back, not left as an image without its file.
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEventScreenshots/img2").size(), 1);

    // A file that can't be read sends nothing.
    const int before = asc.count();
    awaitSync(images.upload(folder.path(QStringLiteral("missing.png")), EventImagesModel::Kind::card));
    EXPECT_TRUE(model->status()->startsWith("Upload failed: "));
    // The file is opened before the reservation is made, so a missing one leaves no reservation
    // behind that would have to be deleted.
    EXPECT_EQ(asc.count(), before);
}

TEST_F(EventSheet, TheScheduleTabStartsFromTheSchedulesTheEventWasListedWith) {
    auto attributes = event("Summer Cup", "DRAFT");
    // The publish time is written with milliseconds and the other two without. Both forms have to
    // be read; the check on publishStart expects the same instant back without the fraction.
    attributes.insert("territorySchedules",
                      QJsonArray{QJsonObject{{"territories", QJsonArray{"USA", "CAN"}}, {"publishStart", "2027-01-05T14:00:00.000Z"},
                                             {"eventStart", "2027-01-06T14:00:00Z"}, {"eventEnd", "2027-01-10T14:00:00Z"}}});
    asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", attributes}}));
    AppEventsModel events(store, asc.url(), clock);
    // Loading the apps brings the app's events along, which is why the list can be checked without
    // a call to loadEvents.
    awaitSync(events.loadApps());
    ASSERT_EQ(events.events().size(), 1);
    const auto listed = events.events().first();
    ASSERT_EQ(listed.territorySchedules.size(), 1);
    EXPECT_EQ(listed.territorySchedules.first().territories, QStringList({"USA", "CAN"}));

    // Passes the event on as the list read it, so the test covers the way from the server's answer
    // to the schedule tab and not a draft built by hand.
    const auto draft = sheet(listed)->scheduleDraft();
    EXPECT_EQ(draft.selected, (QSet<QString>{"USA", "CAN"}));
    EXPECT_EQ(EventSchedule::instantText(draft.publishStart), "2027-01-05T14:00:00Z");

    // A schedule whose territories aren't all texts is an unreadable answer, not a crash.
    attributes.insert("territorySchedules", QJsonArray{QJsonObject{{"territories", QJsonArray{"USA", 7}}}});
    asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", attributes}}));
    awaitSync(events.loadEvents());
    EXPECT_TRUE(events.status()->startsWith("Couldn't load events: "));
    // The failed read leaves the list from the earlier one in place, so the screen doesn't go
    // empty over one bad answer.
    EXPECT_EQ(events.events().size(), 1);
}

namespace {

// A read path that answers `before` until the write is made, then `after`:
// App Store Connect makes the write once the sheet first said it isn't there yet.
struct MadeLater {
    // Shared, because the server's handler and the slot below keep their own copies of the
    // pointer, which stay valid after this object is gone. Atomic, because the handler may run on
    // another thread than the slot.
    std::shared_ptr<std::atomic<bool>> made = std::make_shared<std::atomic<bool>>(false);
    void serve(FakeServer &server, const QByteArray &path, FakeServer::Response before, FakeServer::Response after) const {
        // The lambda copies the pointer and the two answers rather than `this`, since the server
        // keeps the handler longer than a MadeLater lives.
        server.onHandler("GET", path, [made = made, before, after](const FakeServer::Request &) { return *made ? after : before; });
    }
    // Makes it when `model` first says the write isn't there yet.
    void whenNotThereYet(EventSheetModel &model) const {
        // The model is also the context object, so the connection ends with it and the reference
        // captured here can't be used after the sheet is destroyed.
        QObject::connect(&model, &EventSheetModel::statusChanged, &model, [&model, made = made] {
            // The four "not yet" lines in the table below share these words, and the waiting and
            // settled lines don't have them. Rewording such a line without changing this text
            // would leave the write unmade, and the test would run out of reads.
            if (model.status() && model.status()->contains(QStringLiteral(" yet: App Store Connect"))) *made = true;
        });
    }
};

}

// Each write of the sheet, held past its deadline and made by App Store
// Connect only after the first read-back: the line says what it waits for,
// then that it may have been made and that it isn't there yet, and settles
// once a later read finds it; the sheet stays busy meanwhile, so a press in
// between sends nothing, and the write went out once.
TEST_F(EventSheet, AWriteMadeAfterItsDeadlineIsReadAgainUntilItIsThere) {
    // Held in a named variable so that it lasts to the end of the test. The first read-back always
    // finds the old state, because the answer changes on the line which that read produces, so the
    // settled line has to come from a later read.
    UnansweredWaits reading(4, 30ms);
    const auto earlier = list("appEvents", {{"ev1", event("Summer Cup", "DRAFT")}});
    const auto renamed = list("appEvents", {{"ev1", {{"referenceName", "Summer Cup II"}, {"badge", "LIVE_EVENT"}, {"eventState", "DRAFT"},
                                                     {"primaryLocale", "en-US"}, {"priority", "HIGH"}, {"purpose", "KEEP_ACTIVE_USERS_INFORMED"},
                                                     {"purchaseRequirement", "NO_COST_ASSOCIATED"}, {"deepLink", "focus://cup"}}}});
    const auto waiting = list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}});
    const auto none = list("appEventLocalizations", {});
    const auto french = list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}});
    const auto coupe = list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", "Coupe"}}}});
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    // A write that stays open past its deadline, the two answers its read-back sees, and the three
    // lines the sheet shows in turn: what it waits for, that it isn't there yet, and how it was
    // settled.
    struct Case {
        const char *name;
        QByteArray method, path;       // the write, held past the deadline
        QByteArray readPath;           // what its read-back reads
        FakeServer::Response before, after;
        FakeServer::Response localizations;   // as the sheet opens
        std::function<QCoro::Task<>(EventSheetModel &)> write;
        // Says whether the sheet reports itself busy while it reads again. The localization case
        // leaves it empty, and the press in between is then skipped.
        std::function<bool(const EventSheetModel &)> busy;
        QString waiting, notYet, settled;
    };
    const Case cases[] = {
        {"identity", "PATCH", "/v1/appEvents/ev1", "/v1/apps/app1/appEvents", earlier, renamed, french,
         [](EventSheetModel &m) -> QCoro::Task<> {
             m.referenceName = QStringLiteral("Summer Cup II");
             co_await m.saveIdentity();
         },
         [](const EventSheetModel &m) { return m.isWorking() && !m.canSaveIdentity(); },
         "Saving your changes to the event\u2026 App Store Connect may take up to 30 seconds to answer.",
         "Your changes to the event aren't there yet: App Store Connect didn't answer in time, and it holds the reference name \u201CSummer Cup\u201D, "
         "the priority Normal, the purpose Attract new users, no deep link. It may still be making the change; reading again in 1 second.",
         "Your changes to the event were saved: App Store Connect didn't answer in time, but it holds what you sent."},
        {"locale", "POST", "/v1/appEventLocalizations", "/v1/appEvents/ev1/localizations", none, french, none,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.createLocale(QStringLiteral("fr-FR")); },
         [](const EventSheetModel &m) { return m.isCreatingLocale(); }, "Adding the locale\u2026 App Store Connect may take up to 30 seconds to answer.",
         "The locale isn't there yet: App Store Connect didn't answer in time, and it isn't listed yet. It may still be making the change; "
         "reading again in 1 second.",
         "The locale was added: App Store Connect didn't answer in time, but it is listed now."},
        {"localization", "PATCH", "/v1/appEventLocalizations/loc1", "/v1/appEvents/ev1/localizations", french, coupe, french,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.saveLocalization("loc1", "Coupe", "", ""); }, nullptr,
         "Saving the localization\u2026 App Store Connect may take up to 30 seconds to answer.",
         "The localization isn't saved yet: App Store Connect didn't answer in time, and it holds no name. It may still be making the change; "
         "reading again in 1 second.",
         "The localization was saved: App Store Connect didn't answer in time, but it holds what you sent."},
        {"submission", "POST", "/v1/reviewSubmissionItems", "/v1/apps/app1/appEvents", earlier, waiting, french,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.submitForReview(); },
         [](const EventSheetModel &m) { return m.isWorking(); }, "Submitting the event for review\u2026 App Store Connect may take up to 30 seconds to answer.",
         "The event isn't submitted for review yet: App Store Connect didn't answer in time, and it is still a draft. It may still be making "
         "the change; reading again in 1 second.",
         "The event was submitted for review: App Store Connect didn't answer in time, but its state is now WAITING FOR REVIEW."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        asc.on("GET", "/v1/appEvents/ev1/localizations", c.localizations);
        auto model = sheet(draft());
        awaitSync(model->loadLocalizations());
        ASCService::Limits limits;
        // Set after the sheet has loaded, and kept short so that the test reaches the deadline
        // without waiting the 30 seconds the status speaks of.
        limits.writeDeadline = heldWriteDeadline;
        model->service().setLimits(limits);
        auto gate = std::make_shared<FakeServer::Gate>();
        // The gate holds this answer back until it is opened, so the write passes its deadline
        // without one. The content doesn't matter: the gate opens after the write has been settled
        // by reading.
        FakeServer::Response held = created("x", "x1");
        held.gate = gate;
        asc.on(c.method, c.path, held);
        MadeLater later;
        // Registered after the load above. For the locale cases it takes over the path the sheet
        // opened with, and from here on that path answers according to whether the write was made.
        later.serve(asc, c.readPath, c.before, c.after);
        later.whenNotThereYet(*model);
        asc.clear();
        QStringList lines;
        QObject::connect(model.get(), &EventSheetModel::statusChanged, [&] {
            if (model->status()) lines.append(*model->status());
        });
        // A QCoro task starts running when it is called, so the write is under way here without
        // being awaited. The wait on the next line runs the event loop, which lets it go on to its
        // deadline and the first read.
        auto write = c.write(*model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines.contains(c.notYet); }, patientMs)) << lines.join(u'\n').toStdString();
        if (c.busy) {
            EXPECT_TRUE(c.busy(*model));
            // Calls the same write while the first is still reading. It has to return without
            // sending, which the count of one request at the end confirms.
            awaitSync(c.write(*model));   // the press in between
        }
        awaitSync(std::move(write));
        // Opened last, so that the late answer can't settle the write in place of the read, and
        // before the next case, so that no request is left hanging on the server.
        gate->open();
        EXPECT_EQ(lines.first(), c.waiting);
        EXPECT_EQ(model->status(), c.settled);
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        EXPECT_FALSE(model->isWorking());
    }
}

// A write of the sheet read back as not made is read first when pressed
// again: made since, the sheet says so and sends nothing; a read that fails
// can't tell, and the press asks so: No sends nothing.
TEST_F(EventSheet, APressAfterAWriteNotFoundMadeReadsFirst) {
    const auto none = list("appEventLocalizations", {});
    const auto french = list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}});
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    // `made` is the line expected once a later read finds the write. `attempt` is the wording of
    // the write inside the question and the refusal, and `repeat` says what a second send would
    // do, which shapes that question.
    struct Case {
        const char *name;
        QByteArray method, path, readPath;
        FakeServer::Response before, after;
        std::function<QCoro::Task<>(EventSheetModel &)> write;
        QString made, attempt;
        UnansweredWrite::Repeat repeat;
    };
    const Case cases[] = {
        {"submission", "POST", "/v1/reviewSubmissionItems", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", event("Summer Cup", "DRAFT")}}),
         list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}}),
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.submitForReview(); },
         "The event was submitted for review: App Store Connect didn't answer, but its state is now WAITING FOR REVIEW.",
         "submit the event \u201cSummer Cup\u201d in Focus for review", UnansweredWrite::Repeat::changesNothing},
        {"locale", "POST", "/v1/appEventLocalizations", "/v1/appEvents/ev1/localizations", none, french,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.createLocale(QStringLiteral("fr-FR")); },
         "The locale was added: App Store Connect didn't answer, but it is listed now.", "add the locale fr-FR to the event \u201cSummer Cup\u201d in Focus",
         UnansweredWrite::Repeat::changesNothing},
    };
    // Each case presses three times: the first sends and gets no answer, the second can't read and
    // asks, the third reads and finds the write made. The two cases are different writes, so what
    // is remembered of one doesn't touch the other.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        asc.on("GET", "/v1/appEvents/ev1/localizations", none);
        auto model = sheet(draft());
        awaitSync(model->loadLocalizations());
        asc.on(c.method, c.path, FakeServer::hungUp());
        asc.on("GET", c.readPath, c.before);
        awaitSync(c.write(*model));
        ASSERT_TRUE(model->status() && model->status()->contains(QStringLiteral("doesn't show"))) << model->status().value_or(QString()).toStdString();

        // With the read failing, the sheet can't know whether the first attempt arrived. It must
        // neither send on its own nor claim a result, so it has to ask.
        asc.on("GET", c.readPath, FakeServer::json("{}", 503));
        // The answer the fixture gives when the sheet asks: No. The list of questions is cleared
        // so that the one checked below is from this press.
        resend.yes = false;
        resend.asked.clear();
        awaitSync(c.write(*model));
        resend.yes = true;
        ASSERT_EQ(resend.asked.size(), 1);
        // Compares with the wording for a read that failed, which differs from the one used after
        // a read that showed nothing.
        EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(c.attempt, c.repeat).unreadText);
        EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(c.attempt));
        asc.on("GET", c.readPath, c.after);
        awaitSync(c.write(*model));
        EXPECT_EQ(model->status(), c.made);
        // One request over three presses: the refused question and the read that found the write
        // both sent nothing.
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        EXPECT_FALSE(model->isWorking());
        EXPECT_FALSE(model->isCreatingLocale());
    }
}

// A locale App Store Connect adds after the quick reads: watched with a read
// of its own, it is found even with the sheet closed, so a sheet opened later
// doesn't offer to send it again unasked; found while the sheet is open, the
// sheet lists it and says so. One POST each.
TEST_F(EventSheet, ALocaleAddedLateIsFoundByTheWatch) {
    UnansweredWaits reading(2, 5ms, std::chrono::minutes(10), 50ms);
    // Shared between the test, which sets it, and the handler, which the server keeps; atomic,
    // because the two may be on different threads.
    auto added = std::make_shared<std::atomic<bool>>(false);
    asc.onHandler("GET", "/v1/appEvents/ev1/localizations", [added](const FakeServer::Request &) {
        return *added ? list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}}) : list("appEventLocalizations", {});
    });
    asc.on("POST", "/v1/appEventLocalizations", FakeServer::hungUp());
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    // Names the write in the registry by its kind, the event and the locale. It has to match the
    // key the sheet builds, or the state read below would be that of no write at all.
    const QString key = QStringLiteral("locale:ev1:fr-FR");
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "sheet open" : "sheet closed");
        EventWrites::forgetUnsettled();
        *added = false;
        asc.clear();
        auto model = sheet(draft());
        awaitSync(model->loadLocalizations());
        awaitSync(model->createLocale(QStringLiteral("fr-FR")));
        EXPECT_TRUE(says(model->status(), notShownYet(QStringLiteral("the locale fr-FR of the event \u201cSummer Cup\u201d in Focus")))) << model->status().value_or(QString()).toStdString();
        EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, key).state, UnansweredWrite::Watch::State::watching);
        // Closes the sheet while the write is still watched. The watch belongs to the registry and
        // not to the sheet, so it has to go on reading without one.
        if (!open) model.reset();
        *added = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return UnansweredWrite::Writes::instance().watchOf(account, key).state == UnansweredWrite::Watch::State::found; },
                                    patientMs));
        if (open) {
            // The registry's state changes first and the sheet lists the locale after a read of
            // its own, so this needs a wait of its own.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->localizations().size() == 1; }, patientMs));
            EXPECT_EQ(model->status(), "The locale was added: App Store Connect didn't answer, but it is listed now.");
        } else {
            // A sheet opened later sends nothing for it: the write is no longer one to read first and ask about.
            model = sheet(draft());
            EXPECT_FALSE(model->unsettled().contains(key));
        }
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEventLocalizations").size(), 1);
    }
}

// A create App Store Connect never answered, and the app quit while it was
// watched: after the start, the record kept on disk makes the next press of
// it read first and ask; No sends nothing. The events listed before it went
// are kept with it, so when the first attempt has landed, the event beside
// them is taken up as this run would, and nothing is sent. One POST in all.
TEST_F(EventSheet, ACreateLeftUnansweredBeforeAQuitIsReadFirstAndAskedAboutAfterTheStart) {
    // Before landing there is ev1, an older event that already has the name. Landing adds ev9 with
    // the same name, so the name alone can't tell which one the lost create made.
    const auto listed = [](bool landed) {
        QList<QPair<QString, QJsonObject>> items{{"ev1", event("Relaunch Ev", "READY_FOR_REVIEW")}};
        if (landed) items.append({"ev9", event("Relaunch Ev", "DRAFT")});
        return list(QStringLiteral("appEvents"), items);
    };
    asc.on("POST", "/v1/appEvents", FakeServer::hungUp());
    asc.on("GET", "/v1/apps/app1/appEvents", listed(false));
    {
        auto model = sheet();
        // The ids known before the create are kept with its record. After the restart they are
        // what shows ev9 to be new and ev1 to be old.
        model->setListedEventIDs(QSet<QString>{"ev1"});
        model->referenceName = QStringLiteral("Relaunch Ev");
        awaitSync(model->saveIdentity());
        ASSERT_TRUE(says(model->status(), notShownYet(QStringLiteral("your event \u201cRelaunch Ev\u201d in Focus")))) << model->status().value_or(QString()).toStdString();
    }
    // Plays the restart: what the registry knows afterwards comes from the record on disk, which
    // the `remembered` mark below confirms. The block above has already closed the sheet, as a
    // quit would.
    EXPECT_TRUE(relaunchWrites().isEmpty());
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    // The key of a create holds the app's id and the name, parted by a line break. There is no
    // event id to use, so the name has to be typed the same for the press to be matched with the
    // record.
    const auto kept = UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("create:app1\nRelaunch Ev"));
    EXPECT_TRUE(kept.remembered);
    EXPECT_EQ(kept.attempt, QStringLiteral("create the event \u201cRelaunch Ev\u201d in Focus"));
    // The events screen opened after the start says it, over a list without it.
    {
        AppEventsModel screen(store, asc.url(), clock);
        awaitSync(screen.loadApps());
        EXPECT_EQ(screen.events().size(), 1);
        EXPECT_EQ(screen.status(), "App Store Connect didn't show your event \u201cRelaunch Ev\u201d in Focus before Tolvaren last closed; the next press "
                                   "reads first and asks before sending it again.");
    }

    // No listed ids are given to this sheet, so anything it knows of the events before the create
    // has to come from the record.
    auto model = sheet();
    model->referenceName = QStringLiteral("Relaunch Ev");
    resend.yes = false;
    // Counted here because the earlier sheet and the events screen have read the same path; the
    // press itself must add exactly one read.
    const int readsBefore = requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size();
    awaitSync(model->saveIdentity());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size(), readsBefore + 1);
    ASSERT_EQ(resend.asked.size(), 1);
    // Sending a create again could leave two events, and the question says so. The locale's
    // question is built with changesNothing instead, since a second request for it does no such
    // harm.
    EXPECT_EQ(resend.asked.first().text, "App Store Connect never confirmed your first attempt to create the event \u201cRelaunch Ev\u201d in Focus. If it still "
                                         "arrives, you'll have two. Send it again?");
    EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(QStringLiteral("create the event \u201cRelaunch Ev\u201d in Focus")));
    EXPECT_FALSE(model->eventID());
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);

    // Landed since, beside the events listed before it went (an older one of the name among them).
    asc.on("GET", "/v1/apps/app1/appEvents", listed(true));
    // A second restart, after the answer No. The record has to survive that answer too, or the
    // next press would send a second create unasked.
    EXPECT_TRUE(relaunchWrites().isEmpty());
    auto later = sheet();
    later->referenceName = QStringLiteral("Relaunch Ev");
    awaitSync(later->saveIdentity());
    // ev1 and ev9 both have the name, but ev1 is among the ids kept from before the create, so ev9
    // is taken.
    EXPECT_EQ(later->eventID(), QStringLiteral("ev9"));
    // Still the one question from the press before: a create found by reading leaves nothing to
    // ask.
    EXPECT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
    EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("create:app1\nRelaunch Ev")).state,
              UnansweredWrite::Watch::State::found);
}

// A locale App Store Connect never answered, and the app quit while it was
// watched: after the start, a new sheet's press of it reads the event's
// locales first and asks; No sends nothing. One POST in all.
TEST_F(EventSheet, ALocaleLeftUnansweredBeforeAQuitIsReadFirstAndAskedAboutAfterTheStart) {
    asc.on("GET", "/v1/appEvents/ev1/localizations", list("appEventLocalizations", {}));
    asc.on("POST", "/v1/appEventLocalizations", FakeServer::hungUp());
    {
        auto model = sheet(draft());
        awaitSync(model->loadLocalizations());
        awaitSync(model->createLocale(QStringLiteral("fr-FR")));
        ASSERT_TRUE(model->status() && model->status()->contains(QStringLiteral("doesn't show"))) << model->status().value_or(QString()).toStdString();
    }
    EXPECT_TRUE(relaunchWrites().isEmpty());

    auto model = sheet(draft());
    // The event's sheet opened after the start says it from the first.
    EXPECT_EQ(model->status(), "App Store Connect didn't show the locale fr-FR of the event \u201cSummer Cup\u201d in Focus before Tolvaren last closed; the next press reads first and "
                               "asks before sending it again.");
    // The load doesn't count as the check for the press: one more read is expected from
    // createLocale itself, which is why the count is taken after it.
    awaitSync(model->loadLocalizations());
    resend.yes = false;
    const int readsBefore = requestsTo(asc, "GET", "/v1/appEvents/ev1/localizations").size();
    awaitSync(model->createLocale(QStringLiteral("fr-FR")));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/appEvents/ev1/localizations").size(), readsBefore + 1);
    ASSERT_EQ(resend.asked.size(), 1);
    // The read succeeded and showed no locale, so the ordinary question is expected here, not the
    // one for a failed read.
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("add the locale fr-FR to the event \u201cSummer Cup\u201d in Focus"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(QStringLiteral("add the locale fr-FR to the event \u201cSummer Cup\u201d in Focus")));
    EXPECT_FALSE(model->isCreatingLocale());
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEventLocalizations").size(), 1);
}

// A write of the sheet App Store Connect didn't confirm, its sheet closed
// while it is watched: a sheet of the event opened later says it as the
// write's own lines name it (another event's sheet says nothing), and once
// the watch finds it, the line says so and what the write changed is read
// anew. One write each.
TEST_F(EventSheet, ASheetOpenedLaterSaysItsEventsHeldWriteAndFollowsTheWatch) {
    UnansweredWaits reading(1, 0ms, std::chrono::minutes(10), 20ms);
    const auto made = std::make_shared<std::atomic<bool>>(false);
    const auto none = list("appEventLocalizations", {});
    const auto french = list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}});
    const auto card = list("appEventScreenshots", {{"img1", {{"appEventAssetType", "EVENT_CARD"}}}});
    const auto draftListed = list("appEvents", {{"ev1", event("Summer Cup", "DRAFT")}});
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots", card);
    // An unanswered write, the two answers of the path that shows its effect, the words that name
    // it in the status, and a test of what a later sheet holds once the watch has found it.
    struct Case {
        const char *name;
        QByteArray method, path;       // the write, never answered
        QByteArray readPath;           // what its reads read
        FakeServer::Response before, after;
        FakeServer::Response localizations;   // as the sheets open
        std::function<QCoro::Task<>(EventSheetModel &)> write;
        QString what;
        std::function<bool(const EventSheetModel &, const EventImagesModel &)> takenUp;   // what the later sheet reads anew once the watch found it
    };
    const Case cases[] = {
        {"identity", "PATCH", "/v1/appEvents/ev1", "/v1/apps/app1/appEvents", draftListed,
         list("appEvents", {{"ev1", {{"referenceName", "Summer Cup II"}, {"badge", "LIVE_EVENT"}, {"eventState", "DRAFT"}, {"primaryLocale", "en-US"},
                                     {"priority", "HIGH"}, {"purpose", "KEEP_ACTIVE_USERS_INFORMED"}, {"purchaseRequirement", "NO_COST_ASSOCIATED"},
                                     {"deepLink", "focus://cup"}}}}),
         french,
         [](EventSheetModel &m) -> QCoro::Task<> {
             m.referenceName = QStringLiteral("Summer Cup II");
             co_await m.saveIdentity();
         },
         "your changes to the event \u201cSummer Cup\u201d in Focus",
         [](const EventSheetModel &m, const EventImagesModel &) { return m.existing()->referenceName == "Summer Cup II"; }},
        {"submission", "POST", "/v1/reviewSubmissionItems", "/v1/apps/app1/appEvents", draftListed,
         list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}}), french,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.submitForReview(); }, "your submission of the event \u201cSummer Cup\u201d in Focus",
         [](const EventSheetModel &m, const EventImagesModel &) { return m.stateAction() == EventSheetModel::StateAction::none; }},
        {"image delete", "DELETE", "/v1/appEventScreenshots/img1", "/v1/appEventLocalizations/loc1/appEventScreenshots", card,
         list("appEventScreenshots", {}), french,
         [](EventSheetModel &m) -> QCoro::Task<> {
             // Lives in the coroutine's frame and so lasts until the delete has been read back.
             // The load has to come first: the delete dereferences the card image that it brings.
             EventImagesModel images(m);
             co_await images.load();
             co_await images.deleteImage(*images.imageOf(EventImagesModel::Kind::card));
         },
         "the delete of the card image of the locale fr-FR of the event \u201cSummer Cup\u201d in Focus",
         [](const EventSheetModel &, const EventImagesModel &i) { return !i.imageOf(EventImagesModel::Kind::card); }},
        {"locale", "POST", "/v1/appEventLocalizations", "/v1/appEvents/ev1/localizations", none, french, none,
         [](EventSheetModel &m) -> QCoro::Task<> { co_await m.createLocale(QStringLiteral("fr-FR")); },
         "the locale fr-FR of the event \u201cSummer Cup\u201d in Focus",
         [](const EventSheetModel &m, const EventImagesModel &) { return m.localizations().size() == 1; }},
    };
    // In this order: a handler stays on its path for the cases after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventWrites::forgetUnsettled();
        *made = false;
        asc.on("GET", "/v1/appEvents/ev1/localizations", c.localizations);
        asc.on(c.method, c.path, FakeServer::hungUp());
        // Set up after the localizations above. In the locale case both use the same path, and
        // this handler must be the one that stays, since it is what lets the locale appear later.
        asc.onHandler("GET", c.readPath, [made, before = c.before, after = c.after](const FakeServer::Request &) { return *made ? after : before; });
        asc.clear();
        {
            // The inner block closes this sheet at its end, so the line that the later sheet shows
            // can't come from an object still open; it has to come from the registry.
            auto first = sheet(draft());
            awaitSync(first->loadLocalizations());
            awaitSync(c.write(*first));
            ASSERT_TRUE(says(first->status(), notShownYet(c.what))) << first->status().value_or(QString()).toStdString();
        }
        // The line is checked before anything is loaded: a sheet picks up the write held for its
        // event as it is built.
        auto later = sheet(draft());
        EXPECT_TRUE(says(later->status(), notShownYet(c.what))) << later->status().value_or(QString()).toStdString();
        auto bare = draft();
        // Keeps the name "Summer Cup" and changes the id alone, so the silence of this sheet shows
        // that held writes are matched by event id and not by name.
        bare.id = QStringLiteral("ev2");
        auto other = sheet(bare);
        EXPECT_FALSE(other->status()) << other->status().value_or(QString()).toStdString();
        awaitSync(later->loadLocalizations());
        EventImagesModel images(*later);
        // Loaded while the write still reads as not made. The image is therefore present at this
        // point, and its absence later can be put down to the watch.
        awaitSync(images.load());

        *made = true;
        const QString found = QStringLiteral("App Store Connect shows ") + c.what + QStringLiteral(" now.");
        ASSERT_TRUE(QTest::qWaitFor([&] { return later->status() == found; }, patientMs)) << later->status().value_or(QString()).toStdString();
        // Waited for separately from the line: the status can change before the reads that bring
        // the new state into the sheet have come back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.takenUp(*later, images); }, patientMs));
        // Neither opening a second sheet nor the watch behind it may send the write again; both
        // work by reading.
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
    }
}
