#include "ai/AIKeys.h"
#include "ai/AIService.h"
#include "FakeModel.h"
#include "Outcome.h"

#include "platform/Defaults.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

QString u8(const char *utf8) { return QString::fromUtf8(utf8); }

// Waits until the service has taken the result of its availability check.
void waitChecked(AIService &service) {
    if (service.isAvailabilityChecked()) return;
    QSignalSpy spy(&service, &AIService::availabilityChecked);
    ASSERT_TRUE(spy.wait(patientMs));
}

// A loopback port on which nothing listens.
int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}

TEST(AIService, AvailabilityFollowsTheModelList) {
    struct Case {
        const char *name;
        std::function<FakeServer::Response()> models;   // empty: nothing listens
        QString model;
        AIAvailability expected;
    };
    const auto loading = AIAvailability::unavailable(AIAvailability::downloadingReason());
    const auto other = AIAvailability::unavailable(AIAvailability::otherReason());
    const Case cases[] = {
        {"lists a model", [] { return FakeServer::json(R"({"data":[{"id":"qwen"}]})"); }, {}, AIAvailability::available()},
        {"lists the configured model", [] { return FakeServer::json(R"({"data":[{"id":"a"},{"id":"qwen"}]})"); }, "qwen", AIAvailability::available()},
        {"lacks the configured model", [] { return FakeServer::json(R"({"data":[{"id":"a"}]})"); }, "qwen",
         AIAvailability::unavailable(AIAvailability::modelMissingReason(QStringLiteral("qwen")))},
        {"lists no model", [] { return FakeServer::json(R"({"data":[]})"); }, {}, other},
        {"still loading", [] { return FakeServer::json(R"({"error":{"message":"Loading model"}})", 503); }, {}, loading},
        {"server error", [] { return FakeServer::json("{}", 500); }, {}, other},
        {"not a model list", [] { return FakeServer::text("<html>", 200, "text/html"); }, {}, other},
        {"refused", {}, {}, {}},   // the reason names the address, made below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        AIEndpoint endpoint{QUrl(server.url().toString() + QStringLiteral("/v1")), c.model};
        if (c.models) {
            server.on("GET", "/v1/models", c.models());
        } else {
            endpoint.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
        }
        AIService service(endpoint);
        waitChecked(service);
        const auto expected = c.models ? c.expected : AIAvailability::unavailable(AIAvailability::unreachableReason(endpoint.baseUrl));
        EXPECT_EQ(service.availability(), expected);
        if (c.models) {
            EXPECT_EQ(server.last().target, "/v1/models");
        }
    }
}

