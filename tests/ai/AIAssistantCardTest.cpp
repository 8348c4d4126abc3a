#include "ai/views/AIAssistantCard.h"
#include "FakeModel.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

struct CardView {
    TempFolder folder;
    ObjectStore store;
    FakeModel model;
    MetadataDraft draft;

    explicit CardView(const QString &appName = QStringLiteral("Tally")) {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        draft = MetadataDraft::create(QStringLiteral("Tally project"));
        draft.appName = appName;
        draft.keywords = QStringLiteral("timer");
        EXPECT_FALSE(store.insert(draft));
    }
};

void waitCardChecked(AIAssistantCard &card) {
    if (card.model().ai().isAvailabilityChecked()) return;
    QSignalSpy spy(&card.model().ai(), &AIService::availabilityChecked);
    ASSERT_TRUE(spy.wait(patientMs));
}

void finishCard(AIAssistantCard &card) {
    QSignalSpy spy(&card.model(), &AIAssistantCardModel::changed);
    while (card.model().isGenerating()) ASSERT_TRUE(spy.wait(patientMs));
}

QImage render(QWidget &widget) {
    widget.resize(520, widget.heightForWidth(520) > 0 ? widget.heightForWidth(520) : widget.sizeHint().height());
    if (widget.layout()) widget.layout()->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    if (!qEnvironmentVariableIsEmpty("TOLVAREN_SAVE_RENDERS")) {
        image.save(qEnvironmentVariable("TOLVAREN_SAVE_RENDERS") + QLatin1Char('/') + widget.objectName() + QStringLiteral(".png"));
    }
    return image;
}

}

TEST(AIAssistantCardView, UnavailableShowsOnlyTheReason) {
    CardView f;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const int port = closed.serverPort();
    closed.close();
    AIAssistantCard card(f.store, f.draft.id, AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)), {}});
    card.setObjectName(QStringLiteral("card-unavailable"));
    card.show();
    waitCardChecked(card);
    EXPECT_TRUE(card.unavailableArea()->isVisible());
    EXPECT_FALSE(card.generateButton()->isVisible());
    QStringList texts;
    for (auto *label : card.unavailableArea()->findChildren<QLabel *>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("On-device model unavailable")));
    // What happened, not a switch that doesn't exist.
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Nothing answers at http://127.0.0.1:%1/v1. Start the model server, or check the "
                                                 "address in Settings → On-device model.")
                                   .arg(port)))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(render(card).isNull());
}

TEST(AIAssistantCardView, GenerateThenApplyFromTheControls) {
    CardView f;
    f.model.answer(QByteArray("Count anything, fast"));
    AIAssistantCard card(f.store, f.draft.id, f.model.endpoint());
    card.setObjectName(QStringLiteral("card-result"));
    card.show();
    waitCardChecked(card);
    ASSERT_TRUE(card.generateButton()->isVisible());

    QStringList labels;
    for (int i = 0; i < card.actionPicker()->count(); ++i) labels.append(card.actionPicker()->itemText(i));
    EXPECT_EQ(labels.size(), 5);
    EXPECT_EQ(labels.first(), QString::fromUtf8("Subtitle (≤30 chars)"));
    EXPECT_EQ(card.contextField()->placeholderText(), AIAssistantCardModel::placeholder(AIAction::subtitle));
    card.actionPicker()->setCurrentIndex(3);
    EXPECT_EQ(card.model().action(), AIAction::description);
    EXPECT_EQ(card.contextField()->placeholderText(), QString::fromUtf8("Elevator pitch — 1-2 sentences about what the app does"));
    card.actionPicker()->setCurrentIndex(0);

    card.contextField()->setPlainText(QStringLiteral("for indie devs"));
    EXPECT_EQ(card.model().extraContext(), QStringLiteral("for indie devs"));
    EXPECT_FALSE(card.resultArea()->isVisible());
    card.generateButton()->click();
    EXPECT_EQ(card.generateButton()->text(), QString::fromUtf8("Generating…"));
    EXPECT_FALSE(card.generateButton()->isEnabled());
    finishCard(card);
    EXPECT_TRUE(card.resultArea()->isVisible());
    EXPECT_EQ(card.generateButton()->text(), QStringLiteral("Generate"));
    EXPECT_FALSE(render(card).isNull());

    card.applyButton()->click();
    EXPECT_FALSE(card.resultArea()->isVisible());
    EXPECT_EQ(f.store.fetch<MetadataDraft>(f.draft.id)->subtitle, QStringLiteral("Count anything, fast"));
}

