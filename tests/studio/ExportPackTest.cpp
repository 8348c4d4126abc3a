#include "StudioFixture.h"
#include "store/ChecklistItem.h"
#include "store/IconProject.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/PromoGraphicProject.h"
#include "store/SiteProject.h"
#include "studio/ExportPack.h"
#include "studio/ExportPackModel.h"
#include "studio/IconPreviews.h"
#include "studio/views/ExportPackView.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <sys/stat.h>
#include <zip.h>

using Kind = ExportPackModel::Kind;

namespace {

// Every entry of an archive: name → bytes, read back with libzip.
QMap<QString, QByteArray> readZip(const QString &path) {
    // A map keeps its keys sorted, so tests can compare keys() with a fixed list whatever the
    // order in the archive.
    QMap<QString, QByteArray> entries;
    int error = 0;
    // ZIP_CHECKCONS adds stricter consistency checks, so an archive whose headers disagree fails
    // to open here instead of passing as readable.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // An ASSERT can't be used in a function that returns a value, hence the EXPECT followed by a
    // return of the empty map.
    EXPECT_TRUE(archive) << "libzip error " << error;
    if (!archive) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        EXPECT_TRUE(file);
        // zip_fread returns the number of bytes read, or -1 on an error, so a short read fails the
        // comparison as well.
        EXPECT_EQ(zip_fread(file, bytes.data(), stat.size), zip_int64_t(stat.size));
        zip_fclose(file);
        entries.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);
    return entries;
}

struct ExportPackFixture : StudioFixture {
    // Stores a draft and one further locale per code. The en-US text is the draft's own, so a list
    // of six codes makes a draft of seven locales. The code is appended to the app name, as in
    // "Taskly de-DE", which lets a test tell the locale files apart.
    MetadataDraft addDraft(const QString &name, const QString &appName, const QStringList &furtherLocales) {
        auto draft = MetadataDraft::create(name);
        draft.appName = appName;
        draft.subtitle = QStringLiteral("Plan less, do more");
        // The store's calls return an error that converts to true, so false means the record was
        // stored.
        EXPECT_FALSE(store.insert(draft));
        for (const auto &code : furtherLocales) {
            auto locale = LocaleMetadata::create(code);
            locale.appName = appName + QStringLiteral(" ") + code;
            locale.draft = draft.id;
            EXPECT_FALSE(store.insert(locale));
        }
        return draft;
    }
    // Without a master the icon is stored but not ready, which is how tests get a project that the
    // pack has to leave out.
    IconProject addIcon(const QString &name, bool withMaster) {
        auto icon = IconProject::create(name);
        if (withMaster) {
            EXPECT_TRUE(icon.setMasterImage(solidImage(Qt::blue, {256, 256})));
        }
        EXPECT_FALSE(store.insert(icon));
        return icon;
    }
    // Runs the export to its end before returning, so status and archive can be checked straight
    // away. The path comes back even if the export failed. With no step given, the model has no
    // generator and can't build sites.
    QString exportTo(ExportPackModel &model, const QString &name, ExportPackModel::SiteBuildStep step = {}) {
        const QString path = folder.path(name);
        awaitSync(model.exportPack(path, std::move(step)));
        return path;
    }
};

// Throws instead of using a gtest check, because it also runs inside a site build step, where an
// exception is how a failure is reported. Comparing the written size catches a partial write.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) throw std::runtime_error("can't write");
}

// A site as the generator leaves it: the page, its hidden marker at the root,
// and a generated folder inside with its own marker and a hidden leftover.
QCoro::Task<void> writeSite(ObjectStore &, const SiteProject &site, const QString &folder) {
    const QDir root(folder);
    // The name is escaped for HTML but otherwise kept, so a site called ".." still shows ".." on
    // its page while its folder in the pack gets another name.
    writeFile(root.filePath(QStringLiteral("index.html")), "<h1>" + site.name.toHtmlEscaped().toUtf8() + "</h1>");
    writeFile(root.filePath(QStringLiteral(".tolvaren-site")), "site");
    writeFile(root.filePath(QStringLiteral("assets/icon.png")), "png");
    writeFile(root.filePath(QStringLiteral("assets/.tolvaren-generated")), "icon set");
    writeFile(root.filePath(QStringLiteral(".staging-old/index.html")), "old");
    // This makes the function a coroutine, as the model's build step has to be; nothing in it
    // waits.
    co_return;
}

}