TEST(AIService, OnlyLoopbackEndpointsAreUsed) {
    EXPECT_TRUE(AIEndpoint::isLoopback(QUrl(QStringLiteral("http://127.0.0.1:8080/v1"))));
    EXPECT_TRUE(AIEndpoint::isLoopback(QUrl(QStringLiteral("http://localhost:11434/v1"))));
    EXPECT_TRUE(AIEndpoint::isLoopback(QUrl(QStringLiteral("http://[::1]:8080/v1"))));
    EXPECT_TRUE(AIEndpoint::isLoopback(QUrl(QStringLiteral("https://127.1.2.3/v1"))));
    EXPECT_FALSE(AIEndpoint::isLoopback(QUrl(QStringLiteral("http://192.168.1.5:8080/v1"))));
    EXPECT_FALSE(AIEndpoint::isLoopback(QUrl(QStringLiteral("http://localhost.example.com/v1"))));
    EXPECT_FALSE(AIEndpoint::isLoopback(QUrl(QStringLiteral("ftp://127.0.0.1/v1"))));
    EXPECT_FALSE(AIEndpoint::isLoopback(QUrl()));

    // A remote address is reported as such and nothing is sent to it.
    AIService remote(AIEndpoint{QUrl(QStringLiteral("http://192.0.2.1:8080/v1")), {}});
    waitChecked(remote);
    EXPECT_EQ(remote.availability().reason(),
              u8("The on-device model's address http://192.0.2.1:8080/v1 isn't on this computer. Set one on this computer in Settings → On-device model."));
    const auto error = errorOf(remote.generateSubtitle(QStringLiteral("Tally"), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AIError::Kind::NotLoopback);

    AIService empty(AIEndpoint{QUrl(), {}});
    waitChecked(empty);
    EXPECT_EQ(empty.availability().reason(), u8("No address is set for the on-device model. Set one in Settings → On-device model."));
}

TEST(AIService, EndpointComesFromTheSettings) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    EXPECT_EQ(AIEndpoint::fromDefaults(defaults), (AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:8080/v1")), {}}));
    defaults.setValue(QStringLiteral("Tolvaren.AI.Endpoint"), QStringLiteral("http://localhost:11434/v1"));
    defaults.setValue(QStringLiteral("Tolvaren.AI.Model"), QStringLiteral("llama3.2"));
    EXPECT_EQ(AIEndpoint::fromDefaults(defaults), (AIEndpoint{QUrl(QStringLiteral("http://localhost:11434/v1")), QStringLiteral("llama3.2")}));
}

TEST(AIService, FollowsTheAddressAndModelOfTheSettings) {
    TempFolder folder;
    Defaults settings(folder.path(QStringLiteral("defaults.json")));
    FakeModel first("from the first"), second("from the second", "second-model");
    settings.setValue(AIKeys::endpoint, first.endpoint().baseUrl.toString());
    AIService service(settings);
    AIService fixed(first.endpoint());
    waitChecked(service);
    EXPECT_TRUE(service.availability().isAvailable());

    // Nothing answers at the new address: the open service says so at once, naming it.
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
    settings.setValue(AIKeys::endpoint, closed.toString());
    EXPECT_EQ(service.endpoint().baseUrl, closed);
    EXPECT_EQ(service.availability().reason(), AIAvailability::checkingReason());
    waitChecked(service);
    EXPECT_EQ(service.availability().reason(),
              u8("Nothing answers at %1. Start the model server, or check the address in Settings → On-device model.").arg(closed.toString()));

    // A working server: the service can be used again, and asks that server.
    settings.setValue(AIKeys::endpoint, second.endpoint().baseUrl.toString());
    waitChecked(service);
    EXPECT_TRUE(service.availability().isAvailable());
    EXPECT_EQ(valueOf(service.generateSubtitle(QStringLiteral("Tally"), {})), QStringLiteral("from the second"));
    EXPECT_EQ(second.lastChat().value(QStringLiteral("model")).toString(), QStringLiteral("second-model"));
    EXPECT_TRUE(first.chats().isEmpty());

    // A model the server doesn't list, then none again: the server's first model.
    settings.setValue(AIKeys::model, QStringLiteral("missing"));
    waitChecked(service);
    EXPECT_EQ(service.availability(), AIAvailability::unavailable(AIAvailability::modelMissingReason(QStringLiteral("missing"))));
    EXPECT_EQ(service.availability().reason(),
              u8("The model server doesn't list the model “missing”. Check the model name in Settings → On-device model, "
                 "or leave it empty there to use the server's first model."));
    settings.remove(AIKeys::model);
    waitChecked(service);
    EXPECT_TRUE(service.availability().isAvailable());

    // An address typed key by key is checked once it keeps still, not at every key.
    const auto checksBefore = second.server.requests().size();
    const QString address = second.endpoint().baseUrl.toString();
    settings.setValue(AIKeys::endpoint, address.left(address.size() - 1));
    settings.setValue(AIKeys::endpoint, address);
    waitChecked(service);
    EXPECT_EQ(second.server.requests().size(), checksBefore + 1);

    // A service given its own endpoint keeps it.
    EXPECT_EQ(fixed.endpoint(), first.endpoint());
    EXPECT_TRUE(fixed.availability().isAvailable());
}

// The address changes while a generation waits for its answer: that answer
// still comes from the server it was asked of, the next question goes to the new one.
TEST(AIService, AGenerationRunningWhenTheAddressChangesFinishesWhereItStarted) {
    TempFolder folder;
    Defaults settings(folder.path(QStringLiteral("defaults.json")));
    FakeModel first("from the first"), second("from the second");
    auto slow = FakeServer::json(FakeModel::completion(QStringLiteral("late, from the first")));
    slow.gate = std::make_shared<FakeServer::Gate>();
    first.server.on("POST", "/v1/chat/completions", slow);
    settings.setValue(AIKeys::endpoint, first.endpoint().baseUrl.toString());
    AIService service(settings);
    waitChecked(service);

    auto running = service.generateSubtitle(QStringLiteral("Tally"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.gate->waiting() == 1; }, patientMs));
    settings.setValue(AIKeys::endpoint, second.endpoint().baseUrl.toString());
    waitChecked(service);
    EXPECT_TRUE(service.availability().isAvailable());
    EXPECT_EQ(valueOf(service.generateSubtitle(QStringLiteral("Tally"), {})), QStringLiteral("from the second"));

    slow.gate->open();
    EXPECT_EQ(valueOf(std::move(running)), QStringLiteral("late, from the first"));
    EXPECT_EQ(first.chats().size(), 1);
    EXPECT_EQ(second.chats().size(), 1);
}

TEST(AIService, ANewServiceStartsFromTheLastCheckAndTakesEveryLaterOne) {
    FakeModel model;
    AIService first(model.endpoint());
    waitChecked(first);
    EXPECT_TRUE(first.availability().isAvailable());

    // The server is now loading and slow to say so: a new service does not wait for it.
    auto slow = FakeServer::json("{}", 503);
    slow.delay = 300ms;
    model.server.on("GET", "/v1/models", slow);
    AIService second(model.endpoint());
    EXPECT_FALSE(second.isAvailabilityChecked());
    EXPECT_TRUE(second.availability().isAvailable());
    QSignalSpy changed(&second, &AIService::availabilityChanged);
    waitChecked(second);
    EXPECT_EQ(second.availability().reason(), AIAvailability::downloadingReason());
    EXPECT_EQ(changed.count(), 1);
    // The first service, open all along, takes the newer check of its endpoint too.
    EXPECT_EQ(first.availability().reason(), AIAvailability::downloadingReason());

    // A check that confirms what the service started from notifies nobody.
    AIService third(model.endpoint());
    QSignalSpy thirdChanged(&third, &AIService::availabilityChanged);
    waitChecked(third);
    EXPECT_EQ(third.availability().reason(), AIAvailability::downloadingReason());
    EXPECT_EQ(thirdChanged.count(), 0);

    // Before any check of an endpoint, a service says it is checking.
    FakeModel other;
    AIService fresh(other.endpoint());
    EXPECT_EQ(fresh.availability().reason(), AIAvailability::checkingReason());
    QSignalSpy freshChanged(&fresh, &AIService::availabilityChanged);
    waitChecked(fresh);
    EXPECT_TRUE(fresh.availability().isAvailable());
    EXPECT_EQ(freshChanged.count(), 1);
}

TEST(AIService, AvailabilityEquality) {
    EXPECT_EQ(AIAvailability::available(), AIAvailability::available());
    EXPECT_EQ(AIAvailability::unavailable(QStringLiteral("a")), AIAvailability::unavailable(QStringLiteral("a")));
    EXPECT_NE(AIAvailability::unavailable(QStringLiteral("a")), AIAvailability::unavailable(QStringLiteral("b")));
    EXPECT_NE(AIAvailability::available(), AIAvailability::unavailable(QString()));
}

TEST(AIService, AsksOneFreshConversationWithInstructionsAndPrompt) {
    FakeModel model("Focus timer");
    AIService service(model.endpoint());
    waitChecked(service);
    EXPECT_EQ(valueOf(service.generateSubtitle(QStringLiteral("Tally"), {})), QStringLiteral("Focus timer"));
    EXPECT_EQ(valueOf(service.generateSubtitle(QStringLiteral("Tally"), QStringLiteral("x"))), QStringLiteral("Focus timer"));
    ASSERT_EQ(model.chats().size(), 2);
    const auto request = model.chats().last();
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const auto body = model.lastChat();
    // Exactly two messages, no history; the listed model; no sampling settings.
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().size(), 2);
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("role")), QStringLiteral("system"));
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().at(1).toObject().value(QStringLiteral("role")), QStringLiteral("user"));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("test-model"));
    EXPECT_FALSE(body.contains(QStringLiteral("temperature")));
    EXPECT_FALSE(body.contains(QStringLiteral("max_tokens")));
    EXPECT_FALSE(body.contains(QStringLiteral("response_format")));
    EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(false));
}

