// Every write of the events screens and the custom product pages screen,
// against a fake App Store Connect that applies it (or not) and answers it
// late, badly or never: the app ends at each moment of the write (a quit and
// a kill leave the same file, written before the request left) and starts
// again, the screen that sent it goes before the answer, or a gateway answers
// 5xx after the change was made. Whatever happened, the screen opened next
// says the write's state by its item and app, the next press reads first and
// asks, No sends nothing, and the write reaches the fake once.
#include "EventsFixture.h"

#include "connect/WriteRecords.h"
#include "events/AppEventsModel.h"
#include "events/CustomProductPagesModel.h"
#include "events/EventImagesModel.h"
#include "events/EventSheetModel.h"

#include <QFile>

#include <atomic>
#include <functional>
#include <memory>

using namespace EventsFixture;
using namespace std::chrono_literals;
using State = UnansweredWrite::Watch::State;
using Repeat = UnansweredWrite::Repeat;

namespace {

const QString noAnswer = QStringLiteral("App Store Connect didn't answer");

// A screen of the area as the user has it open: the sheet (and its images tab), the events list or the pages.
struct Screen {
    std::unique_ptr<AppEventsModel> list;
    std::unique_ptr<CustomProductPagesModel> pages;
    std::unique_ptr<EventSheetModel> sheet;
    std::unique_ptr<EventImagesModel> images;   // goes before the sheet it reads through
    // The line its user reads the write's state in, and the one a press says its outcome in (a new event's sheet's).
    std::function<std::optional<QString>()> line;
    std::function<std::optional<QString>()> pressed;
    ~Screen() { images.reset(); }
};

// One write, how the fake holds what it changes, and how the screens name it.
struct Write {
    const char *name;
    QByteArray method, path;        // the request of the write held, or answered late or badly
    FakeServer::Response answer;    // its answer once App Store Connect made it
    QByteArray readPath;            // what a read-back reads
    FakeServer::Response before, after;   // what that read shows before and after App Store Connect made it
    QString key, attempt, what;     // the record's key, the question's words, the lines' words
    Repeat repeat;
    std::function<QString(const QString &noAnswer)> madeLine;   // the start of the line once a read-back found it made
};

struct UnconfirmedWrites : Account {
    FakeServer uploadHost;
    QString path = folder.path(QStringLiteral("card.png"));
    std::shared_ptr<std::atomic<bool>> made = std::make_shared<std::atomic<bool>>(false);

    QString account() const { return UnansweredWrite::accountOf(asc.url(), testCredentials().accountID()); }
    UnansweredWrite::Watch watch(const Write &w) const { return UnansweredWrite::Writes::instance().watchOf(account(), w.key); }
    int sent(const Write &w) const { return requestsTo(asc, w.method, w.path).size(); }

    static ASCService::ASCEvent summerCup() {
        return {"ev1", "Summer Cup", "LIVE_EVENT", "DRAFT", "en-US", QStringLiteral("HIGH"), QStringLiteral("KEEP_ACTIVE_USERS_INFORMED"),
                QStringLiteral("NO_COST_ASSOCIATED"), QStringLiteral("focus://cup"), {}};
    }
    static QJsonObject listed(const ASCService::ASCEvent &e) {
        return {{"referenceName", e.referenceName}, {"badge", e.badge}, {"eventState", e.eventState}, {"primaryLocale", e.primaryLocale},
                {"priority", *e.priority}, {"purpose", *e.purpose}, {"purchaseRequirement", *e.purchaseRequirement}, {"deepLink", *e.deepLink}};
    }
    static FakeServer::Response events(const QList<QPair<QString, QJsonObject>> &items) { return list(QStringLiteral("appEvents"), items); }
    static FakeServer::Response localizations(const QList<QPair<QString, QJsonObject>> &items) {
        return list(QStringLiteral("appEventLocalizations"), items);
    }
    static FakeServer::Response images(const QList<QPair<QString, QJsonObject>> &items) { return list(QStringLiteral("appEventScreenshots"), items); }
    static FakeServer::Response customPages(const QList<QPair<QString, QJsonObject>> &items) { return list(QStringLiteral("appCustomProductPages"), items); }