// The model reads the store when asked: the checklist label goes from 0 items to 1 after an
// insert, with no refresh in between.
TEST_F(ExportPackFixture, EmptyStoreAndTheEnableRule) {
    ExportPackModel model(store);
    model.preselectReady();
    for (const auto kind : ExportPackModel::kinds()) EXPECT_TRUE(model.rows(kind).isEmpty());
    EXPECT_EQ(model.checklistToggleLabel(), QStringLiteral("Include launch checklist (0 items)"));
    EXPECT_TRUE(model.canExport());   // the checklist alone counts
    model.setIncludeChecklist(false);
    EXPECT_FALSE(model.canExport());
    // An icon without a master isn't ready, yet picking it by hand is enough to enable the export.
    // Readiness decides what is preselected, not what may be picked.
    const auto icon = addIcon(QStringLiteral("Robot"), false);
    model.setSelected(Kind::icons, icon.id, true);
    EXPECT_TRUE(model.canExport());
    EXPECT_EQ(model.exportButtonLabel(), QStringLiteral("Export pack as .zip"));
    ChecklistItem item = ChecklistItem::create(QStringLiteral("Ship"), {}, ChecklistCategory::appStore, 0);
    ASSERT_FALSE(store.insert(item));
    EXPECT_EQ(model.checklistToggleLabel(), QStringLiteral("Include launch checklist (1 item)"));
}

TEST_F(ExportPackFixture, TitlesDetailsAndReadiness) {
    const auto seven = addDraft(QStringLiteral("Spring"), QStringLiteral("Taskly"),
                                {"de-DE", "fr-FR", "es-ES", "it", "ja", "ko"});
    const auto empty = addDraft(QStringLiteral("Blank"), QString(), {"de-DE", "fr-FR", "es-ES", "it", "ja", "ko"});
    const auto one = addDraft(QStringLiteral("One"), QStringLiteral(" "), {"de-DE"});
    // Bytes that don't decode as a picture count as no source image, so the row has to say so and
    // stay unselected.
    auto broken = ScreenshotProject::create(QStringLiteral("Broken"));
    broken.screenshotData = QByteArray("not a picture");
    ASSERT_FALSE(store.insert(broken));
    auto site = SiteProject::create(QStringLiteral("Home"));
    site.linkedDraftID = QStringLiteral("MetadataDraft/00000000-0000-0000-0000-000000000000");   // a deleted draft
    ASSERT_FALSE(store.insert(site));
    addIcon(QStringLiteral("Robot"), true);

    ExportPackModel model(store);
    model.preselectReady();
    // A missing row comes back as a default one, so the comparison of its text fails instead of
    // the test crashing.
    auto row = [&](Kind kind, const PersistentId &id) {
        for (const auto &r : model.rows(kind))
            if (r.id == id) return r;
        return ExportPackModel::Row{};
    };
    EXPECT_EQ(row(Kind::drafts, seven.id).title, QStringLiteral("Spring · en-US + 6 locales"));
    // This draft has seven codes: the first six are listed and ko is cut to the ellipsis.
    EXPECT_EQ(row(Kind::drafts, seven.id).detail, QStringLiteral("Taskly · en-US, de-DE, fr-FR, es-ES, it, ja…"));
    EXPECT_EQ(row(Kind::drafts, empty.id).detail, QStringLiteral("empty draft · en-US, de-DE, fr-FR, es-ES, it, ja"));
    EXPECT_EQ(row(Kind::drafts, one.id).title, QStringLiteral("One · en-US + 1 locale"));
    EXPECT_TRUE(model.isSelected(Kind::drafts, one.id));   // a lone space is an app name
    // This draft has a subtitle like the others, so it is the missing app name that makes it
    // unready.
    EXPECT_FALSE(model.isSelected(Kind::drafts, empty.id));
    EXPECT_EQ(row(Kind::screenshots, broken.id).title, QStringLiteral("Broken · iPhone 6.9\""));
    EXPECT_EQ(row(Kind::screenshots, broken.id).detail, QStringLiteral("no source image"));
    EXPECT_FALSE(model.isSelected(Kind::screenshots, broken.id));
    EXPECT_EQ(row(Kind::sites, site.id).title, QStringLiteral("Home · Apple-style"));
    // The link to a deleted draft doesn't stop a site from being ready.
    EXPECT_EQ(row(Kind::sites, site.id).detail, QStringLiteral("ready to build"));
    EXPECT_TRUE(model.isSelected(Kind::sites, site.id));
    EXPECT_EQ(model.rows(Kind::icons).first().detail, QStringLiteral("1024 master loaded"));

    // Select all takes the unready draft too; Deselect all empties; a shown screen refills an empty set.
    EXPECT_EQ(model.toggleAllTitle(Kind::drafts), QStringLiteral("Select all"));
    // Two of the three drafts were selected, and a partial selection counts as not yet all, so the
    // first toggle adds the blank one and the second clears the set.
    model.toggleAll(Kind::drafts);
    EXPECT_EQ(model.selection(Kind::drafts).size(), 3);
    EXPECT_EQ(model.toggleAllTitle(Kind::drafts), QStringLiteral("Deselect all"));
    model.toggleAll(Kind::drafts);
    EXPECT_TRUE(model.selection(Kind::drafts).isEmpty());
    // Unticking the one site leaves its set empty like the drafts'. Preselecting then refills
    // both, the drafts with the two ready ones and not the three that Select all had taken.
    model.setSelected(Kind::sites, site.id, false);
    model.preselectReady();
    EXPECT_EQ(model.selection(Kind::drafts).size(), 2);
    EXPECT_TRUE(model.isSelected(Kind::sites, site.id));

    // A deleted project's identifier stays in its set until Select all replaces it.
    const auto second = addProject(QStringLiteral("Second"), 1, true);
    model.setSelected(Kind::screenshots, second.id, true);
    model.setSelected(Kind::screenshots, broken.id, true);
    ASSERT_FALSE(store.remove(broken.id));
    // The set holds two identifiers while one row is left. They don't match, so the button still
    // offers Select all, and pressing it replaces the set with the identifier of the remaining
    // row.
    EXPECT_EQ(model.selection(Kind::screenshots).size(), 2);
    EXPECT_EQ(model.rows(Kind::screenshots).size(), 1);
    EXPECT_EQ(model.toggleAllTitle(Kind::screenshots), QStringLiteral("Select all"));
    model.toggleAll(Kind::screenshots);
    EXPECT_EQ(model.selection(Kind::screenshots), QSet<PersistentId>{second.id});
}

