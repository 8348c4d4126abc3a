/*
 * Exercises the promo graphics model against a store and a temporary folder: choosing, creating,
 * duplicating, editing, deleting, exporting and importing. The usual path is to put rows straight
 * into the store, build a model on it, select a project, call one action, then read the row back
 * from the store rather than trust the model's own view. The list runs from the latest edit to the
 * oldest, so many checks of order rest on the dates given to the rows beforehand. Import checks
 * use real pictures, plain text and hand-built PNG headers, and the last ones pin down the sizes
 * to which artwork is reduced.
 */
#include "studio/ImageImport.h"
#include "studio/PromoGraphicsModel.h"
#include "studio/StudioFixture.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include <zlib.h>

namespace {

// The helpers reach the store and the folder directly, around the model, so a test can set up and
// check rows without relying on the code it is testing.
struct PromoModel : StudioFixture {
    // A stored promo graphic last edited `minutesAgo` minutes ago.
    PromoGraphicProject addPromo(const QString &name, int minutesAgo) {
        auto project = PromoGraphicProject::create(name);
        // Both dates are set before the insert, since the list is ordered by the last edit: rows
        // added at 30, 20 and 10 minutes ago are listed as 10, 20, 30.
        project.createdAt = project.updatedAt = clockAt(-minutesAgo);
        // The store answers with an error or with nothing, so a false result means the row went
        // in. The same holds for save.
        EXPECT_FALSE(store.insert(project));
        return project;
    }

    // Reads the row afresh on each call, so it shows what was really saved. The id must be in the
    // store, because the result is dereferenced without a check.
    PromoGraphicProject stored(const PersistentId &id) { return *store.fetch<PromoGraphicProject>(id); }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = folder.path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes may sit in QFile's buffer until `file` is destroyed on return, which flushes
        // and closes it. The caller can then open the path at once.
        file.write(bytes);
        return path;
    }

    QString writeImage(const QString &name, const QImage &image) {
        // QImage picks the format from the suffix, so a name in .jpg gives a lossy file and one in
        // .png an exact one. Colour checks have to allow for that.
        const QString path = folder.path(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

// Keeps the list's order, so one comparison checks both which projects there are and how they are
// sorted.
QStringList names(const QList<PromoGraphicProject> &projects) {
    QStringList result;
    for (const auto &project : projects) result << project.name;
    return result;
}

// A PNG that claims `size` in its header and holds no picture data.
QByteArray pngHeaderOnly(QSize size) {
    // The chunk type goes into the same array as its data because a PNG checksum covers both, but
    // not the length before them.
    QByteArray ihdr("IHDR");
    char dims[8];
    // PNG stores numbers with the high byte first: a width of 64 becomes 00 00 00 40, whatever the
    // byte order of the machine.
    qToBigEndian<quint32>(quint32(size.width()), dims);
    qToBigEndian<quint32>(quint32(size.height()), dims + 4);
    ihdr.append(dims, 8);
    // The count is passed explicitly because the text holds zero bytes; without it the append
    // would stop at the first one.
    ihdr.append("\x08\x06\x00\x00\x00", 5);   // 8 bits, RGBA, deflate, no filter, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    // The length counts the data alone: 8 bytes of dimensions and 5 of settings make 13, without
    // the 4 letters of the type.
    qToBigEndian<quint32>(13, length);
    png.append(length, 4);
    png.append(ihdr);
    char crc[4];
    // Taken over 17 bytes, type and data. It has to be right, or a reader could reject the header
    // before it ever looks at the size.
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size()))), crc);
    png.append(crc, 4);
    // An empty data chunk: a reader learns the size, then finds no picture.
    for (const char *type : {"IDAT", "IEND"}) {
        // A length of zero means no data follows, so the checksum below covers just the four
        // letters of the type.
        char zero[4] = {0, 0, 0, 0};
        png.append(zero, 4);
        png.append(type, 4);
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(type), 4)), crc);
        png.append(crc, 4);
    }
    return png;
}

}