    // The schedule the sheet saves: the United States, on the draft's dates.
    QList<ASC::EventTerritorySchedule> schedule() const {
        auto draft = EventSchedule::Draft::fromExisting({}, clock.now());
        draft.selected = {"USA"};
        return draft.entries();
    }

    std::unique_ptr<EventSheetModel> sheet(std::optional<ASCService::ASCEvent> existing) {
        auto model = std::make_unique<EventSheetModel>("app1", "Focus", std::move(existing), store, asc.url(), clock);
        model->service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        return model;
    }
    // The sheet of "Summer Cup" opened from the list, on the event as it is listed now.
    std::unique_ptr<Screen> sheetScreen(bool withImages) {
        auto screen = std::make_unique<Screen>();
        ASCService reader(asc.url());
        const auto listed = awaitSync(reader.fetchEvents(QStringLiteral("app1"), testCredentials()));
        const auto cup = std::find_if(listed.cbegin(), listed.cend(), [](const ASCService::ASCEvent &e) { return e.id == "ev1"; });
        if (cup == listed.cend()) ADD_FAILURE() << "Summer Cup isn't listed";
        screen->sheet = sheet(cup != listed.cend() ? *cup : summerCup());
        awaitSync(screen->sheet->loadLocalizations());
        if (withImages) {
            screen->images = std::make_unique<EventImagesModel>(*screen->sheet);
            awaitSync(screen->images->load());
        }
        screen->line = [s = screen.get()] { return s->sheet->status(); };
        screen->pressed = screen->line;
        return screen;
    }
    // The events list, and a new event's sheet opened from it.
    std::unique_ptr<Screen> listScreen(bool withNewSheet) {
        auto screen = std::make_unique<Screen>();
        screen->list = std::make_unique<AppEventsModel>(store, asc.url(), clock);
        awaitSync(screen->list->loadApps());
        if (withNewSheet) {
            screen->sheet = sheet(std::nullopt);
            QSet<QString> ids;
            for (const auto &e : screen->list->events()) ids.insert(e.id);
            screen->sheet->setListedEventIDs(ids);
            screen->sheet->referenceName = QStringLiteral("Dup Ev");
        }
        screen->line = [s = screen.get()] { return s->list->status(); };
        screen->pressed = withNewSheet ? std::function([s = screen.get()] { return s->sheet->status(); }) : screen->line;
        return screen;
    }
    std::unique_ptr<Screen> pagesScreen() {
        auto screen = std::make_unique<Screen>();
        screen->pages = std::make_unique<CustomProductPagesModel>(store, asc.url(), clock);
        awaitSync(screen->pages->loadApps());
        screen->line = [s = screen.get()] {
            const QString said = s->pages->statusMessage();
            return said.isEmpty() ? std::nullopt : std::optional(said);
        };
        screen->pressed = screen->line;
        return screen;
    }

    struct Case {
        Write write;
        std::function<std::unique_ptr<Screen>()> open;
        std::function<QCoro::Task<>(Screen &)> press;
        std::function<void()> serve;   // the fakes the write needs beside its own request and read
    };