TEST_F(ExportPackFixture, TheArchiveHoldsEveryPickedProjectUnderSafeNames) {
    // The names in this test would be harmful or too long as paths: parent folders, an absolute
    // path, 5000 letters and "..". Each has to end up as one plain folder name or be left out.
    auto shot = addProject(QStringLiteral("../../x"), 5, true);
    addEntry(shot, QStringLiteral("de-DE"), QStringLiteral("Schneller"));
    addIcon(QString(5000, u'a'), true);
    addIcon(QStringLiteral("/etc/passwd"), false);   // not ready: left out
    auto promo = PromoGraphicProject::create(QStringLiteral("Launch"));
    ASSERT_TRUE(promo.setArtwork(solidImage(Qt::darkGreen, {400, 300})));
    ASSERT_FALSE(store.insert(promo));
    addDraft(QStringLiteral("Spring"), QStringLiteral("Taskly"), {"de-DE"});
    auto site = SiteProject::create(QStringLiteral(".."));
    site.linkedDraftID = QStringLiteral("MetadataDraft/x");
    ASSERT_FALSE(store.insert(site));
    ChecklistItem item = ChecklistItem::create(QStringLiteral("Submit"), QStringLiteral("for review"), ChecklistCategory::appStore, 0);
    item.isDone = true;
    ASSERT_FALSE(store.insert(item));

    ExportPackModel model(store);
    model.preselectReady();
    model.toggleAll(Kind::icons);   // the unready icon too
    const QString zip = exportTo(model, QStringLiteral("Pack.zip"), writeSite);
    ASSERT_FALSE(model.statusIsFailure()) << model.statusMessage()->toStdString();
    // The one left out is the icon without a master, which the toggle added to the selection.
    // Leaving it out doesn't make the export a failure.
    EXPECT_EQ(*model.statusMessage(), QStringLiteral("Saved Pack.zip — 1 left out, see README.md"));
    EXPECT_EQ(*model.lastExportPath(), zip);
    EXPECT_FALSE(model.isExporting());

    const auto entries = readZip(zip);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        EXPECT_TRUE(ExportPack::isSafeEntryName(it.key())) << it.key();
        for (const auto &part : it.key().split(u'/')) {
            // 255 bytes is the usual limit of a file system for one name. It is counted in UTF-8,
            // as an accented letter takes more than one byte.
            EXPECT_LE(part.toUtf8().size(), 255) << it.key();
            EXPECT_FALSE(part.startsWith(u'.')) << it.key();   // markers and hidden leftovers stay out
        }
    }
    // The site's name ".." has nothing left once its dots are gone, so the folder is called
    // "untitled". The nested assets folder is packed although the marker beside the image is not.
    EXPECT_TRUE(entries.contains(QStringLiteral("Sites/untitled/assets/icon.png")));
    // Readable by others like any saved document, though built in a private temporary file.
    EXPECT_TRUE(QFileInfo(zip).permissions().testFlag(QFile::ReadOther));
    // "../../x" is one component: its separators become "-" and its leading dots go.
    const QImage primary = QImage::fromData(entries.value(QStringLiteral("Screenshots/-..-x/en-US.png")));
    // The image is decoded and measured, which shows that a real picture of the preset's size was
    // written and not just an entry with the right name.
    EXPECT_EQ(primary.size(), pixelSize(CanvasPreset::iPhone69));
    EXPECT_TRUE(entries.contains(QStringLiteral("Screenshots/-..-x/de-DE.png")));
    // The icon's 5000 letters are cut to 255, the longest name that still passes the check above.
    const QString iconFolder = QStringLiteral("Icons/") + QString(255, u'a') + QStringLiteral("/AppIcon.appiconset/");
    const QImage marketing = QImage::fromData(entries.value(iconFolder + QStringLiteral("icon-ios-marketing.png")));
    // The master was 256 by 256, so the picture has been scaled up on its way to the 1024 file.
    EXPECT_EQ(marketing.size(), QSize(1024, 1024));
    EXPECT_FALSE(marketing.hasAlphaChannel()) << "an opaque master's App Store icon is RGB, as App Store Connect takes it";
    int iconFiles = 0;
    for (const auto &name : entries.keys()) iconFiles += name.startsWith(iconFolder) ? 1 : 0;
    EXPECT_EQ(iconFiles, 29);   // 28 sizes and Contents.json
    // The artwork is 400 by 300, but the file has the size of the preset it is made for.
    EXPECT_EQ(QImage::fromData(entries.value(QStringLiteral("Promo Graphics/Launch - Open Graph.png"))).size(),
              pixelSize(PromoPreset::ogImage));
    EXPECT_TRUE(entries.value(QStringLiteral("Metadata/Spring/de-DE.md")).startsWith("# Taskly de-DE"));
    EXPECT_TRUE(entries.value(QStringLiteral("Metadata/Spring/en-US.md")).contains("Plan less, do more"));
    EXPECT_EQ(entries.value(QStringLiteral("Sites/untitled/index.html")), QByteArray("<h1>..</h1>"));
    EXPECT_TRUE(entries.value(QStringLiteral("Launch Checklist.md")).contains("- [x] Submit — for review"));
    const QString readme = QString::fromUtf8(entries.value(QStringLiteral("README.md")));
    // The README gives the project's own name, not a folder name made from it, so the user can
    // recognise it.
    EXPECT_TRUE(readme.contains(QStringLiteral("Icon \"/etc/passwd\": no master image.")));
    EXPECT_TRUE(readme.contains(QStringLiteral("`Sites/<site>/`")));
    // Nothing is left beside the archive.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).size(), 0);
}

