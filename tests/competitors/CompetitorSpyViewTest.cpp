// The Competitor Spy screen against a fake store host, the fake on-device
// model and a real store file. Set TOLVAREN_SCREENSHOT_DIR to keep the renders.
#include "CompetitorsFixture.h"

#include "competitors/CompetitorSpyImages.h"
#include "competitors/CompetitorSpyTexts.h"
#include "competitors/views/CompetitorSpyDetailView.h"
#include "competitors/views/CompetitorSpyInsightsCard.h"
#include "competitors/views/CompetitorSpyTrackingRow.h"
#include "competitors/views/CompetitorSpyView.h"
#include "search/KeywordResearchModel.h"

#include "ai/AIService.h"
#include "search/iTunesSearchService.h"
#include "search/views/ChipButton.h"
#include "ui/views/TextStyle.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "ui/views/ElidingLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace std::chrono_literals;
using namespace CompetitorsTest;

namespace {

// Drives the Competitor Spy screen with clicks and key presses while its searches, lookups,
// pictures and model answers come from local fakes. FakeListingStore serves the store's data from
// one server, and SpyViewTest::make builds the view with its options pointing there. Answers
// arrive on later turns of the event loop, so the tests take an action, wait with settled, ready
// or qWaitFor, and then read the view's accessors. The later tests build the detail view, the rows
// and the one-line label directly from hand-made data, to check limits, plain-text handling and
// layout.
QByteArray picture(const QColor &colour, QSize size, const QString &text = {}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A white block across the lower part, inset by a tenth on each side, so that the picture has
    // more than one colour and is easy to recognise in a render.
    painter.drawRoundedRect(QRectF(size.width() * 0.1, size.height() * 0.55, size.width() * 0.8, size.height() * 0.35), 24, 24);
    if (!text.isEmpty()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // The text scales with the picture: a 300-pixel-wide screenshot gets 33-pixel letters, a
        // 600-pixel one 66.
        font.setPixelSize(size.width() / 9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, size.height() * 0.08, size.width(), size.height() * 0.4), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The themes list is left empty so that the insights card has a section with nothing to show.
const QByteArray viewInsightsAnswer =
    R"({"features":["Offline sync","Handwriting search","Shared notebooks"],"headlines":["Notes that keep up","Find anything"],)"
    R"("themes":[],"positioning":"The fastest notebook for busy students."})";

// The public store: a search for "notes" and the lookup of each app, with icons and screenshots.
struct FakeListingStore {
    FakeServer server;
    // Read on each search request, so a test can switch the store between failing and working
    // after the view exists.
    std::atomic<bool> failing{false};

    FakeListingStore() {
        // Icon and screenshot addresses are built on the server's own URL, so that the pictures
        // are requested from this fake too.
        const QString base = server.url().toString();
        static const char *names[] = {"Acme Notes", "Paper Pad", "Inkwell Journal", "Quick Jot", "Margin Notes", "Study Cards"};
        static const char *sellers[] = {"Acme Inc", "Paper Co", "Inkwell Labs", "Jot Apps", "Margin Ltd", "Cards GmbH"};
        QJsonArray items;
        for (int i = 0; i < 6; ++i) {
            // The IDs run from 500 to 505; the lookup below takes 500 off again to find the app's
            // index.
            items.append(QJsonObject{{"trackId", 500 + i}, {"trackName", QString::fromLatin1(names[i])},
                                     {"sellerName", QString::fromLatin1(sellers[i])}, {"artworkUrl100", base + QStringLiteral("/art/%1.png").arg(i)}});
        }
        const QByteArray searchBody = QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact);
        // The body is captured by value because the handler is called long after the constructor's
        // locals are gone.
        server.onHandler("GET", "/search", [this, searchBody](const FakeServer::Request &) {
            return failing ? FakeServer::json("{}", 503) : FakeServer::json(searchBody);
        });
        server.on("GET", iTunesSearchService::kHintsPath,
                  FakeServer::json(R"({"hints":[{"term":"notes"},{"term":"notes app"},{"term":"notebook"}]})"));
        server.onHandler("GET", "/lookup", [base](const FakeServer::Request &request) {
            const qint64 id = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id")).toLongLong();
            // ID 500 gives index 0, which is Acme Notes. That app alone has an https store page
            // and an iPad screenshot; the others have an http page and none, so a test can see
            // both cases by picking another row.
            const int index = int(id - 500);
            QJsonObject item = lookupItem(id, QStringLiteral("4.2"), index == 0 ? 0 : 2.99, 0, 0);
            item["trackName"] = index == 0 ? QStringLiteral("Acme Notes") : QStringLiteral("App %1").arg(id);
            item["sellerName"] = QStringLiteral("Acme Inc");
            item["primaryGenreName"] = QStringLiteral("Productivity");
            item["trackContentRating"] = QStringLiteral("4+");
            item["averageUserRating"] = 4.66;
            item["userRatingCount"] = 12345;
            item["bundleId"] = QStringLiteral("com.acme.notes%1").arg(id);
            item["minimumOsVersion"] = QStringLiteral("16.0");
            // The size is a string here, as the iTunes lookup sends it, so the parser must accept
            // that form.
            item["fileSizeBytes"] = QStringLiteral("48234496");
            // Worked out when the request arrives, so the listing is three days old whatever day
            // the test runs.
            item["currentVersionReleaseDate"] = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate);
            item["releaseDate"] = QStringLiteral("2019-05-02T07:00:00Z");
            item["description"] = QStringLiteral("Acme Notes keeps every idea in one place. Write, sketch and search your handwriting.\n\n"
                                                 "\u2022 Sync across devices\n\u2022 Shared notebooks for study groups");
            item["releaseNotes"] = QStringLiteral("Faster sync and a new dark theme.");
            item["artworkUrl512"] = base + QStringLiteral("/art/%1.png").arg(index);
            item["trackViewUrl"] = index == 0 ? QStringLiteral("https://apps.example/app/id500") : QStringLiteral("http://apps.example/app/id%1").arg(id);
            QJsonArray shots, pads;
            // Four iPhone pictures plus the one iPad picture of Acme Notes make the five that its
            // snapshot must count.
            for (int i = 0; i < 4; ++i) shots.append(base + QStringLiteral("/shot/%1.png").arg(i));
            if (index == 0) pads.append(base + QStringLiteral("/pad/0.png"));
            item["screenshotUrls"] = shots;
            item["ipadScreenshotUrls"] = pads;
            item["languageCodesISO2A"] = QJsonArray{"EN", "DE", "FR", "JA"};
            item["supportedDevices"] = QJsonArray{"iPhone15", "iPadPro", "Mac"};
            return FakeServer::json(QJsonDocument(QJsonObject{{"results", QJsonArray{item}}}).toJson(QJsonDocument::Compact));
        });
        // These tables are static, so the fallback handler can use them without a capture after
        // the constructor has returned.
        static const QColor colours[] = {QColor("#ff6b4a"), QColor("#3b82f6"), QColor("#10b981"), QColor("#a855f7"), QColor("#f59e0b"),
                                         QColor("#14b8a6")};
        static const char *headlines[] = {"Capture every idea", "Search your handwriting", "Share notebooks", "Study anywhere"};
        server.setFallback([](const FakeServer::Request &request) {
            FakeServer::Response response;
            response.contentType = "image/png";
            const QString path = QString::fromUtf8(request.path);
            // Takes the number out of the file name: "/shot/3.png" gives "3.png", then "3", then
            // 3.
            const int index = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
            if (path.startsWith(QStringLiteral("/art/"))) response.body = picture(colours[index % 6], QSize(120, 120));
            else if (path.startsWith(QStringLiteral("/pad/"))) response.body = picture(QColor("#6366f1"), QSize(600, 450), QStringLiteral("Big screen notes"));
            else response.body = picture(colours[index % 6], QSize(300, 650), QString::fromLatin1(headlines[index % 4]));
            return response;
        });
    }
};

// Members are destroyed in reverse order, so the view goes first, while the fakes it talks to and
// the fixture's store still exist. Keep view declared last.
struct SpyViewTest : StoreFixture {
    FakeListingStore fake;
    FakeModel ai{viewInsightsAnswer};
    std::unique_ptr<CompetitorSpyView> view;