// Creating a first project belongs to ensureSelection alone. Building the model makes nothing, and
// deleting the last project doesn't bring a new one in, so the empty screen can stay until the
// user asks for a project.
TEST_F(PromoModel, FirstVisitCreatesPromoOneAndDeletingTheLastEmptiesTheScreen) {
    PromoGraphicsModel model(store);
    EXPECT_FALSE(model.currentProject());
    model.ensureSelection();
    ASSERT_EQ(model.projects().size(), 1);
    EXPECT_EQ(model.currentProject()->name, QStringLiteral("Promo 1"));
    EXPECT_EQ(model.selectedID(), model.currentProject()->id);
    model.ensureSelection();   // shown again: nothing new
    EXPECT_EQ(model.projects().size(), 1);

    model.deleteProject();
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_FALSE(model.selectedID());
    EXPECT_FALSE(model.currentProject());
    EXPECT_FALSE(model.previewCanvas());
    model.createProject();   // "Create one"
    EXPECT_EQ(model.currentProject()->name, QStringLiteral("Promo 1"));
}

// The number in a new name is the count of projects plus one, not the highest number used. Three
// projects less one leave two, so the next is "Promo 3"; deleting "Promo 2" leaves two again and
// gives a second "Promo 3". Names may therefore repeat, and code must tell projects apart by id.
TEST_F(PromoModel, NamesCountTheProjectsAndDeletingChoosesTheNewestLeft) {
    const auto first = addPromo(QStringLiteral("Promo 1"), 30);
    addPromo(QStringLiteral("Promo 2"), 20);
    addPromo(QStringLiteral("Launch"), 10);
    PromoGraphicsModel model(store);
    model.select(first.id);
    model.deleteProject();
    EXPECT_EQ(model.currentProject()->name, QStringLiteral("Launch"));
    model.createProject();
    EXPECT_EQ(model.currentProject()->name, QStringLiteral("Promo 3"));
    // The order is now "Promo 3", "Launch", "Promo 2", the oldest edit last.
    model.select(model.projects().last().id);   // "Promo 2"
    model.deleteProject();
    model.createProject();
    EXPECT_EQ(names(model.projects()), (QStringList{QStringLiteral("Promo 3"), QStringLiteral("Promo 3"), QStringLiteral("Launch")}));
}

// The raw strings are compared because reading a preset or palette through its accessor replaces
// an unknown name with a default. A copy made through the accessors would turn "Billboard" into
// Open Graph for good.
TEST_F(PromoModel, DuplicateCopiesEveryStoredValueUnchanged) {
    auto source = PromoGraphicProject::create(QStringLiteral("Launch"));
    source.conceptText = QStringLiteral("a rocket");
    source.headline = QStringLiteral("Lift off");
    source.subheadline = QStringLiteral("Today");
    source.presetRaw = QStringLiteral("Billboard");   // names no preset: stays so
    source.paletteID = QStringLiteral("Neon");
    source.alignmentRaw = QStringLiteral("trailing");
    source.setTextColor({0.1, 0.2, 0.3, 0.4});
    ASSERT_TRUE(source.setArtwork(solidImage(Qt::green, {40, 30})));
    source.createdAt = source.updatedAt = clockAt(-60);
    ASSERT_FALSE(store.insert(source));
    // This row is newer than the source, so the copy comes first in the list only if it gets a
    // fresh date; one that kept the source's date would land below it.
    addPromo(QStringLiteral("Newer"), 5);

    PromoGraphicsModel model(store);
    model.select(source.id);
    model.duplicateProject();
    const auto copy = *model.currentProject();
    EXPECT_EQ(copy.name, QStringLiteral("Launch copy"));
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(model.projects().first().id, copy.id);
    EXPECT_EQ(copy.conceptText, source.conceptText);
    EXPECT_EQ(copy.headline, source.headline);
    EXPECT_EQ(copy.subheadline, source.subheadline);
    EXPECT_EQ(copy.presetRaw, QStringLiteral("Billboard"));
    EXPECT_EQ(copy.paletteID, QStringLiteral("Neon"));
    EXPECT_EQ(copy.alignmentRaw, source.alignmentRaw);
    EXPECT_EQ(copy.textColor(), source.textColor());
    // Compares the encoded bytes, not the pixels, so the copy has to carry the stored picture over
    // as it is.
    EXPECT_EQ(copy.artworkData.bytes(), stored(source.id).artworkData.bytes());
    EXPECT_GT(copy.createdAt, source.createdAt);
}

