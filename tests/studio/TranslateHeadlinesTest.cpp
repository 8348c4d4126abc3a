/*
 * Drives the headline translation model against a fake chat endpoint and checks the headlines left
 * in the locale entries, the status line and how many questions went out. The tests store a
 * project and usually some entries first, then build the model, tick locales and wait for the run
 * to end. A locale that fails is named in the closing line and doesn't stop the run.
 */
#include "studio/TranslateHeadlinesModel.h"

#include "ai/AIService.h"
#include "ai/FakeModel.h"
#include "studio/StudioFixture.h"
#include "support/Patience.h"

#include <QTest>

namespace {

struct Translate : StudioFixture {
    FakeModel fake{R"({"headline":"Schneller liefern","subheadline":"Gebaut f\u00fcr Indies."})"};

    std::unique_ptr<TranslateHeadlinesModel> makeModel(const ScreenshotProject &project) {
        auto *service = new AIService(fake.endpoint());
        // The model is handed a service whose availability check has ended. EXPECT, not ASSERT,
        // because ASSERT can't be used in a function that returns a value; a timeout is recorded
        // and the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return service->isAvailabilityChecked(); }, patientMs));
        return std::make_unique<TranslateHeadlinesModel>(store, project.id, service);
    }
};

}

TEST_F(Translate, TranslatesTickedLocalesInCodeOrderAndCountsOutcomes) {
    auto project = addProject(QString(), 5);
    addEntry(project, QStringLiteral("ja"), QStringLiteral("old"));
    addEntry(project, QStringLiteral("de-DE"));
    addEntry(project, QStringLiteral("fr-FR"));
    auto model = makeModel(project);
    QStringList codes;
    for (const auto &entry : model->entries()) codes << entry.locale;
    EXPECT_EQ(codes, (QStringList{"de-DE", "fr-FR", "ja"}));
    EXPECT_EQ(model->translateButtonTitle(), QStringLiteral("Translate 0 locales"));
    EXPECT_FALSE(model->canTranslate());
    // Ticked in the reverse of code order, so the last question being for "ja" shows that the run
    // follows the codes and not the ticks.
    model->setSelected(QStringLiteral("ja"), true);
    EXPECT_EQ(model->translateButtonTitle(), QStringLiteral("Translate 1 locale"));
    model->setSelected(QStringLiteral("de-DE"), true);
    ASSERT_TRUE(model->canTranslate());

    QCoro::waitFor(model->translateSelected());
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Done. Translated 2 locales."));
    EXPECT_FALSE(model->progressText());
    EXPECT_FALSE(model->isRunning());
    ASSERT_EQ(fake.chats().size(), 2);
    // The last question was for "ja", the first for "de-DE".
    EXPECT_TRUE(fake.system().contains(QStringLiteral("from en-US to ja.")));
    EXPECT_EQ(fake.user(), QStringLiteral("App: (unnamed)\nSource headline: The fastest way to ship.\n"
                                          "Source subheadline: Beautiful, native, and built for indie devs."));
    for (const auto &entry : model->entries()) {
        // The locale left unticked keeps its empty headline.
        if (entry.locale == QStringLiteral("fr-FR")) EXPECT_EQ(entry.headline, QString());
        else EXPECT_EQ(entry.headline, QStringLiteral("Schneller liefern"));
    }
}

TEST_F(Translate, AFailureIsNamedAndTheRunGoesOn) {
    auto project = addProject(QStringLiteral("Focus"), 5);
    addEntry(project, QStringLiteral("de-DE"));
    addEntry(project, QStringLiteral("fr-FR"));
    addEntry(project, QStringLiteral("ja"));
    // The answers are used up in request order: de-DE gets A, fr-FR the 500 and ja C. Asking again
    // after the 500 would give C to fr-FR and break the checks below.
    fake.server.on("POST", "/v1/chat/completions",
                   QList<FakeServer::Response>{FakeServer::json(FakeModel::completion(R"({"headline":"A","subheadline":"B"})")),
                                               FakeServer::text("overloaded", 500),
                                               FakeServer::json(FakeModel::completion(R"({"headline":"C","subheadline":"D"})"))});
    auto model = makeModel(project);
    model->selectAll();
    QCoro::waitFor(model->translateSelected());
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Done. Translated 2 of 3 locales. Failed on fr-FR."));
    EXPECT_TRUE(model->statusIsFailure());
    const auto entries = model->entries();
    EXPECT_EQ(entries[0].headline, QStringLiteral("A"));
    EXPECT_EQ(entries[1].headline, QString());
    EXPECT_EQ(entries[2].headline, QStringLiteral("C"));
}

TEST_F(Translate, ALoneLocaleThatFailsIsCountedInTheSingular) {
    auto project = addProject(QStringLiteral("Focus"), 5);
    addEntry(project, QStringLiteral("de-DE"));
    fake.server.on("POST", "/v1/chat/completions", FakeServer::text("overloaded", 500));
    auto model = makeModel(project);
    model->selectAll();
    QCoro::waitFor(model->translateSelected());
    // The noun follows the total, not the number translated: 0 of 1 gives "locale".
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Done. Translated 0 of 1 locale. Failed on de-DE."));
}

TEST_F(Translate, NothingTickedEndsAtOnce) {
    auto project = addProject(QStringLiteral("Focus"), 5);
    auto model = makeModel(project);
    QCoro::waitFor(model->translateSelected());
    // With nothing ticked there is no "of" part, and no question is sent.
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Done. Translated 0 locales."));
    EXPECT_TRUE(fake.chats().isEmpty());
}

TEST_F(Translate, AProjectDeletedDuringTheRunIsNoSuccess) {
    auto project = addProject(QStringLiteral("Focus"), 5);
    addEntry(project, QStringLiteral("de-DE"));
    addEntry(project, QStringLiteral("fr-FR"));
    auto model = makeModel(project);
    model->selectAll();
    // The project goes away once the first locale is done.
    QObject::connect(model.get(), &TranslateHeadlinesModel::changed, model.get(), [&] {
        // "(2 / 2)" shows up once the run has moved on to fr-FR. The signal can come again with
        // the same progress, so the fetch keeps the removal to one time.
        if (model->progressText() && model->progressText()->contains(QStringLiteral("(2 / 2)")) &&
            store.fetch<ScreenshotProject>(project.id)) {
            EXPECT_FALSE(store.remove(project.id));
        }
    });
    QCoro::waitFor(model->translateSelected());
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Done. Translated 1 of 2 locales. Failed on fr-FR."));
    EXPECT_TRUE(model->statusIsFailure());
    // Only de-DE was asked about: fr-FR is counted as failed without a question, since its project
    // is gone.
    EXPECT_EQ(fake.chats().size(), 1);
}
