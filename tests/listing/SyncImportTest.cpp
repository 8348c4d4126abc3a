// Importing a live listing into new projects, against a fake App Store
// Connect and a fake asset host: the created records, names and summary,
// preview files that stay inside the chosen folder, downloads without the
// bearer token, and a failed save that keeps nothing.
#include "SyncTestSupport.h"
#include <QTimeZone>

#include "listing/ListingImporter.h"
#include "store/IconProject.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"
#include "support/FixedClock.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

using namespace SyncTest;

namespace {

// Encodes a one-colour picture as PNG in memory. The same arguments give the same bytes within a
// run, which is what lets the first import test compare the draft's stored icon byte for byte with
// a second png(64, 64, Qt::red).
QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes through this pointer, so bytes has to be declared
    // first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one locale of a fetched listing. The subtitle follows from the name ("Focus" gives "Focus
// sub", an empty name gives an empty subtitle), while keywords, promotional text and what's new
// are the same for each locale, so tests can expect "kw", "promo" and "new" whatever the language.
ASCService::PulledLocale pulled(const QString &code, const QString &name, const QString &description = {}) {
    return ASCService::PulledLocale{code, name, name.isEmpty() ? QString() : name + QStringLiteral(" sub"), description,
                                    QStringLiteral("kw"), QStringLiteral("promo"), QStringLiteral("new")};
}

// Lists the files under a folder as relative paths, hidden ones included, so that comparing the
// whole list also shows that nothing else was written. Folders aren't listed: an empty one left
// behind has to be looked for another way, as AFailedSaveKeepsNothing does.
QStringList filesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order; without the sort the list comparisons could fail from one
    // file system to the next.
    files.sort();
    return files;
}

