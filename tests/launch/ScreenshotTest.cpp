// Renders the TestFlight screen with builds in every state and two groups,
// and its two sheets. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "ScreenFixture.h"

#include "launch/views/BuildsPanel.h"
#include "launch/views/AddTesterSheet.h"
#include "launch/views/GroupToggle.h"
#include "launch/views/PromoteBuildSheet.h"
#include "launch/views/TestersPanel.h"
#include "support/Settle.h"

#include <QDir>
#include <QImage>
#include <QListView>
#include <QSet>

using namespace TestFlightFixture;

namespace {

// Shows the widget and lets pending events settle before grabbing it, so layout and painting
// queued by the test are in the picture. The image is returned whether or not a folder is set, so
// the colour checks run without one.
QImage capture(QWidget &widget, const QString &name) {
    widget.show();
    settleEvents();
    const QImage image = widget.grab().toImage();
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

// Samples every third pixel in both directions: a 1000 × 1500 image gives 334 × 500 = 167,000
// lookups instead of 1.5 million. A blank widget comes out as one colour, so the tests' lower
// bounds tell a drawn screen from an empty one.
int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

struct Screenshots : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        // Must be in place before open(), whose first load asks for the builds. The dates are
        // relative to the fixture's clock, 13 December 2026 at 10:00 UTC: b6 was uploaded two
        // hours earlier, b4 has just under seven days left, and b5 has no expiry date.
        asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) {
            return builds({{.id = "b6", .number = "52", .version = "2.0", .review = "WAITING_FOR_REVIEW", .uploaded = "2026-12-13T08:00:00Z",
                            .expires = "2027-03-13T08:00:00Z"},
                           {.id = "b5", .number = "51", .version = "2.0", .processing = "PROCESSING", .uploaded = "2026-12-12T20:00:00Z", .expires = ""},
                           {.id = "b4", .number = "50", .version = "1.9", .review = "APPROVED", .uploaded = "2026-12-01T08:00:00Z",
                            .expires = "2026-12-20T08:00:00Z"},
                           {.id = "b3", .number = "49", .version = "1.9", .review = "REJECTED"},
                           {.id = "b2", .number = "48", .processing = "FAILED", .review = "METADATA_REJECTED"},
                           {.id = "b1", .number = "40", .version = "1.5", .expired = true, .uploaded = "2026-08-01T08:00:00Z"}});
        });
    }
};

}

TEST_F(Screenshots, TestFlightWithBuildsInEveryStateAndTwoGroups) {
    auto &view = open(1500);
    EXPECT_EQ(view.buildsPanel()->rows().size(), 6);
    EXPECT_GT(colourCount(capture(view, QStringLiteral("testflight"))), 60);

    view.openPromoteSheet(view.model().builds().first());
    ASSERT_TRUE(view.promoteSheet());
    EXPECT_GT(colourCount(capture(*view.promoteSheet(), QStringLiteral("testflight-promote"))), 20);
    view.promoteSheet()->reject();

    view.openAddTesterSheet();
    ASSERT_TRUE(view.addTesterSheet());
    EXPECT_GT(colourCount(capture(*view.addTesterSheet(), QStringLiteral("testflight-add-tester"))), 20);
    view.addTesterSheet()->reject();

    // Without credentials: the card that leads to the settings.
    store.setCredentials(ASCCredentials{});
    // The same screen is captured again, not a new one: it has to follow the store's change by
    // itself while capture() settles events.
    EXPECT_GT(colourCount(capture(view, QStringLiteral("testflight-no-credentials"))), 20);
}

TEST_F(Screenshots, AGroupOfThousandsOfTestersScrollsInItsOwnList) {
    QList<Tester> many;
    // The remainders mix the rows: tester 3 has no first name and has accepted, tester 4 has one
    // and is still invited.
    for (int i = 0; i < 5000; ++i)
        many.append({.id = QStringLiteral("u%1").arg(i), .email = QStringLiteral("tester%1@example.com").arg(i),
                     .firstName = i % 3 ? QStringLiteral("Tester") : QString(), .lastName = QString::number(i),
                     .state = i % 2 ? QStringLiteral("ACCEPTED") : QStringLiteral("INVITED")});
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", testers(many));
    // open() waits for exactly this many testers, so its default of 2 would run into the timeout
    // here.
    auto &view = open(1500, 5000);
    auto *list = view.testersPanel()->list();
    EXPECT_EQ(list->model()->rowCount(), 5000);
    EXPECT_LT(list->height(), 600);   // the page doesn't grow with the group
    list->scrollToBottom();
    EXPECT_GT(colourCount(capture(view, QStringLiteral("testflight-many-testers"))), 60);
    // Looks up the row just inside the bottom left corner. With no row there indexAt() gives -1,
    // so an empty list fails as well as an unscrolled one.
    EXPECT_TRUE(list->indexAt(list->viewport()->rect().bottomLeft() + QPoint(10, -10)).row() > 4900);
}