    // Without an argument the view talks to the fake store; a test can pass another base to see
    // what happens when the store can't be reached.
    void make(const QUrl &storeBase = {}) {
        CompetitorSpyView::Options options;
        options.model.searchBase = storeBase.isEmpty() ? fake.server.url() : storeBase;
        options.model.hintsBase = options.model.searchBase;
        options.model.aiEndpoint = ai.endpoint();
        // A short typing delay keeps the suggestion tests quick.
        options.model.autocompleteDelay = 20ms;
        // Stands in for text recognition: it reports progress from 1 to the number of URLs and
        // returns a fixed text without reading any picture. The lambda captures nothing because
        // captures are not copied into a coroutine's frame, while its by-value parameters are.
        options.model.recognize = [](QList<QUrl> urls, std::function<void(int, int)> progress) -> QCoro::Task<QString> {
            for (int i = 0; i < urls.size(); ++i) progress(i + 1, int(urls.size()));
            co_return QStringLiteral("[Screenshot 1]\nCapture every idea");
        };
        // The fake server speaks plain http, which the image loader refuses by default, so the
        // icons and screenshots would never load without this.
        options.loopbackImagesAllowed = true;
        view = std::make_unique<CompetitorSpyView>(store, options);
        view->resize(1280, 980);
    }
    // Waits for searching, listing and suggestions only; pictures and insights need their own
    // waits. It returns at once if no flag is up, so the action before it must already have raised
    // one.
    bool settled(int ms = patientMs) {
        const auto &m = view->model();
        return QTest::qWaitFor([&] { return !m.isSearching() && !m.isLoadingDetail() && !m.isLoadingAutocomplete(); }, ms);
    }
    // The pictures the screen asks for as it paints have arrived before the grab.
    QImage capture(const QString &name) {
        // The loader is idle until painting asks for pictures, so the view is shown and the events
        // settled first. Otherwise the wait for running() to reach 0 would end before anything had
        // started.
        view->show();
        settleEvents();
        const auto *images = view->findChild<CompetitorSpyImages *>();
        EXPECT_TRUE(images && QTest::qWaitFor([&] { return images->running() == 0; }, patientMs));
        return Screenshot::capture(*view, name);
    }
    // A widget added to a shown screen appears, and gets its size, on later turns of the event
    // loop; a click waits until it can be hit.
    template <class Widget>
    Widget *ready(Widget *widget) {
        // On a hidden view the widget could never become visible, so there is nothing to wait for.
        if (view->isVisible()) {
            // Being visible is not enough: a scroll area may still clip the widget. Its centre
            // must be in the visible region, because that is where mouseClick presses by default.
            EXPECT_TRUE(QTest::qWaitFor([&] { return widget->isVisible() && widget->visibleRegion().contains(widget->rect().center()); }, patientMs));
        }
        return widget;
    }
};

}