// Sites that can't be built are left out with a reason and the archive is still written; a target
// that can't be written is a failure of the whole export.
TEST_F(ExportPackFixture, ChecklistOffSitesWithoutAGeneratorAndFailures) {
    auto site = SiteProject::create(QStringLiteral("Home"));
    site.linkedDraftID = QStringLiteral("MetadataDraft/x");
    ASSERT_FALSE(store.insert(site));
    ExportPackModel model(store);
    model.preselectReady();
    model.setIncludeChecklist(false);
    auto entries = readZip(exportTo(model, QStringLiteral("a.zip")));
    // With the checklist off and the only site left out, the README is the one entry, and it
    // explains why.
    EXPECT_EQ(entries.keys(), QStringList{QStringLiteral("README.md")});
    EXPECT_TRUE(entries.value(QStringLiteral("README.md")).contains("the site generator isn't available"));

    // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
    // exception is then kept in the task and comes out where the task is awaited, not at the call.
    auto failing = [](ObjectStore &, const SiteProject &, const QString &) -> QCoro::Task<void> {
        throw std::runtime_error("the theme is missing");
        co_return;
    };
    entries = readZip(exportTo(model, QStringLiteral("b.zip"), failing));
    EXPECT_EQ(entries.keys(), QStringList{QStringLiteral("README.md")});
    EXPECT_TRUE(entries.value(QStringLiteral("README.md")).contains("Site \"Home\": the theme is missing"));

    // Names and reasons in the README's list are plain text: no heading, markup or emphasis from them.
    site.name = QStringLiteral("*Home*\n# <b>Hi</b> [x](javascript:y)");
    ASSERT_FALSE(store.save(site));
    auto markdown = [](ObjectStore &, const SiteProject &, const QString &) -> QCoro::Task<void> {
        throw std::runtime_error("the `theme` is _missing_");
        co_return;
    };
    // A second model does this export, so b.zip stays the first model's last export path, which is
    // checked further down.
    ExportPackModel renamed(store);
    renamed.preselectReady();
    renamed.setIncludeChecklist(false);
    entries = readZip(exportTo(renamed, QStringLiteral("d.zip"), markdown));
    const QString readme = QString::fromUtf8(entries.value(QStringLiteral("README.md")));
    // The line break in the name has become a space, so the "#" can't start a heading, and the
    // markup characters have a backslash in front. The line breaks at both ends of the expected
    // text show that the whole entry is a single list line.
    EXPECT_TRUE(readme.contains(QStringLiteral("\n- Site \"\\*Home\\* \\# \\<b\\>Hi\\</b\\> \\[x\\](javascript:y)\": "
                                               "the \\`theme\\` is \\_missing\\_\n")))
        << readme.toStdString();

    // A place that can't be written: a failure, and an existing archive stays as it was.
    const QString existing = folder.path(QStringLiteral("b.zip"));
    const QByteArray before = [&] { QFile f(existing); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The folder "missing" doesn't exist, so the archive can't be created there. The last export
    // path must still name the earlier archive, so that it doesn't point to a file that was not
    // written.
    awaitSync(model.exportPack(folder.path(QStringLiteral("missing/c.zip")), {}));
    EXPECT_TRUE(model.statusIsFailure());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Export failed: ")));
    EXPECT_EQ(*model.lastExportPath(), existing);
    QFile after(existing);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// The pack agrees with the studios: a site Site Studio builds without a linked listing is
// packed, and a transparent master's icon set is packed with Icon Lab's own warning.
TEST_F(ExportPackFixture, SitesAndIconsArePackedAsTheirStudiosExportThem) {
    auto site = SiteProject::create(QStringLiteral("Site 1"));   // nothing linked, as a new site is
    ASSERT_FALSE(store.insert(site));
    auto clear = IconProject::create(QStringLiteral("Glass"));
    // A blue square of 128 pixels with a transparent border of 64 on each side: a usable master
    // that still has transparency to warn about.
    QImage master(256, 256, QImage::Format_ARGB32);
    master.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is handed on.
    QPainter(&master).fillRect(QRect(64, 64, 128, 128), Qt::blue);
    ASSERT_TRUE(clear.setMasterImage(master));
    ASSERT_FALSE(store.insert(clear));
    const auto opaque = addIcon(QStringLiteral("Robot"), true);

    ExportPackModel model(store);
    model.preselectReady();
    ASSERT_EQ(model.rows(Kind::sites).size(), 1);
    EXPECT_EQ(model.rows(Kind::sites).first().detail, QStringLiteral("ready to build"));
    EXPECT_EQ(model.selection(Kind::sites).size(), 1);
    QHash<PersistentId, QString> details;
    for (const auto &row : model.rows(Kind::icons)) details.insert(row.id, row.detail);
    EXPECT_EQ(details.value(clear.id), QStringLiteral("1024 master loaded · ") + ExportPackModel::transparentMasterNote());
    EXPECT_EQ(details.value(opaque.id), QStringLiteral("1024 master loaded"));
    // Both icons are preselected: transparency adds a note to the row but doesn't make the icon
    // unready.
    EXPECT_EQ(model.selection(Kind::icons).size(), 2);

    model.setIncludeChecklist(false);
    const auto entries = readZip(exportTo(model, QStringLiteral("Pack.zip"), writeSite));
    // The transparent icon is packed and needs fixing, which is counted apart from projects that
    // were left out.
    EXPECT_EQ(*model.statusMessage(), QStringLiteral("Saved Pack.zip — 1 to fix before you upload, see README.md"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Sites/Site 1/index.html")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Icons/Glass/AppIcon.appiconset/icon-ios-marketing.png")));
    const QString readme = QString::fromUtf8(entries.value(QStringLiteral("README.md")));
    const QString warning = IconPreviews::transparencyWarning(master);
    // An empty warning would leave the next check with little to compare, so the test stops here.
    ASSERT_FALSE(warning.isEmpty());
    EXPECT_TRUE(readme.contains(QStringLiteral("## Fix before you upload\n\n- Icon \"Glass\": ") + warning + u'\n')) << readme;
    // The README lists problems, so the opaque icon isn't mentioned, and with nothing left out
    // that section is missing too.
    EXPECT_FALSE(readme.contains(QStringLiteral("Robot"))) << readme;
    EXPECT_FALSE(readme.contains(QStringLiteral("Left out"))) << readme;

    // The first number counts what to fix and the second what was left out. A zero drops its part,
    // and two zeros drop the pointer to the README as well.
    EXPECT_EQ(ExportPackModel::savedText(QStringLiteral("P.zip"), 2, 1), QStringLiteral("Saved P.zip — 2 to fix before you upload, 1 left out, see README.md"));
    EXPECT_EQ(ExportPackModel::savedText(QStringLiteral("P.zip"), 0, 0), QStringLiteral("Saved P.zip"));
}

// The data file copied alone: a picked project whose image file isn't there is left out
// with the folder to copy, not as a project that never had an image.
TEST_F(ExportPackFixture, AnImageFileTheDataFileWasCopiedWithoutIsNamedAsMissing) {
    // The case depends on the master being kept in a file beside the database, since that is the
    // file the copy lacks.
    auto icon = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(icon.setMasterImage(noise()));
    ASSERT_FALSE(store.insert(icon));
    TempFolder elsewhere;
    ObjectStore moved;
    // A fatal failure inside the helper would only return from the helper; this wrapper makes it
    // end the test, so the model isn't given a store that didn't open.
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));
    ExportPackModel model(moved);
    model.setIncludeChecklist(false);
    ASSERT_EQ(model.rows(Kind::icons).size(), 1);
    const QString detail = model.rows(Kind::icons).first().detail;
    EXPECT_EQ(detail, QStringLiteral("image file missing: copy Tolvaren.sqlite.external along with the data file"));
    // Picked by hand, so that the export meets the missing file and has to report it; the README
    // repeats the row's own text.
    model.setSelected(Kind::icons, icon.id, true);
    const auto entries = readZip(exportTo(model, QStringLiteral("Pack.zip")));
    EXPECT_TRUE(entries.value(QStringLiteral("README.md")).contains(("Icon \"Robot\": " + detail).toUtf8()));
}

