// Tracking from the Competitor Spy on a real store file, the listing texts,
// and the bounded image loader against a fake picture host.
#include "CompetitorsFixture.h"

#include "competitors/CompetitorSpyImages.h"
#include "competitors/CompetitorSpyTexts.h"
#include "competitors/CompetitorSpyTracking.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;
using namespace CompetitorsTest;

using SpyTrackingTest = StoreFixture;

// Exercises the code beneath the Competitor Spy screen by calling it directly, with no widgets
// involved. The tracking tests build an AppDetail in memory, hand it to track or stopTracking, and
// then read the store back, so that the returned outcome and the stored records are both checked.
// The text tests are plain input and output, with the locale and the current time passed in where
// they matter. The loader test starts requests through image(), lets the event loop run until the
// fake host has answered them, and then asks for the same URLs again to see what was kept.
TEST_F(SpyTrackingTest, TrackStoresTheCompetitorOfItsStorefrontWithAFirstSnapshot) {
    AppDetail detail;
    detail.base.id = 42;
    detail.base.trackName = QStringLiteral("Acme Notes");
    detail.base.sellerName = QStringLiteral("Acme Inc");
    detail.base.bundleId = QStringLiteral("com.acme.notes");
    detail.base.primaryGenre = QStringLiteral("Productivity");
    detail.base.price = 2.99;
    detail.base.averageRating = 4.6;
    detail.base.ratingCount = 1234;
    detail.base.description = QStringLiteral("Notes.");
    detail.version = QStringLiteral("3.1");
    detail.releaseNotes = QStringLiteral("Faster sync.");
    detail.minimumOSVersion = QStringLiteral("16.0");
    detail.fileSizeBytes = 45'000'000;
    detail.currentVersionReleaseDate = at(10);
    // Six iPhone and four iPad screenshots, so that the snapshot's single screenshotCount must
    // come out as 6 + 4 = 10.
    for (int i = 0; i < 6; ++i) detail.screenshotURLs.append(QUrl(QStringLiteral("https://img.example/p%1.png").arg(i)));
    for (int i = 0; i < 4; ++i) detail.ipadScreenshotURLs.append(QUrl(QStringLiteral("https://img.example/i%1.png").arg(i)));

    // The storefront is a separate argument: nothing set on the detail above says which country it
    // was looked up in.
    const auto outcome = CompetitorSpyTracking::track(store, detail, QStringLiteral("gb"));
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.status, QStringLiteral("Tracking Acme Notes. See Competitor Activity tab."));

    const auto competitors = store.fetch<TrackedCompetitor>();
    // This has to be an ASSERT, because first() on an empty list is undefined.
    ASSERT_EQ(competitors.size(), 1);
    const auto &c = competitors.first();
    EXPECT_EQ(c.trackID, 42);
    EXPECT_EQ(c.bundleID, QStringLiteral("com.acme.notes"));
    EXPECT_EQ(c.name, QStringLiteral("Acme Notes"));
    EXPECT_EQ(c.country, QStringLiteral("gb"));
    EXPECT_EQ(c.sellerName, QStringLiteral("Acme Inc"));
    ASSERT_TRUE(c.lastCheckedAt.has_value());
    const auto snapshots = store.children<CompetitorSnapshot>(c.id);
    ASSERT_EQ(snapshots.size(), 1);
    const auto &s = snapshots.first();
    EXPECT_EQ(s.screenshotCount, 10);
    EXPECT_EQ(s.version, QStringLiteral("3.1"));
    EXPECT_EQ(s.trackName, QStringLiteral("Acme Notes"));
    EXPECT_EQ(s.primaryGenre, QStringLiteral("Productivity"));
    EXPECT_DOUBLE_EQ(s.price, 2.99);
    EXPECT_EQ(s.ratingCount, 1234);
    EXPECT_EQ(s.releaseNotes, QStringLiteral("Faster sync."));
    EXPECT_EQ(s.fileSizeBytes, 45'000'000);
    EXPECT_EQ(s.currentVersionReleaseDate, at(10));
    // Tracking only records the listing; it leaves the snapshot's summary empty.
    EXPECT_TRUE(s.aiSummary.isEmpty());

    // A tracked app is identified by ID and storefront together, so the same ID in another country
    // and another ID in the same country both miss. isTracked looks at the list it is given, not
    // at the store.
    EXPECT_TRUE(CompetitorSpyTracking::isTracked(competitors, 42, QStringLiteral("gb")));
    EXPECT_FALSE(CompetitorSpyTracking::isTracked(competitors, 42, QStringLiteral("us")));
    EXPECT_FALSE(CompetitorSpyTracking::isTracked(competitors, 43, QStringLiteral("gb")));

    // A name from outside is stored whole; the status line shows it cut.
    detail.base.id = 43;
    detail.base.trackName = QString(5000, QLatin1Char('N'));
    const auto named = CompetitorSpyTracking::track(store, detail, QStringLiteral("gb"));
    EXPECT_FALSE(named.failed);
    EXPECT_TRUE(named.status.startsWith(QStringLiteral("Tracking NNN")));
    EXPECT_TRUE(named.status.endsWith(QStringLiteral("\u2026. See Competitor Activity tab.")));
    // The fixed words take 39 characters (9 before the name, 30 after it), so a status below 300
    // leaves at most 260 for the cut name and its ellipsis.
    EXPECT_LT(named.status.size(), 300);
    bool storedWhole = false;
    // Acme Notes is still in the store, so the loop accepts a match on any record and doesn't rely
    // on the order fetch returns them in.
    for (const auto &competitor : store.fetch<TrackedCompetitor>()) storedWhole |= competitor.name.size() == 5000;
    EXPECT_TRUE(storedWhole);
}