// Every edit stamps the project, which moves to the top; the shown one stays.
TEST_F(PromoModel, EditsMoveTheProjectToTheTopAndKeepItShown) {
    const auto old = addPromo(QStringLiteral("Old"), 30);
    addPromo(QStringLiteral("New"), 10);
    PromoGraphicsModel model(store);
    model.select(old.id);
    // One entry for each kind of edit. A new editing method belongs here too, so that its stamping
    // is checked.
    const std::vector<std::function<void()>> edits{
        [&] { model.setPreset(PromoPreset::landingHero); },
        [&] { model.choosePalette(QStringLiteral("Ocean")); },
        [&] { model.setAlignment(HeadlineAlignment::center); },
        [&] { model.setTextColor(QColor(255, 0, 0)); },
        [&] { model.setHeadline(QStringLiteral("Hi")); },
        [&] { model.setSubheadline(QStringLiteral("there")); },
        [&] { model.setConcept(QStringLiteral("waves")); },
        [&] { model.renameProject(QStringLiteral("Renamed")); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        // Send it back below the other one first.
        auto back = stored(old.id);
        // Thirty minutes ago puts it behind "New" at ten. The store keeps the date it is given, so
        // the stamp checked below can come only from the model's edit. `back` is read afresh on
        // each turn, so saving it doesn't undo the earlier edits.
        back.updatedAt = clockAt(-30);
        ASSERT_FALSE(store.save(back));
        // Without this the check after the edit could pass on an order that was already right. It
        // also shows that the model sees a save made around it.
        ASSERT_NE(model.projects().first().id, old.id);
        // Taken just before the edit. The check allows an equal time, since both readings can fall
        // within one tick of the clock.
        const QDateTime before = modelNow();
        edits[i]();
        EXPECT_EQ(model.projects().first().id, old.id);
        EXPECT_EQ(model.currentProject()->id, old.id);
        EXPECT_GE(stored(old.id).updatedAt, before);
    }
    // Read once after the whole round, so it also shows that no edit overwrote the value set by
    // another.
    const auto p = stored(old.id);
    EXPECT_EQ(p.preset(), PromoPreset::landingHero);
    EXPECT_EQ(p.paletteID, QStringLiteral("Ocean"));
    EXPECT_EQ(p.alignmentRaw, QStringLiteral("center"));
    EXPECT_EQ(p.textColor(), (RgbaColor{1, 0, 0, 1}));
    EXPECT_EQ(p.headline, QStringLiteral("Hi"));
    EXPECT_EQ(p.subheadline, QStringLiteral("there"));
    EXPECT_EQ(p.conceptText, QStringLiteral("waves"));
    EXPECT_EQ(p.name, QStringLiteral("Renamed"));
}

TEST_F(PromoModel, SuggestedFileNames) {
    struct Row {
        QString name;
        PromoPreset preset;
        QString expected;
    };
    // Spaces and slashes each become a hyphen, so " / " gives three; control characters are
    // dropped, and so are leading dots. "../../.ssh/keys" first becomes "..-..-.ssh-keys", then
    // loses its two leading dots. Letters with accents, underscores and brackets stay.
    const Row rows[] = {
        {QStringLiteral("Promo 1"), PromoPreset::productHuntCover, QStringLiteral("Promo-1-Product-Hunt-cover.png")},
        {QStringLiteral("Promo 1"), PromoPreset::ogImage, QStringLiteral("Promo-1-Open-Graph.png")},
        {QStringLiteral("Promo 1"), PromoPreset::xPost, QStringLiteral("Promo-1-X---Twitter-post.png")},
        {QStringLiteral("Promo 1"), PromoPreset::landingHero, QStringLiteral("Promo-1-Landing-hero.png")},
        {QStringLiteral("Promo 1"), PromoPreset::instagramSquare, QStringLiteral("Promo-1-Instagram-square.png")},
        {QStringLiteral("Été_2026 (v2)"), PromoPreset::ogImage, QStringLiteral("Été_2026-(v2)-Open-Graph.png")},
        // A slash in the name would make a folder of it.
        {QStringLiteral("My App / Beta"), PromoPreset::xPost, QStringLiteral("My-App---Beta-X---Twitter-post.png")},
        {QStringLiteral("../../.ssh/keys"), PromoPreset::ogImage, QStringLiteral("-..-.ssh-keys-Open-Graph.png")},
        {QStringLiteral("a\nb\tc"), PromoPreset::ogImage, QStringLiteral("abc-Open-Graph.png")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        auto project = PromoGraphicProject::create(row.name);
        project.setPreset(row.preset);
        const QString name = PromoGraphicsModel::exportFileName(project);
        EXPECT_EQ(name, row.expected);
        EXPECT_FALSE(name.contains(u'/'));
    }
    // Nothing is left of a name of dots; a huge one is cut but keeps ".png".
    auto dots = PromoGraphicProject::create(QStringLiteral(".."));
    // A leading dot would make the file hidden on Unix systems.
    EXPECT_FALSE(PromoGraphicsModel::exportFileName(dots).startsWith(u'.'));
    auto huge = PromoGraphicProject::create(QString(5000, u'é'));
    const QString cut = PromoGraphicsModel::exportFileName(huge);
    // Common file systems limit a name to 255 bytes, not characters. Each "é" takes two bytes in
    // UTF-8, so this name starts at 10,000 bytes and the length is measured after encoding.
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".png")));
}

