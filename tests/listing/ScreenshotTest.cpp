// Renders the metadata editor and the localization grid with a seeded draft
// of three locales. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs (run under
// xvfb-run with QT_QPA_PLATFORM=xcb to see them as a desktop draws them).
#include "listing/views/LocalizationGridView.h"
#include "listing/views/MetadataEditorView.h"
#include "ListingFixture.h"
#include "ui/SidebarSelectionStore.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QTest>
#include <QDir>
#include <QImage>
#include <QSet>

namespace {

QImage capture(QWidget &widget, const QString &name) { return captureScreenshot(widget, name); }

// Samples every third pixel both ways: a 1000 x 2050 image gives 334 x 684 points. An image
// painted in one colour counts 1 and an empty image 0, so the thresholds below catch a view that
// drew next to nothing.
int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

struct Screenshots : ListingFixture {
    // Kept as a member so that tests can reach the seeded draft by its id.
    MetadataDraft draft;

    void SetUp() override {
        // The base fixture is set up first, before anything is written to the store.
        ListingFixture::SetUp();
        addDraft(QStringLiteral("Older draft"), 600);
        draft = addDraft(QStringLiteral("Tide Chart"), 5);
        draft.appName = QStringLiteral("Tide Chart: Surf & Fishing");
        draft.subtitle = QStringLiteral("Tides, surf and fishing times");
        draft.promoText = QStringLiteral("New: swell forecasts for 4,000 beaches.");
        draft.keywords = QStringLiteral("tide,tides,surf,fishing,best,ocean,forecast,moon,app");
        draft.appDescription = QStringLiteral("Plan the perfect session.\n\n\u2022 Tide tables for every coast\n\u2022 Swell and wind\n\nDownload now.");
        draft.whatsNew = QStringLiteral("\u2022 Faster charts\n\u2022 Bug fixes");
        EXPECT_FALSE(store.save(draft));
        // At 46 characters this name is over the limit of 30, so the pictures include a field that
        // is too long. French leaves its subtitle empty, which shows gaps as well.
        auto de = addLocale(draft, QStringLiteral("de-DE"), QStringLiteral("Gezeiten: Surfen & Angeln f\u00fcr die Nordseek\u00fcste"));
        de.subtitle = QStringLiteral("Gezeiten und Angelzeiten");
        de.keywords = QStringLiteral("gezeiten,surfen,angeln,ebbe,flut");
        EXPECT_FALSE(store.save(de));
        auto fr = addLocale(draft, QStringLiteral("fr-FR"), QStringLiteral("Mar\u00e9es"));
        fr.keywords = QStringLiteral("mar\u00e9e,p\u00eache,surf");
        EXPECT_FALSE(store.save(fr));
    }
};

}

TEST_F(Screenshots, MetadataEditorWithThreeLocales) {
    SidebarSelectionStore navigation;
    MetadataEditorView view(store, navigation, clock);
    view.resize(1000, 2050);
    const auto image = capture(view, QStringLiteral("metadata-editor"));
    EXPECT_GT(colourCount(image), 40);
    // The primary locale counts as a slot too: en-US, de-DE and fr-FR.
    ASSERT_EQ(view.model().localeSlots().size(), 3);

    // Switches the same view to a further locale, so the second picture shows that form.
    view.model().setActiveLocale(QStringLiteral("de-DE"));
    view.resize(1000, 1300);
    EXPECT_GT(colourCount(capture(view, QStringLiteral("metadata-editor-de"))), 40);
}

TEST_F(Screenshots, LocalizationGridWithThreeLocales) {
    LocalizationGridView view(store, clock);
    view.resize(1400, 820);
    const auto image = capture(view, QStringLiteral("localization-grid"));
    EXPECT_GT(colourCount(image), 40);
    EXPECT_EQ(view.rowCount(), 3);
}

TEST_F(Screenshots, EmptyStates) {
    // SetUp seeds drafts for this test as well, so they all have to go before the views are built.
    ASSERT_FALSE(store.remove(draft.id));
    for (const auto &each : store.fetch<MetadataDraft>()) ASSERT_FALSE(store.remove(each.id));
    SidebarSelectionStore navigation;
    MetadataEditorView editor(store, navigation, clock);
    editor.resize(1000, 700);
    // An empty state draws far less than a filled view, so 20 colours are enough here instead of
    // 40.
    EXPECT_GT(colourCount(capture(editor, QStringLiteral("metadata-editor-empty"))), 20);
    LocalizationGridView grid(store, clock);
    grid.resize(1000, 500);
    EXPECT_GT(colourCount(capture(grid, QStringLiteral("localization-grid-empty"))), 20);
}
