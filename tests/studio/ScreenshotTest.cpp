// Renders the studio, the search preview, one full-size composition per
// preset and the share card. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "store/MetadataDraft.h"
#include "studio/ScreenshotCanvas.h"
#include "studio/SearchPreviewModel.h"
#include "studio/StudioFixture.h"
#include "studio/views/CanvasPreview.h"
#include "studio/views/ScreenshotStudioView.h"
#include "studio/views/SearchPreviewView.h"
#include "studio/views/PromoGraphicsView.h"
#include "store/PromoGraphicProject.h"
#include "support/Screenshot.h"
#include "ui/views/StatusLine.h"
#include "ui/SidebarSelectionStore.h"
#include "support/Settle.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QTest>

namespace {

// Writes nothing unless the variable names a folder, which is created when missing. `name` comes
// without its extension, and a later picture of the same name replaces the earlier one.
void keepShot(const QImage &image, const QString &name) {
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The caller sets the size first. The widget is shown and its events settled before the grab, so
// that the picture has the final layout. It stays shown afterwards, which later isVisible() checks
// depend on.
QImage capture(QWidget &widget, const QString &name) {
    widget.show();
    settleEvents();
    const QImage image = widget.grab().toImage();
    keepShot(image, name);
    return image;
}

// Tells a drawn view from a blank one, which has very few colours. Every third pixel in each
// direction is enough for that: an image of 1200 x 1000 needs 400 x 334 = 133,600 reads instead of
// 1,200,000.
int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

QImage appScreen() {
    QImage image(600, 1300, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, 600, 180, QColor(40, 90, 200));
    for (int i = 0; i < 8; ++i) painter.fillRect(40, 240 + i * 120, 520, 90, QColor(220, 225, 235));
    return image;
}

struct Screens : StudioFixture {};

}

TEST_F(Screens, StudioWithAFramedScreenshot) {
    auto project = addProject(QStringLiteral("Onboarding"), 5);
    ASSERT_TRUE(project.setScreenshotImage(appScreen()));
    // addProject has stored the project already and the image was set on the local copy only, so
    // it must be saved before the view reads the store.
    ASSERT_FALSE(store.save(project));
    addEntry(project, QStringLiteral("de-DE"), QStringLiteral("Schneller liefern"));
    ScreenshotStudioView view(store, ScreenshotStudioModel::Tools::standard());
    view.resize(1200, 1000);
    const QImage image = capture(view, QStringLiteral("screenshot-studio"));
    EXPECT_GT(colourCount(image), 60);
    // The preview keeps the preset's aspect.
    const QRectF preview = view.preview()->previewRect();
    EXPECT_NEAR(preview.width() / preview.height(), 1290.0 / 2796.0, 0.01);
}

// A Mac headline too long for the canvas: the preview keeps the screenshot
// and the text card says the text is cut, until the headline fits again.
// The data file copied alone to a new folder: the screenshot and the artwork it names aren't
// there. Each studio says so where the image would be and names the file in its card.
TEST_F(Screens, StudiosNameTheImageFilesTheDataFileWasCopiedWithout) {
    auto shot = ScreenshotProject::create(QStringLiteral("Week"));
    // Noise hardly compresses, so the image stays large once encoded. The check on the file names
    // below makes sure that both images were really kept in files of their own.
    ASSERT_TRUE(shot.setScreenshotImage(noise({600, 1300})));
    ASSERT_FALSE(store.insert(shot));
    const QString shotFile = QFileInfo(store.fetch<ScreenshotProject>(shot.id)->screenshotData.filePath()).fileName();
    auto promo = PromoGraphicProject::create(QStringLiteral("Launch"));
    ASSERT_TRUE(promo.setArtwork(noise()));
    ASSERT_FALSE(store.insert(promo));
    const QString artFile = QFileInfo(store.fetch<PromoGraphicProject>(promo.id)->artworkData.filePath()).fileName();
    // An empty name is contained in every text, so without this check the searches for it further
    // down would always succeed.
    ASSERT_FALSE(shotFile.isEmpty() || artFile.isEmpty());
    // Declared before `moved`, so the folder is removed only after the store opened in it is gone.
    TempFolder elsewhere;
    ObjectStore moved;
    // A failed ASSERT inside the helper only leaves the helper. The macro turns it into a stop
    // here, before views are built on a store that didn't open.
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));
    // The lines must point into the copy's own folder, not the one the images were first stored
    // in.
    const QString expectedIn = QDir::toNativeSeparators(moved.externalDataDir()) + QLatin1Char('/');

    ScreenshotStudioView studio(moved, ScreenshotStudioModel::Tools::standard());
    studio.resize(1200, 900);
    studio.show();
    // The wait keeps events running until the line shows and gives up after a time limit, so the
    // test doesn't depend on the line being there right after show().
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.missingScreenshotLine()->isVisible(); }));
    for (const QString &part : {shotFile, expectedIn})
        EXPECT_TRUE(studio.missingScreenshotLine()->text().contains(part)) << studio.missingScreenshotLine()->text();
    Screenshot::capture(studio, QStringLiteral("screenshot-studio-missing-image"));

    PromoGraphicsView graphics(moved);
    graphics.resize(1200, 900);
    graphics.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphics.missingArtworkLine()->isVisible(); }));
    for (const QString &part : {artFile, expectedIn})
        EXPECT_TRUE(graphics.missingArtworkLine()->text().contains(part)) << graphics.missingArtworkLine()->text();

    // Where the project has no image at all, no file is named.
    studio.model().removeScreenshot();
    // A project whose screenshot was removed refers to no file, which must look different from one
    // whose file can't be found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !studio.missingScreenshotLine()->isVisible(); }));
}