// Runs the importer against two servers: asc, from the fixture, answers the API calls, and assets
// hands out the files. Keeping them apart is what lets a test count downloads and look at their
// headers separately. The importer is built on the service and the clock, so it is declared after
// both and destroyed before them.
struct Import : Fixture {
    FakeServer assets;   // the store's file host: plain HTTP on loopback
    TempFolder previews;
    // Time stands still, so a draft's updatedAt can be compared for equality with clock.now().
    FixedClock clock{QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc())};
    std::unique_ptr<ASCService> service;
    std::unique_ptr<ListingImporter> importer;
    // Filled by the callback that run() passes to the importer and emptied at the start of each
    // run, so it holds the lines of the latest run.
    QStringList progress;

    // The slash in the name is deliberate test data: record names must keep it ("Focus/Flow"),
    // while the preview folder must not treat it as a path separator ("Focus-Flow"). It also
    // differs from the listing's own name, "Focus", so a test can tell which of the two a field
    // was taken from.
    ASCApp focus{QStringLiteral("app1"), QStringLiteral("Focus/Flow"), QStringLiteral("com.example.focus"), QStringLiteral("F1"),
                 QStringLiteral("en-US")};

    // Sets up an account in which en-US owns two screenshots for the phone, one for the iPad and
    // one preview. With the icon that makes five files on the asset host, the count the full
    // import expects.
    void SetUp() override {
        Fixture::SetUp();
        service = std::make_unique<ASCService>(asc.url(), clock);
        // The asset server speaks plain HTTP, which the httpsOnly setting refuses; without this
        // line no download in these tests would reach it.
        service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        importer = std::make_unique<ListingImporter>(store, *service, clock);

        assets.on("GET", "/icon.png", FakeServer::text(png(64, 64, Qt::red), 200, "image/png"));
        // The path carries the full size that the client must fill into the address template, but
        // the picture behind it is tiny to keep the tests quick. Asset c, for example, is asked
        // for as 2048x2732 and arrives as 20x27, the size its project is then expected to have.
        assets.on("GET", "/shot/a/1290x2796bb.png", FakeServer::text(png(12, 26, Qt::blue), 200, "image/png"));
        assets.on("GET", "/shot/b/1290x2796bb.png", FakeServer::text(png(12, 26, Qt::green), 200, "image/png"));
        assets.on("GET", "/shot/c/2048x2732bb.png", FakeServer::text(png(20, 27, Qt::yellow), 200, "image/png"));
        assets.on("GET", "/video/p1.mov", FakeServer::text("movie-bytes", 200, "video/quicktime"));

        // The newest version (by creation date) is v2; its en-US localization has two sets and a preview.
        asc.on("GET", "/v1/apps/app1/appStoreVersions",
               list(QStringLiteral("appStoreVersions"),
                    {{QStringLiteral("v1"), attrs({{"versionString", "1.0"}, {"appStoreState", "READY_FOR_SALE"}, {"platform", "IOS"},
                                                   {"createdDate", "2024-01-01T00:00:00Z"}})},
                     {QStringLiteral("v2"), attrs({{"versionString", "1.1"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}, {"platform", "IOS"},
                                                   {"createdDate", "2025-01-01T00:00:00Z"}})}}));
        // Routes below a version exist for v2 alone, so the expected screenshots can't have come
        // from v1.
        asc.on("GET", "/v1/appStoreVersions/v2/appStoreVersionLocalizations",
               list(QStringLiteral("appStoreVersionLocalizations"),
                    {{QStringLiteral("vl-en"), attrs({{"locale", "en-US"}})}, {QStringLiteral("vl-de"), attrs({{"locale", "de-DE"}})}}));
        // The order of the sets is the order of the imported projects, and numbering starts again
        // in each set: 1 and 2 for the phone, then 1 for the iPad.
        asc.on("GET", "/v1/appStoreVersionLocalizations/vl-en/appScreenshotSets",
               list(QStringLiteral("appScreenshotSets"), {{QStringLiteral("set-67"), attrs({{"screenshotDisplayType", "APP_IPHONE_67"}})},
                                                         {QStringLiteral("set-ipad"), attrs({{"screenshotDisplayType", "APP_IPAD_PRO_3GEN_129"}})}}));
        asc.on("GET", "/v1/appScreenshotSets/set-67/appScreenshots",
               list(QStringLiteral("appScreenshots"), {screenshot("s1", "a"), screenshot("s2", "b")}));
        asc.on("GET", "/v1/appScreenshotSets/set-ipad/appScreenshots",
               list(QStringLiteral("appScreenshots"), {screenshot("s3", "c", 2048, 2732)}));
        asc.on("GET", "/v1/appStoreVersionLocalizations/vl-en/appPreviewSets",
               list(QStringLiteral("appPreviewSets"), {{QStringLiteral("ps1"), attrs({{"previewType", "APP_IPHONE_67"}})}}));
        // A server file name that tries to climb out of the folder.
        asc.on("GET", "/v1/appPreviewSets/ps1/appPreviews",
               list(QStringLiteral("appPreviews"), {{QStringLiteral("p1"), attrs({{"fileName", "../../escape.mov"},
                                                                                   {"videoUrl", assetUrl("/video/p1.mov")}})}}));
        // German is chosen by default but has no assets. Its empty lists must pass without a
        // problem being reported, and the downloads all carry en-US in their names.
        asc.on("GET", "/v1/appStoreVersionLocalizations/vl-de/appScreenshotSets", list(QStringLiteral("appScreenshotSets"), {}));
        asc.on("GET", "/v1/appStoreVersionLocalizations/vl-de/appPreviewSets", list(QStringLiteral("appPreviewSets"), {}));
    }

    // Plain concatenation, so the path given has to start with a slash.
    QString assetUrl(const QString &path) const { return assets.url().toString() + path; }

    // Makes a screenshot resource whose address still holds the {w}, {h} and {f} placeholders;
    // filling them in is the client's part. screenshot("s3", "c", 2048, 2732) has to end up as a
    // request for /shot/c/2048x2732bb.png, the route set up for it.
    QPair<QString, QJsonObject> screenshot(const QString &id, const QString &folderName, int width = 1290, int height = 2796) {
        return {id, attrs({{"fileName", id + QStringLiteral(".png")},
                           {"imageAsset", QJsonObject{{"templateUrl", assetUrl(QStringLiteral("/shot/") + folderName + QStringLiteral("/{w}x{h}bb.{f}"))},
                                                      {"width", width},
                                                      {"height", height}}}})};
    }

    // Returns options with everything switched on, by value, so that a test changes just what it
    // is about. The argument decides which locales are ticked; the listing itself holds three in
    // any case, so with the default ticks fr-FR is present but must be left out.
    ListingImporter::Options options(QStringList locales = {QStringLiteral("en-US"), QStringLiteral("de-DE")}) {
        ListingImporter::Options o;
        o.listing.appID = focus.id;
        o.listing.appName = focus.name;
        o.listing.bundleID = focus.bundleId;
        o.listing.versionString = QStringLiteral("1.1");
        o.listing.primaryLocale = QStringLiteral("en-US");
        // The order of this list matters: ChosenLocalesDecideTheDraft expects the earlier of two
        // chosen locales to lead when the primary one isn't chosen.
        o.listing.locales = {pulled(QStringLiteral("en-US"), QStringLiteral("Focus"), QStringLiteral("Deep work.")),
                             pulled(QStringLiteral("de-DE"), QStringLiteral("Fokus"), QStringLiteral("Tiefe Arbeit.")),
                             pulled(QStringLiteral("fr-FR"), QStringLiteral("Concentration"))};
        o.listing.iconURL = QUrl(assetUrl(QStringLiteral("/icon.png")));
        // A set, so the order in which a test names the codes is lost and can't influence the
        // import.
        o.selectedLocales = QSet<QString>(locales.cbegin(), locales.cend());
        o.app = focus;
        o.credentials = testCredentials();
        o.includeIcon = true;
        o.includeScreenshots = true;
        o.includePreviews = true;
        o.createSiteProject = true;
        o.previewFolder = previews.path();
        return o;
    }

    // Runs one import to its end and returns its outcome. The callback captures this and appends
    // to progress, which works because run() doesn't return before the import has finished.
    ListingImporter::Outcome run(ListingImporter::Options o) {
        progress.clear();
        return awaitSync(importer->run(std::move(o), [this](const QString &text) { progress.append(text); }));
    }
};

}

