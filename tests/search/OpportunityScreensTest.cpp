// The Keyword Opportunity and Ad Insights screens, rendered: inputs, a run's
// results with their actions, and a ranking from a fake store host. Set
// TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "search/views/AdInsightsView.h"
#include "search/views/KeywordOpportunityView.h"

#include "store/ObjectStore.h"
#include "support/FakeServer.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The pair "gratitude journal" occurs in all three texts, which is why the run below expects it as
// its first result. Pairs such as "weekly streaks" and "meditation minutes" occur in only two.
// Rewording a text can change the order of the results.
const char *kDescriptions[] = {
    "Build a daily routine with a gentle habit tracker. Log your mood, keep a gratitude journal and review weekly streaks. "
    "Reminders nudge you at the right time!\nPrivacy first: your data stays on device.",
    "The habit tracker for focused people. Plan your morning routine, track water intake and meditation minutes. "
    "Weekly streaks and gratitude journal prompts keep you honest.",
    "Mood tracker and gratitude journal in one. Spot patterns in your sleep, energy and meditation minutes. "
    "Export a \"weekly review\" for your therapist.",
};

// Folder is declared before store, so the store is destroyed first and its file is no longer in
// use when the folder goes. The order of these two members matters.
struct Seeded {
    TempFolder folder;
    ObjectStore store;
    QList<TrackedCompetitor> competitors;

    // EXPECT is used instead of ASSERT because the fatal form returns from the function, which
    // GoogleTest doesn't allow in a constructor. A failed insert is reported and the seeding
    // carries on.
    Seeded() {
        EXPECT_FALSE(store.open(folder.path("store.sqlite")).has_value());
        const auto now = QDateTime::currentDateTimeUtc();
        const char *drafts[][2] = {{"Calm Habits", "Spring release"}, {"", "Scratch"}, {"Mood Diary", "Main listing"}};
        for (int i = 0; i < 3; ++i) {
            auto draft = MetadataDraft::create(QString::fromUtf8(drafts[i][1]));
            draft.appName = QString::fromUtf8(drafts[i][0]);
            draft.subtitle = QStringLiteral("Simple daily planner");
            draft.keywords = QStringLiteral("planner,routine,reminders");
            // Each draft is ten minutes older than the one before it: now, now minus 600 s, now
            // minus 1200 s. That makes "Calm Habits" the newest and "Scratch" the second, the
            // order the picker is checked for.
            draft.updatedAt = now.addSecs(-600 * i);
            EXPECT_FALSE(store.insert(draft).has_value());
        }
        const char *names[] = {"Streaks Daily", "Bloom Habit Coach", "Moodwise Journal", ""};
        for (int i = 0; i < 4; ++i) {
            auto competitor = TrackedCompetitor::create(100 + i, QStringLiteral("com.example.app%1").arg(i), QString::fromUtf8(names[i]),
                                                        QStringLiteral("us"), QStringLiteral("Example"));
            // Here a later index means a newer competitor: index 0 was added 600 s ago and index 3
            // only 420 s ago. This is the reverse of the drafts above.
            competitor.addedAt = now.addSecs(-60 * (10 - i));
            EXPECT_FALSE(store.insert(competitor).has_value());
            // The fourth competitor has neither a name nor a snapshot, so the tests also cover a
            // chip without a name and a run over a competitor without a description.
            if (i < 3) {
                CompetitorSnapshot snapshot;
                snapshot.appDescription = QString::fromUtf8(kDescriptions[i]);
                snapshot.competitor = competitor.id;
                EXPECT_FALSE(store.insert(snapshot).has_value());
            }
            competitors.prepend(competitor);   // newest added first, as the screen lists them
        }
    }
};

// Encodes a plain 64 by 64 square as PNG in memory, so each icon adds a known solid colour to the
// rendered screen without any image file on disk.
QByteArray screensIconPng(const QColor &colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}