    QList<Case> cases() {
        const QString cup = QStringLiteral("the event \u201cSummer Cup\u201d in Focus");
        const auto said = [](QString start) { return [start](const QString &answer) { return start + QStringLiteral(": ") + answer; }; };
        const auto bare = QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}};
        auto renamed = summerCup();
        renamed.referenceName = QStringLiteral("Summer Cup II");
        auto waiting = summerCup();
        waiting.eventState = QStringLiteral("WAITING_FOR_REVIEW");
        QJsonArray scheduled;
        for (const auto &entry : schedule())
            scheduled.append(QJsonObject{{"territories", QJsonArray::fromStringList(entry.territories)}, {"publishStart", entry.publishStart},
                                         {"eventStart", entry.eventStart}, {"eventEnd", entry.eventEnd}});
        QJsonObject withSchedule = listed(summerCup());
        withSchedule.insert("territorySchedules", scheduled);
        const auto nameOne = localizations({{"loc1", {{"locale", "en-US"}, {"name", "Name One"}, {"shortDescription", "Short"}}}});
        const auto nameTwo = localizations({{"loc1", {{"locale", "en-US"}, {"name", "Name Two"}, {"shortDescription", "Short"}}}});
        const auto english = localizations({{"loc1", {{"locale", "en-US"}}}});
        const auto card = images({{"img1", {{"fileName", "card.png"}, {"appEventAssetType", "EVENT_CARD"},
                                            {"assetDeliveryState", QJsonObject{{"state", "UPLOAD_COMPLETE"}}}}}});
        const auto sheetOf = [this](bool withImages) { return [this, withImages] { return sheetScreen(withImages); }; };
        const auto localizationsAre = [this](FakeServer::Response listed) {
            return [this, listed] { answer("GET", "/v1/appEvents/ev1/localizations", listed); };
        };
        const auto spring = customPages({{"abc", {{"name", "Spring Page"}}}});
        return {
            {{"an event create", "POST", "/v1/appEvents", created("appEvents", "ev9"), "/v1/apps/app1/appEvents",
              events({{"ev1", listed(summerCup())}}), events({{"ev1", listed(summerCup())}, {"ev9", event("Dup Ev", "DRAFT")}}),
              "create:app1\nDup Ev", "create the event \u201cDup Ev\u201d in Focus", "your event \u201cDup Ev\u201d in Focus", Repeat::makesTwo,
              said("Your event was created")},
             [this] { return listScreen(true); },
             [](Screen &s) -> QCoro::Task<> { co_await s.sheet->saveIdentity(); }, {}},
            {{"an identity save", "PATCH", "/v1/appEvents/ev1", noContent(), "/v1/apps/app1/appEvents", events({{"ev1", listed(summerCup())}}),
              events({{"ev1", listed(renamed)}}), "identity:ev1", "save your changes to " + cup, "your changes to " + cup, Repeat::changesNothing,
              said("Your changes to the event were saved")},
             sheetOf(false),
             [](Screen &s) -> QCoro::Task<> {
                 s.sheet->referenceName = QStringLiteral("Summer Cup II");
                 co_await s.sheet->saveIdentity();
             },
             localizationsAre(english)},
            {{"a submission's last step", "PATCH", "/v1/reviewSubmissions/rs1", document({{"data", resource("reviewSubmissions", "rs1", {})}}),
              "/v1/apps/app1/appEvents", events({{"ev1", listed(summerCup())}}), events({{"ev1", listed(waiting)}}), "submit:ev1",
              "submit " + cup + " for review", "your submission of " + cup, Repeat::changesNothing,
              said("The event was submitted for review")},
             sheetOf(false), [](Screen &s) -> QCoro::Task<> { co_await s.sheet->submitForReview(); },
             [this, english] {
                 answer("GET", "/v1/appEvents/ev1/localizations", english);
                 answer("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
                 answer("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
                 answer("POST", "/v1/reviewSubmissionItems", created("reviewSubmissionItems", "item1"));
             }},
            {{"a schedule save", "PATCH", "/v1/appEvents/ev1", noContent(), "/v1/apps/app1/appEvents", events({{"ev1", listed(summerCup())}}),
              events({{"ev1", withSchedule}}), "schedule:ev1", "save the schedule of " + cup, "your schedule of " + cup, Repeat::changesNothing,
              said("The schedule was saved")},
             sheetOf(false),
             [](Screen &s) -> QCoro::Task<> {
                 auto draft = s.sheet->scheduleDraft();
                 draft.selected = {"USA"};
                 co_await s.sheet->saveSchedule(draft);
             },
             localizationsAre(english)},
            {{"a locale add", "POST", "/v1/appEventLocalizations", created("appEventLocalizations", "loc2"), "/v1/appEvents/ev1/localizations",
              localizations({}), localizations({{"loc2", {{"locale", "fr-FR"}}}}), "locale:ev1:fr-FR",
              "add the locale fr-FR to " + cup, "the locale fr-FR of " + cup, Repeat::changesNothing, said("The locale was added")},
             sheetOf(false), [](Screen &s) -> QCoro::Task<> { co_await s.sheet->createLocale(QStringLiteral("fr-FR")); }, {}},
            {{"a localization save", "PATCH", "/v1/appEventLocalizations/loc1", noContent(), "/v1/appEvents/ev1/localizations", nameOne, nameTwo,
              "localization:loc1", "save your texts for the locale en-US of " + cup, "your texts for the locale en-US of " + cup,
              Repeat::changesNothing, said("The localization was saved")},
             sheetOf(false), [](Screen &s) -> QCoro::Task<> { co_await s.sheet->saveLocalization("loc1", "Name Two", "Short", ""); }, {}},
            {{"a localization delete", "DELETE", "/v1/appEventLocalizations/loc1", noContent(), "/v1/appEvents/ev1/localizations", english,
              localizations({}), "delete-localization:loc1", "delete the locale en-US of " + cup, "the delete of the locale en-US of " + cup,
              Repeat::findsItGone, said("The localization was deleted")},
             sheetOf(false), [](Screen &s) -> QCoro::Task<> { co_await s.sheet->deleteLocalization("loc1"); }, {}},
            {{"an image upload's commit", "PATCH", "/v1/appEventScreenshots/img1", document({{"data", resource("appEventScreenshots", "img1", {})}}),
              "/v1/appEventLocalizations/loc1/appEventScreenshots", images({}), card, "upload:loc1:EVENT_CARD:card.png",
              "upload the card image \u201c" "card.png\u201d to the locale en-US of " + cup,
              "your card image \u201c" "card.png\u201d for the locale en-US of " + cup, Repeat::makesTwo, said("The image was uploaded")},
             sheetOf(true), [this](Screen &s) -> QCoro::Task<> { co_await s.images->upload(path, EventImagesModel::Kind::card); },
             [this, english] {
                 answer("GET", "/v1/appEvents/ev1/localizations", english);
                 const QJsonArray parts{QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/1"}, {"offset", 0}, {"length", 3}}};
                 answer("POST", "/v1/appEventScreenshots", document({{"data", resource("appEventScreenshots", "img1", {{"uploadOperations", parts}})}}, 201));
             }},
            {{"an image delete", "DELETE", "/v1/appEventScreenshots/img1", noContent(), "/v1/appEventLocalizations/loc1/appEventScreenshots", card,
              images({}), "delete-image:img1", "delete the card image \u201c" "card.png\u201d of the locale en-US of " + cup,
              "the delete of the card image \u201c" "card.png\u201d of the locale en-US of " + cup, Repeat::findsItGone,
              said("The image was deleted")},
             sheetOf(true), [](Screen &s) -> QCoro::Task<> { co_await s.images->deleteImage(*s.images->imageOf(EventImagesModel::Kind::card)); },
             localizationsAre(english)},
            {{"an event delete", "DELETE", "/v1/appEvents/ev1", noContent(), "/v1/apps/app1/appEvents",
              events({{"ev1", listed(summerCup())}, {"ev2", bare}}), events({{"ev2", bare}}), "delete-event:ev1", "delete " + cup,
              "the delete of " + cup, Repeat::findsItGone, said("The event \u201cSummer Cup\u201d in Focus was deleted")},
             [this] { return listScreen(false); },
             [](Screen &s) -> QCoro::Task<> {
                 const auto listed = s.list->events();
                 co_await s.list->deleteEvent(listed.first());
             },
             {}},
            {{"a product page delete", "DELETE", "/v1/appCustomProductPages/abc", noContent(), "/v1/apps/app1/appCustomProductPages", spring,
              customPages({}), "delete-page:abc", "delete the custom product page \u201cSpring Page\u201d of Focus",
              "the delete of the custom product page \u201cSpring Page\u201d of Focus", Repeat::findsItGone,
              [](const QString &) { return QStringLiteral("Deleted \u201cSpring Page\u201d"); }},
             [this] { return pagesScreen(); },
             [](Screen &s) -> QCoro::Task<> {
                 const auto listed = s.pages->pages();
                 co_await s.pages->deletePage(listed.first());
             },
             {}},
        };
    }

    // Answers every request to `path` with `response` from now on (over what an earlier case's handler answered).
    void answer(const QByteArray &method, const QByteArray &path, FakeServer::Response response) {
        asc.onHandler(method, path, [response](const FakeServer::Request &) { return response; });
    }

    // Sets the fakes of `c` afresh: its write answered `answer` (held at `gate`, when given), made by
    // App Store Connect on arrival when `applies` (else when the test says), its read following.
    void serve(const Case &c, FakeServer::Response written, bool applies, std::shared_ptr<FakeServer::Gate> gate = nullptr) {
        EventWrites::forgetUnsettled();
        *made = false;
        // What the screens read as they open, whatever an earlier case served.
        answer("GET", "/v1/appEvents/ev1/localizations", localizations({}));
        answer("GET", "/v1/apps/app1/appEvents", events({{"ev1", listed(summerCup())}}));
        answer("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots", images({}));
        if (c.serve) c.serve();
        FakeServer::Response answer = std::move(written);
        answer.gate = std::move(gate);
        asc.onHandler(c.write.method, c.write.path, [made = made, answer, applies](const FakeServer::Request &) {
            if (applies) *made = true;
            return answer;
        });
        asc.onHandler("GET", c.write.readPath, [made = made, before = c.write.before, after = c.write.after](const FakeServer::Request &) {
            return *made ? after : before;
        });
        asc.clear();
    }

    // The next press of a write that may still arrive: it reads first and asks; No sends nothing. Then
    // pressed again while its first attempt lands during the question: Yes reads once more and sends nothing.
    void pressAfterDoubt(const Case &c, Screen &screen) {
        resend.asked.clear();
        resend.yes = false;
        std::optional<QString> whileAsked;
        resend.whileAsked = [&] { whileAsked = screen.pressed(); };
        awaitSync(c.press(screen));
        ASSERT_EQ(resend.asked.size(), 1);
        // While the question stands the line says what the read showed, not the write's "…ing" of a send not made.
        EXPECT_TRUE(whileAsked && !whileAsked->contains(QStringLiteral("may take up to 30 seconds"))) << whileAsked.value_or(QString()).toStdString();
        EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(c.write.attempt, c.write.repeat).text);
        EXPECT_EQ(screen.pressed(), UnansweredWrite::notSentAgainText(c.write.attempt));
        EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account(), c.write.key));
        resend.yes = true;
        resend.whileAsked = [made = made] { *made = true; };
        awaitSync(c.press(screen));
        resend.whileAsked = nullptr;
        EXPECT_EQ(resend.asked.size(), 2);
        EXPECT_TRUE(screen.pressed() && screen.pressed()->startsWith(c.write.madeLine(noAnswer))) << screen.pressed().value_or(QString()).toStdString();
        EXPECT_FALSE(UnansweredWrite::Writes::instance().unconfirmed(account(), c.write.key));
    }

    // Lets a request held at `gate` go, and waits until the client took its answer.
    static void drain(FakeServer::Gate &gate) {
        gate.open();
        EXPECT_TRUE(QTest::qWaitFor([] { return ASCService::sessionsKeptForWrites() == 0; }, patientMs));
    }

    void SetUp() override {
        Account::SetUp();
        uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PNG");
        file.close();
    }
};

