// The apps grid's icons: local ones first, then the store lookup by bundle
// identifier against a fake store on 127.0.0.1; and where a card leads.
#include "DashboardFixture.h"

#include "dashboard/AppsGridModel.h"
#include "store/ImageCoding.h"
#include "ui/SidebarSelectionStore.h"

#include <QBuffer>
#include <QSignalSpy>

namespace {

// The image goes through a QBuffer that writes straight into bytes. PNG is lossless, so a pixel
// read back after decoding has exactly the colour given here, and the pixelColor checks below
// depend on that.
QByteArray png(const QColor &color, int size = 8) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A null artwork leaves the artworkUrl512 field out altogether, so passing QString() gives a
// result that was found but has no picture. The test is isNull, so an empty string that isn't null
// would still be inserted as a field.
QByteArray lookupReply(const QString &artwork) {
    QJsonObject result{{"trackName", "Sample"}};
    if (!artwork.isNull()) result.insert(QStringLiteral("artworkUrl512"), artwork);
    return QJsonDocument(QJsonObject{{"resultCount", 1}, {"results", QJsonArray{result}}}).toJson(QJsonDocument::Compact);
}

}

// The grid is given the server's address and a pointer to the sidebar. Members are destroyed in
// reverse order, so keep grid declared last: it then goes before the two objects it works with.
struct AppsGridLookupTest : DashboardFixture {
    FakeServer itunes;
    SidebarSelectionStore sidebar;
    std::unique_ptr<AppsGridModel> grid;

    // The grid is made after the base SetUp, and its options carry the fake server's address, so
    // its lookups arrive at itunes, where the tests can count them.
    void SetUp() override {
        DashboardFixture::SetUp();
        grid = std::make_unique<AppsGridModel>(store, AppsGridModel::Options{itunes.url(), &sidebar});
    }

    // The fixed updatedAt gives the tests a known earlier moment to compare with once a lookup has
    // written to the draft. Callers use the draft that insert returns, since its id is what they
    // look up and fetch by.
    MetadataDraft draftWithBundle(const QString &bundle, const QString &name = QStringLiteral("Sample")) {
        auto draft = MetadataDraft::create(name);
        draft.cachedBundleID = bundle;
        draft.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc());
        return insert(draft);
    }

    // Builds an artwork address on the fake server itself, so that following it shows up in
    // itunes.count() as a second request.
    QString artworkAt(const QString &file) const { return itunes.url().toString() + QStringLiteral("/image/thumb/") + file; }
};