TEST_F(SpyViewTest, FirstShowWithoutTrackedAppsPromptsForASearch) {
    make();
    const QImage image = capture(QStringLiteral("competitor-spy-empty"));
    // A blank or single-colour render would fall far below this number.
    EXPECT_GT(Screenshot::colourCount(image), 50);
    EXPECT_EQ(view->listTitle(), QStringLiteral("Results"));
    EXPECT_TRUE(view->listFigure().isEmpty());
    EXPECT_TRUE(view->emptyPrompt()->isVisible());
    ASSERT_NE(view->pickCard(), nullptr);
    EXPECT_TRUE(view->pickCard()->isVisible());
    EXPECT_FALSE(view->suggestionsPanel()->isVisible());
    EXPECT_FALSE(view->errorLine()->isVisible());
    EXPECT_FALSE(view->searchButton()->isEnabled());
    EXPECT_EQ(fake.server.count(), 0);   // nothing is asked before the user types

    // Spaces only: the button stays off and Return does nothing.
    QTest::keyClicks(view->searchField(), QStringLiteral("   "));
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_FALSE(view->searchButton()->isEnabled());
    EXPECT_FALSE(view->model().isSearching());
    // A failed search shows the one red line.
    fake.failing = true;
    // setText replaces the three spaces typed above, where keyClicks would have added to them.
    view->searchField()->setText(QStringLiteral("notes"));
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->errorText(), QStringLiteral("Search failed. Try again. HTTP 503."));   // with the reason
    EXPECT_FALSE(view->emptyPrompt()->isVisible());   // the failure, not the prompt to search
    // Counts only the full searches, recognised by their limit; other requests to the same path
    // would blur the figure.
    const auto searches = [&] {
        int count = 0;
        for (const auto &r : fake.server.requests()) count += r.path == "/search" && r.query.contains("limit=50");
        return count;
    };
    EXPECT_EQ(searches(), 1);   // one Return, one search

    // Return is the Search button's key wherever the focus is, unless the focused control uses it.
    fake.failing = false;
    // The country picker has no use for a plain Return, so the search runs again and clears the
    // error. With Shift held the key is not the Search shortcut, and the count stays at 2.
    QTest::keyClick(view->countryPicker(), Qt::Key_Return);
    ASSERT_TRUE(settled());
    EXPECT_EQ(searches(), 2);
    EXPECT_FALSE(view->errorLine()->isVisible());
    QTest::keyClick(view->countryPicker(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(searches(), 2);
}

TEST_F(SpyViewTest, TrackedAppsListInOrderAndOpenInTheirOwnStorefront) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each record is changed in memory and then saved. save returns an error when it fails, so an
    // empty result means success.
    auto checked = track(501, QStringLiteral("Paper Pad"), now.addDays(-30));
    checked.lastCheckedAt = now.addSecs(-3600);
    checked.country = QStringLiteral("gb");
    ASSERT_FALSE(store.save(checked).has_value());
    // No name, no seller and no check time: the row then has a single text, the bundle ID, with no
    // empty parts around it.
    auto unnamed = track(502, QString(), now.addDays(-1));
    unnamed.sellerName.clear();
    ASSERT_FALSE(store.save(unnamed).has_value());
    auto old = track(503, QStringLiteral("Inkwell Journal"), now.addDays(-60));
    old.lastCheckedAt = now.addDays(-7);
    ASSERT_FALSE(store.save(old).has_value());
    // The view is built after the records are saved, so the tracked list is there without any
    // action.
    make();

    EXPECT_EQ(view->listTitle(), QStringLiteral("Tracked apps"));
    EXPECT_EQ(view->listFigure(), QStringLiteral("3"));
    ASSERT_EQ(view->trackedRows().size(), 3);
    // The order follows the last check, or the date added where there was none: 1 hour, then 1
    // day, then 7 days ago.
    EXPECT_EQ(view->trackedRows()[0]->texts(), (QStringList{"Paper Pad", "Example Ltd", "\u00b7 1 hour ago"}));
    EXPECT_EQ(view->trackedRows()[1]->texts(), (QStringList{"com.example.502"}));
    EXPECT_EQ(view->trackedRows()[2]->texts(), (QStringList{"Inkwell Journal", "Example Ltd", "\u00b7 last week"}));
    capture(QStringLiteral("competitor-spy-tracked"));

    // A tracked row opens its listing in its own storefront and lights up once it has loaded.
    QTest::mouseClick(view->trackedRows()[0], Qt::LeftButton);
    // The click alone doesn't select the row; the highlight waits for the listing.
    EXPECT_FALSE(view->trackedRows()[0]->isSelected());
    ASSERT_TRUE(settled());
    // The model may be done before the widget for the listing exists, so the widget gets a wait of
    // its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->detailView() != nullptr; }, patientMs));
    QByteArray lookup;
    // Goes through all requests and keeps the query of the last lookup. The country in it must be
    // the record's gb.
    for (const auto &r : fake.server.requests())
        if (r.path == "/lookup") lookup = r.query;
    EXPECT_EQ(lookup, "id=501&country=gb");
    EXPECT_TRUE(view->trackedRows()[0]->isSelected());
    ASSERT_NE(view->trackingRow(), nullptr);
    EXPECT_TRUE(view->trackingRow()->isTracked());

    // Stop tracking acts at once (Return presses the focused button); the list and the row follow the store.
    auto *stop = ready(view->trackingRow()->button());
    // Return elsewhere on the screen starts a search, so the button must have the focus for the
    // key to press it.
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->trackedRows().size() == 2; }, patientMs));
    EXPECT_FALSE(view->trackingRow()->isTracked());
    EXPECT_EQ(view->trackStatus(), QStringLiteral("Removed from competitor tracking."));
    EXPECT_EQ(view->listFigure(), QStringLiteral("2"));
}

