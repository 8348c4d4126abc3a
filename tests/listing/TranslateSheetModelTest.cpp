/*
 * Runs TranslateSheetModel against a fake model server and checks what it sends, what it stores
 * and what it tells the user. Each test starts from the draft saved in SetUp, adds locale rows,
 * scripts the chat answers, builds the sheet with makeSheet and runs translateSelected to its end
 * through awaitSync. Rows and server answers are in place before makeSheet, which waits for the
 * availability check. The clock is advanced by hand before a run whose timestamps matter, so a
 * touched row can be told from an untouched one.
 */
#include "listing/TranslateSheetModel.h"
#include "ListingFixture.h"
#include "ai/FakeModel.h"
#include "support/Patience.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// A model answer with every field marked by its locale, such as "Name ja" or "kw ja", so a stored
// text shows which answer and which field it came from. An empty subtitle argument means the
// default "Sub ja"; it can't produce an empty subtitle.
QByteArray translation(const QString &code, const QString &subtitle = {}) {
    const QJsonObject result{{QStringLiteral("appName"), QStringLiteral("Name ") + code},
                             {QStringLiteral("subtitle"), subtitle.isEmpty() ? QStringLiteral("Sub ") + code : subtitle},
                             {QStringLiteral("promoText"), QStringLiteral("Promo ") + code},
                             {QStringLiteral("keywords"), QStringLiteral("kw ") + code},
                             {QStringLiteral("appDescription"), QStringLiteral("Desc ") + code},
                             {QStringLiteral("whatsNew"), QStringLiteral("New ") + code}};
    return FakeModel::completion(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
}

struct TranslateRun : ListingFixture {
    FakeModel model;
    MetadataDraft draft;

    void SetUp() override {
        ListingFixture::SetUp();
        draft = addDraft(QStringLiteral("Acme"), 30);
        // Subtitle and promo text aren't set here, and the first test expects the prompt to show a
        // dash for each. The bullets and blank line in the description show that its layout
        // reaches the prompt unchanged.
        draft.appName = QStringLiteral("Tide Chart");
        draft.keywords = QStringLiteral("tide,surf");
        draft.appDescription = QStringLiteral("Hook.\n\n\u2022 One\n\u2022 Two");
        draft.whatsNew = QStringLiteral("Fixes");
        ASSERT_FALSE(store.save(draft));
    }

    // The check counts as done whether the model turned out usable or not, so a test that wants
    // another answer from /v1/models must register it before this call.
    std::unique_ptr<TranslateSheetModel> makeSheet() {
        auto sheet = std::make_unique<TranslateSheetModel>(store, draft.id, model.endpoint(), clock);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->ai().isAvailabilityChecked(); }, patientMs));
        return sheet;
    }

    static QJsonObject chatBody(const FakeServer::Request &request) { return QJsonDocument::fromJson(request.body).object(); }
    // Index 0 holds the instructions and index 1 the prompt. Qt's JSON lookups give empty values
    // for whatever is missing, so a malformed body or a bad index ends as an empty string.
    static QString messageOf(const FakeServer::Request &request, int index) {
        return chatBody(request).value(QStringLiteral("messages")).toArray().at(index).toObject().value(QStringLiteral("content")).toString();
    }
    static QString targetOf(const FakeServer::Request &request) {
        const auto prompt = messageOf(request, 1);
        // Section 1 is the second line, since sections count from 0. For "Target locale: fr-FR"
        // the cut below leaves "fr-FR"; it goes by the prefix's length alone and doesn't check the
        // text.
        const auto line = prompt.section(QLatin1Char('\n'), 1, 1);
        return line.mid(QStringLiteral("Target locale: ").size());
    }
};

}