TEST(KeywordOpportunityView, FreshScreenChoosesNewestDraftAndWaitsForACompetitor) {
    Seeded seeded;
    // This selection is shared by the whole process. It is cleared before the view is built so
    // that a draft id left pending elsewhere can't decide which draft the view starts with.
    SidebarSelectionStore::shared().setPendingDraftID(std::nullopt);
    KeywordOpportunityView view(seeded.store);
    view.resize(1000, 900);
    const auto image = Screenshot::capture(view, QStringLiteral("keyword-opportunity-inputs"));
    // A blank or unstyled window would hold only a few colours, so a minimum count shows that
    // something was drawn without comparing exact pixels.
    EXPECT_GT(Screenshot::colourCount(image), 40);

    ASSERT_NE(view.draftPicker(), nullptr);
    EXPECT_EQ(view.draftPicker()->count(), 3);
    // The label is the app name with the draft name in brackets. The second draft has no app name,
    // so its label is the draft name alone.
    EXPECT_EQ(view.draftPicker()->currentText(), QStringLiteral("Calm Habits (Spring release)"));
    EXPECT_EQ(view.draftPicker()->itemText(1), QStringLiteral("Scratch"));
    EXPECT_EQ(view.chips().size(), 4);
    EXPECT_EQ(view.chips().first()->text(), QStringLiteral("com.example.app3"));   // no name: the bundle identifier
    // A draft is already chosen at this point, so the missing competitor is what keeps the button
    // off. The single chip clicked below is enough to enable it.
    EXPECT_FALSE(view.runButton()->isEnabled());
    EXPECT_FALSE(view.statusCard()->isVisible());
    EXPECT_FALSE(view.resultsCard()->isVisible());

    QTest::mouseClick(view.chips()[1], Qt::LeftButton);
    EXPECT_TRUE(view.chips()[1]->isChecked());
    EXPECT_TRUE(view.runButton()->isEnabled());
}

TEST(KeywordOpportunityView, RunShowsScoredResultsAndTheirActions) {
    Seeded seeded;
    KeywordOpportunityView view(seeded.store);
    view.resize(1000, 1500);
    view.show();
    // The selection goes through the model and the click goes through the view. The click only
    // starts a run if the view has already enabled its button in answer to the model's change.
    view.model().selectAllCompetitors();
    QTest::mouseClick(view.runButton(), Qt::LeftButton);
    // Checked before the event loop is run again, so the busy caption and the disabled button have
    // to be set within the click itself and not when the work gets going.
    EXPECT_EQ(view.runButton()->text(), QStringLiteral("Scanning…"));
    EXPECT_FALSE(view.runButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isRunning(); }, patientMs));

    // Fatal, because the lines below read the first row and would go out of range on an empty
    // list.
    ASSERT_FALSE(view.rows().isEmpty());
    EXPECT_EQ(view.rows().size(), view.model().opportunities().size());
    EXPECT_EQ(view.rows().first()->opportunity().term, QStringLiteral("gratitude journal"));
    EXPECT_TRUE(view.resultsCard()->isVisible());
    EXPECT_TRUE(view.clearButton()->isVisible());
    // Results alone don't enable the two actions; they need at least one selected row.
    EXPECT_FALSE(view.saveButton()->isEnabled());
    EXPECT_FALSE(view.appendButton()->isEnabled());

    QTest::mouseClick(view.rows()[0], Qt::LeftButton);
    QTest::mouseClick(view.rows()[2], Qt::LeftButton);
    EXPECT_EQ(view.selectedCountLabel()->text(), QStringLiteral("Selected: 2"));
    EXPECT_TRUE(view.saveButton()->isEnabled());
    const auto image = Screenshot::capture(view, QStringLiteral("keyword-opportunity-results"));
    EXPECT_GT(Screenshot::colourCount(image), 60);

    // Scores are coloured by band.
    const QPalette palette = view.palette();
    // The purple band starts exactly at 75, since 74 is still green. The value 49 lies in the blue
    // band below green.
    EXPECT_EQ(OpportunityRow::scoreColor(74, palette), tintColor(Tint::Green, palette));
    EXPECT_EQ(OpportunityRow::scoreColor(75, palette), tintColor(Tint::Purple, palette));
    EXPECT_EQ(OpportunityRow::scoreColor(49, palette), tintColor(Tint::Blue, palette));

    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_EQ(view.model().status(), QStringLiteral("Saved 2 opportunities to your Keyword Research list."));
    EXPECT_TRUE(view.statusCard()->isVisible());
    EXPECT_FALSE(view.saveButton()->isEnabled());
    // Reads the rows back from the store, so the message "Saved 2" is held against what was really
    // written. The fixture inserts no saved keywords, so both come from this click.
    EXPECT_EQ(seeded.store.fetch<SavedKeyword>().size(), 2);

    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_FALSE(view.resultsCard()->isVisible());
    EXPECT_FALSE(view.statusCard()->isVisible());
}

