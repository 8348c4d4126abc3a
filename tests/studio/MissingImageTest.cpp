// The data file copied to another folder without the folder of images beside it:
// what the studios draw, export, duplicate and say while an image file is missing,
// and what they show once the folder is copied in.
#include "store/IconProject.h"
#include "store/PromoGraphicProject.h"
#include "studio/ExportPackModel.h"
#include "studio/IconLabModel.h"
#include "studio/PromoCanvas.h"
#include "studio/PromoGraphicsModel.h"
#include "studio/ScreenshotCanvas.h"
#include "studio/ScreenshotStudioModel.h"
#include "studio/StoredImageCache.h"
#include "studio/StudioFixture.h"
#include "studio/views/ScreenshotStudioView.h"
#include "ui/views/StatusLine.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {

struct MissingImages : StudioFixture {
    TempFolder elsewhere;
    ObjectStore moved;

    static QString fileOf(const ExternalData &data) { return QFileInfo(data.filePath()).fileName(); }

    // The original folder of images copied in beside the moved data file.
    void copyFolderIn() {
        ASSERT_TRUE(QDir().mkpath(moved.externalDataDir()));
        for (const auto &name : QDir(folder.path(QStringLiteral("Tolvaren.sqlite.external"))).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(folder.path(QStringLiteral("Tolvaren.sqlite.external/") + name),
                                    QDir(moved.externalDataDir()).filePath(name)));
    }

    // A screenshot project whose screenshot and background art both live in image files.
    ScreenshotProject shotWithArt() {
        auto shot = ScreenshotProject::create(QStringLiteral("Week"));
        shot.headline = QStringLiteral("Plan your week");
        EXPECT_TRUE(shot.setScreenshotImage(noise({600, 1300})));
        EXPECT_TRUE(shot.setBackgroundImage(noise({400, 800})));
        EXPECT_FALSE(store.insert(shot));
        return shot;
    }
};

QImage readImage(const QString &path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

}

// Exported pictures show the plain placeholder of a project without that image, as an
// export without artwork does; the words that the file is missing are drawn on screen only,
// and the export's status line names the file and the folder to copy.
TEST_F(MissingImages, ExportsShowThePlainPlaceholderAndTheirStatusNamesTheFile) {
    const auto shot = shotWithArt();
    auto promo = PromoGraphicProject::create(QStringLiteral("Launch"));
    promo.headline = QStringLiteral("Ship faster");
    ASSERT_TRUE(promo.setArtwork(noise()));
    ASSERT_FALSE(store.insert(promo));
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));

    const auto missingShot = *moved.fetch<ScreenshotProject>(shot.id);
    ASSERT_TRUE(missingShot.screenshotData.isMissing() && missingShot.backgroundImageData.isMissing());
    auto plainShot = missingShot;
    plainShot.screenshotData = std::nullopt;
    plainShot.backgroundImageData = std::nullopt;
    // The first text a run draws at a size may be smoothed a shade apart from later ones.
    (void)ScreenshotCanvas(plainShot).renderFullSize();
    const QImage plain = ScreenshotCanvas(plainShot).renderFullSize();

    ScreenshotStudioModel studio(moved);
    studio.screenShown();
    const QString path = folder.path(QStringLiteral("week.png"));
    studio.exportPNG(path);
    EXPECT_EQ(readImage(path), plain) << "the exported PNG says nothing of a missing file";
    EXPECT_EQ(studio.statusKind(), ScreenshotStudioModel::StatusKind::warning);
    const QString said = studio.statusMessage().value_or(QString());
    for (const QString &part : {QStringLiteral("Saved to week.png, without its screenshot"), fileOf(missingShot.screenshotData),
                                QStringLiteral("without its background art"), fileOf(missingShot.backgroundImageData),
                                QDir::toNativeSeparators(moved.externalDataDir()) + u'/'})
        EXPECT_TRUE(said.contains(part)) << said;

    // The studio's preview says it: drawn with the option, the placeholder differs.
    ScreenshotCanvas onScreen(missingShot);
    onScreen.setSaysMissingImage(true);
    EXPECT_NE(onScreen.render({258, 559}), ScreenshotCanvas(plainShot).render({258, 559}));
    EXPECT_EQ(ScreenshotCanvas(missingShot).render({258, 559}), ScreenshotCanvas(plainShot).render({258, 559}));

    const auto missingPromo = *moved.fetch<PromoGraphicProject>(promo.id);
    auto plainPromo = missingPromo;
    plainPromo.artworkData = std::nullopt;
    PromoGraphicsModel graphics(moved);
    graphics.ensureSelection();
    ASSERT_EQ(graphics.currentProject()->id, promo.id);
    (void)PromoCanvas(plainPromo).renderFullSize();
    const auto png = graphics.renderExport();
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png).convertToFormat(QImage::Format_RGB32),
              PromoCanvas(plainPromo).renderFullSize().convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(graphics.saveExport(*png, folder.path(QStringLiteral("launch.png"))));
    EXPECT_EQ(graphics.statusKind(), PromoGraphicsModel::StatusKind::warning);
    const QString promoSaid = graphics.statusMessage().value_or(QString());
    EXPECT_TRUE(promoSaid.contains(QStringLiteral("without its artwork")) && promoSaid.contains(fileOf(missingPromo.artworkData)))
        << promoSaid;
    PromoCanvas promoOnScreen(missingPromo);
    promoOnScreen.setSaysMissingImage(true);
    EXPECT_NE(promoOnScreen.render({400, 200}), PromoCanvas(plainPromo).render({400, 200}));
}