// The full import, checked from the records to the files, the requests and the progress lines. The
// ASSERTs on sizes and optionals come before first() or a dereference, which would otherwise crash
// the test program instead of failing one test.
TEST_F(Import, CreatesTheDraftIconScreenshotsPreviewsAndSite) {
    const auto outcome = run(options());

    ASSERT_EQ(outcome.kind, ListingImporter::Outcome::Kind::imported);
    EXPECT_EQ(outcome.statusMessage, QStringLiteral("Imported 2 locales, marketing icon, 3 screenshots, 1 preview file, site project."));
    EXPECT_FALSE(outcome.hadProblems);

    const auto drafts = store.fetch<MetadataDraft>();
    ASSERT_EQ(drafts.size(), 1);
    const auto &draft = drafts.first();
    EXPECT_EQ(outcome.draft, draft.id);
    // The record is named after the app, "Focus/Flow", whereas appName below comes from the en-US
    // locale, "Focus".
    EXPECT_EQ(draft.name, QStringLiteral("Focus/Flow \u2014 imported"));
    EXPECT_EQ(draft.locale, QStringLiteral("en-US"));
    EXPECT_EQ(draft.appName, QStringLiteral("Focus"));
    EXPECT_EQ(draft.subtitle, QStringLiteral("Focus sub"));
    EXPECT_EQ(draft.appDescription, QStringLiteral("Deep work."));
    EXPECT_EQ(draft.keywords, QStringLiteral("kw"));
    EXPECT_EQ(draft.promoText, QStringLiteral("promo"));
    EXPECT_EQ(draft.whatsNew, QStringLiteral("new"));
    EXPECT_EQ(draft.updatedAt, clock.now());
    // Kept with the draft because the push sheet uses it to open on the app the draft was imported
    // from.
    EXPECT_EQ(draft.cachedBundleID, QStringLiteral("com.example.focus"));
    EXPECT_EQ(draft.cachedIconData.bytes(), png(64, 64, Qt::red));   // as received

    // Two locales were imported but one child record is expected: the primary, en-US, lives in the
    // draft's own fields, and just de-DE becomes a LocaleMetadata.
    const auto locales = store.children<LocaleMetadata>(draft.id);
    ASSERT_EQ(locales.size(), 1);
    EXPECT_EQ(locales.first().locale, QStringLiteral("de-DE"));
    EXPECT_EQ(locales.first().appName, QStringLiteral("Fokus"));
    EXPECT_EQ(locales.first().appDescription, QStringLiteral("Tiefe Arbeit."));
    EXPECT_EQ(locales.first().promoText, QStringLiteral("promo"));

    const auto icons = store.fetch<IconProject>();
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons.first().name, QStringLiteral("Focus/Flow \u2014 imported"));
    ASSERT_TRUE(icons.first().masterImage());
    EXPECT_EQ(icons.first().masterImage()->size(), QSize(64, 64));

    const auto shots = store.fetch<ScreenshotProject>();
    QStringList names;
    // The names are collected without sorting and shots is indexed below, so this also relies on
    // the store returning the projects in the order they were imported.
    for (const auto &shot : shots) {
        names.append(shot.name);
        EXPECT_EQ(shot.primaryLocale, QStringLiteral("en-US"));
        EXPECT_FALSE(shot.deviceFrame);
        EXPECT_TRUE(shot.screenshotImage());
    }
    EXPECT_EQ(names, (QStringList{"Focus/Flow \u00B7 en-US \u00B7 6.7 \u00B7 1", "Focus/Flow \u00B7 en-US \u00B7 6.7 \u00B7 2",
                                  "Focus/Flow \u00B7 en-US \u00B7 iPad13 \u00B7 1"}));
    // Preset and label part ways here: APP_IPHONE_67 is labelled "6.7" in the name but gets the
    // iPhone69 canvas.
    EXPECT_EQ(shots[0].preset(), CanvasPreset::iPhone69);
    EXPECT_EQ(shots[2].preset(), CanvasPreset::iPad13);
    EXPECT_EQ(shots[2].screenshotImage()->size(), QSize(20, 27));

    const auto sites = store.fetch<SiteProject>();
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites.first().name, QStringLiteral("Focus/Flow \u2014 site"));
    // The site ties the import together, so its links must carry the identifiers of the records
    // made in the same run, the screenshots in their import order.
    EXPECT_EQ(sites.first().linkedDraftID, draft.id.toString());
    EXPECT_EQ(sites.first().linkedIconID, icons.first().id.toString());
    EXPECT_EQ(sites.first().selectedScreenshotIDs,
              (QStringList{shots[0].id.toString(), shots[1].id.toString(), shots[2].id.toString()}));
    EXPECT_EQ(sites.first().bundleIDForLookup, QStringLiteral("com.example.focus"));
    EXPECT_EQ(sites.first().ascAppID, QStringLiteral("app1"));

    // The preview landed inside the folder under made-safe names, nothing above it.
    EXPECT_EQ(filesBelow(previews.path()), QStringList{"Focus-Flow/en-US/APP_IPHONE_67/-..-escape.mov"});
    // The server's "../../escape.mov" became "-..-escape.mov": the slashes turned into hyphens and
    // the two leading dots went, so what is left is one plain file name that can't lead upwards.
    EXPECT_EQ(outcome.previewFiles, QStringList{previews.path("Focus-Flow/en-US/APP_IPHONE_67/-..-escape.mov")});
    QFile written(outcome.previewFiles.first());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("movie-bytes"));

    // Every file came from the asset host without the App Store Connect token.
    EXPECT_EQ(assets.count(), 5);
    // The token belongs to App Store Connect alone. Sending it along with a download would hand it
    // to whichever host the asset addresses name.
    for (const auto &request : assets.requests()) EXPECT_FALSE(request.hasHeader("Authorization")) << request.path.toStdString();

    // The lines name the display type as the server sends it, not the short label, and count
    // within a set. Screenshots come before previews, whatever the order of the lists on the
    // server.
    EXPECT_EQ(progress, (QStringList{"Downloading marketing icon\u2026", "Fetching asset listings\u2026",
                                     "Downloading en-US \u00B7 APP_IPHONE_67 \u00B7 1\u2026",
                                     "Downloading en-US \u00B7 APP_IPHONE_67 \u00B7 2\u2026",
                                     "Downloading en-US \u00B7 APP_IPAD_PRO_3GEN_129 \u00B7 1\u2026",
                                     "Saving preview en-US \u00B7 APP_IPHONE_67 \u00B7 1\u2026"}));
}