// The model goes away (here: the server stops listing the model set) while
// a generation runs: the card names why, and the generation stays in view
// until its answer comes, which can still be applied.
TEST(AIAssistantCardView, AGenerationUnderWayStaysInViewWhenTheModelGoesAway) {
    CardView f;
    auto gate = std::make_shared<FakeServer::Gate>();
    auto held = FakeServer::json(FakeModel::completion(QStringLiteral("Count anything, fast")));
    held.gate = gate;
    f.model.server.on("POST", "/v1/chat/completions", held);
    AIAssistantCard card(f.store, f.draft.id, f.model.endpoint(QStringLiteral("test-model")));
    card.setObjectName(QStringLiteral("card-generating-unavailable"));
    card.show();
    waitCardChecked(card);
    card.generateButton()->click();

    f.model.server.on("GET", "/v1/models", FakeServer::json(R"({"data":[{"id":"other-model"}]})"));
    QSignalSpy checked(&card.model().ai(), &AIService::availabilityChecked);
    AIAvailabilityProbe::shared().start(card.model().ai().endpoint());
    ASSERT_TRUE(checked.wait(patientMs));
    ASSERT_FALSE(card.model().ai().availability().isAvailable());
    QStringList texts;
    for (auto *label : card.unavailableArea()->findChildren<QLabel *>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(AIAvailability::modelMissingReason(QStringLiteral("test-model")))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(card.unavailableArea()->isVisible());
    EXPECT_TRUE(card.progressArea()->isVisible());
    EXPECT_FALSE(card.generateButton()->isVisible());
    EXPECT_FALSE(render(card).isNull());

    gate->open();
    finishCard(card);
    EXPECT_FALSE(card.progressArea()->isVisible());
    EXPECT_TRUE(card.resultArea()->isVisible());
    EXPECT_FALSE(card.regenerateButton()->isEnabled());
    card.applyButton()->click();
    EXPECT_EQ(f.store.fetch<MetadataDraft>(f.draft.id)->subtitle, QStringLiteral("Count anything, fast"));
    EXPECT_FALSE(card.resultArea()->isVisible());
}

TEST(AIAssistantCardView, KeywordSuggestionsShowAsChips) {
    CardView f;
    f.model.answer(QByteArray(R"({"keywords":["focus","study timer","deep work","pomodoro","habit tracker"]})"));
    AIAssistantCard card(f.store, f.draft.id, f.model.endpoint());
    card.setObjectName(QStringLiteral("card-keywords"));
    card.show();
    waitCardChecked(card);
    card.actionPicker()->setCurrentIndex(1);
    card.generateButton()->click();
    finishCard(card);
    QStringList chips;
    for (auto *label : card.resultArea()->findChildren<QLabel *>(QStringLiteral("keywordChip"))) chips.append(label->text());
    EXPECT_EQ(chips, (QStringList{QStringLiteral("focus"), QStringLiteral("study timer"), QStringLiteral("deep work"),
                                  QStringLiteral("pomodoro"), QStringLiteral("habit tracker")}));
    EXPECT_FALSE(render(card).isNull());
    card.dismissButton()->click();
    EXPECT_FALSE(card.resultArea()->isVisible());
    EXPECT_EQ(f.store.fetch<MetadataDraft>(f.draft.id)->keywords, QStringLiteral("timer"));
}

TEST(AIAssistantCardView, AnEmptyAppNameDisablesGenerateWithAHint) {
    CardView f{QString()};
    AIAssistantCard card(f.store, f.draft.id, f.model.endpoint());
    card.setObjectName(QStringLiteral("card-no-name"));
    card.show();
    waitCardChecked(card);
    EXPECT_FALSE(card.generateButton()->isEnabled());
    bool hintShown = false;
    for (auto *label : card.findChildren<QLabel *>()) hintShown |= label->text() == QStringLiteral("Add an app name above first.");
    EXPECT_TRUE(hintShown);
    EXPECT_FALSE(render(card).isNull());
}