// The exact texts the model reads, a few methods of each kind.
TEST(AIService, SendsTheExactInstructionsAndPrompts) {
    struct Case {
        const char *name;
        std::function<void(AIService &)> call;
        QString system;
        QString user;
    };
    const QString x400(400, QLatin1Char('x'));
    const QString eventFixed = u8(
        "    You write App Store in-app event copy for an indie developer.\n    Tone: warm, energetic, specific. Never marketing fluff.\n    Hard character limits MUST be respected — Apple rejects copy that's even 1 char over.\n      - Event name: 30 chars max\n      - Short description: 50 chars max\n      - Long description: 120 chars max\n    Lead with the user's benefit, not the app's features. No emoji. No quotes.\n\n    Badge guidance — match the energy:\n      - LIVE_EVENT: time-bound, \"join us at\"\n      - PREMIERE: new content arrives now\n      - CHALLENGE: time-bound user activity\n      - COMPETITION: leaderboard, win something\n      - NEW_SEASON: refresh, new cycle\n      - MAJOR_UPDATE: significant new functionality\n      - SPECIAL_EVENT: sale, anniversary, themed\n\n    Purpose guidance — slant the copy:\n      - ATTRACT_NEW_USERS: assume reader doesn't have the app yet — sell the why\n      - KEEP_ACTIVE_USERS: assume they have it — sell the what's new\n      - BRING_BACK_LAPSED_USERS: hint at \"you'll want to come back for this\"\n      - APPROPRIATE_FOR_ALL_USERS: write to both audiences\n\n    ");
    const QString eventPrompt = u8("App: Tally\nEvent reference (internal label): Spring\nBadge: \nAudience purpose: ATTRACT_NEW_USERS\nPurchase requirement: \nTarget locale: %1\n\nWrite the three fields. Be specific to this event. Return ONLY the structured fields.");
    const QString replyFixed = u8(
        "    You write App Store review responses for an indie developer.\n    Tone: warm, human, concise (2-4 sentences). Never use emoji or marketing fluff.\n    Always acknowledge something specific from the review.\n    For 1–2 stars: empathize first, take responsibility, invite the reviewer to email support so you can help.\n    For 3 stars: thank them, address the concern, ask what would push it to 5.\n    For 4–5 stars: thank them genuinely and tease what's coming next. Never apologize when there's nothing to apologize for.\n\n    ");
    const QString replyPrompt = u8("App: Tally\nRating: 3/5 stars\nReview territory: %1\nReview title: —\nReview body: Nice\n\nWrite a single reply (no greeting like \"Hi\" needed; jump straight in). Return only the reply text.");
    const QString ev = QStringLiteral("Spring"), purpose = QStringLiteral("ATTRACT_NEW_USERS");

    const Case cases[] = {
        {"subtitle, empty context", [](AIService &s) { valueOf(s.generateSubtitle(QStringLiteral("Tally"), {})); },
         u8("    You are an App Store copywriter. Write a single subtitle UNDER 30 characters.     No emoji. No quotes. Punchy verbs, real value, no fluff."),
         u8("App name: Tally\nContext: —\n\nReturn ONLY the subtitle text, nothing else.")},
        {"subtitle, a space is not empty", [](AIService &s) { valueOf(s.generateSubtitle(QStringLiteral("Tally"), QStringLiteral(" "))); },
         u8("    You are an App Store copywriter. Write a single subtitle UNDER 30 characters.     No emoji. No quotes. Punchy verbs, real value, no fluff."),
         u8("App name: Tally\nContext:  \n\nReturn ONLY the subtitle text, nothing else.")},
        {"promo", [](AIService &s) { valueOf(s.generatePromoText(QStringLiteral("Tally"), QStringLiteral("Launch week"))); },
         u8("    You are an App Store promo-text writer. Write a single block of promo text UNDER 170 characters.     One paragraph. Lead with the win. No quotes, no hashtags."),
         u8("App name: Tally\nContext: Launch week\n\nReturn ONLY the promo text.")},
        {"description", [](AIService &s) { valueOf(s.generateDescription(QStringLiteral("Tally"), {})); },
         u8("    You write App Store descriptions. Open with a one-line hook. Then a short paragraph     explaining the value. Then 4-6 feature bullets starting with a bold-style label and dash.     Finish with a one-line CTA. Keep it under 1500 chars."),
         u8("App name: Tally\nElevator pitch / context: —")},
        {"screenshot headline, empty subject", [](AIService &s) { valueOf(s.generateScreenshotHeadline(QStringLiteral("Tally"), {})); },
         u8("    You write screenshot headlines for an iOS App Store gallery.     Headlines are short, vivid, benefit-led. No emoji."),
         u8("App: Tally\nScreenshot is about: the main hero screen")},
        {"headline from screenshot text, both empty", [](AIService &s) { valueOf(s.headlineFromScreenshotText({}, {})); },
         u8("    You read OCR'd text from an app screenshot and write a punchy App Store screenshot     headline + subheadline. The headline is benefit-led (what the user gets), not literal.     Headline: short, vivid, 4-7 words, no period. Subheadline: 8-12 words, supports the headline.     No emoji. No quotation marks around the output."),
         u8("App: (unnamed)\n\nUI text from the screenshot (OCR'd):\n(no text)")},
        {"keyword translation", [](AIService &s) { valueOf(s.translateKeywordToEnglish(QStringLiteral("zeiterfassung"), QStringLiteral("de"))); },
         u8("    You translate short App Store keywords into English. Return the English equivalent ONLY.\n    No quotes, no explanation. If the term is already English, return it unchanged.\n    Keep it 1-4 words. Lowercase."),
         u8("Country: DE\nKeyword: zeiterfassung\nEnglish:")},
        {"event copy, full locale code", [&](AIService &s) { valueOf(s.generateEventCopy(QStringLiteral("Tally"), ev, {}, purpose, {}, QStringLiteral("de-DE"))); },
         eventFixed + u8("CRITICAL: Write the entire event copy in German. Do NOT include English."), eventPrompt.arg(QStringLiteral("de-DE"))},
        {"event copy, territory code", [&](AIService &s) { valueOf(s.generateEventCopy(QStringLiteral("Tally"), ev, {}, purpose, {}, QStringLiteral("bra"))); },
         eventFixed + u8("CRITICAL: Write the entire event copy in Portuguese (Brazilian). Do NOT include English."), eventPrompt.arg(QStringLiteral("bra"))},
        {"event copy, English", [&](AIService &s) { valueOf(s.generateEventCopy(QStringLiteral("Tally"), ev, {}, purpose, {}, QStringLiteral("en-US"))); },
         eventFixed + u8("Write the event copy in English."), eventPrompt.arg(QStringLiteral("en-US"))},
        {"reply, Japanese", [](AIService &s) { valueOf(s.draftReviewReply(QStringLiteral("Tally"), 3, {}, QStringLiteral("Nice"), QStringLiteral("JPN"))); },
         replyFixed + u8("CRITICAL: Write the entire reply in Japanese. Do NOT include any English text — the reviewer left a review in Japanese (territory: JPN). Match their language exactly."),
         replyPrompt.arg(QStringLiteral("JPN"))},
        {"reply, territory as passed", [](AIService &s) { valueOf(s.draftReviewReply(QStringLiteral("Tally"), 3, {}, QStringLiteral("Nice"), QStringLiteral("deu"))); },
         replyFixed + u8("CRITICAL: Write the entire reply in German. Do NOT include any English text — the reviewer left a review in German (territory: deu). Match their language exactly."),
         replyPrompt.arg(QStringLiteral("deu"))},
        {"reply, no language name", [](AIService &s) { valueOf(s.draftReviewReply(QStringLiteral("Tally"), 3, {}, QStringLiteral("Nice"), QStringLiteral("USA"))); },
         replyFixed + u8("Write the reply in the same language the review body is written in (likely English)."), replyPrompt.arg(QStringLiteral("USA"))},
        {"translate reply", [](AIService &s) { valueOf(s.translateReply(QStringLiteral("Thanks!  "), QStringLiteral("BRA"))); },
         u8("    You translate App Store review replies. Translate the text to Portuguese (Brazilian).\n    Keep the tone warm and human. Don't add quotes or extra sentences. Return ONLY the translation."),
         u8("Translate to Portuguese (Brazilian):\nThanks!  ")},
        {"release notes from a git log", [](AIService &s) { valueOf(s.releaseNotesFromGitLog({}, QStringLiteral("fix: crash"), {})); },
         u8("    You translate raw git commit logs into App Store-ready \"What's New\" release notes.     Use plain English, short sentences, user-benefit focused. No commit hashes, no \"refactor\", no internals.     Audience: general users.     Format: short hook on first line, then 3-6 bullet points starting with action verbs (Added, Fixed, Improved, Faster).     Skip merge commits, version bumps, dependency updates, and tooling-only changes. Under 4000 chars."),
         u8("App: (unnamed app)\n\nGit log to translate:\nfix: crash")},
        {"release notes from screenshots", [](AIService &s) { valueOf(s.releaseNotesFromScreenshots(QStringLiteral("Tally"), {}, QStringLiteral("New button"))); },
         u8("    You analyze two app screenshots (described via OCR'd text) and produce user-facing release notes     highlighting what changed visually or functionally. Be concrete: mention specific UI labels,     new buttons, removed elements, renamed sections. No internal jargon.     Format: short headline, then 3-5 bullets starting with action verbs."),
         u8("App: Tally\n\nBEFORE screenshot — OCR text:\n(empty)\n\nAFTER screenshot — OCR text:\nNew button\n\nDescribe the user-visible changes.")},
        {"legal page", [](AIService &s) { valueOf(s.polishLegalHTML(QStringLiteral("<h1>Privacy</h1>\n<p>We keep nothing.</p>"))); },
         u8("    You are an editor polishing legal/privacy text for clarity and warm-but-professional tone.     Rules: KEEP the same HTML structure and tags. KEEP every heading and section.     Only refine the body sentences for plain English, brevity, and warmth.     Don't add new claims. Don't remove disclosures. Output VALID HTML only — no preamble."),
         u8("<h1>Privacy</h1>\n<p>We keep nothing.</p>")},
    };

    FakeModel model;
    AIService service(model.endpoint());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromUtf8(c.name).startsWith(QStringLiteral("event copy"))) {
            model.answer(QByteArray(R"({"name":"n","shortDescription":"s","longDescription":"l"})"));
        } else if (QString::fromUtf8(c.name).contains(QStringLiteral("headline"))) {
            model.answer(QByteArray(R"({"headline":"h","subheadline":"s"})"));
        } else {
            model.answer(QByteArray("ok"));
        }
        c.call(service);
        EXPECT_EQ(model.system(), c.system);
        EXPECT_EQ(model.user(), c.user);
    }
}