// "Tolvaren hadn't heard from App Store Connect about <what> when it last closed; …" and the others of a record kept from before a start.
QString keptText(const QString &what, bool sentAtClose) {
    return (sentAtClose ? QStringLiteral("Tolvaren hadn't heard from App Store Connect about ") + what + QStringLiteral(" when it last closed")
                        : QStringLiteral("App Store Connect didn't show ") + what + QStringLiteral(" before Tolvaren last closed")) +
           QStringLiteral("; the next press reads first and asks before sending it again.");
}

}   // namespace

// The app ends (a quit or a kill: the record was on disk before the request
// left) while the write is out and not made yet, while it is out and made but
// not answered, while its answer's doubt is read back, and while it is
// watched; then it starts again. The quit box named the write by its item
// and app; the screen opened after the start says it; the next press reads
// first and asks, No sends nothing, and a Yes once the first attempt landed
// sends nothing either. A write the screen's own first read shows made is
// said found, never "didn't show … before Tolvaren last closed". One request
// of the write each time.
TEST_F(UnconfirmedWrites, EndedAtAnyMomentAndStartedAgainTheNextPressReadsFirstAndAsks) {
    enum class Moment { outNotMade, outMade, rereads, watched };
    const struct {
        const char *name;
        Moment moment;
    } moments[] = {{"before the answer", Moment::outNotMade},
                   {"made, inside the deadline", Moment::outMade},
                   {"during the re-reads", Moment::rereads},
                   {"during the watch", Moment::watched}};
    for (const Case &c : cases()) {
        for (const auto &m : moments) {
            SCOPED_TRACE(std::string(c.write.name) + ", " + m.name);
            const bool out = m.moment == Moment::outNotMade || m.moment == Moment::outMade;
            UnansweredWaits reading(m.moment == Moment::rereads ? 1000 : 1, m.moment == Moment::rereads ? 20ms : 0ms);
            auto gate = std::make_shared<FakeServer::Gate>();
            serve(c, out ? c.write.answer : FakeServer::hungUp(), m.moment == Moment::outMade, out ? gate : nullptr);
            {
                auto screen = c.open();
                auto pressing = c.press(*screen);
                const State reached = out ? State::sending : m.moment == Moment::rereads ? State::settling : State::watching;
                ASSERT_TRUE(QTest::qWaitFor([&] { return watch(c.write).state == reached && (!out || gate->waiting() == 1); }, patientMs))
                    << int(watch(c.write).state);
                // What the quit box names, and what a kill leaves on disk.
                EXPECT_TRUE(UnansweredWrite::quitText(UnansweredWrite::Writes::instance().pendingWrites()).contains(c.write.attempt));
                QFile kept(WriteRecords::fileOf(account()));
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_TRUE(QJsonDocument::fromJson(kept.readAll()).toJson().contains(c.write.key.toUtf8().replace('\n', "\\n")));
            }   // the app ends
            EXPECT_TRUE(relaunchWrites().isEmpty());
            EXPECT_TRUE(watch(c.write).remembered);

            auto screen = c.open();
            if (m.moment == Moment::outMade) {
                // The screen's own first read shows it made: said found, and nothing to press again remains.
                EXPECT_EQ(screen->line(), QStringLiteral("App Store Connect shows ") + c.write.what + QStringLiteral(" now."));
                EXPECT_EQ(watch(c.write).state, State::found);
            } else {
                EXPECT_EQ(screen->line(), keptText(c.write.what, out));
                pressAfterDoubt(c, *screen);
            }
            EXPECT_EQ(sent(c.write), 1);
            drain(*gate);
        }
    }
}

