// A site whose pictures' image files are missing (the data file was copied without
// its folder of images): Site Studio lists those projects, marked; the built site
// shows the plain placeholder; the build's status and the pack's README name the files.
#include "SiteStudioFixture.h"

#include "site/SiteResolvers.h"
#include "site/SitePackStep.h"
#include "site/views/SiteChips.h"
#include "site/views/SiteStudioView.h"
#include "store/IconProject.h"
#include "store/PromoGraphicProject.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"
#include "studio/ExportPack.h"
#include "studio/ExportPackModel.h"
#include "studio/ScreenshotCanvas.h"
#include "support/Settle.h"
#include "ui/views/GlassCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// An image too large to stay in the data file.
QImage noise(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

QString fileOf(const ExternalData &data) { return QFileInfo(data.filePath()).fileName(); }

struct SiteMissingImages : SiteStudioFixture {
    TempFolder elsewhere;
    ObjectStore moved;
    ScreenshotProject shot;
    PromoGraphicProject promo;
    IconProject icon;
    SiteProject site;

    // A site drawing on a screenshot, a promo graphic and an icon whose images all live in
    // files; the data file then copied alone and opened as `moved`.
    void seedAndCopyAlone() {
        shot = ScreenshotProject::create(QStringLiteral("Week"));
        ASSERT_TRUE(shot.setScreenshotImage(noise({600, 1300})));
        shot = insert(shot, 1);
        promo = PromoGraphicProject::create(QStringLiteral("Hero"));
        ASSERT_TRUE(promo.setArtwork(noise({800, 400})));
        promo = insert(promo, 2);
        icon = IconProject::create(QStringLiteral("Robot"));
        ASSERT_TRUE(icon.setMasterImage(noise({512, 512})));
        icon = insert(icon, 3);
        site = SiteProject::create(QStringLiteral("Week site"));
        site.linkedIconID = SiteResolvers::identityText(icon);
        site.selectedScreenshotIDs = {SiteResolvers::identityText(shot)};
        site.selectedPromoIDs = {SiteResolvers::identityText(promo)};
        site = insert(site, 4);
        ASSERT_EQ(QDir(store.externalDataDir()).entryList(QDir::Files).size(), 3);
        store.close();
        const QString copy = elsewhere.path(QStringLiteral("Tolvaren.sqlite"));
        ASSERT_TRUE(QFile::copy(folder.path(QStringLiteral("store.sqlite")), copy));
        ASSERT_FALSE(moved.open(copy));
        shot = *moved.fetch<ScreenshotProject>(shot.id);
        promo = *moved.fetch<PromoGraphicProject>(promo.id);
        icon = *moved.fetch<IconProject>(icon.id);
        ASSERT_TRUE(shot.screenshotData.isMissing() && promo.artworkData.isMissing() && icon.masterImageData.isMissing());
    }

    void expectNamesEveryFile(const QString &said) const {
        for (const auto &data : {shot.screenshotData, promo.artworkData, icon.masterImageData})
            EXPECT_TRUE(said.contains(fileOf(data))) << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(moved.externalDataDir()) + u'/')) << said.toStdString();
    }
};

}

TEST_F(SiteMissingImages, PublishedPicturesArePlainAndTheBuildAndThePackNameTheFiles) {
    ASSERT_NO_FATAL_FAILURE(seedAndCopyAlone());

    auto plain = shot;
    plain.screenshotData = std::nullopt;
    (void)ScreenshotCanvas(plain).renderFullSize();   // the first text a run draws at a size may be smoothed apart
    const QString built = elsewhere.path(QStringLiteral("pack-site"));
    const QStringList lines = awaitSync(site::buildSiteForPack(moved, site, built));
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    expectNamesEveryFile(lines.join(u'\n'));
    EXPECT_FALSE(QFile::exists(QDir(built).filePath(QStringLiteral("assets/icon.png"))));
    EXPECT_EQ(QImage(QDir(built).filePath(QStringLiteral("assets/screenshot-1.png"))).convertToFormat(QImage::Format_RGB32),
              ScreenshotCanvas(plain).renderFullSize())
        << "a public picture shows no words of a missing file";

    // The pack holds the site and says under "Fix before you upload" what it lacks.
    ExportPackModel pack(moved);
    for (const auto kind : {ExportPackModel::Kind::screenshots, ExportPackModel::Kind::icons, ExportPackModel::Kind::promos})
        for (const auto &row : pack.rows(kind)) pack.setSelected(kind, row.id, false);
    pack.setSelected(ExportPackModel::Kind::sites, site.id, true);
    pack.setIncludeChecklist(false);
    const QString zip = elsewhere.path(QStringLiteral("Pack.zip"));
    awaitSync(pack.exportPack(zip, site::buildSiteForPack));
    ASSERT_FALSE(pack.statusIsFailure()) << pack.statusMessage()->toStdString();
    EXPECT_EQ(*pack.statusMessage(), QStringLiteral("Saved Pack.zip \u2014 3 to fix before you upload, see README.md"));

    // Site Studio's export says it in its status line.
    SiteStudioModel model(moved, options());
    model.ensureSelection();
    const QString target = elsewhere.path(QStringLiteral("Exported"));
    SiteStudioModel::Seams seams;
    seams.chooseExportFolder = [&](const QString &) { return std::optional(target); };
    seams.chooseAnotherFolder = [](const QString &) { return false; };
    seams.revealFolder = [](const QString &) {};
    model.setSeams(seams);
    awaitSync(model.buildSite(site.id, false));
    const QString status = model.status().value_or(QString());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Exported site to Exported."))) << status.toStdString();
    expectNamesEveryFile(status);
}

// Projects whose image file is missing stay in the chips, marked, the file named on hover.
TEST_F(SiteMissingImages, SiteStudioShowsProjectsWithAMissingFileMarked) {
    ASSERT_NO_FATAL_FAILURE(seedAndCopyAlone());
    SiteStudioView view(moved, options());
    view.model().setSelectedID(site.id);
    view.resize(1000, 1400);
    view.show();
    settleEvents();
    QHash<QString, SiteChip *> chips;
    for (auto *chip : view.card(QStringLiteral("Sources"))->findChildren<SiteChip *>()) chips.insert(chip->label(), chip);
    for (const auto &[label, data] : {std::pair{SiteResolvers::screenshotChipText(shot), shot.screenshotData},
                                      std::pair{SiteResolvers::promoChipText(promo), promo.artworkData}}) {
        ASSERT_TRUE(chips.contains(label)) << label.toStdString();
        EXPECT_TRUE(chips[label]->isSelected());
        EXPECT_TRUE(chips[label]->toolTip().contains(fileOf(data))) << chips[label]->toolTip().toStdString();
    }
}