TEST_F(Screens, StudioSaysWhenTheTextIsCutForTheScreenshot) {
    auto project = addProject(QStringLiteral("Mac hero"), 5);
    project.setPreset(CanvasPreset::macBook);
    project.headline = QStringLiteral("Plan your whole week in seconds, not hours, with one tap, every single morning, anywhere");
    ASSERT_TRUE(project.setScreenshotImage(appScreen()));
    ASSERT_FALSE(store.save(project));
    ScreenshotStudioView view(store, ScreenshotStudioModel::Tools::standard());
    view.resize(1200, 1000);
    capture(view, QStringLiteral("screenshot-studio-text-cut"));
    // The label is found by its text. The search returns hidden labels as well, so finding it
    // doesn't show that the user sees it, and visibility is checked separately.
    QLabel *warning = nullptr;
    for (auto *label : view.findChildren<QLabel *>())
        if (label->text() == ScreenshotCanvas::cutTextWarning()) warning = label;
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    view.model().setHeadline(QStringLiteral("Plan your week"));
    // There is no wait here: the same label must be hidden by the time setHeadline returns.
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(Screens, EveryPresetAtFullSize) {
    // Going through all the enum's cases means a preset added later is rendered and measured
    // without a change here.
    for (const auto preset : allCases<CanvasPreset>()) {
        auto project = ScreenshotProject::create(QStringLiteral("Preset"));
        project.setPreset(preset);
        ASSERT_TRUE(project.setScreenshotImage(appScreen()));
        const QImage image = ScreenshotCanvas(project).renderFullSize();
        EXPECT_EQ(image.size(), pixelSize(preset));
        keepShot(image, QStringLiteral("canvas-") + ScreenshotStudioModel::presetFilePart(preset));
    }
}

TEST_F(Screens, SearchPreviewAndShareCard) {
    auto draft = MetadataDraft::create(QStringLiteral("Untitled draft"));
    draft.appName = QStringLiteral("Focus Timer");
    draft.subtitle = QStringLiteral("Deep work, one tomato at a time");
    draft.keywords = QStringLiteral("pomodoro,timer,focus,study,work");
    ASSERT_FALSE(store.insert(draft));
    auto project = addProject(QStringLiteral("Shot"), 5);
    // The composition is rendered before the project gets an image and then becomes its
    // screenshot, so the preview has a realistic picture to show.
    ASSERT_TRUE(project.setScreenshotImage(ScreenshotCanvas(project).render(QSize(300, 650))));
    ASSERT_FALSE(store.save(project));
    SidebarSelectionStore navigation;
    SearchPreviewView view(store, navigation);
    view.resize(900, 1100);
    EXPECT_GT(colourCount(capture(view, QStringLiteral("search-preview"))), 40);
    const QImage card = view.shareCardImage();
    // The card has a fixed size of its own, independent of the 900 x 1100 given to the view.
    EXPECT_EQ(card.size(), QSize(1200, 1640));
    keepShot(card, QStringLiteral("share-card"));
}