TEST_F(SpyTrackingTest, StopTrackingRemovesOnlyThatStorefrontsRecordWithItsSnapshots) {
    AppDetail detail;
    detail.base.id = 7;
    detail.base.trackName = QStringLiteral("Seven");
    ASSERT_FALSE(CompetitorSpyTracking::track(store, detail, QStringLiteral("us")).failed);
    ASSERT_FALSE(CompetitorSpyTracking::track(store, detail, QStringLiteral("gb")).failed);
    // Tracking the same app in the same storefront again is not merged: it adds another record
    // with its own snapshot, which gives three of each.
    ASSERT_FALSE(CompetitorSpyTracking::track(store, detail, QStringLiteral("gb")).failed);
    EXPECT_EQ(store.fetch<CompetitorSnapshot>().size(), 3);

    EXPECT_FALSE(CompetitorSpyTracking::stopTracking(store, detail, QStringLiteral("de")).has_value());   // nothing to stop
    const auto outcome = CompetitorSpyTracking::stopTracking(store, detail, QStringLiteral("gb"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, QStringLiteral("Removed from competitor tracking."));
    // One press removes one record: the second gb record still counts as tracked.
    auto left = store.fetch<TrackedCompetitor>();
    // The list is fetched again because the earlier records are copies; three records less the one
    // removed leaves two.
    EXPECT_EQ(left.size(), 2);
    EXPECT_TRUE(CompetitorSpyTracking::isTracked(left, 7, QStringLiteral("gb")));
    EXPECT_EQ(store.fetch<CompetitorSnapshot>().size(), 2);   // its snapshot went with it

    // The upper-case code finds the record stored as "gb", so the storefront match ignores case.
    // This takes the second gb record and leaves the us one.
    ASSERT_TRUE(CompetitorSpyTracking::stopTracking(store, detail, QStringLiteral("GB")).has_value());
    left = store.fetch<TrackedCompetitor>();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().country, QStringLiteral("us"));
    EXPECT_EQ(store.fetch<CompetitorSnapshot>().size(), 1);
}