TEST_F(TranslateRun, TranslatesTickedLocalesInCodeOrderEachInAFreshConversation) {
    const auto fr = addLocale(draft, QStringLiteral("fr-FR"));
    const auto de = addLocale(draft, QStringLiteral("de-DE"), QStringLiteral("Alt"));
    addLocale(draft, QStringLiteral("ja"));
    // Answering by the locale in the request, not by turn, means a wrong order shows up in the
    // checks on order and not as mixed-up texts.
    model.server.onHandler("POST", "/v1/chat/completions", [](const FakeServer::Request &request) {
        return FakeServer::json(translation(targetOf(request)));
    });
    auto sheet = makeSheet();
    ASSERT_FALSE(sheet->unavailableReason()) << *sheet->unavailableReason();

    QStringList listed;
    for (const auto &locale : sheet->listedLocales()) listed.append(locale.locale);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("de-DE"), QStringLiteral("fr-FR"), QStringLiteral("ja")}));
    EXPECT_EQ(sheet->translateButtonTitle(), QStringLiteral("Translate 0 locales"));
    EXPECT_FALSE(sheet->canTranslate());

    // Ticked in the reverse of code order, so the de-DE first result below can't come from the
    // order of ticking.
    sheet->setSelected(QStringLiteral("fr-FR"), true);
    sheet->setSelected(QStringLiteral("de-DE"), true);
    EXPECT_EQ(sheet->translateButtonTitle(), QStringLiteral("Translate 2 locales"));
    QStringList progress;
    QObject::connect(sheet.get(), &TranslateSheetModel::changed, [&] {
        // The signal can fire more than once with the same text, so only a change from the last
        // one is kept.
        if (sheet->progressText() && (progress.isEmpty() || progress.last() != *sheet->progressText())) progress.append(*sheet->progressText());
    });
    clock.advance(600);
    awaitSync(sheet->translateSelected());

    EXPECT_EQ(progress, (QStringList{QStringLiteral("Translating de-DE (1 / 2)\u2026"), QStringLiteral("Translating fr-FR (2 / 2)\u2026")}));
    EXPECT_FALSE(sheet->progressText());
    EXPECT_EQ(sheet->statusMessage(), QStringLiteral("Done. Translated 2 locales."));
    EXPECT_FALSE(sheet->statusIsFailure());
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_EQ(sheet->selection().size(), 2);   // the sheet stays as it was

    const auto chats = model.chats();
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(targetOf(chats[0]), QStringLiteral("de-DE"));
    EXPECT_EQ(targetOf(chats[1]), QStringLiteral("fr-FR"));
    for (const auto &chat : chats) {
        const auto body = chatBody(chat);
        // One instruction and one prompt. A conversation carried on from de-DE would bring its
        // earlier messages into the fr-FR request.
        EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().size(), 2);   // nothing carried over
        EXPECT_EQ(body.value(QStringLiteral("response_format")).toObject().value(QStringLiteral("json_schema")).toObject()
                      .value(QStringLiteral("name")).toString(), QStringLiteral("TranslatedMetadata"));
    }
    // The comparison is exact, down to the runs of spaces between sentences.
    EXPECT_EQ(messageOf(chats[0], 0),
              QStringLiteral("    You are a professional App Store metadata localizer.     Translate from en-US to de-DE, but DON'T "
                             "translate literally \u2014 adapt for the target market's culture, conventions, idioms, and ASO "
                             "patterns.     Respect App Store character limits strictly. Never use emoji. Never use quotation "
                             "marks around the output."));
    EXPECT_EQ(messageOf(chats[1], 1),
              QStringLiteral("Source locale: en-US\nTarget locale: fr-FR\n\nSource app name: Tide Chart\nSource subtitle: \u2014\n"
                             "Source promo text: \u2014\nSource keywords: tide,surf\nSource description:\nHook.\n\n\u2022 One\n"
                             "\u2022 Two\nSource what's new:\nFixes\n\nLocalize every field to fr-FR. Return only the structured output."));

    // Read again from the store, because fr is the copy made before the run.
    const auto storedFr = *store.fetch<LocaleMetadata>(fr.id);
    EXPECT_EQ(storedFr.appName, QStringLiteral("Name fr-FR"));
    EXPECT_EQ(storedFr.whatsNew, QStringLiteral("New fr-FR"));
    EXPECT_EQ(storedFr.updatedAt, clock.now());
    EXPECT_EQ(store.fetch<LocaleMetadata>(de.id)->keywords, QStringLiteral("kw de-DE"));
    // Translating a locale also moves the draft's own timestamp.
    EXPECT_EQ(stored(draft).updatedAt, clock.now());
}