TEST(ExportPack, EntryNames) {
    // One case for each way a name can go wrong: absolute, a parent folder at the start or in the
    // middle, a backslash, empty, an empty component and a "." component. Dots within a longer
    // component, as in "a..b", are allowed.
    for (const auto *bad : {"/abs", "../x", "a/../b", "a\\b", "", "a//b", "./a"}) EXPECT_FALSE(ExportPack::isSafeEntryName(bad)) << bad;
    for (const auto *good : {"README.md", "Icons/x/AppIcon.appiconset/Contents.json", "a..b/c"})
        EXPECT_TRUE(ExportPack::isSafeEntryName(good)) << good;
}

TEST_F(ExportPackFixture, ScreenRendersSectionsAndExports) {
    addProject(QStringLiteral("Home screen"), 3, true);
    addProject(QStringLiteral("Empty"), 4, false);
    addIcon(QStringLiteral("Robot"), true);
    addDraft(QStringLiteral("Spring"), QStringLiteral("Taskly"), {"de-DE", "fr-FR"});
    ExportPackView view(store, writeSite);
    view.resize(1000, 1500);
    const QImage shot = Screenshot::capture(view, QStringLiteral("export-pack"));
    EXPECT_GT(Screenshot::colourCount(shot), 30);
    // By now the view has preselected what is ready: the project with a picture, not the one
    // without.
    EXPECT_EQ(view.model().selection(Kind::screenshots).size(), 1);
    // Takes the place of the save dialog. The path returned has no suffix, so the file checked at
    // the end shows that ".zip" was added.
    view.setSaveChooser([&](const QString &suggested) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("/Release Pack.zip")));
        return folder.path(QStringLiteral("Release"));
    });
    view.exportPack();
    // exportPack returns before the export is done, so the event loop has to run until the model
    // says it has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isExporting(); }, patientMs));
    EXPECT_EQ(*view.model().statusMessage(), QStringLiteral("Saved Release.zip"));
    Screenshot::capture(view, QStringLiteral("export-pack-done"));
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("Release.zip"))));
}