TEST(AdInsightsView, ShowsTheRankingWithHintsAndTheWebLink) {
    FakeServer server;
    QJsonArray items;
    const char *names[] = {"Calm Timer", "Insight Meditation", "Breathwrk", "Zen Minutes", "Headspace Lite", "Quiet Bell",
                           "Mindful Moments", "Sleep Waves", "Tide Focus", "Simple Habit", "Meditation Timer Pro", "Sit"};
    for (int i = 0; i < 12; ++i) {
        QJsonObject item{{"trackId", 500 + i}, {"trackName", QString::fromUtf8(names[i])}, {"sellerName", QStringLiteral("Seller %1").arg(i)},
                         {"trackViewUrl", QStringLiteral("https://apps.example.com/app/id%1").arg(500 + i)}};
        // Indexes 3, 7 and 11 get no artwork, so rows without an icon are drawn too. The others
        // share three images by index modulo 3.
        if (i % 4 != 3) item.insert("artworkUrl100", server.url().toString() + QStringLiteral("/art/%1.png").arg(i % 3));
        // Indexes 4 and 9 carry no rating at all. The rest run from 3.9 to 4.65 stars, and their
        // counts fall from 23456789 at index 0 to 192268 at index 11, which gives the row both
        // very long and shorter numbers to format.
        if (i % 5 != 4) {
            item.insert("averageUserRating", 3.9 + (i % 4) * 0.25);
            item.insert("userRatingCount", 23456789 / (i * i + 1));
        }
        items.append(item);
    }
    server.on("GET", "/search", FakeServer::json(QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact)));
    const QColor colours[] = {QColor("#f97316"), QColor("#6366f1"), QColor("#14b8a6")};
    for (int i = 0; i < 3; ++i) {
        FakeServer::Response art;
        art.body = screensIconPng(colours[i]);
        art.contentType = "image/png";
        server.on("GET", QStringLiteral("/art/%1.png").arg(i).toLatin1(), art);
    }

    AdInsightsView view({server.url(), QUrl(QStringLiteral("https://apps.example.com"))});
    view.resize(1000, 1300);
    view.show();
    EXPECT_FALSE(view.openInStoreButton()->isVisible());
    EXPECT_FALSE(view.searchButton()->isEnabled());
    // The disabled accent button doesn't look like the enabled one.
    const auto fill = [&] {
        // Grabs the button afresh on each call and samples near its top edge at mid width, away
        // from the middle where the caption sits, so the fill colour is measured and not the text.
        const QImage face = view.searchButton()->grab().toImage();
        return face.pixelColor(face.width() / 2, 4);
    };
    // Has to be taken before any typing, because the term entered below enables the button.
    const QColor disabledFill = fill();
    view.countryPicker()->setCurrentIndex(1);
    view.termField()->setFocus();
    // The spaces around the term are deliberate: the query and the heading checked below both hold
    // it trimmed.
    QTest::keyClicks(view.termField(), QStringLiteral("  meditation timer "));
    ASSERT_TRUE(view.searchButton()->isEnabled());
    const QColor enabledFill = fill();
    EXPECT_GT(std::abs(enabledFill.red() - disabledFill.red()) + std::abs(enabledFill.green() - disabledFill.green()) +
                  std::abs(enabledFill.blue() - disabledFill.blue()),
              60)
        << enabledFill.name().toStdString() << " " << disabledFill.name().toStdString();
    EXPECT_TRUE(view.openInStoreButton()->isVisible());
    QTest::keyClick(view.termField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading(); }, patientMs));
    // The country is sent in lower case, while the heading shows it as GB. The request asks for 15
    // results and the server gives 12, and the heading counts what came back.
    EXPECT_EQ(server.requests().first().query, "term=meditation%20timer&country=gb&entity=software&limit=15");
    ASSERT_EQ(view.rows().size(), 12);
    EXPECT_TRUE(view.resultsArea()->isVisible());
    EXPECT_FALSE(view.noMatchesCard()->isVisible());
    EXPECT_FALSE(view.errorCard()->isVisible());
    EXPECT_EQ(view.model().resultsHeading(), QStringLiteral("Top 12 for 'meditation timer' in GB"));
    // The icons arrive after the rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Screenshot::colourCount(view.grab().toImage()) > 60; }, patientMs));
    Screenshot::capture(view, QStringLiteral("ad-insights-results"));

    // A failure clears the rows and shows the error alone.
    server.on("GET", "/search", FakeServer::json("not json"));
    // Return has to set the loading state at once. If it were set later, the wait below would end
    // immediately and the checks would see the old ranking.
    QTest::keyClick(view.termField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading(); }, patientMs));
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_TRUE(view.errorCard()->isVisible());
    EXPECT_FALSE(view.noMatchesCard()->isVisible());
}