// The screen that sent the write goes (its sheet or tab closed, another tool
// chosen) before the answer. Opened again while the write is still out, it
// says it waits for the answer, and a press reads first and asks; answered
// made, it shows the write as App Store Connect shows it; answered with a
// doubt, the write is watched, and a press reads first and asks. No sends
// nothing; the write reaches the fake once.
TEST_F(UnconfirmedWrites, AScreenGoneBeforeTheAnswerIsOpenedAgainOnTheWritesState) {
    enum class Then { stillOut, made, doubt };
    const struct {
        const char *name;
        Then then;
    } outcomes[] = {{"opened while it is out", Then::stillOut}, {"answered made", Then::made}, {"answered with a doubt", Then::doubt}};
    for (const Case &c : cases()) {
        for (const auto &o : outcomes) {
            SCOPED_TRACE(std::string(c.write.name) + ", " + o.name);
            auto gate = std::make_shared<FakeServer::Gate>();
            serve(c, o.then == Then::doubt ? FakeServer::hungUp() : c.write.answer, o.then == Then::made, gate);
            {
                auto screen = c.open();
                auto pressing = c.press(*screen);
                ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
            }   // the screen goes
            if (o.then == Then::stillOut) {
                auto screen = c.open();
                EXPECT_EQ(screen->line(), QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about ") + c.write.what +
                                              QStringLiteral("; the next press reads first and asks before sending it again."));
                pressAfterDoubt(c, *screen);
                EXPECT_EQ(sent(c.write), 1);
                drain(*gate);
                continue;
            }
            drain(*gate);
            const State settled = o.then == Then::made ? State::found : State::watching;
            ASSERT_TRUE(QTest::qWaitFor([&] { return watch(c.write).state == settled; }, patientMs)) << int(watch(c.write).state);
            auto screen = c.open();
            if (o.then == Then::made) {
                EXPECT_EQ(screen->line(), QStringLiteral("App Store Connect shows ") + c.write.what + QStringLiteral(" now."));
            } else {
                EXPECT_TRUE(says(screen->line(), notShownYet(c.write.what))) << screen->line().value_or(QString()).toStdString();
                pressAfterDoubt(c, *screen);
            }
            EXPECT_EQ(sent(c.write), 1);
        }
    }
}