TEST_F(SpyTrackingTest, AFailedWriteKeepsNothingAndSaysSo) {
    AppDetail detail;
    detail.base.id = 9;
    detail.base.trackName = QStringLiteral("Nine");
    // Closing the store first makes the write fail. Only the start of the status is compared,
    // since the text after the colon is the store's own reason.
    store.close();
    const auto outcome = CompetitorSpyTracking::track(store, detail, QStringLiteral("us"));
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(outcome.status.startsWith(QStringLiteral("Couldn't track Nine: "))) << outcome.status.toStdString();
}

TEST_F(SpyTrackingTest, TrackedAppsAreOrderedByLastCheckElseAddedNewestFirst) {
    const QDateTime now = at(20);
    auto hourAgo = track(1, QStringLiteral("Checked an hour ago"), now.addDays(-30));
    // The check times are set on the in-memory copies only, which is enough because ordered works
    // on the list it is handed.
    hourAgo.lastCheckedAt = now.addSecs(-3600);
    auto yesterday = track(2, QStringLiteral("Added yesterday"), now.addDays(-1));
    auto lastWeek = track(3, QStringLiteral("Checked last week"), now.addDays(-40));
    lastWeek.lastCheckedAt = now.addDays(-7);
    auto tie = track(4, QStringLiteral("Also added yesterday"), now.addDays(-1));
    QStringList names;
    // The sort keys are 1 hour, 1 day, 1 day and 7 days ago; the last is the check time, not the
    // adding date 40 days back. The two equal keys must keep their input order, so the sort has to
    // be stable.
    for (const auto &c : CompetitorSpyTracking::ordered({lastWeek, yesterday, tie, hourAgo})) names.append(c.name);
    EXPECT_EQ(names, (QStringList{"Checked an hour ago", "Added yesterday", "Also added yesterday", "Checked last week"}));

    // With no name to show, the title falls back to the bundle ID.
    TrackedCompetitor unnamed = TrackedCompetitor::create(5, QStringLiteral("com.example.five"), {}, QStringLiteral("us"), {});
    EXPECT_EQ(CompetitorSpyTracking::title(unnamed), QStringLiteral("com.example.five"));
}