// A file with the very name the import would use is put there first. Both imports must then step
// aside, to " 2" and " 3" before the extension, and leave its content as it was.
TEST_F(Import, ImportingTwiceNeverReplacesAFile) {
    ASSERT_TRUE(QDir(previews.path()).mkpath(QStringLiteral("Focus-Flow/en-US/APP_IPHONE_67")));
    QFile mine(previews.path("Focus-Flow/en-US/APP_IPHONE_67/-..-escape.mov"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("my own edit");
    // Closing writes the content out before the import looks at the folder, and lets the same
    // QFile be opened again for reading below.
    mine.close();

    run(options());
    run(options());

    // In the sorted list the numbered files come first, because a space sorts before the dot of
    // ".mov".
    EXPECT_EQ(filesBelow(previews.path()),
              (QStringList{"Focus-Flow/en-US/APP_IPHONE_67/-..-escape 2.mov", "Focus-Flow/en-US/APP_IPHONE_67/-..-escape 3.mov",
                           "Focus-Flow/en-US/APP_IPHONE_67/-..-escape.mov"}));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("my own edit"));
    // Two imports, two of everything.
    EXPECT_EQ(store.fetch<MetadataDraft>().size(), 2);
    // Three screenshots for each of the two imports.
    EXPECT_EQ(store.fetch<ScreenshotProject>().size(), 6);
}

// The link has the name the import would give its own folder, so the path looks as if it lay
// inside the chosen folder but leads elsewhere. The previews must be refused, while the rest of
// the import still goes through and the summary carries the reason.
TEST_F(Import, APreviewFolderLinkedOutsideTheChosenFolderIsNotFollowed) {
    TempFolder elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), previews.path(QStringLiteral("Focus-Flow"))));
    const auto outcome = run(options());
    EXPECT_TRUE(filesBelow(elsewhere.path()).isEmpty());
    EXPECT_EQ(outcome.previewCount, 0);
    EXPECT_TRUE(outcome.hadProblems);
    // Only the beginning and the end are compared, since the folder named between them is a
    // temporary one that changes from run to run.
    EXPECT_TRUE(outcome.statusMessage.startsWith(
        QStringLiteral("Imported 2 locales, marketing icon, 3 screenshots, site project. (Preview folder error: Couldn't create the folder ")));
    EXPECT_TRUE(outcome.statusMessage.endsWith(QStringLiteral("it lies outside the chosen folder)"))) << outcome.statusMessage.toStdString();
}