TEST_F(SpyViewTest, SuggestionsSearchTrackingAndInsightsOnOneScreen) {
    make();
    view->show();
    // Availability of the model is found out asynchronously, and the insights card later in this
    // test depends on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().ai().availability().isAvailable(); }, patientMs));
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), QStringLiteral("no"));
    EXPECT_TRUE(view->suggestionsPanel()->isVisible());   // the keyword block's spinner while asking
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->termChips(), (QStringList{"notes", "notes app", "notebook"}));
    // The fake search returns six apps whatever was typed, so five chips show that the suggestions
    // are capped.
    EXPECT_EQ(view->appChips().size(), 5);
    capture(QStringLiteral("competitor-spy-suggestions"));

    // A term chip searches for the term; the first result's listing loads.
    ChipButton *chip = nullptr;
    // Finds the chip by its term, so the test doesn't depend on the layout of the panel.
    for (auto *c : view->suggestionsPanel()->findChildren<ChipButton *>())
        if (c->term() == QStringLiteral("notes app")) chip = c;
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(ready(chip), Qt::LeftButton);
    // Waits for the listing itself before settled, which would also accept a moment between the
    // search and the lookup when nothing is loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().detail().has_value(); }, patientMs));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("notes app"));
    EXPECT_EQ(view->listTitle(), QStringLiteral("Results"));
    EXPECT_EQ(view->listFigure(), QStringLiteral("6"));
    ASSERT_EQ(view->resultRows().size(), 6);
    // No row was clicked: the first result is opened and selected by the search itself.
    EXPECT_TRUE(view->resultRows()[0]->isSelected());
    ASSERT_NE(view->detailView(), nullptr);
    ASSERT_NE(view->detailView()->openButton(), nullptr);   // an https store page

    // Track stores the storefront the listing was looked up in, even after the picker moved.
    view->countryPicker()->setCurrentIndex(view->countryPicker()->findData(QStringLiteral("de")));
    ASSERT_FALSE(view->trackingRow()->isTracked());
    QTest::mouseClick(ready(view->trackingRow()->button()), Qt::LeftButton);
    // The row is asked for anew on each try and may be null, so the wait holds even if tracking
    // replaces the widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->trackingRow() && view->trackingRow()->isTracked(); }, patientMs))
        << view->trackStatus().value_or(QStringLiteral("no status")).toStdString();
    EXPECT_EQ(view->trackStatus(), QStringLiteral("Tracking Acme Notes. See Competitor Activity tab."));
    ASSERT_EQ(store.fetch<TrackedCompetitor>().size(), 1);
    EXPECT_EQ(store.fetch<TrackedCompetitor>().first().country, QStringLiteral("us"));
    EXPECT_EQ(store.fetch<CompetitorSnapshot>().first().screenshotCount, 5);

    // The insights card analyses the shown listing.
    ASSERT_NE(view->insightsCard(), nullptr);
    EXPECT_EQ(view->insightsCard()->analyzeButton()->text(), QStringLiteral("Analyze screenshots"));
    // Before any analysis the card's body is the explanation alone.
    EXPECT_EQ(view->insightsCard()->bodyTexts(), QStringList{CompetitorSpyInsightsCard::explanation});
    QTest::mouseClick(ready(view->insightsCard()->analyzeButton()), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().insightsFor(500).has_value(); }, patientMs));
    // The model has its insights at this point; this lets the card take them over before its texts
    // are read.
    QApplication::processEvents();
    EXPECT_EQ(view->insightsCard()->analyzeButton()->text(), QStringLiteral("Re-analyze"));
    const auto texts = view->insightsCard()->bodyTexts();
    EXPECT_EQ(texts.first(), QStringLiteral("The fastest notebook for busy students."));
    EXPECT_TRUE(texts.contains(QStringLiteral("\u2022 Offline sync")));
    EXPECT_EQ(texts.last(), QStringLiteral("\u2014"));   // no themes
    const QImage image = capture(QStringLiteral("competitor-spy-listing"));
    // Far more than the empty screen needs, because the listing's coloured pictures must be in the
    // render.
    EXPECT_GT(Screenshot::colourCount(image), 200);

    // Another app: no insights of its own, a store page that isn't https gets no Open button.
    QTest::mouseClick(view->resultRows()[1], Qt::LeftButton);
    // Unlike a tracked row, a result row is selected as soon as it is clicked.
    EXPECT_TRUE(view->resultRows()[1]->isSelected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->detailView() != nullptr; }, patientMs));
    EXPECT_EQ(view->detailView()->openButton(), nullptr);
    EXPECT_EQ(view->insightsCard()->analyzeButton()->text(), QStringLiteral("Analyze screenshots"));
    // The line about tracking Acme Notes belongs to Acme Notes: another app starts without it.
    EXPECT_EQ(view->trackStatus(), std::nullopt);
    EXPECT_FALSE(view->trackingRow()->isTracked());
    EXPECT_TRUE(view->trackingRow()->statusLabel()->toolTip().isEmpty());
}