// Export has two steps: rendering returns the PNG bytes, and saving writes them to a path chosen
// separately. The suggested name has no say here, and the status shows the file's name without its
// folder.
TEST_F(PromoModel, ExportWritesTheFullSizePictureOrSaysWhyNot) {
    const auto project = addPromo(QStringLiteral("Promo 1"), 5);
    PromoGraphicsModel model(store);
    model.select(project.id);
    model.setPreset(PromoPreset::landingHero);
    const auto png = model.renderExport();
    ASSERT_TRUE(png);
    const QString path = folder.path(QStringLiteral("Chosen name.png"));
    EXPECT_TRUE(model.saveExport(*png, path));
    EXPECT_EQ(QImage(path).size(), QSize(2400, 1200));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved Chosen name.png"));
    EXPECT_EQ(model.statusKind(), PromoGraphicsModel::StatusKind::success);

    // Into a folder that doesn't exist: a failure, and the earlier file stays whole.
    EXPECT_FALSE(model.saveExport(*png, folder.path(QStringLiteral("missing/x.png"))));
    // A fatal check, because the next line dereferences the message.
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Save failed: ")));
    EXPECT_EQ(model.statusKind(), PromoGraphicsModel::StatusKind::failure);
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("missing"))));
    // The export never edits the project.
    EXPECT_EQ(stored(project.id).name, QStringLiteral("Promo 1"));
}

// The status belongs to the model, not to a project, so neither selecting another project nor
// editing it clears the message.
TEST_F(PromoModel, StatusStaysAcrossProjects) {
    const auto a = addPromo(QStringLiteral("A"), 10);
    const auto b = addPromo(QStringLiteral("B"), 5);
    PromoGraphicsModel model(store);
    model.select(a.id);
    // saveExport writes the bytes as given without checking that they form a picture, so a single
    // letter is enough here.
    ASSERT_TRUE(model.saveExport(QByteArray("x"), folder.path(QStringLiteral("a.png"))));
    model.select(b.id);
    model.setHeadline(QStringLiteral("Edited"));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved a.png"));
}