TEST(AIService, StructuredPromptsOfTheAnalyses) {
    FakeModel model;
    AIService service(model.endpoint());
    const QString auditSystem = u8(
        "    You are a senior App Store Optimization auditor for indie iOS/macOS developers.\n    You write surgical, specific feedback — never vague platitudes.\n    Quote actual terms from the dev's listing and from competitors.\n    Score harshly: most indie listings deserve 50-75; reserve 85+ for genuinely sharp listings.\n    Each \"Quick Win\" must be a single concrete action, like \"Add 'todo' to the subtitle — it's in 4 of 5 competitor titles and your popularity index for it is 62.\"\n    Never recommend filler words (\"app\", \"best\", \"free\"). Never recommend keyword stuffing.");

    // Audit with nothing saved and no competitors; the empty subtitle stays empty.
    model.answer(QByteArray(R"({"score":120,"verdict":"v","quickWins":[],"keywordGaps":[],"differentiators":[],"risks":[],"strategy":"s"})"));
    const auto report = valueOf(service.auditListing(QStringLiteral("Tally"), {}, QStringLiteral("timer"), QStringLiteral("Count things"),
                                                     QStringLiteral("Now faster"), {}, {}));
    EXPECT_EQ(report.score, 120);   // returned as the model wrote it
    EXPECT_EQ(model.system(), auditSystem);
    EXPECT_EQ(model.user(), u8("DEV'S LISTING:\nApp name: Tally\nSubtitle: \nKeywords field (100 chars): timer\nPromotional text: Now faster\n"
                                "Description (first 1500 chars): Count things\n\nTOP SAVED KEYWORDS (popularity 5-100, difficulty 0-100, opportunity 0-100):\n"
                                "  (none saved yet)\n\nCOMPETITIVE SET:\n(no competitor data — work from listing + keyword data alone)\n\nAudit this listing."));

    // 20 keywords: the 15 most popular, highest first, ties in the given order; 7 competitors: the first 5.
    QList<AIService::KeywordInfo> keywords;
    for (int i = 0; i < 20; ++i) keywords.append({QStringLiteral("k%1").arg(i), 40, 55, i == 3 || i == 7 ? 90 : i});
    QList<AIService::AuditCompetitor> competitors;
    for (int i = 0; i < 7; ++i) competitors.append({QStringLiteral("C%1").arg(i), QStringLiteral("sub"), QString(601, QLatin1Char('d'))});
    valueOf(service.auditListing(QStringLiteral("Tally"), {}, {}, {}, {}, keywords, competitors));
    const auto user = model.user();
    QStringList expectedLines{AIService::keywordLine(keywords[3]), AIService::keywordLine(keywords[7])};
    for (int i = 19; expectedLines.size() < 15; --i) {
        if (i != 3 && i != 7) expectedLines.append(AIService::keywordLine(keywords[i]));
    }
    EXPECT_TRUE(user.contains(QStringLiteral("opportunity 0-100):\n") + expectedLines.join(QLatin1Char('\n')) + QStringLiteral("\n\nCOMPETITIVE SET:\n")));
    EXPECT_TRUE(user.contains(QStringLiteral("Competitor 5: C4")));
    EXPECT_FALSE(user.contains(QStringLiteral("Competitor 6")));
    EXPECT_TRUE(user.endsWith(QStringLiteral("d\n\nAudit this listing.")));

    // Gap analysis: prices, placeholders, release notes cut to 400.
    model.answer(QByteArray(R"({"gaps":[],"differentiators":[],"quickWins":[],"risks":[],"positioning":"p"})"));
    valueOf(service.analyzeCompetitorGaps(QStringLiteral("Tally"), {}, QStringLiteral("Count things"), QStringLiteral("timer"),
                                          {{QStringLiteral("Counter"), QStringLiteral("2.1"), 2.99, 5, QStringLiteral("Counts"), QString(900, QLatin1Char('x'))},
                                           {QStringLiteral("Free One"), QStringLiteral("1.0"), 0, 0, {}, {}}}));
    EXPECT_EQ(model.user(), u8("MY APP: Tally\nSubtitle: —\nKeywords: timer\nDescription:\nCount things\n\nCOMPETITORS:\n"
                                "[Competitor 1] Counter · v2.1 · $2.99 · 5 screenshots\nDescription: Counts\nWhat's new: ") +
                                QString(400, QLatin1Char('x')) +
                                u8("\n\n[Competitor 2] Free One · v1.0 · Free · 0 screenshots\nDescription: \nWhat's new: —\n\n"
                                    "Identify gaps, differentiators, quick wins, risks, and recommend a one-sentence positioning."));
    valueOf(service.analyzeCompetitorGaps({}, {}, {}, {}, {}));
    EXPECT_EQ(model.user(), u8("MY APP: (unnamed)\nSubtitle: —\nKeywords: —\nDescription:\n—\n\nCOMPETITORS:\n\n\n"
                                "Identify gaps, differentiators, quick wins, risks, and recommend a one-sentence positioning."));

    // Feature parity.
    model.answer(QByteArray(R"({"rows":[{"name":"Cloud sync","competitorIndices":[0,9],"inMyApp":true}],"insight":"i"})"));
    const auto parity = valueOf(service.buildFeatureParity({}, {}, {{QStringLiteral("Counter"), {}}, {QStringLiteral("Timer"), QStringLiteral("Start")}}));
    EXPECT_EQ(parity.rows.value(0).competitorIndices, (QList<qint64>{0, 9}));
    EXPECT_EQ(model.system(), u8("    You build feature-parity matrices for indie developers. Read the developer's app description     and each competitor's OCR'd screenshot text. Identify 10-15 DISTINCT features that span the     entire set. For each feature, list which competitors (1-based indices) mention it, and whether     the developer's app appears to have it. Features must be concrete noun phrases — not categories.     The insight should call out the most strategically interesting gap, in one sentence."));
    EXPECT_EQ(model.user(), u8("MY APP: (unnamed)\nDescription: (none)\n\nCOMPETITORS (with OCR'd screenshot text):\n"
                                "[Competitor 1] Counter\n(no text extracted)\n\n[Competitor 2] Timer\nStart"));

    // Screenshot reading and the weekly digest take their texts whole.
    model.answer(QByteArray(R"({"features":[],"headlines":[],"themes":[],"positioning":"p"})"));
    valueOf(service.analyzeCompetitorScreenshots(QStringLiteral("Counter"), {}));
    EXPECT_EQ(model.user(), u8("Competitor: Counter\n\nScreenshot OCR text (each block is one screenshot):\n(no text extracted)"));
    model.answer(QByteArray(R"({"overview":"o","actions":[],"watchlist":[]})"));
    valueOf(service.digestCompetitorWeek(QString()));
    EXPECT_EQ(model.user(), u8("Last 7 days of competitor changes:\n\n"));

    // Review summary: the total count, at most 60 lines.
    model.answer(QByteArray(R"({"sentiment":"s","loving":[],"complaints":[],"requests":[]})"));
    QList<AIService::ReviewInfo> reviews;
    for (int i = 0; i < 75; ++i) reviews.append({4, QStringLiteral("Great"), QStringLiteral("Love it"), QStringLiteral("FRA")});
    valueOf(service.summarizeReviews(QStringLiteral("Tally"), reviews));
    EXPECT_TRUE(model.user().startsWith(u8("App: Tally\n75 review(s) — showing up to 60 below.\n\n[1] (4/5, FRA) Great: Love it\n[2] ")));
    EXPECT_TRUE(model.user().endsWith(u8("[60] (4/5, FRA) Great: Love it\n\nProduce a structured summary that captures the themes — not a per-review breakdown.")));
    EXPECT_FALSE(model.user().contains(QStringLiteral("[61]")));
}