TEST_F(SpyViewTest, SuggestionsThatCouldntReachTheStoreSaySo) {
    make(QUrl(QStringLiteral("http://127.0.0.1:1")));   // nothing listens
    view->show();
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), QStringLiteral("notes"));
    // Refused connections end the requests too, so the flags fall and this doesn't wait for its
    // full time.
    ASSERT_TRUE(settled());
    QApplication::processEvents();
    EXPECT_TRUE(view->termChips().isEmpty());
    // With no chips to show the panel would have no reason to stay open, except that it carries
    // the message.
    EXPECT_TRUE(view->suggestionsPanel()->isVisible());
    EXPECT_EQ(view->suggestionMessage(), KeywordResearchModel::kSuggestionsUnreachable);
}

TEST(CompetitorSpyTrackingRow, TheStatusLineTakesNoRoomFromTheButton) {
    // With or without a status, long or short, the button and the row's height stay where they are.
    const QString statuses[] = {QString(), QStringLiteral("Removed from competitor tracking."),
                                QStringLiteral("Tracking Tiny Habits Coach. See Competitor Activity tab.")};
    // Filled by the first pass, whose status is empty. The later passes compare with those values,
    // so a status that pushed the button aside or made the row taller would show up.
    std::optional<QRect> button;
    std::optional<int> height;
    for (const auto &status : statuses) {
        SCOPED_TRACE(status.toStdString());
        CompetitorSpyTrackingRow row(false, status, false);
        // The width is the same for each status; only the height comes from the row itself.
        row.resize(560, row.sizeHint().height());
        row.show();
        QApplication::processEvents();
        // The tooltip has the whole status, including what the label may have to cut in the space
        // left to it.
        EXPECT_EQ(row.statusLabel()->toolTip(), status);
        if (!button) button = row.button()->geometry();
        if (!height) height = row.sizeHint().height();
        EXPECT_EQ(row.button()->geometry(), *button);
        EXPECT_EQ(row.sizeHint().height(), *height);
    }
}