TEST_F(AppsGridLookupTest, FoundArtworkIsFetchedLargeAndKeptInTheDraft) {
    const QByteArray artwork = png(Qt::red);
    // The reply names the 512 picture, but the only picture route set up is the 1024 one. The
    // lookup has to rewrite the size in the file name before it fetches.
    itunes.on("GET", "/lookup", FakeServer::json(lookupReply(artworkAt(QStringLiteral("512x512bb.jpg")))));
    itunes.on("GET", "/image/thumb/1024x1024bb.jpg", FakeServer::text(artwork, 200, "image/png"));
    // Outside text goes into the query as one encoded value.
    const auto draft = draftWithBundle(QStringLiteral("com.example.a&country=xx b+c"));
    EXPECT_FALSE(grid->resolveIcon(draft));

    awaitSync(grid->lookupArtwork(draft.id));
    ASSERT_EQ(itunes.count(), 2);
    // The & becomes %26, = becomes %3D, the space %20 and + becomes %2B. Left raw, the & would end
    // the identifier and start a separate country parameter.
    EXPECT_EQ(itunes.requests()[0].target, QByteArray("/lookup?bundleId=com.example.a%26country%3Dxx%20b%2Bc"));
    EXPECT_EQ(itunes.requests()[1].path, QByteArray("/image/thumb/1024x1024bb.jpg"));

    // Held in the draft as received, with the draft now the newest…
    const auto stored = store.fetch<MetadataDraft>(draft.id);
    EXPECT_EQ(stored->cachedIconData.bytes(), artwork);
    EXPECT_GT(stored->updatedAt, draft.updatedAt);
    EXPECT_EQ(grid->drafts().first().id, draft.id);
    // …so no later lookup is made for it.
    awaitSync(grid->lookupArtwork(draft.id));
    EXPECT_EQ(itunes.count(), 2);
    EXPECT_EQ(grid->resolveIcon(*stored)->pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(AppsGridLookupTest, FailedLookupsLeaveThePlaceholderAndTryAgainLater) {
    struct Case {
        const char *what;
        FakeServer::Response lookup;
        // 1 where the lookup's answer already ends the attempt, 2 where the artwork is fetched as
        // well and only then turned down.
        int requests;   // made by one lookup
    };
    const QString elsewhere = QStringLiteral("http://127.0.0.2:9/512x512bb.jpg");
    const QList<Case> cases{
        {"no artwork field", FakeServer::json(lookupReply(QString())), 1},
        {"no results", FakeServer::json(R"({"resultCount":0,"results":[]})"), 1},
        {"not JSON", FakeServer::text("<html>", 200), 1},
        {"results missing", FakeServer::json(R"({"resultCount":1})"), 1},
        {"artwork over plain http elsewhere", FakeServer::json(lookupReply(elsewhere)), 1},
        {"artwork address not a URL", FakeServer::json(lookupReply(QStringLiteral("::not a url"))), 1},
        {"artwork that is no image", FakeServer::json(lookupReply(artworkAt(QStringLiteral("broken.png")))), 2},
        {"server error", FakeServer::text("", 500), 1},
    };
    itunes.on("GET", "/image/thumb/broken.png", FakeServer::text("not an image", 200, "image/png"));
    const auto draft = draftWithBundle(QStringLiteral("com.example.failing"));
    for (const auto &c : cases) {
        itunes.clear();
        itunes.on("GET", "/lookup", c.lookup);
        // Two attempts in a row show that a failure isn't remembered: if it were, the second would
        // send nothing. For the broken picture the total is 2 * 2 = 4 requests, for the other
        // cases 2 * 1 = 2.
        for (int attempt = 0; attempt < 2; ++attempt) awaitSync(grid->lookupArtwork(draft.id));
        EXPECT_EQ(itunes.count(), 2 * c.requests) << c.what;   // asked again the next time
        // The mark for a running lookup has to be cleared on the failing paths too. If it stayed
        // set, later lookups for this identifier would be held back as duplicates.
        EXPECT_FALSE(grid->isLookingUp(QStringLiteral("com.example.failing"))) << c.what;
        EXPECT_FALSE(store.fetch<MetadataDraft>(draft.id)->cachedIconData) << c.what;
    }
}

TEST_F(AppsGridLookupTest, OneLookupPerBundleIdentifierAtATime) {
    FakeServer::Response slow = FakeServer::json(lookupReply(QString()));
    // The delay keeps the first lookup unanswered while the second one starts. The reply has no
    // artwork, so the first lookup ends after its single request and the expected count is 1.
    slow.delay = std::chrono::milliseconds(200);
    itunes.on("GET", "/lookup", slow);
    const auto a = draftWithBundle(QStringLiteral("com.example.same"), QStringLiteral("A"));
    const auto b = draftWithBundle(QStringLiteral("com.example.same"), QStringLiteral("B"));
    auto first = grid->lookupArtwork(a.id);
    // Checked before anything is awaited: the identifier must be marked as soon as lookupArtwork
    // is called, or the second call could slip in ahead of the mark.
    EXPECT_TRUE(grid->isLookingUp(QStringLiteral("com.example.same")));
    awaitSync(grid->lookupArtwork(b.id));   // stops at once
    awaitSync(std::move(first));
    EXPECT_EQ(itunes.count(), 1);
}

TEST_F(AppsGridLookupTest, LocalIconsComeFirstAndNeverTouchTheNetwork) {
    // A cached icon that doesn't decode still stops the lookup; the card shows the placeholder.
    auto broken = MetadataDraft::create(QStringLiteral("Broken"));
    broken.cachedBundleID = QStringLiteral("com.example.broken");
    broken.cachedIconData = ExternalData(QByteArray("garbage"));
    broken = insert(broken);
    // An icon project named like the draft gives its image.
    IconProject project = IconProject::create(QStringLiteral("Sample Notes — imported"));
    project.setMasterImage(*ImageCoding::decode(ExternalData(png(Qt::green))));
    project = insert(project);
    auto named = MetadataDraft::create(QStringLiteral("Sample Notes"));
    named.cachedBundleID = QStringLiteral("com.example.notes");
    named = insert(named);
    // A draft's own cached icon wins over the project.
    auto own = MetadataDraft::create(QStringLiteral("Notes"));
    // "Notes" also occurs within the project's name, so a blue pixel rather than a green one tells
    // that the cached icon was preferred.
    own.cachedIconData = ExternalData(png(Qt::blue));
    own = insert(own);

    // The route is set up although no request is expected, so a stray lookup would get an ordinary
    // answer and be caught by the count.
    itunes.on("GET", "/lookup", FakeServer::json(lookupReply(QString())));
    for (const auto &draft : {broken, named, own}) awaitSync(grid->lookupArtwork(draft.id));
    EXPECT_EQ(itunes.count(), 0);
    EXPECT_FALSE(grid->resolveIcon(broken));
    EXPECT_EQ(grid->resolveIcon(named)->pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(grid->resolveIcon(own)->pixelColor(0, 0), QColor(Qt::blue));
    // Without any bundle identifier there is nothing to look up.
    const auto bare = insert(MetadataDraft::create(QStringLiteral("Zebra")));
    awaitSync(grid->lookupArtwork(bare.id));
    EXPECT_EQ(itunes.count(), 0);
}

TEST_F(AppsGridLookupTest, NavigationHandsTheDraftOverBeforeSelectingTheTool) {
    const auto draft = insert(MetadataDraft::create(QStringLiteral("Sample")));
    // Filled in while the selection signal is being delivered. Reading the pending draft after
    // navigate returns would give the same value in either order; here, a draft handed over too
    // late would leave this empty.
    std::optional<QString> pendingWhenSelected;
    QObject::connect(&sidebar, &SidebarSelectionStore::selectionChanged, &sidebar, [&] { pendingWhenSelected = sidebar.pendingDraftID(); });
    grid->navigate(SidebarItem::keywordOpportunity, draft);
    EXPECT_EQ(sidebar.selection(), SidebarItem::keywordOpportunity);
    EXPECT_EQ(pendingWhenSelected, draft.id.toString());
}