TEST(AIService, SendsTheResultSchemaAsTheResponseFormat) {
    FakeModel model(R"({"keywords":["focus","Focus","timer"]})");
    AIService service(model.endpoint());
    const auto list = valueOf(service.suggestKeywords(QStringLiteral("Tally"), {}, QStringLiteral("timer")));
    EXPECT_EQ(list.keywords, (QStringList{QStringLiteral("focus"), QStringLiteral("Focus"), QStringLiteral("timer")}));   // unchanged
    EXPECT_EQ(model.system(), u8("    You are an ASO keyword strategist. Suggest concise keywords."));
    EXPECT_EQ(model.user(), u8("App: Tally\nDescription: —\nExisting keywords (avoid duplicates): timer"));
    const QByteArray expected =
        R"("response_format":{"type":"json_schema","json_schema":{"name":"KeywordList","schema":{"type":"object","properties":{"keywords":{"type":"array","description":"10-15 high-intent ASO keywords. Single words or short two-word phrases. Lowercase. No duplicates. No filler like 'app', 'best', 'free'.","items":{"type":"string"}}},"required":["keywords"],"additionalProperties":false},"strict":true}})";
    EXPECT_TRUE(model.chats().last().body.contains(expected)) << model.chats().last().body.toStdString();
}

TEST(AIService, CleansTextAnswers) {
    struct Case {
        const char *name;
        QString answer;
        std::function<QCoro::Task<QString>(AIService &)> call;
        QString expected;
    };
    const QString thirty(30, QLatin1Char('a'));
    const Case cases[] = {
        {"subtitle: quotes and blank lines", QStringLiteral("\n  \"Count anything, fast\"  \n"),
         [](AIService &s) { return s.generateSubtitle(QStringLiteral("Tally"), {}); }, QStringLiteral("Count anything, fast")},
        {"subtitle: 30 characters stay", thirty, [](AIService &s) { return s.generateSubtitle(QStringLiteral("Tally"), {}); }, thirty},
        {"subtitle: 31 are cut", thirty + QLatin1Char('b'), [](AIService &s) { return s.generateSubtitle(QStringLiteral("Tally"), {}); }, thirty},
        {"keyword translation: cut to 60", QString(70, QLatin1Char('t')),
         [](AIService &s) { return s.translateKeywordToEnglish(QStringLiteral("zeit"), QStringLiteral("de")); }, QString(60, QLatin1Char('t'))},
        {"description: trimmed, not cut, quotes kept", QStringLiteral("\n\n\"Hook\"\n\nBody ") + QString(1600, QLatin1Char('x')) + QStringLiteral("\n"),
         [](AIService &s) { return s.generateDescription(QStringLiteral("Tally"), {}); },
         QStringLiteral("\"Hook\"\n\nBody ") + QString(1600, QLatin1Char('x'))},
        {"reply: inner line breaks stay", QStringLiteral("\n\nThanks!\nMore soon.\n\n"),
         [](AIService &s) { return s.draftReviewReply(QStringLiteral("Tally"), 5, {}, {}, QStringLiteral("USA")); }, QStringLiteral("Thanks!\nMore soon.")},
    };
    FakeModel model;
    AIService service(model.endpoint());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.answer(c.answer);
        EXPECT_EQ(valueOf(c.call(service)), c.expected);
    }
}