TEST(CompetitorSpyTexts, ListingTextsFollowTheirFixedFormats) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(CompetitorSpyTexts::price(0), QStringLiteral("Free"));
    EXPECT_EQ(CompetitorSpyTexts::price(-1), QStringLiteral("Free"));
    EXPECT_EQ(CompetitorSpyTexts::price(0.99), QStringLiteral("$0.99"));
    EXPECT_EQ(CompetitorSpyTexts::price(12.5), QStringLiteral("$12.50"));
    // The default locale is shared by the whole process. German would write 12,50 if the price
    // formatter consulted it; the C locale is put in place afterwards so that later tests don't
    // run under German.
    QLocale::setDefault(german);   // no locale changes the fixed formats
    EXPECT_EQ(CompetitorSpyTexts::price(12.5), QStringLiteral("$12.50"));
    EXPECT_EQ(CompetitorSpyTexts::rating(4.66), QStringLiteral("4.7"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(CompetitorSpyTexts::rating(0), QStringLiteral("0.0"));
    // A rating that is not a number is shown like no rating at all, not as "nan".
    EXPECT_EQ(CompetitorSpyTexts::rating(std::nan("")), QStringLiteral("0.0"));
    EXPECT_EQ(CompetitorSpyTexts::ratingCount(12'345, english), QStringLiteral("12K"));
    EXPECT_FALSE(CompetitorSpyTexts::fileSize(0, english).isEmpty());
    // Sizes use decimal units, so 45,200,000 bytes is 45.2 MB. From three figures on the decimal
    // is dropped, and 1.25 GB rounds up to 1.3.
    EXPECT_EQ(CompetitorSpyTexts::fileSize(45'200'000, english), QStringLiteral("45.2 MB"));
    EXPECT_EQ(CompetitorSpyTexts::fileSize(103'400'000, english), QStringLiteral("103 MB"));   // three figures fit a tile
    EXPECT_EQ(CompetitorSpyTexts::fileSize(1'250'000'000, english), QStringLiteral("1.3 GB"));

    const QDateTime now = at(20);
    // A missing date becomes a dash. The others are measured against the passed-in time, so the
    // results don't depend on the clock; 400 days counts as one year, with the remainder dropped.
    EXPECT_EQ(CompetitorSpyTexts::updated(std::nullopt, now), QStringLiteral("\u2014"));
    EXPECT_EQ(CompetitorSpyTexts::updated(now.addDays(-3), now), QStringLiteral("3 days ago"));
    EXPECT_EQ(CompetitorSpyTexts::updated(now.addDays(-1), now), QStringLiteral("1 day ago"));
    EXPECT_EQ(CompetitorSpyTexts::updated(now.addSecs(-5 * 3600), now), QStringLiteral("5 hr. ago"));
    EXPECT_EQ(CompetitorSpyTexts::updated(now.addDays(-400), now), QStringLiteral("1 yr. ago"));

    EXPECT_EQ(CompetitorSpyTexts::abbreviatedDate(QDate(2026, 12, 14), english), QStringLiteral("Dec 14, 2026"));
    EXPECT_EQ(CompetitorSpyTexts::abbreviatedDate(QDate(2026, 12, 14), german), QStringLiteral("14. Dez. 2026"));

    EXPECT_EQ(CompetitorSpyTexts::characterCount(QString(4000, QLatin1Char('a'))), QStringLiteral("4,000 chars"));
    // Three emoji joined by two zero-width joiners take eight UTF-16 units but read as one
    // character, so the count goes by what a reader sees. It also checks the singular "char".
    EXPECT_EQ(CompetitorSpyTexts::characterCount(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")), QStringLiteral("1 char"));
    QStringList codes;
    for (int i = 0; i < 25; ++i) codes.append(QStringLiteral("L%1").arg(i));
    // Only the first 20 of the 25 codes are listed, with nothing added to mark the rest.
    EXPECT_EQ(CompetitorSpyTexts::languages(codes).split(QStringLiteral(", ")), codes.mid(0, 20));
    EXPECT_EQ(CompetitorSpyTexts::devices({"a", "b", "c"}), QStringLiteral("3 supported"));

    // A long outside text is cut for display at a character boundary, never inside one.
    const QString flags = QString(30, QLatin1Char('x')) + QStringLiteral("\U0001F1E9\U0001F1EA") + QStringLiteral("tail");
    // The flag fills UTF-16 units 31 to 34, so a plain cut after 31 units would leave half a
    // surrogate pair. The flag is kept whole and only "tail" gives way to the ellipsis.
    EXPECT_EQ(CompetitorSpyTexts::shown(flags, 31), QString(30, QLatin1Char('x')) + QStringLiteral("\U0001F1E9\U0001F1EA\u2026"));
    EXPECT_EQ(CompetitorSpyTexts::shown(QStringLiteral("short"), 31), QStringLiteral("short"));
}

TEST(CompetitorSpyTexts, OnlyHttpsStorePagesAreOffered) {
    // A page needs both the https scheme and a host: the last case has the right scheme and is
    // still turned down.
    const struct {
        const char *url;
        bool offered;
    } cases[] = {
        {"https://apps.apple.com/us/app/id42", true},
        {"http://apps.apple.com/us/app/id42", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https:///no-host", false},
    };
    for (const auto &c : cases) {
        AppResult app;
        app.appStoreURL = QUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(CompetitorSpyTexts::storePage(app).has_value(), c.offered) << c.url;
    }
    EXPECT_FALSE(CompetitorSpyTexts::storePage(AppResult{}).has_value());
}

namespace {

// Encodes a real PNG in memory, so the loader's decoding is tested as well as its download. The
// buffer writes straight into bytes, which is complete once save returns.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}

TEST(CompetitorSpyImages, FetchesFourAtOnceOverAllowedSchemesAndRefusesHostileAnswers) {
    FakeServer host;
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    const QByteArray small = png(40, 80);
    const QByteArray large = png(3000, 1500);
    host.setFallback([&](const FakeServer::Request &request) {
        const int now = ++inFlight;
        int seen = most.load();
        // Raises the recorded peak without a lock. A failed exchange reloads seen, so if another
        // request has already moved the peak from 2 to 4, a request holding 3 stops trying.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        // Holding each request open makes simultaneous ones overlap; without the pause they could
        // finish one by one and the peak would prove nothing.
        std::this_thread::sleep_for(80ms);
        --inFlight;
        FakeServer::Response response;
        response.contentType = "image/png";
        if (request.path == "/large.png") response.body = large;
        else if (request.path == "/huge.png") response.body = QByteArray(CompetitorSpyImages::maxBytes + 1024, 'x');
        else if (request.path == "/garbage.png") response.body = "not a picture";
        else if (request.path == "/cut.png") {
            // The body itself is a good picture, so a failure for this path comes from the cut and
            // not from the content.
            response.body = small;
            response.cutAfter = 20;
        } else response.body = small;
        return response;
    });

    CompetitorSpyImages strict;
    EXPECT_FALSE(strict.isFetchable(host.url().resolved(QUrl(QStringLiteral("/a.png")))));   // plain http is refused
    EXPECT_TRUE(strict.isFetchable(QUrl(QStringLiteral("https://img.example/a.png"))));

    // The flag lets the fake host's plain http through, yet http to another address stays refused,
    // as do file and data URLs.
    CompetitorSpyImages images(true);
    for (const char *refused : {"file:///etc/hosts", "http://203.0.113.9/a.png", "data:image/png;base64,AAAA"})
        EXPECT_FALSE(images.isFetchable(QUrl(QString::fromLatin1(refused)))) << refused;
    // The spy is attached before the first request, so no signal can be missed.
    QSignalSpy loaded(&images, &CompetitorSpyImages::loaded);
    QList<QUrl> urls;
    for (int i = 0; i < 10; ++i) urls.append(host.url().resolved(QUrl(QStringLiteral("/p%1.png").arg(i))));
    for (const char *path : {"/large.png", "/huge.png", "/garbage.png", "/cut.png"}) urls.append(host.url().resolved(QUrl(QString::fromLatin1(path))));
    // The first request for a picture returns nothing and starts or queues the download; the
    // answer is announced later through loaded.
    for (const auto &url : urls) EXPECT_FALSE(images.image(url).has_value());
    for (const auto &url : urls) images.image(url);   // asking again queues nothing twice
    EXPECT_LE(images.running(), CompetitorSpyImages::maxConcurrent);
    // Both conditions are needed: the host has counted the last request while that one may still
    // be in flight, and nothing running doesn't by itself show that all 14 were asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.count() == urls.size() && images.running() == 0; }, patientMs));
    // Gives a stray repeated request time to reach the host before the count is checked once more.
    settleEvents();
    EXPECT_EQ(host.count(), urls.size());
    EXPECT_LE(most.load(), CompetitorSpyImages::maxConcurrent);
    EXPECT_EQ(loaded.count(), 11);   // ten small and the large one
    const auto picture = images.image(host.url().resolved(QUrl(QStringLiteral("/large.png"))));
    ASSERT_TRUE(picture.has_value());
    // The longer side is brought down to 1024 and the 2:1 shape is kept, so 3000 by 1500 becomes
    // 1024 by 512.
    EXPECT_EQ(picture->size(), QSize(1024, 512));   // decoded no larger than needed
    for (const char *path : {"/huge.png", "/garbage.png", "/cut.png"})
        EXPECT_FALSE(images.image(host.url().resolved(QUrl(QString::fromLatin1(path)))).has_value()) << path;
}
