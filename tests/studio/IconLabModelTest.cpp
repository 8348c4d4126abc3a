/*
 * Checks the icon lab's model against a real store and real files on disk, then the pure functions
 * that size, shape and tint its previews. The model tests share one pattern: build a model over
 * the fixture's store, call ensureSelection() so that there is a current project, then change that
 * project and read the result back. The status message and its kind are how a refused import or
 * export is told apart from a successful one. The preview tests need neither store nor folder and
 * compare numbers, texts and single pixels.
 */
#include "StudioFixture.h"
#include "platform/Clock.h"
#include "platform/GeneratedFolder.h"
#include "store/IconProject.h"
#include "studio/IconLabModel.h"
#include "studio/IconPreviews.h"
#include "support/Patience.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

namespace {

struct IconLabFixture : StudioFixture {
    // The suffix of the name picks the image format. A failed save is reported but doesn't stop
    // the test, so a path comes back either way.
    QString writeImage(const QString &name, QSize size, QColor colour) {
        const QString path = folder.path(name);
        EXPECT_TRUE(solidImage(colour, size).save(path));
        return path;
    }
    // Keeps the model's own order, so a comparison also checks the sorting.
    QStringList names(const IconLabModel &model) {
        QStringList list;
        for (const auto &project : model.projects()) list << project.name;
        return list;
    }
};

}

TEST_F(IconLabFixture, ProjectsAreNumberedByCountAndDeletionSelectsTheNewest) {
    IconLabModel model(store);
    // On an empty store this creates the first project, so the numbering below starts from one.
    model.ensureSelection();
    ASSERT_EQ(names(model), QStringList{QStringLiteral("Icon 1")});
    EXPECT_EQ(model.currentProject()->tintRed, 0.376);
    model.createProject();
    model.createProject();
    EXPECT_EQ(model.currentProject()->name, QStringLiteral("Icon 3"));
    // Selects the oldest of three. Its neighbour is "Icon 2", so landing on the first entry after
    // the deletion can't be mistaken for merely moving to the next one.
    for (const auto &project : model.projects())
        if (project.name == QStringLiteral("Icon 1")) model.select(project.id);
    model.deleteProject();
    EXPECT_EQ(model.currentProject()->id, model.projects().first().id);   // the newest remaining
    // Two projects remain, "Icon 3" and "Icon 2", so the new one is numbered 2 + 1 = 3 and two
    // projects now share a name. Code that must tell projects apart has to use the id.
    model.createProject();
    EXPECT_EQ(model.currentProject()->name, QStringLiteral("Icon 3"));   // the count, not a free name
    EXPECT_EQ(model.projects().size(), 3);

    // The loop ends only because each deletion selects another project while one remains, and
    // nothing once the list is empty.
    model.ensureSelection();
    while (model.currentProject()) model.deleteProject();
    EXPECT_TRUE(model.projects().isEmpty());
    model.createProject();
    EXPECT_EQ(names(model), QStringList{QStringLiteral("Icon 1")});
}

TEST_F(IconLabFixture, DuplicateCopiesMasterAndTintAndComesFirst) {
    IconLabModel model(store);
    model.ensureSelection();
    // A master that isn't square shows that its size is kept as it came, with no cropping on
    // import or on copying.
    ASSERT_TRUE(model.chooseMaster(writeImage("m.png", {300, 200}, Qt::yellow)));
    model.setTint(QColor(Qt::red));
    // The copy gets a later updatedAt than the source's.
    const auto source = model.currentProject();
    ASSERT_TRUE(source);
    // With equal times the order of source and copy would be a tie, and the check that the copy
    // comes first could fail at random.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Clock::system().now() > source->updatedAt; }, patientMs));
    model.duplicateProject();
    const auto copy = model.currentProject();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, QStringLiteral("Icon 1 copy"));
    EXPECT_EQ(model.projects().first().id, copy->id);
    EXPECT_EQ(copy->tintRed, 1);
    EXPECT_EQ(copy->tintGreen, 0);
    EXPECT_EQ(model.master(*copy)->size(), QSize(300, 200));
}