TEST(AIService, EventCopyIsCutToTheStoreLimits) {
    const QString name34 = QStringLiteral("Spring sprint: double focus points");
    ASSERT_EQ(name34.size(), 34);
    FakeModel model(QJsonDocument(QJsonObject{{QStringLiteral("name"), name34},
                                              {QStringLiteral("shortDescription"), QString(51, QLatin1Char('s'))},
                                              {QStringLiteral("longDescription"), QStringLiteral(" ") + QString(99, QLatin1Char('l'))}})
                        .toJson(QJsonDocument::Compact));
    AIService service(model.endpoint());
    const auto copy = valueOf(service.generateEventCopy(QStringLiteral("Tally"), {}, {}, {}, {}, QStringLiteral("en-US")));
    EXPECT_EQ(copy.name, name34.left(30));
    EXPECT_EQ(copy.shortDescription, QString(50, QLatin1Char('s')));
    EXPECT_EQ(copy.longDescription, QStringLiteral(" ") + QString(99, QLatin1Char('l')));   // not trimmed
}

TEST(AIService, TranslateReplyWithoutALanguageAsksNothing) {
    FakeModel model;
    AIService service(model.endpoint());
    for (const auto &territory : {QStringLiteral("CAN"), QStringLiteral("IND"), QString()}) {
        EXPECT_EQ(valueOf(service.translateReply(QStringLiteral("Thanks!  "), territory)), QStringLiteral("Thanks!  "));
    }
    EXPECT_TRUE(model.chats().isEmpty());
}