TEST_F(SpyViewTest, TheListingDetailShowsEveryFigureAndSection) {
    AppDetail detail;
    detail.base.id = 1;
    detail.base.trackName = QStringLiteral("Acme Notes \u2014 a name long enough to wrap onto a second line in the header");
    detail.base.sellerName = QStringLiteral("Acme Inc");
    detail.base.primaryGenre = QStringLiteral("Productivity");
    detail.base.price = 12.5;
    detail.base.averageRating = 4.66;
    detail.base.ratingCount = 12345;
    detail.base.bundleId = QStringLiteral("com.acme.notes");
    // One emoji is two UTF-16 units, and the description's count must still read "1 char".
    detail.base.description = QStringLiteral("\U0001F600");
    // Not an https page, so no Open button is made.
    detail.base.appStoreURL = QUrl(QStringLiteral("javascript:alert(1)"));
    detail.version = QStringLiteral("2.1");
    detail.contentRating = QStringLiteral("4+");
    detail.fileSizeBytes = 0;
    detail.minimumOSVersion = QStringLiteral("\u2014");
    for (int i = 0; i < 25; ++i) detail.languages.append(QStringLiteral("L%1").arg(i));
    detail.supportedDevices = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Only iPad pictures are given. The iPhone section must still appear, with a sentence in place
    // of its pictures.
    detail.ipadScreenshotURLs = {QUrl(QStringLiteral("https://img.example/1.png")), QUrl(QStringLiteral("https://img.example/2.png")),
                                 QUrl(QStringLiteral("https://img.example/3.png"))};
    // Declared before the view that holds a pointer to it, so that it is destroyed after the view.
    CompetitorSpyImages images;
    CompetitorDetailView detailView(detail, &images, at(20));
    detailView.resize(900, 1400);
    const QImage image = Screenshot::capture(detailView, QStringLiteral("competitor-spy-detail"));
    EXPECT_GT(Screenshot::colourCount(image), 30);
    EXPECT_EQ(detailView.openButton(), nullptr);
    // Each entry is a tile's title and figure joined by a bar. The rating 4.66 rounds to 4.7, and
    // the missing release date gives the dash. Ratings and size are formatted by the same
    // functions as in the view, so the check holds in any default locale.
    EXPECT_EQ(detailView.tileTexts(), (QStringList{"RATING|4.7", "RATINGS|" + CompetitorSpyTexts::ratingCount(12345), "VERSION|2.1",
                                                    "UPDATED|\u2014", "SIZE|" + CompetitorSpyTexts::fileSize(0)}));
    EXPECT_EQ(detailView.sectionTitles(), (QStringList{"iPhone screenshots", "iPad screenshots", "Description", "Metadata"}));
    EXPECT_EQ(detailView.metadataRows(),
              (QStringList{"Bundle ID|com.acme.notes", "Min OS|\u2014", "Languages|" + detail.languages.mid(0, 20).join(", "), "Devices|3 supported"}));
    const auto labels = detailView.findChildren<QLabel *>();
    const auto hasText = [&](const QString &text) {
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel *l) { return l->text() == text; });
    };
    EXPECT_TRUE(hasText(QStringLiteral("iTunes Search didn't return screenshots for this listing (common for Mac-only apps).")));
    EXPECT_TRUE(hasText(QStringLiteral("1 char")));
    EXPECT_TRUE(hasText(QStringLiteral("$12.50")));
    // QLabel guesses the format by default and would render markup found in a store's text.
    // Setting plain text on each label shows it as typed.
    for (const auto *label : labels) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