TEST_F(IconLabFixture, DropsTakeTheFirstImageAndRefuseTheRest) {
    IconLabModel model(store);
    model.ensureSelection();
    const QString text = folder.path("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and can be read, so the refusal must come from its content.
    file.write("not an image");
    file.close();

    EXPECT_FALSE(model.acceptDroppedFiles({}));
    EXPECT_FALSE(model.acceptDroppedFiles({QUrl::fromLocalFile(text)}));
    EXPECT_FALSE(model.currentMaster());
    // Said as Replace… says it, not dropped in silence.
    EXPECT_TRUE(model.statusMessage().value_or(QString()).startsWith(QStringLiteral("Couldn't import the image: ")));
    EXPECT_EQ(model.statusKind(), StudioProjectModelBase::StatusKind::failure);
    EXPECT_FALSE(model.acceptDroppedData({QByteArray("junk")}));
    EXPECT_FALSE(model.currentMaster());

    // Each image has its own size, so the size of the master tells which file was taken.
    const QList<QUrl> three{QUrl::fromLocalFile(writeImage("a.png", {40, 40}, Qt::red)),
                            QUrl::fromLocalFile(writeImage("b.png", {50, 50}, Qt::green)),
                            QUrl::fromLocalFile(writeImage("c.png", {60, 60}, Qt::blue))};
    EXPECT_TRUE(model.acceptDroppedFiles(three));
    EXPECT_EQ(model.currentMaster()->size(), QSize(40, 40));

    QFile png(folder.path("c.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The master is 40 × 40 at this point, so 60 × 60 proves that the first data block replaced
    // it.
    EXPECT_TRUE(model.acceptDroppedData({png.readAll(), QByteArray("ignored")}));
    EXPECT_EQ(model.currentMaster()->size(), QSize(60, 60));

    EXPECT_TRUE(model.acceptGeneratedImage(folder.path("b.png")));
    EXPECT_EQ(*model.statusMessage(), QStringLiteral("Generated icon loaded — review the variants and export."));
    model.removeMaster();
    EXPECT_FALSE(model.currentMaster());
}

TEST_F(IconLabFixture, ExportReplacesOnlyOurOwnIconSet) {
    IconLabModel model(store);
    model.ensureSelection();
    ASSERT_TRUE(model.chooseMaster(writeImage("m.png", {1024, 1024}, Qt::darkCyan)));
    const QString target = IconLabModel::exportPath(folder.path("MyApp"));
    EXPECT_TRUE(target.endsWith(QStringLiteral("/MyApp.appiconset")));

    // The second argument is the consent to replace a folder that isn't ours; a new target needs
    // none.
    ASSERT_TRUE(model.exportIconSet(target, false));
    EXPECT_EQ(*model.statusMessage(), QStringLiteral("Saved MyApp.appiconset — drag it into your asset catalog."));
    EXPECT_EQ(QDir(target).entryList({"*.png"}, QDir::Files).size(), 28);   // macOS included at first

    // A second export replaces the whole folder, hand-added files included.
    QFile extra(QDir(target).filePath("extra.png"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    model.setIncludeMac(false);
    ASSERT_TRUE(model.exportIconSet(target, false));
    EXPECT_FALSE(QFile::exists(QDir(target).filePath("extra.png")));
    // The 10 Mac images are gone: 28 - 10 = 18. Had extra.png survived, the count would be 19.
    EXPECT_EQ(QDir(target).entryList({"*.png"}, QDir::Files).size(), 18);
    // No staging or set-aside folders are left beside it.
    for (const auto &entry : QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_FALSE(entry.startsWith(u'.')) << entry;

    // Someone else's folder is kept unless the user says yes; then it goes to the trash.
    const QString foreign = folder.path("Theirs.appiconset");
    // The folder has the right suffix but wasn't written by an export, so the name alone must not
    // make it ours.
    ASSERT_TRUE(QDir().mkpath(foreign));
    QFile theirs(QDir(foreign).filePath("keep.txt"));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.close();
    EXPECT_EQ(IconLabModel::exportTarget(foreign), GeneratedFolder::Target::foreign);
    EXPECT_FALSE(model.exportIconSet(foreign, false));
    EXPECT_EQ(model.statusKind(), IconLabModel::StatusKind::failure);
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Export failed: ")));
    EXPECT_TRUE(QFile::exists(QDir(foreign).filePath("keep.txt")));

    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    // Creates the Trash folder itself and its parents, but not the "files" folder inside it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trash).path()));
    ASSERT_TRUE(model.exportIconSet(foreign, true)) << model.statusMessage()->toStdString();
    EXPECT_FALSE(QFile::exists(QDir(foreign).filePath("keep.txt")));
    EXPECT_TRUE(QFile::exists(QDir(foreign).filePath("Contents.json")));
    EXPECT_TRUE(QFile::exists(trash + "/Theirs.appiconset/keep.txt"));
}

TEST_F(IconLabFixture, ExportToAPlaceThatCantBeWrittenSaysSo) {
    IconLabModel model(store);
    model.ensureSelection();
    ASSERT_TRUE(model.chooseMaster(writeImage("m.png", {64, 64}, Qt::red)));
    // The parent folder doesn't exist, and the export fails rather than creating it.
    EXPECT_FALSE(model.exportIconSet(folder.path("missing/deeper/AppIcon.appiconset"), false));
    EXPECT_EQ(model.statusKind(), IconLabModel::StatusKind::failure);
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Export failed: Couldn't create a folder beside")));
}

TEST(IconPreviews, MeasuresAndWarnings) {
    // The sizes 40 and 80 sit on the edges of steps: 40 already gets the larger preview, while 80
    // and 199 share one.
    EXPECT_EQ(IconPreviews::previewSide(20), 40);
    EXPECT_EQ(IconPreviews::previewSide(40), 60);
    EXPECT_EQ(IconPreviews::previewSide(80), 80);
    EXPECT_EQ(IconPreviews::previewSide(199), 80);
    EXPECT_EQ(IconPreviews::previewSide(1024), 100);
    // Each preview as its platform draws the icon: the iOS mask for iPhone, iPad and the
    // App Store's 1024-pixel icon (a rounded square, no circle), a Mac icon as its file is.
    const auto entry = [](const QString &id) {
        for (const auto &icon : IconSpec::specs(true))
            if (icon.id == id) return icon;
        // This records the failure without leaving the lambda, which must still return a value.
        ADD_FAILURE() << id.toStdString();
        return IconSpec{};
    };
    for (const QString &ios : {QStringLiteral("ios-marketing"), QStringLiteral("iphone-60-3x")}) {
        SCOPED_TRACE(ios.toStdString());
        const IconSpec icon = entry(ios);
        const double side = IconPreviews::previewSide(icon.pixelSize());
        // For the 1024-pixel icon the side is 100, so the radius is 22.37.
        EXPECT_NEAR(IconPreviews::previewCornerRadius(icon, side), side * 0.2237, 1e-9);
    }
    EXPECT_EQ(IconPreviews::previewCornerRadius(entry(QStringLiteral("mac-512-2x")), 100), 0);
    EXPECT_EQ(IconPreviews::sizeText({1024, 1024}), QStringLiteral("1024 × 1024 px"));
    EXPECT_TRUE(IconPreviews::upscaleWarning({1024, 1024}).isEmpty());
    // Wide enough, but the shorter side of 1000 is below 1024, so the middle square would have to
    // be enlarged.
    EXPECT_TRUE(IconPreviews::upscaleWarning({2000, 1000}).contains(QStringLiteral("2000 × 1000 px")));
}

TEST(IconPreviews, TilesCropTheMiddleAndTint) {
    // 300 × 100: blue, red middle square, blue; the middle's top half clear.
    QImage master(300, 100, QImage::Format_ARGB32);
    master.fill(Qt::blue);
    QPainter painter(&master);
    // With the default mode, painting a transparent colour would change nothing; this mode
    // overwrites the pixels, alpha included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(100, 0, 100, 100), Qt::red);
    painter.fillRect(QRect(100, 0, 100, 50), Qt::transparent);
    painter.end();

    // The middle 100 pixels grow to 120, a factor of 1.2, so tile point (60, 10) comes from about
    // (150, 8) in the master, inside the clear half.
    const QImage light = IconPreviews::variantTile(master, IconPreviews::Variant::light, Qt::red, 120);
    const QImage dark = IconPreviews::variantTile(master, IconPreviews::Variant::dark, Qt::red, 120);
    const QImage tinted = IconPreviews::variantTile(master, IconPreviews::Variant::tinted, Qt::red, 120);
    EXPECT_EQ(light.pixelColor(60, 10), QColor(Qt::white));   // clear shows the background
    EXPECT_EQ(dark.pixelColor(60, 10), QColor(Qt::black));
    // This point comes from about x = 101, just inside the red square. Squeezing the whole width
    // into the tile would put blue here.
    EXPECT_EQ(light.pixelColor(2, 110), QColor(Qt::red));     // only the middle square is shown
    const QColor grey = tinted.pixelColor(60, 110);           // red's luminance, coloured red
    EXPECT_EQ(grey.green(), 0);
    EXPECT_EQ(grey.blue(), 0);
    // 0.2126 × 255 + 0.5 is 54.7, cut to 54; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(grey.red(), int(0.2126 * 255 + 0.5), 1);
}