TEST(AIService, LongInputsAreCapped) {
    FakeModel model;
    AIService service(model.endpoint());
    QString log;
    for (int i = 0; log.size() <= AIService::gitLogLimit; ++i) log += QStringLiteral("abc1234 Fix bug number %1\n").arg(i);
    EXPECT_TRUE(AIService::gitLogNotice(QStringLiteral("short log")).isEmpty());
    const auto notice = AIService::gitLogNotice(log);
    valueOf(service.releaseNotesFromGitLog(QStringLiteral("Tally"), log, QStringLiteral("power users")));
    const auto sent = model.user().mid(QStringLiteral("App: Tally\n\nGit log to translate:\n").size());
    // Said before Generate as after it: what a press sends.
    EXPECT_EQ(notice, QStringLiteral("The git log is long: Generate sends only its first %1 characters to the model.").arg(sent.size()));
    EXPECT_LE(sent.size(), AIService::gitLogLimit);
    EXPECT_TRUE(log.startsWith(sent + QLatin1Char('\n')));   // whole lines from the top
    EXPECT_TRUE(model.system().contains(QStringLiteral("Audience: power users.")));

    const auto before = model.chats().size();
    const auto error = errorOf(service.polishLegalHTML(QString(AIService::legalHTMLLimit + 1, QLatin1Char('p'))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AIError::Kind::InputTooLong);
    EXPECT_EQ(model.chats().size(), before);
}

TEST(AIService, FailuresReachTheCaller) {
    struct Case {
        const char *name;
        FakeServer::Response response;
        AIError::Kind kind;
        QString description;   // empty: not checked
    };
    auto slow = FakeModel::completion(QStringLiteral("late"));
    FakeServer::Response late = FakeServer::json(slow);
    late.gate = std::make_shared<FakeServer::Gate>();   // answers once the limit has been met
    const Case cases[] = {
        {"server error", FakeServer::text("model crashed", 500), AIError::Kind::Http, QStringLiteral("The on-device model returned HTTP 500.\nmodel crashed")},
        {"not a completion", FakeServer::json(R"({"object":"error"})"), AIError::Kind::BadResponse, {}},
        {"not JSON", FakeServer::text("<html>", 200, "text/html"), AIError::Kind::BadResponse, {}},
        {"refusal", FakeServer::json(R"({"choices":[{"message":{"role":"assistant","content":null,"refusal":"No."}}]})"), AIError::Kind::Refused,
         QStringLiteral("The on-device model declined to answer: No.")},
        {"redirect elsewhere", [] { auto r = FakeServer::json("", 302); r.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://192.0.2.1/v1/chat/completions"))); return r; }(),
         AIError::Kind::Http, {}},
        {"too slow", late, AIError::Kind::TimedOut, {}},
        {"trickling a byte at a time", [] {
             auto r = FakeServer::json(FakeModel::completion(QStringLiteral("Count anything")) + QByteArray(300, ' '));
             r.trickle = 10ms;   // each byte resets the idle timeout; the deadline ends it
             return r;
         }(),
         AIError::Kind::TimedOut, {}},

        {"cut off at the length limit",
         FakeServer::json(R"({"choices":[{"message":{"role":"assistant","content":"Count anything, fa"},"finish_reason":"length"}]})"),
         AIError::Kind::CutOff, {}},
    };
    FakeModel model;
    AIService service(model.endpoint());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the answers meant to be late meet a short limit; the others have all the time they need.
        service.setRequestTimeout(c.kind == AIError::Kind::TimedOut ? 300ms : std::chrono::milliseconds(patientMs));
        model.server.on("POST", "/v1/chat/completions", c.response);
        const auto error = errorOf(service.generateSubtitle(QStringLiteral("Tally"), {}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind) << error->description().toStdString();
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error->description(), c.description);
        }
        if (c.response.gate) c.response.gate->open();
    }

    // An answer past the size limit is refused unread, whatever its content.
    model.server.on("POST", "/v1/chat/completions", FakeServer::json(FakeModel::completion(QString(3 * 1024 * 1024, QLatin1Char('a')))));
    AIService roomy(model.endpoint());
    const auto flood = errorOf(roomy.generateSubtitle(QStringLiteral("Tally"), {}));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->kind(), AIError::Kind::TooLarge);
    EXPECT_EQ(flood->description(), QStringLiteral("The on-device model's answer was larger than 2 MB; it wasn't read."));

    AIService unreachable(AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort())), {}});
    const auto error = errorOf(unreachable.generateDescription(QStringLiteral("Tally"), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AIError::Kind::Unreachable);
}