// A gateway answers 500, 502, 503 or 504 after App Store Connect made the
// change: the screen reads it back, finds it, and says it was made with the
// answer it got; nothing is sent again, and the write isn't left to ask about.
TEST_F(UnconfirmedWrites, AFiveHundredAfterTheChangeWasMadeIsReadBackAndSaidMade) {
    const struct {
        int status;
        const char *said;
    } answers[] = {{500, "App Store Connect answered HTTP 500 (Internal Server Error)"},
                   {502, "App Store Connect answered HTTP 502 (Bad Gateway)"},
                   {503, "App Store Connect answered HTTP 503 (Service Unavailable)"},
                   {504, "App Store Connect answered HTTP 504 (Gateway Timeout)"}};
    for (const Case &c : cases()) {
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(c.write.name) + ", " + std::to_string(a.status));
            // A gateway's own page, after App Store Connect made the change.
            serve(c, FakeServer::text("<html><body>" + QByteArray::number(a.status) + "</body></html>", a.status, "text/html"), true);
            auto screen = c.open();
            resend.asked.clear();
            awaitSync(c.press(*screen));
            EXPECT_TRUE(screen->pressed() && screen->pressed()->startsWith(c.write.madeLine(QString::fromLatin1(a.said))))
                << screen->pressed().value_or(QString()).toStdString();
            EXPECT_TRUE(resend.asked.isEmpty());
            EXPECT_FALSE(UnansweredWrite::Writes::instance().unconfirmed(account(), c.write.key));
            EXPECT_EQ(sent(c.write), 1);
        }
    }
}

// A gateway's 5xx, and a change the reads don't show: the line the watch
// starts on still names that answer, as the first line did.
TEST_F(UnconfirmedWrites, AFiveHundredNotShownYetIsNamedOnTheWatchsLine) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.write.name);
        serve(c, FakeServer::text("<html><body>502</body></html>", 502, "text/html"), false);
        auto screen = c.open();
        awaitSync(c.press(*screen));
        EXPECT_TRUE(says(screen->pressed(), QStringLiteral("App Store Connect answered HTTP 502 (Bad Gateway), and doesn't show ") + c.write.what +
                                                QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until ")))
            << screen->pressed().value_or(QString()).toStdString();
        EXPECT_EQ(watch(c.write).state, State::watching);
        EXPECT_EQ(sent(c.write), 1);
    }
}