// An export started from the bottom of a long page ends with its status and
// "Reveal" in view: the page doesn't jump while the export button is disabled.
TEST_F(ExportPackFixture, ExportKeepsItsStatusInView) {
    // Thirty projects make the page much longer than the 500 pixels of the window. The second
    // argument stays within 1 to 10: i = 9 gives 10, and i = 10 starts again at 1.
    for (int i = 0; i < 30; ++i) addProject(QStringLiteral("Screen %1").arg(i + 1), i % 10 + 1, true);
    addIcon(QStringLiteral("Robot"), true);
    addDraft(QStringLiteral("Spring"), QStringLiteral("Taskly"), {"de-DE"});
    ExportPackView view(store, writeSite);
    view.setSaveChooser([&](const QString &) { return folder.path(QStringLiteral("Release")); });
    view.resize(1000, 500);
    view.show();
    settleEvents();

    auto *page = view.findChild<QScrollArea *>();
    ASSERT_TRUE(page);
    QPushButton *exportButton = nullptr;
    for (auto *button : view.findChildren<QPushButton *>())
        if (button->text().startsWith(QStringLiteral("Export "))) exportButton = button;
    ASSERT_TRUE(exportButton && exportButton->isEnabled());
    page->ensureWidgetVisible(exportButton, 0, 0);
    settleEvents();
    const int before = page->verticalScrollBar()->value();
    // Without a page that is scrolled well down, a jump to the top would be too small to notice
    // and the test would prove nothing.
    ASSERT_GT(before, 250) << "the export card lies well down the page";

    QTest::mouseClick(exportButton, Qt::LeftButton);   // the click gives the button the focus
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isExporting(); }, patientMs));
    settleEvents();
    Screenshot::capture(view, QStringLiteral("export-pack-exported"));
    ASSERT_EQ(view.model().statusMessage(), std::optional(QStringLiteral("Saved Release.zip")));
    // isVisible is also true for a widget that is scrolled out of sight, so its rectangle is
    // mapped to the viewport and has to lie wholly inside it.
    const auto inView = [page](QWidget *widget) {
        const QRect rect(widget->mapTo(page->viewport(), QPoint()), widget->size());
        return widget->isVisible() && page->viewport()->rect().contains(rect);
    };
    QLabel *status = nullptr;
    QPushButton *reveal = nullptr;
    for (auto *label : view.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Saved Release.zip")) status = label;
    for (auto *button : view.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Reveal in the file manager")) reveal = button;
    ASSERT_TRUE(status && reveal);
    EXPECT_TRUE(inView(status));
    EXPECT_TRUE(inView(reveal));   // the page may move to bring them in; a jump elsewhere would hide them
    // The window's focus widget is asked for because it is known even when the window isn't the
    // active one.
    EXPECT_EQ(view.window()->focusWidget(), exportButton) << "the focus came back to the button";
}

// Names made only of dots and blanks of any kind used to become hidden or
// relative folders that vanished from the archive; each draft is now packed
// under a visible name, and whatever the archive can't hold is named in the
// README instead of missing without a word.
TEST_F(ExportPackFixture, EveryDraftIsPackedAndAnythingLeftOutIsListed) {
    // Leading dots and blanks go, including the line separator, the zero-width space and the
    // ideographic space. Two of the names have nothing left and would both be "untitled", so one
    // of them gets a number.
    const QStringList names{QStringLiteral(". .hidden"), QStringLiteral(". .."), QStringLiteral("\u2028.config"),
                            QStringLiteral("\u200B\u3000."), QStringLiteral(". ") + QString(400, QChar(0x00E9))};
    for (const auto &name : names) addDraft(name, QStringLiteral("Taskly"), {"de-DE"});
    ExportPackModel model(store);
    model.preselectReady();
    model.setIncludeChecklist(false);
    const auto entries = readZip(exportTo(model, QStringLiteral("Drafts.zip")));
    EXPECT_EQ(*model.statusMessage(), QStringLiteral("Saved Drafts.zip"));
    QSet<QString> folders;
    for (const auto &name : entries.keys()) {
        if (!name.startsWith(QStringLiteral("Metadata/"))) continue;
        EXPECT_TRUE(name.endsWith(QStringLiteral("/en-US.md")) || name.endsWith(QStringLiteral("/de-DE.md"))) << name;
        // The part between the first and second slash, which is the draft's folder.
        folders.insert(name.section(u'/', 1, 1));
    }
    // The last name is cut by bytes: é takes two in UTF-8, so 127 of them make 254, and one more
    // would make 256, over the limit of 255.
    EXPECT_EQ(folders, (QSet<QString>{QStringLiteral("hidden"), QStringLiteral("untitled"), QStringLiteral("config"),
                                      QStringLiteral("untitled 2"), QString(127, QChar(0x00E9))}));
    EXPECT_FALSE(entries.value(QStringLiteral("README.md")).contains("Left out"));

    // A link, a hidden file and a pipe in the pack's folder stay out of the archive and are named.
    TempFolder staging;
    ASSERT_TRUE(QFile::link(folder.path(), staging.path(QStringLiteral("Elsewhere"))));
    writeFile(staging.path(QStringLiteral(".secret")), "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(staging.path(QStringLiteral("pipe"))).constData(), 0600), 0);
    // A hidden marker inside a site is expected there, so it is kept out of the archive without
    // being listed, unlike the hidden file at the top.
    writeFile(staging.path(QStringLiteral("Sites/Home/.tolvaren-site")), "the generator's own");
    writeFile(staging.path(QStringLiteral("Sites/Home/index.html")), "<h1>Home</h1>");
    ExportPack::Contents contents;
    contents.sites = {QStringLiteral("Home")};
    // layOut also writes the README with this list into the folder, so it has to run before the
    // folder is zipped.
    const QStringList leftOut = ExportPack::layOut(contents, staging.path()).leftOut;
    EXPECT_EQ(leftOut, (QStringList{QStringLiteral("\".secret\": a link or a name the archive can't hold."),
                                    QStringLiteral("\"Elsewhere\": a link or a name the archive can't hold."),
                                    QStringLiteral("\"pipe\": a link or a name the archive can't hold.")}));
    const QString zip = folder.path(QStringLiteral("Staged.zip"));
    ExportPack::zipFolder(staging.path(), zip);
    const auto staged = readZip(zip);
    // zipFolder passes over the same link, hidden file and pipe that the list names, so the README
    // and the archive agree.
    EXPECT_EQ(staged.keys(), (QStringList{QStringLiteral("README.md"), QStringLiteral("Sites/Home/index.html")}));
    for (const auto &line : leftOut) EXPECT_TRUE(QString::fromUtf8(staged.value(QStringLiteral("README.md"))).contains(line)) << line;
}

// The checklist the pack offers is the launch checklist's: an empty one gets
// the same default tasks whichever of the two screens is opened first.
TEST_F(ExportPackFixture, TheScreenSeedsAnEmptyChecklistWithTheDefaultTasks) {
    const int defaults = int(ChecklistItem::defaultTasks().size());
    // The labels below spell out 12 items, so a change in the number of default tasks is reported
    // here first.
    ASSERT_EQ(defaults, 12);
    ExportPackView view(store, writeSite);
    view.resize(1000, 900);
    Screenshot::capture(view, QStringLiteral("export-pack-checklist"));
    EXPECT_EQ(view.model().checklistToggleLabel(), QStringLiteral("Include launch checklist (12 items)"));
    // Sorting by creation time and comparing by position shows that the tasks are stored in the
    // order of the default list.
    auto stored = store.fetch(Query<ChecklistItem>().orderBy(&ChecklistItem::createdAt));
    ASSERT_EQ(stored.size(), defaults);
    for (int i = 0; i < defaults; ++i) {
        EXPECT_EQ(stored[i].title, QString::fromUtf8(ChecklistItem::defaultTasks()[i].title));
        EXPECT_EQ(stored[i].category(), ChecklistItem::defaultTasks()[i].category);
        EXPECT_FALSE(stored[i].isDone);
    }
    // Shown again it adds nothing; emptied, it is filled again, as the launch checklist is.
    view.hide();
    // A widget that is already visible gets no new show event, so the hide before this is what
    // makes it a second showing.
    view.show();
    EXPECT_EQ(store.count<ChecklistItem>(), defaults);
    for (const auto &item : stored) ASSERT_FALSE(store.remove(item.id));
    // Removing the last item doesn't fill the list by itself; it stays at zero until the screen is
    // shown again.
    EXPECT_EQ(view.model().checklistToggleLabel(), QStringLiteral("Include launch checklist (0 items)"));
    view.hide();
    view.show();
    EXPECT_EQ(view.model().checklistToggleLabel(), QStringLiteral("Include launch checklist (12 items)"));
    // A checklist with items of its own is left as it is.
    EXPECT_FALSE(ChecklistItem::seedIfEmpty(store));
    EXPECT_EQ(store.count<ChecklistItem>(), defaults);
}