// A duplicate can't take over a missing file's name (deleting either record would take the
// other's image), and saving it empty would lose the image for good: it is refused with the
// missing line, and the source keeps its file's name. Once the folder is back it copies.
TEST_F(MissingImages, ADuplicateOfAProjectWhoseFileIsMissingIsRefusedWithTheMissingLine) {
    const auto shot = shotWithArt();
    auto icon = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(icon.setMasterImage(noise()));
    ASSERT_FALSE(store.insert(icon));
    auto promo = PromoGraphicProject::create(QStringLiteral("Launch"));
    ASSERT_TRUE(promo.setArtwork(noise()));
    ASSERT_FALSE(store.insert(promo));
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));
    const auto expectRefused = [&](const std::optional<QString> &said, const ExternalData &data) {
        ASSERT_TRUE(said);
        EXPECT_TRUE(said->startsWith(QStringLiteral("Couldn't duplicate")) && said->contains(fileOf(data))) << *said;
        EXPECT_TRUE(said->contains(QStringLiteral("is missing"))) << *said;
    };

    ScreenshotStudioModel studio(moved);
    studio.screenShown();
    studio.duplicateProject();
    EXPECT_EQ(studio.statusKind(), ScreenshotStudioModel::StatusKind::failure);
    expectRefused(studio.statusMessage(), moved.fetch<ScreenshotProject>(shot.id)->screenshotData);
    IconLabModel icons(moved);
    icons.ensureSelection();
    icons.duplicateProject();
    expectRefused(icons.statusMessage(), moved.fetch<IconProject>(icon.id)->masterImageData);
    PromoGraphicsModel graphics(moved);
    graphics.ensureSelection();
    graphics.duplicateProject();
    expectRefused(graphics.statusMessage(), moved.fetch<PromoGraphicProject>(promo.id)->artworkData);
    EXPECT_EQ(moved.fetch<ScreenshotProject>().size(), 1);
    EXPECT_EQ(moved.fetch<IconProject>().size(), 1);
    EXPECT_EQ(moved.fetch<PromoGraphicProject>().size(), 1);
    EXPECT_TRUE(moved.fetch<ScreenshotProject>(shot.id)->screenshotData.isMissing());

    ASSERT_NO_FATAL_FAILURE(copyFolderIn());
    studio.duplicateProject();
    const auto copies = moved.fetch<ScreenshotProject>();
    ASSERT_EQ(copies.size(), 2);
    for (const auto &project : copies) {
        EXPECT_FALSE(project.screenshotData.isMissing());
        EXPECT_EQ(project.screenshotImage()->size(), QSize(600, 1300));
    }
    EXPECT_NE(copies[0].screenshotData.filePath(), copies[1].screenshotData.filePath());
}

// A missing file's "no picture" isn't kept: once the folder is copied in, the next look finds it.
TEST_F(MissingImages, ACacheLooksAgainForAMissingFile) {
    const QString path = elsewhere.path(QStringLiteral("later.png"));
    const auto data = ExternalData::fromFile(path);
    const auto owner = ScreenshotProject::create(QStringLiteral("Week")).id;
    StoredImageCache cache;
    ASSERT_TRUE(data.isMissing());
    EXPECT_FALSE(cache.image(owner, data));
    ASSERT_TRUE(noise({30, 20}).save(path));
    const auto found = cache.image(owner, data);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(30, 20));
}

// Background art whose file is missing is named above its buttons, which offer to generate
// it anew (not "Regenerate") or remove the name; a visit after the folder is copied in shows
// the screenshot and the art, and no missing line.
TEST_F(MissingImages, TheStudioNamesMissingBackgroundArtAndFindsTheFilesOnTheNextVisit) {
    const auto shot = shotWithArt();
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));
    const auto missing = *moved.fetch<ScreenshotProject>(shot.id);
    ScreenshotStudioView view(moved, ScreenshotStudioModel::Tools::standard());
    view.resize(1200, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.missingArtLine()->isVisible(); }));
    const QString said = view.missingArtLine()->text();
    EXPECT_TRUE(said.contains(fileOf(missing.backgroundImageData))) << said;
    EXPECT_FALSE(said.contains(fileOf(missing.screenshotData))) << "the Source card names the screenshot's file";
    QStringList buttons;
    for (const auto *button : view.findChildren<QPushButton *>()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Generate background art"))) << buttons.join(u',');
    EXPECT_FALSE(buttons.contains(QStringLiteral("Regenerate background art")));

    ASSERT_NO_FATAL_FAILURE(copyFolderIn());
    view.hide();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.missingArtLine()->isVisible() && !view.missingScreenshotLine()->isVisible(); }));
    const auto canvas = view.model().previewCanvas();
    ASSERT_TRUE(canvas && canvas->screenshot());
    EXPECT_EQ(canvas->screenshot()->size(), QSize(600, 1300));
}

// The pack holds a screenshot whose background art is missing on its gradient, and says so.
TEST_F(MissingImages, ThePackSaysAScreenshotIsPackedWithoutItsMissingBackgroundArt) {
    auto shot = ScreenshotProject::create(QStringLiteral("Week"));
    ASSERT_TRUE(shot.setScreenshotImage(solidImage(Qt::green)));   // small: kept in the data file
    ASSERT_TRUE(shot.setBackgroundImage(noise({400, 800})));
    ASSERT_FALSE(store.insert(shot));
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));
    ExportPackModel pack(moved);
    pack.preselectReady();
    pack.setIncludeChecklist(false);
    awaitSync(pack.exportPack(elsewhere.path(QStringLiteral("Pack.zip")), {}));
    ASSERT_FALSE(pack.statusIsFailure()) << *pack.statusMessage();
    EXPECT_EQ(*pack.statusMessage(), QStringLiteral("Saved Pack.zip \u2014 1 to fix before you upload, see README.md"));
}