// The insert that fails is the site project's, not the draft's, so the test shows that draft,
// locales, icon and screenshots go too when one record can't be saved. No draft identifier may be
// returned either, as it would point to nothing.
TEST_F(Import, AFailedSaveKeepsNothing) {
    failInsertsInto(QStringLiteral("SiteProject"));
    const auto outcome = run(options());
    EXPECT_EQ(outcome.kind, ListingImporter::Outcome::Kind::saveFailed);
    EXPECT_TRUE(outcome.statusMessage.startsWith(QStringLiteral("Save failed: "))) << outcome.statusMessage.toStdString();
    EXPECT_TRUE(outcome.statusMessage.contains(QStringLiteral("disk is full"))) << outcome.statusMessage.toStdString();
    EXPECT_FALSE(outcome.draft);
    EXPECT_TRUE(store.fetch<MetadataDraft>().isEmpty());
    EXPECT_TRUE(store.fetch<LocaleMetadata>().isEmpty());
    EXPECT_TRUE(store.fetch<IconProject>().isEmpty());
    EXPECT_TRUE(store.fetch<ScreenshotProject>().isEmpty());
    // The preview files and the folders made for them went with it; the chosen folder stays.
    EXPECT_TRUE(QDir(previews.path()).exists());
    // Looks for folders as well as files, because filesBelow() would report an emptied but
    // remaining folder as nothing.
    EXPECT_TRUE(QDir(previews.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Three downloads fail in different ways: a 404, a page of HTML sent with status 200, and a 410.
// The import still succeeds with what did arrive.
TEST_F(Import, FailedDownloadsAreNamedInTheSummary) {
    assets.on("GET", "/icon.png", FakeServer::text("not found", 404));
    // The status says success, so this one can be recognised as a failure just by its content not
    // being a picture.
    assets.on("GET", "/shot/b/1290x2796bb.png", FakeServer::text("<html>error page</html>", 200, "text/html"));
    assets.on("GET", "/video/p1.mov", FakeServer::text("gone", 410));
    const auto outcome = run(options());
    ASSERT_EQ(outcome.kind, ListingImporter::Outcome::Kind::imported);
    EXPECT_TRUE(outcome.hadProblems);
    // Of the three screenshots two are left. One reason is given for the whole list, that of the
    // icon, which is fetched first; the video's 410 isn't mentioned.
    EXPECT_EQ(outcome.statusMessage,
              QStringLiteral("Imported 2 locales, 2 screenshots, site project. Not imported: the marketing icon, 1 screenshot, "
                             "1 preview file (HTTP 404)."));
    // An error page is no icon: nothing of it is kept.
    EXPECT_FALSE(store.fetch<MetadataDraft>().first().cachedIconData);
    EXPECT_TRUE(store.fetch<IconProject>().isEmpty());
    EXPECT_TRUE(store.fetch<SiteProject>().first().linkedIconID.isEmpty());
    EXPECT_TRUE(filesBelow(previews.path()).isEmpty());
    // The names keep the asset's own number.
    QStringList names;
    for (const auto &shot : store.fetch<ScreenshotProject>()) names.append(shot.name);
    EXPECT_EQ(names, (QStringList{"Focus/Flow \u00B7 en-US \u00B7 6.7 \u00B7 1", "Focus/Flow \u00B7 en-US \u00B7 iPad13 \u00B7 1"}));
}

// The texts come with the options and not from this request, so both locales are saved even though
// the assets can't be listed.
TEST_F(Import, AFailedAssetListingIsReported) {
    asc.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json("", 503));
    auto o = options();
    o.includeIcon = false;
    o.createSiteProject = false;
    const auto outcome = run(o);
    EXPECT_EQ(outcome.statusMessage,
              QStringLiteral("Imported 2 locales. Couldn't list screenshots and previews: App Store Connect answered HTTP 503 (Service Unavailable)."));
    EXPECT_TRUE(outcome.hadProblems);
}

TEST_F(Import, OnlySecureAddressesAreDownloadedByDefault) {
    // Takes back what SetUp allowed. The icon's http address must now be refused before a request
    // is made, hence the count of zero on the asset server.
    service->setAssetHosts(ASCService::AssetHosts::httpsOnly);
    auto o = options({QStringLiteral("en-US")});
    o.includeScreenshots = false;
    o.includePreviews = false;
    const auto outcome = run(o);
    EXPECT_EQ(assets.count(), 0);
    EXPECT_TRUE(outcome.hadProblems);
    EXPECT_TRUE(outcome.statusMessage.startsWith(QStringLiteral("Imported 1 locale, site project. Not imported: the marketing icon (")))
        << outcome.statusMessage.toStdString();
}

TEST_F(Import, PreviewsWithoutAFolderAreSaidToBeLeftOut) {
    auto o = options({QStringLiteral("en-US")});
    // includePreviews stays on, so this is the case of previews wanted but with nowhere to go,
    // which the summary has to mention. The video mustn't be downloaded in vain either.
    o.previewFolder.reset();
    o.includeIcon = false;
    o.createSiteProject = false;
    const auto outcome = run(o);
    EXPECT_EQ(outcome.statusMessage, QStringLiteral("Imported 1 locale, 3 screenshots. Previews not saved: no folder chosen."));
    EXPECT_EQ(requestsTo(assets, "GET", "/video/p1.mov").size(), 0);
}

TEST_F(Import, ChosenLocalesDecideTheDraft) {
    // Nothing chosen of what the listing has: nothing happens at all.
    auto none = run(options({QStringLiteral("it")}));
    // An outcome of its own with an empty message, so the caller can tell it from both an import
    // and a failure.
    EXPECT_EQ(none.kind, ListingImporter::Outcome::Kind::nothingChosen);
    EXPECT_TRUE(none.statusMessage.isEmpty());
    EXPECT_TRUE(store.fetch<MetadataDraft>().isEmpty());
    EXPECT_EQ(asc.count() + assets.count(), 0);

    // Without its primary locale the first chosen one in the listing's order leads.
    auto o = options({QStringLiteral("fr-FR"), QStringLiteral("de-DE")});
    o.includeIcon = o.includeScreenshots = o.includePreviews = o.createSiteProject = false;
    const auto outcome = run(o);
    EXPECT_EQ(outcome.statusMessage, QStringLiteral("Imported 2 locales."));
    // Taking the first draft is right here because the run before it saved none.
    const auto draft = store.fetch<MetadataDraft>().first();
    EXPECT_EQ(draft.locale, QStringLiteral("de-DE"));
    EXPECT_EQ(draft.appName, QStringLiteral("Fokus"));
    const auto locales = store.children<LocaleMetadata>(draft.id);
    ASSERT_EQ(locales.size(), 1);
    EXPECT_EQ(locales.first().locale, QStringLiteral("fr-FR"));
    EXPECT_EQ(asc.count() + assets.count(), 0);   // every option off: no request
    EXPECT_TRUE(progress.isEmpty());

    // One locale, nothing else.
    auto one = options({QStringLiteral("en-US")});
    one.includeIcon = one.includeScreenshots = one.includePreviews = one.createSiteProject = false;
    EXPECT_EQ(run(one).statusMessage, QStringLiteral("Imported 1 locale."));
}

// The table covers the known types and the fallbacks. A type without a canvas of its own gets
// iPhone69, even the 11-inch iPad, and a type without a short label loses its "APP_" prefix:
// APP_DESKTOP becomes "DESKTOP". Matching is case-sensitive, so "app_iphone_67" keeps its whole
// name.
TEST_F(Import, DisplayTypesGiveAPresetAndALabel) {
    const struct {
        const char *displayType;
        CanvasPreset preset;
        const char *label;
    } cases[] = {
        {"APP_IPHONE_67", CanvasPreset::iPhone69, "6.7"},
        {"APP_IPHONE_65", CanvasPreset::iPhone65, "6.5"},
        {"APP_IPHONE_61", CanvasPreset::iPhone65, "6.1"},
        {"APP_IPHONE_58", CanvasPreset::iPhone69, "5.8"},
        {"APP_IPAD_PRO_3GEN_129", CanvasPreset::iPad13, "iPad13"},
        {"APP_IPAD_PRO_129", CanvasPreset::iPad13, "iPad13"},
        {"APP_IPAD_PRO_3GEN_11", CanvasPreset::iPhone69, "iPad11"},
        {"APP_DESKTOP", CanvasPreset::iPhone69, "DESKTOP"},
        {"app_iphone_67", CanvasPreset::iPhone69, "app_iphone_67"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ListingImporter::preset(QString::fromLatin1(c.displayType)), c.preset) << c.displayType;
        EXPECT_EQ(ListingImporter::sizeLabel(QString::fromLatin1(c.displayType)), QString::fromLatin1(c.label));
    }
    // The arguments are locales, icon, screenshots, previews and site. These two calls pin
    // singular against plural and show that a part that is switched off leaves no trace in the
    // sentence.
    EXPECT_EQ(ListingImporter::summary(1, false, 1, 1, false), QStringLiteral("Imported 1 locale, 1 screenshot, 1 preview file."));
    EXPECT_EQ(ListingImporter::summary(3, true, 12, 2, true),
              QStringLiteral("Imported 3 locales, marketing icon, 12 screenshots, 2 preview files, site project."));
}
