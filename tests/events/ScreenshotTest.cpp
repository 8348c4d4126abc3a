// Renders the events list, every tab of the event sheet and the custom product
// pages screen. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "EventsFixture.h"

#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "events/views/EventDetailSheet.h"
#include "events/views/EventImagesTab.h"
#include "events/views/EventLocalizationsTab.h"
#include "support/Patience.h"
#include "support/Screenshot.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace EventsFixture;

namespace {

// Adds a second server for picture bytes, apart from the one that answers API requests: the
// screenshot resource only carries an address, and the picture is fetched from there.
struct Screenshots : Account {
    FakeServer images;

    // The base goes first, as it waits for the store to settle and sets the credentials. All
    // answers are in place before a test builds its view, so the first load already finds them.
    void SetUp() override {
        Account::SetUp();
        QList<QPair<QString, QJsonObject>> events;
        const char *states[] = {"PUBLISHED", "DRAFT", "WAITING_FOR_REVIEW", "REJECTED", "ARCHIVED", "APPROVED"};
        const char *badges[] = {"LIVE_EVENT", "PREMIERE", "CHALLENGE", "NEW_SEASON", "MAJOR_UPDATE", "PROMOTION"};
        for (int i = 0; i < 6; ++i) {
            auto attributes = event(QStringLiteral("Event %1: Summer Cup").arg(i + 1), states[i], badges[i]);
            // The third event lacks this attribute altogether, so the list also has to load and
            // draw an event with a gap in its data.
            if (i == 2) attributes.remove("purchaseRequirement");
            if (i == 3) attributes["purpose"] = "KEEP_ACTIVE_USERS_INFORMED";
            events.append({QStringLiteral("ev%1").arg(i + 1), attributes});
        }
        asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", events));
        // Only ev1 gets localizations, because the sheet is opened on the first event. The second
        // one has a name over the limit, an empty short description and no long description at
        // all.
        asc.on("GET", "/v1/appEvents/ev1/localizations",
               list("appEventLocalizations",
                    {{"loc1", {{"locale", "en-US"}, {"name", "Summer Cup"}, {"shortDescription", "Race friends all week"},
                               {"longDescription", "Seven days of races with new tracks, rewards and a leaderboard that resets every morning."}}},
                     {"loc2", {{"locale", "fr-FR"}, {"name", "Coupe d'été avec un nom bien trop long"}, {"shortDescription", ""}}}}));
        QImage art(320, 320, QImage::Format_RGB32);
        QPainter painter(&art);
        painter.fillRect(art.rect(), QColor(0x2a, 0x6f, 0xdb));
        painter.setBrush(QColor(0xff, 0xc8, 0x3d));
        painter.drawEllipse(QRect(60, 60, 200, 200));
        // Painting has to end before the image is read for saving below.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        art.save(&buffer, "PNG");
        images.on("GET", "/card.png", FakeServer::text(png, 200, "image/png"));
        // The address is put together at run time from the image server's own URL, and {f} has to
        // become "png" for the request to reach /card.png. The second image has no imageAsset, so
        // there is no picture to fetch for it.
        asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots",
               list("appEventScreenshots",
                    {{"img1", {{"fileName", "summer-card.png"}, {"appEventAssetType", "EVENT_CARD"},
                               {"assetDeliveryState", QJsonObject{{"state", "COMPLETE"}}},
                               {"imageAsset", QJsonObject{{"templateUrl", images.url().toString() + "/card.{f}"}, {"width", 1080}, {"height", 1080}}}}},
                     {"img2", {{"fileName", "summer-detail.png"}, {"appEventAssetType", "EVENT_DETAILS_PAGE"},
                               {"assetDeliveryState", QJsonObject{{"state", "AWAITING_UPLOAD"}}}}}}));
    }
};

}