// Import, drop and removal of the artwork, and what a bad file leaves alone.
TEST_F(PromoModel, ImportDropAndRemoveArtwork) {
    const auto project = addPromo(QStringLiteral("Promo 1"), 5);
    PromoGraphicsModel model(store);
    model.select(project.id);
    EXPECT_FALSE(model.previewCanvas()->hasArtwork());

    // The red picture is a PNG and comes back exact, so its pixel is compared for equality. The
    // green one is a JPEG, whose colours shift a little, so it is checked against limits.
    const QString red = writeImage(QStringLiteral("red.png"), solidImage(Qt::red, {80, 40}));
    const QString green = writeImage(QStringLiteral("green.jpg"), solidImage(Qt::green, {80, 40}));
    const QString text = writeFile(QStringLiteral("notes.txt"), "not a picture\n");

    EXPECT_TRUE(model.importArtwork(red));
    auto art = stored(project.id).artwork();
    ASSERT_TRUE(art);
    EXPECT_EQ(art->size(), QSize(80, 40));
    EXPECT_EQ(art->pixelColor(10, 10), QColor(Qt::red));
    EXPECT_TRUE(model.previewCanvas()->hasArtwork());
    EXPECT_FALSE(model.statusMessage());   // a good import says nothing

    // Only the first of several dropped files counts.
    EXPECT_TRUE(model.acceptDrop({QUrl::fromLocalFile(green), QUrl::fromLocalFile(red), QUrl::fromLocalFile(text)}));
    art = stored(project.id).artwork();
    ASSERT_TRUE(art);
    EXPECT_GT(art->pixelColor(10, 10).green(), 200);
    EXPECT_LT(art->pixelColor(10, 10).red(), 60);

    // The date is compared along with the picture: a refused drop must not stamp the project, or
    // it would move up the list without having changed.
    const auto before = stored(project.id);
    // The second file is a good picture, yet the drop fails: a bad first file isn't skipped in
    // favour of the next.
    EXPECT_FALSE(model.acceptDrop({QUrl::fromLocalFile(text), QUrl::fromLocalFile(red)}));
    EXPECT_FALSE(model.acceptDrop({}));
    // Only local files are taken; a web address is refused even when it ends in .png.
    EXPECT_FALSE(model.acceptDrop({QUrl(QStringLiteral("https://example.com/a.png"))}));
    EXPECT_EQ(stored(project.id).artworkData.bytes(), before.artworkData.bytes());
    EXPECT_EQ(stored(project.id).updatedAt, before.updatedAt);

    model.removeArtwork();
    EXPECT_TRUE(stored(project.id).artworkData.isNull());
    EXPECT_FALSE(model.previewCanvas()->hasArtwork());
}