TEST_F(SpyViewTest, AHostileListingStaysCheapToShow) {
    AppDetail detail;
    detail.base.id = 2;
    // About one million characters in the name and four million in the description, far beyond
    // what a label can lay out quickly.
    detail.base.trackName = QString(1 << 20, QLatin1Char('N'));
    detail.base.description = QString(4 << 20, QLatin1Char('d'));
    // The first escape forces right-to-left display of what follows, and the second ends it.
    detail.releaseNotes = QStringLiteral("\u202Eevil\u202C notes");
    for (int i = 0; i < 5000; ++i) detail.screenshotURLs.append(QUrl(QStringLiteral("https://img.example/%1.png").arg(i)));
    // This URL can't be fetched, but the iPad strip is still built, so two strips are expected.
    detail.ipadScreenshotURLs.append(QUrl(QStringLiteral("file:///etc/passwd")));
    CompetitorSpyImages images;
    CompetitorDetailView detailView(detail, &images, at(20));
    const auto strips = detailView.findChildren<SpyScreenshotStrip *>();
    ASSERT_EQ(strips.size(), 2);
    // The number of thumbnails is bounded by the strip and not by the listing: 5000 URLs don't
    // make 5000 widgets.
    EXPECT_EQ(strips[0]->thumbnailCount(), SpyScreenshotStrip::maxThumbnails);
    EXPECT_LE(images.running(), CompetitorSpyImages::maxConcurrent);
    bool countShown = false;
    for (const auto *label : detailView.findChildren<QLabel *>()) {
        // Room for 20,000 characters and the ellipsis that marks the cut.
        EXPECT_LE(label->text().size(), 20001);
        countShown |= label->text() == QStringLiteral("5000");   // the true count stays
    }
    EXPECT_TRUE(countShown);
    EXPECT_TRUE(detailView.sectionTitles().contains(QStringLiteral("Description")));

    // Markup in outside names and figures reads as typed in tooltips too (tooltips take markup).
    AppDetail marked;
    marked.base.trackName = QStringLiteral("<img src=\"file:///etc/hosts\"><b>Evil</b>");
    marked.base.sellerName = QStringLiteral("<h1>Seller</h1>");
    marked.version = QStringLiteral("<i>9</i>");
    CompetitorDetailView markedView(marked, &images, at(20));
    ResultRow row(marked.base, false, &images);
    int tips = 0;
    // The casts give both widgets one pointer type, which the braced list needs.
    for (const QWidget *parent : {static_cast<QWidget *>(&markedView), static_cast<QWidget *>(&row)}) {
        for (const auto *label : parent->findChildren<QLabel *>()) {
            if (label->toolTip().isEmpty()) continue;
            ++tips;
            QTextDocument shown;
            // Does what a Qt tooltip does: text that looks like rich text is parsed as HTML,
            // anything else is shown as it is. A raw name with tags would lose them here and no
            // longer match.
            if (Qt::mightBeRichText(label->toolTip())) shown.setHtml(label->toolTip());
            else shown.setPlainText(label->toolTip());
            // An eliding label may show a shortened text, so its tooltip is compared with the full
            // one.
            const auto *eliding = qobject_cast<const ElidingLabel *>(label);   // the whole text, cut or not
            EXPECT_EQ(shown.toPlainText(), eliding ? eliding->fullText() : label->text());
        }
    }
    // Without a lower bound the loop would also pass if no label had a tooltip.
    EXPECT_GE(tips, 3);   // the version tile, the row's name and seller
}