TEST_F(TranslateRun, AFailedLocaleKeepsItsTextsAndTheClosingLineNamesIt) {
    const auto de = addLocale(draft, QStringLiteral("de-DE"));
    auto fr = addLocale(draft, QStringLiteral("fr-FR"), QStringLiteral("Marée"));
    const auto ja = addLocale(draft, QStringLiteral("ja"));
    const QString longSubtitle = QStringLiteral("x").repeated(45);
    // The answers are used one per request, so this relies on code order: de-DE gets the
    // 45-character subtitle, fr-FR the 500 and ja a normal answer. The last one shows that a
    // failure doesn't stop the run.
    model.server.on("POST", "/v1/chat/completions",
                    QList<FakeServer::Response>{FakeServer::json(translation(QStringLiteral("de-DE"), longSubtitle)),
                                                FakeServer::text("model crashed", 500),
                                                FakeServer::json(translation(QStringLiteral("ja")))});
    auto sheet = makeSheet();
    sheet->selectAll();
    EXPECT_EQ(sheet->translateButtonTitle(), QStringLiteral("Translate 3 locales"));
    QStringList statuses;
    QObject::connect(sheet.get(), &TranslateSheetModel::changed, [&] {
        if (sheet->statusMessage() && (statuses.isEmpty() || statuses.last() != *sheet->statusMessage())) statuses.append(*sheet->statusMessage());
    });
    clock.advance(600);
    awaitSync(sheet->translateSelected());

    // Only the failure and the closing line set a status; the locales that succeed add none.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_TRUE(statuses[0].startsWith(QStringLiteral("Failed on fr-FR: "))) << statuses[0];
    EXPECT_TRUE(statuses[0].contains(QStringLiteral("500"))) << statuses[0];
    // Three were ticked and one failed, which leaves 2 of 3.
    EXPECT_TRUE(sheet->statusMessage()->startsWith(QStringLiteral("Done. Translated 2 of 3 locales. Failed: fr-FR ("))) << *sheet->statusMessage();
    EXPECT_TRUE(sheet->statusIsFailure());

    EXPECT_EQ(store.fetch<LocaleMetadata>(de.id)->subtitle, longSubtitle);   // stored whole, never cut
    EXPECT_EQ(store.fetch<LocaleMetadata>(ja.id)->appName, QStringLiteral("Name ja"));
    const auto storedFr = *store.fetch<LocaleMetadata>(fr.id);
    EXPECT_EQ(storedFr.appName, QStringLiteral("Marée"));
    EXPECT_EQ(storedFr.updatedAt, fr.updatedAt);
}

TEST_F(TranslateRun, ARunWhereEverythingFailsChangesNoTimestamp) {
    const auto de = addLocale(draft, QStringLiteral("de-DE"));
    // The request itself succeeds here; it is the reply's content that can't be read as a
    // translation.
    model.server.on("POST", "/v1/chat/completions", FakeServer::json(FakeModel::completion(QStringLiteral("not json"))));
    auto sheet = makeSheet();
    sheet->setSelected(QStringLiteral("de-DE"), true);
    clock.advance(600);
    awaitSync(sheet->translateSelected());

    // The noun follows the total, not the count translated: 0 of 1 is still "locale".
    EXPECT_TRUE(sheet->statusMessage()->startsWith(QStringLiteral("Done. Translated 0 of 1 locale. Failed: de-DE ("))) << *sheet->statusMessage();
    EXPECT_EQ(store.fetch<LocaleMetadata>(de.id)->updatedAt, de.updatedAt);
    // With nothing translated, the draft keeps its timestamp too.
    EXPECT_EQ(stored(draft).updatedAt, draft.updatedAt);
}

TEST_F(TranslateRun, AnUnavailableModelNeverEnablesTranslate) {
    addLocale(draft, QStringLiteral("de-DE"));
    addLocale(draft, QStringLiteral("xx-XX"));
    model.server.on("GET", "/v1/models", FakeServer::text("", 500));
    auto sheet = makeSheet();
    ASSERT_TRUE(sheet->unavailableReason());
    EXPECT_FALSE(sheet->unavailableReason()->isEmpty());
    sheet->selectAll();
    // The title counts ticks even while the button is disabled.
    EXPECT_EQ(sheet->translateButtonTitle(), QStringLiteral("Translate 2 locales"));
    EXPECT_FALSE(sheet->canTranslate());
    // Called directly, past the disabled button, the run must still send no chat request.
    awaitSync(sheet->translateSelected());
    EXPECT_TRUE(model.chats().isEmpty());
    sheet->clearSelection();
    EXPECT_EQ(sheet->translateButtonTitle(), QStringLiteral("Translate 0 locales"));
}

TEST_F(TranslateRun, ClosingLines) {
    EXPECT_EQ(TranslateSheetModel::doneLine(1, {}, {}), QStringLiteral("Done. Translated 1 locale."));
    EXPECT_EQ(TranslateSheetModel::doneLine(3, {}, {}), QStringLiteral("Done. Translated 3 locales."));
    // The first argument is the number tried, so 3 with two failures gives 1 of 3. The failed
    // codes are joined with commas and the error text follows once for all of them.
    EXPECT_EQ(TranslateSheetModel::doneLine(3, {QStringLiteral("de-DE"), QStringLiteral("ja")}, QStringLiteral("timed out")),
              QStringLiteral("Done. Translated 1 of 3 locales. Failed: de-DE, ja (timed out)."));
    // An app name alone counts as content, while a description alone doesn't.
    EXPECT_TRUE(TranslateSheetModel::hasContent([] { auto l = LocaleMetadata::create(QStringLiteral("ja")); l.appName = QStringLiteral("A"); return l; }()));
    EXPECT_FALSE(TranslateSheetModel::hasContent([] { auto l = LocaleMetadata::create(QStringLiteral("ja")); l.appDescription = QStringLiteral("D"); return l; }()));
}