TEST(AIService, StructuredAnswersThatDoNotFitFail) {
    struct Case {
        const char *name;
        QByteArray answer;
        QString detail;
    };
    const Case cases[] = {
        {"missing field", R"({"gaps":[],"differentiators":[],"quickWins":[],"positioning":"p"})", QStringLiteral("has no field \"risks\"")},
        {"text for a list", R"({"gaps":"a","differentiators":[],"quickWins":[],"risks":[],"positioning":"p"})", QStringLiteral("field \"gaps\" is not a list")},
        {"number in a text list", R"({"gaps":["a",2],"differentiators":[],"quickWins":[],"risks":[],"positioning":"p"})",
         QStringLiteral("field \"gaps\" item 2 is not a text")},
        {"null text", R"({"gaps":[],"differentiators":[],"quickWins":[],"risks":[],"positioning":null})", QStringLiteral("field \"positioning\" is not a text")},
        {"not JSON", "Here are your gaps: …", QStringLiteral("it is not JSON")},
        {"a list, not an object", "[]", QStringLiteral("is not an object")},
    };
    FakeModel model;
    AIService service(model.endpoint());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.answer(c.answer);
        const auto error = errorOf(service.analyzeCompetitorGaps(QStringLiteral("Tally"), {}, {}, {}, {}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AIError::Kind::BadStructure);
        EXPECT_TRUE(error->description().startsWith(QStringLiteral("The on-device model's answer doesn't fit CompetitorGapAnalysis: ")));
        EXPECT_TRUE(error->description().contains(c.detail)) << error->description().toStdString();
    }
}

TEST(AIService, DestroyingTheServiceCancelsItsRequests) {
    FakeModel model;
    auto slow = FakeServer::json(FakeModel::completion(QStringLiteral("late")));
    slow.gate = std::make_shared<FakeServer::Gate>();   // never answered while the service lives
    model.server.on("POST", "/v1/chat/completions", slow);
    auto *service = new AIService(model.endpoint());
    auto task = service->generateSubtitle(QStringLiteral("Tally"), {});
    // Let the request reach the server before the service goes away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.chats().isEmpty(); }, patientMs));
    ASSERT_EQ(model.chats().size(), 1);
    delete service;
    const auto error = errorOf(std::move(task));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AIError::Kind::Cancelled);
}