TEST_F(Screenshots, EventsListAndEveryTabOfTheSheet) {
    AppEventsView view(store, asc.url(), clock);
    view.resize(1000, 900);
    view.show();
    // Waiting for the rows alone could capture the list while it still shows that it is loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().events().size() == 6 && !view.model().isLoading(); }, patientMs));
    // Counting colours catches a blank or nearly blank rendering without comparing against a
    // stored picture.
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(view, QStringLiteral("events-list"))), 60);

    view.openSheet(view.model().events().first());
    auto *sheet = view.sheet();
    ASSERT_TRUE(sheet);
    // The picture's address points at the test's own server on this machine, so this is set before
    // the images tab is opened.
    sheet->model().service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().localizations().size() == 2; }, patientMs));
    EXPECT_EQ(sheet->stateActionButton()->text(), "Archive");
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(*sheet, QStringLiteral("event-identity"))), 40);

    sheet->tabButton(EventVocabulary::Tab::localizations)->click();
    // The cast gives null if the click left another tab current, and the assertion then stops the
    // test before the pointer is used.
    auto *localizations = qobject_cast<EventLocalizationsTab *>(sheet->currentTab());
    ASSERT_TRUE(localizations);
    ASSERT_EQ(localizations->cards().size(), 2);
    EXPECT_EQ(localizations->cards()[0]->nameCounter()->text(), "10/30");
    // The counter goes past its limit instead of the text being cut. It counts characters, not
    // bytes: each "é" is one, giving 38, where UTF-8 would take 40.
    EXPECT_EQ(localizations->cards()[1]->nameCounter()->text(), "38/30");
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(*sheet, QStringLiteral("event-localizations"))), 40);

    sheet->tabButton(EventVocabulary::Tab::images)->click();
    auto *imagesTab = qobject_cast<EventImagesTab *>(sheet->currentTab());
    ASSERT_TRUE(imagesTab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imagesTab->model().images().size() == 2 && images.count() > 0; }, patientMs));
    // The asset type picks the slot and the delivery state the second line: EVENT_CARD with
    // COMPLETE reads "Uploaded" in the card slot, AWAITING_UPLOAD reads "Pending upload" in the
    // detail slot.
    EXPECT_EQ(imagesTab->slotText(EventImagesModel::Kind::card), "summer-card.png\nUploaded");
    EXPECT_EQ(imagesTab->slotText(EventImagesModel::Kind::detail), "summer-detail.png\nPending upload");
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(*sheet, QStringLiteral("event-images"))), 40);

    sheet->tabButton(EventVocabulary::Tab::schedule)->click();
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(*sheet, QStringLiteral("event-schedule"))), 40);
    sheet->close();
}

TEST_F(Screenshots, CustomProductPages) {
    // A page's state is not in the page itself: the page names its version by id, and the version
    // with its state is in `included`. So "v" + id, such as vpage1, must be the same in the
    // relationship, the included resource and the localizations path.
    QJsonArray data, included;
    const char *states[] = {"APPROVED", "PREPARE_FOR_SUBMISSION", "IN_REVIEW", "REJECTED", "WAITING_FOR_REVIEW"};
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("page%1").arg(i);
        // 'A' + i is an int, so without the cast the first name would be "Campaign 65" and not
        // "Campaign A".
        auto page = resource("appCustomProductPages", id, {{"name", QStringLiteral("Campaign %1").arg(char('A' + i))}, {"visible", i < 2}});
        page.insert("relationships", QJsonObject{{"appCustomProductPageVersions",
                                                  QJsonObject{{"data", QJsonArray{QJsonObject{{"type", "appCustomProductPageVersions"}, {"id", "v" + id}}}}}}});
        data.append(page);
        included.append(resource("appCustomProductPageVersions", "v" + id, {{"state", states[i]}, {"version", "1"}}));
        QJsonArray locales;
        // The bound is inclusive, so page i gets i + 1 localizations: one for page0, five for
        // page4. All share one locale but differ in id, so the number expected below is of
        // resources, not of distinct locales.
        for (int l = 0; l <= i; ++l) locales.append(resource("appCustomProductPageLocalizations", QStringLiteral("l%1%2").arg(i).arg(l), {{"locale", "en-US"}}));
        asc.on("GET", ("/v1/appCustomProductPageVersions/v" + id + "/appCustomProductPageLocalizations").toUtf8(), document({{"data", locales}}));
    }
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", document({{"data", data}, {"included", included}}));
    CustomProductPagesView view(store, asc.url(), clock);
    view.resize(1000, 1100);
    view.show();
    // Only the number of pages is waited for, so the localization counts read below must already
    // be filled in when the pages appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().pages().size() == 5; }, patientMs));
    EXPECT_EQ(view.model().pages()[0].stateLabel(), "Live");
    EXPECT_EQ(view.model().pages()[4].localizationCount, 5);
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(view, QStringLiteral("custom-product-pages"))), 60);

    // Empty credentials replace the working ones while the view is open. The check follows with no
    // wait, so the view has to switch to the card within this call.
    store.setCredentials(ASCCredentials{});
    EXPECT_TRUE(view.showsCredentialsCard());
    EXPECT_GT(::Screenshot::colourCount(::Screenshot::capture(view, QStringLiteral("custom-product-pages-no-credentials"))), 20);
}