TEST(SpyOneLineLabel, AShortFigureShrinksBeforeItIsCut) {
    const QFont font = TextStyle::callout();
    SpyOneLineLabel size(QStringLiteral("103.4 MB"), font);
    size.setShrinksToFit(true);
    // The width of the whole figure at its normal font size; the three cases are measured from it,
    // so they hold for whatever font the machine has.
    const int full = QFontMetrics(font).horizontalAdvance(size.fullText());
    struct Case {
        int width;
        bool smaller;   // drawn smaller than its font
        bool whole;     // and the whole figure fits
    };
    // If the figure were 60 pixels wide, the labels would be 64, 54 and 20. The first fits as it
    // is, the second fits once the font shrinks, and at the third the shrinking stops before the
    // figure fits, so it is cut.
    for (const Case c : {Case{full + 4, false, true}, Case{full * 9 / 10, true, true}, Case{full / 3, true, false}}) {
        SCOPED_TRACE(c.width);
        size.resize(c.width, 30);
        const QFont drawn = size.fittedFont();
        EXPECT_EQ(drawn.pointSizeF() < font.pointSizeF(), c.smaller);
        // Measured against the contents rectangle, since that is the room the text really has
        // inside the label.
        EXPECT_EQ(QFontMetrics(drawn).horizontalAdvance(size.fullText()) <= size.contentsRect().width(), c.whole);
    }
}