// A file that isn't a readable picture, or claims a huge one, is refused
// before anything large is decoded; the project stays exactly as it was.
TEST_F(PromoModel, BadImportsLeaveTheProjectUnchanged) {
    auto project = addPromo(QStringLiteral("Promo 1"), 5);
    // The project starts with a picture, so a failed import that cleared the artwork would show up
    // as a change.
    ASSERT_TRUE(project.setArtwork(solidImage(Qt::blue, {20, 20})));
    ASSERT_FALSE(store.save(project));
    const auto before = stored(project.id);
    struct Row {
        QString path;
        QString reason;
    };
    // A folder with a picture's suffix: the name alone mustn't let it through.
    QDir().mkpath(folder.path(QStringLiteral("a folder.png")));
    // The header-only files are 57 bytes each. At 64 by 64 the size passes and decoding then
    // fails; at 60,000 by 60,000 the answer is "too large", which shows that the size is judged
    // first. Decoded at 4 bytes a pixel, that one would need about 14 GB. The wide one is refused
    // although its height is just 300.
    const Row rows[] = {
        {writeFile(QStringLiteral("notes.txt"), "plain words"), QStringLiteral("isn't a readable image")},
        {writeFile(QStringLiteral("empty.png"), ""), QStringLiteral("isn't a readable image")},
        {writeFile(QStringLiteral("cut.png"), pngHeaderOnly({64, 64})), QStringLiteral("isn't a readable image")},
        {writeFile(QStringLiteral("huge.png"), pngHeaderOnly({60000, 60000})), QStringLiteral("too large")},
        {writeFile(QStringLiteral("wide.png"), pngHeaderOnly({1'000'000, 300})), QStringLiteral("too large")},
        {folder.path(QStringLiteral("missing.png")), QStringLiteral("isn't a file")},
        {folder.path(QStringLiteral("a folder.png")), QStringLiteral("isn't a file")},
    };
    PromoGraphicsModel model(store);
    model.select(project.id);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_FALSE(model.importArtwork(row.path));
        ASSERT_TRUE(model.statusMessage());
        EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Couldn't import the image: ")));
        EXPECT_TRUE(model.statusMessage()->contains(row.reason)) << model.statusMessage()->toStdString();
        EXPECT_EQ(model.statusKind(), PromoGraphicsModel::StatusKind::failure);
        const auto after = stored(project.id);
        EXPECT_EQ(after.artworkData.bytes(), before.artworkData.bytes());
        EXPECT_EQ(after.updatedAt, before.updatedAt);
    }
}

// A picture larger than the cap is decoded scaled down, its aspect unchanged;
// the project keeps what the largest preset can show.
TEST_F(PromoModel, LargePicturesAreScaledDownOnImport) {
    const QString wide = writeImage(QStringLiteral("wide.jpg"), solidImage(Qt::darkCyan, {6000, 1500}));
    QString error;
    const auto image = ImageImport::read(wide, &error);
    ASSERT_TRUE(image) << error.toStdString();
    // The longer side is brought down to 4096: 6000 by 1500 shrinks by 4096/6000, which makes the
    // height 1024. A picture within the cap, like the small one below, is never enlarged.
    EXPECT_EQ(image->size(), QSize(4096, 1024));
    const auto small = ImageImport::read(writeImage(QStringLiteral("small.png"), solidImage(Qt::red, {300, 200})), &error);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(300, 200));

    const auto project = addPromo(QStringLiteral("Promo 1"), 5);
    PromoGraphicsModel model(store);
    model.select(project.id);
    // Two reductions follow each other: reading brings 5000 by 2500 to 4096 by 2048, then storing
    // brings that to 2400 by 1200, enough for the landing hero.
    ASSERT_TRUE(model.importArtwork(writeImage(QStringLiteral("photo.jpg"), solidImage(Qt::darkCyan, {5000, 2500}))));
    EXPECT_EQ(stored(project.id).artwork()->size(), QSize(2400, 1200));
}

TEST(PromoArtwork, KeptSizeCoversTheLargestPreset) {
    // The scale is the larger of 2400/width and 1200/height, and at most 1, so the result still
    // covers 2400 by 1200. For 6000 by 4000 that is the larger of 0.4 and 0.3, giving 2400 by
    // 1600. With 8000 by 900 the height is already short of 1200, so shrinking would only lose
    // detail and the size stays; the same goes for the width of 100 by 10000.
    const std::pair<QSize, QSize> rows[] = {
        {{6000, 4000}, {2400, 1600}}, {{3000, 3000}, {2400, 2400}}, {{4096, 2048}, {2400, 1200}},
        {{1000, 500}, {1000, 500}},   {{100, 10000}, {100, 10000}}, {{8000, 900}, {8000, 900}},
    };
    for (const auto &[size, kept] : rows) EXPECT_EQ(PromoCanvas::artworkSizeFor(size), kept) << size.width() << "x" << size.height();
}
