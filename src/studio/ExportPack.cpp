/*
 * Lays out a release pack in a staging folder and turns a folder into a zip archive. layOut()
 * writes each kind of content into its own subfolder and gathers notes on what was skipped or
 * needs attention, then writes the README last so that it can repeat them. zipFolder() picks its
 * files with the same walk that layOut() uses to report what the archive won't hold, so the notes
 * and the archive follow one rule. A picture that can't be rendered costs only itself and a note,
 * while a failed write or folder ends the work with a PackError.
 */
#include "studio/ExportPack.h"

#include "platform/MarkdownText.h"
#include "platform/SafePath.h"
#include "studio/IconPreviews.h"
#include "studio/IconSpec.h"
#include "studio/PromoCanvas.h"
#include "studio/ScreenshotCanvas.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <cstdio>

namespace ExportPack {

QString screenshotsFolder() { return QStringLiteral("Screenshots"); }
QString iconsFolder() { return QStringLiteral("Icons"); }
QString promosFolder() { return QStringLiteral("Promo Graphics"); }
QString metadataFolder() { return QStringLiteral("Metadata"); }
QString sitesFolder() { return QStringLiteral("Sites"); }

namespace {

const QString readmeName = QStringLiteral("README.md");
const QString checklistName = QStringLiteral("Launch Checklist.md");

// Adds a file beside those already in `folder`: the name is cleaned and then made unique, so a
// second "en.md" gets another name and doesn't overwrite the first.
void writeFile(const QString &folder, const QString &name, const QByteArray &bytes) {
    const QString fileName = SafePath::unusedName(folder, SafePath::component(name));
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw PackError(QStringLiteral("Couldn't write \"%1\": %2").arg(fileName, file.errorString()));
}

// An empty text keeps its heading, so a missing field shows up in the pack. The placeholder skips
// the escaping because its underscores are meant as Markdown.
QString section(const QString &title, const QString &text) {
    return QStringLiteral("## ") + title + QStringLiteral("\n\n") + (text.isEmpty() ? QStringLiteral("_(empty)_") : MarkdownText::escaped(text)) +
           QStringLiteral("\n\n");
}

// One folder per item and one PNG per locale in it. A picture that fails is noted and the next
// locale still gets its turn.
void layOutScreenshots(const QList<ScreenshotItem> &items, const QString &staging, QStringList &leftOut) {
    for (const auto &item : items) {
        const QString folder = newFolder(QDir(staging).filePath(screenshotsFolder()), item.project.name);
        auto render = [&](const QString &locale, const ScreenshotCanvas &canvas) {
            const auto png = canvas.renderPNG();
            if (!png) {
                leftOut << QStringLiteral("Screenshot \"%1\" (%2): couldn't be rendered.").arg(item.project.name, locale);
                return;
            }
            writeFile(folder, locale + QStringLiteral(".png"), *png);
        };
        // The primary locale goes first, so it gets the plain file name should another entry
        // repeat that locale. It draws the project's own texts; the others bring their headline
        // and subheadline.
        render(item.project.primaryLocale, ScreenshotCanvas(item.project));
        for (const auto &entry : item.locales) render(entry.locale, ScreenshotCanvas(item.project, entry.headline, entry.subheadline));
    }
}

// The master image is checked before the folder is made, so an unreadable one leaves no empty
// folder behind. A transparency warning doesn't stop the export: the icon set is written all the
// same.
void layOutIcons(const QList<IconProject> &items, const QString &staging, Notes &notes) {
    for (const auto &project : items) {
        const auto master = project.masterImage();
        if (!master) {
            notes.leftOut << QStringLiteral("Icon \"%1\": its master image couldn't be read.").arg(project.name);
            continue;
        }
        // What Icon Lab says before its own export.
        if (const QString warning = IconPreviews::transparencyWarning(*master); !warning.isEmpty())
            notes.warnings << QStringLiteral("Icon \"%1\": %2").arg(project.name, warning);
        const QString folder = newFolder(QDir(staging).filePath(iconsFolder()), project.name);
        try {
            IconSpec::writeAppIconSet(*master, QDir(folder).filePath(QStringLiteral("AppIcon.appiconset")), true);
        } catch (const IconSetError &error) {
            // Turned into a PackError so that callers have one error type to catch. Unlike an
            // unreadable master image, this ends the whole layout.
            throw PackError(error.description());
        }
    }
}

// Promo graphics share one flat folder, so the file name carries both project and preset, joined
// by " - ".
void layOutPromos(const QList<PromoGraphicProject> &items, const QString &staging, QStringList &leftOut) {
    const QString folder = QDir(staging).filePath(promosFolder());
    for (const auto &project : items) {
        const auto png = PromoCanvas(project, project.artwork()).renderPNG();
        if (!png) {
            leftOut << QStringLiteral("Promo graphic \"%1\": couldn't be rendered.").arg(project.name);
            continue;
        }
        // Made only once a graphic has rendered, so a run where all of them fail leaves no empty
        // folder. mkpath also succeeds on a folder that exists, so repeating it for each project
        // does no harm.
        if (!QDir().mkpath(folder)) throw PackError(QStringLiteral("Couldn't create the folder \"%1\".").arg(promosFolder()));
        writeFile(folder, project.name + QStringLiteral(" - ") + rawValue(project.preset()) + QStringLiteral(".png"), *png);
    }
}

// The draft's own texts are written first, then one file for each further locale in the same
// folder. Nothing is rendered here, so there is no list of things left out: a failure throws.
void layOutDrafts(const QList<DraftItem> &items, const QString &staging) {
    for (const auto &item : items) {
        const auto &d = item.draft;
        const QString folder = newFolder(QDir(staging).filePath(metadataFolder()), d.name);
        writeFile(folder, d.locale + QStringLiteral(".md"),
                  draftMarkdown(d.locale, d.appName, d.subtitle, d.promoText, d.keywords, d.appDescription, d.whatsNew).toUtf8());
        for (const auto &l : item.locales)
            writeFile(folder, l.locale + QStringLiteral(".md"),
                      draftMarkdown(l.locale, l.appName, l.subtitle, l.promoText, l.keywords, l.appDescription, l.whatsNew).toUtf8());
    }
}

// What the archive holds of a folder: each file with its entry name, and
// what it leaves out (links, hidden names, names a path can't safely hold,
// anything but files and folders) by relative path.
struct Walk {
    QList<std::pair<QString, QString>> files;   // absolute path, entry name
    QStringList leftOut;
};

// Goes down depth first and builds entry names with "/", as zip archives want them: "Icons", then
// "Icons/Demo". The Hidden and System filters are needed for the report, since without them QDir
// would drop dot files, broken links and sockets unseen.
void walk(const QString &folder, const QString &relative, Walk &result) {
    const auto entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        const QString path = relative.isEmpty() ? name : relative + u'/' + name;
        const bool link = info.isSymLink();
        // Links are sorted out before isDir() and isFile(), which follow them: a link to a folder
        // could pull in files from elsewhere or run in circles. A name that cleaning would change
        // is left out, not renamed. A folder refused here is reported once and its contents are
        // not visited.
        if (link || name.startsWith(u'.') || SafePath::component(name) != name) {
            // Hidden entries inside a built site are the generator's own (its
            // markers and leftovers), not part of the site.
            const bool generators = !link && name.startsWith(u'.') && path.startsWith(sitesFolder() + u'/');
            // "Sites/blog/.marker" is dropped silently, while a link in the same place is still
            // reported, even one with a hidden name. The comparison works on relative paths, so it
            // fits only when the walk starts at the folder that holds "Sites".
            if (!generators) result.leftOut << path;
            continue;
        }
        if (info.isDir())
            walk(info.filePath(), path, result);
        else if (info.isFile())
            result.files.append({info.filePath(), path});
        else
            result.leftOut << path;
    }
}

Walk walk(const QString &folder) {
    Walk result;
    walk(folder, QString(), result);
    return result;
}

QString zipError(zip_t *archive) { return QString::fromUtf8(zip_strerror(archive)); }

// These formats are compressed already, so deflating them again would cost time and save next to
// nothing. Lower case first, so "Photo.PNG" counts too.
bool isStored(const QString &name) {
    const QString lower = name.toLower();
    for (const char *suffix : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".zip", ".mp4", ".mov", ".woff2"})
        if (lower.endsWith(QLatin1String(suffix))) return true;
    return false;
}

}

// Makes a new folder for one project and returns its full path. mkdir, unlike mkpath, fails on a
// folder that exists, so two projects both called "Demo" can't end up sharing one.
QString newFolder(const QString &parent, const QString &name) {
    if (!QDir().mkpath(parent)) throw PackError(QStringLiteral("Couldn't create the folder \"%1\".").arg(QFileInfo(parent).fileName()));
    const QString unique = SafePath::unusedName(parent, SafePath::component(name));
    const QString path = QDir(parent).filePath(unique);
    if (!QDir().mkdir(path)) throw PackError(QStringLiteral("Couldn't create the folder \"%1\".").arg(unique));
    return path;
}

// Title and locale are forced onto one line, because a line break in the app name would end the
// heading and spill the rest into the text. The longer fields go through section() and may have
// several lines.
QString draftMarkdown(const QString &locale, const QString &appName, const QString &subtitle, const QString &promoText,
                      const QString &keywords, const QString &description, const QString &whatsNew) {
    QString text = QStringLiteral("# ") + (appName.isEmpty() ? QStringLiteral("(no app name)") : MarkdownText::singleLine(appName))
                 + QStringLiteral("\n\n");
    text += QStringLiteral("Locale: ") + MarkdownText::singleLine(locale) + QStringLiteral("\n\n");
    text += section(QStringLiteral("Subtitle"), subtitle);
    text += section(QStringLiteral("Promotional text"), promoText);
    text += section(QStringLiteral("Keywords"), keywords);
    text += section(QStringLiteral("Description"), description);
    text += section(QStringLiteral("What's new"), whatsNew);
    return text;
}

// Counts over all items first, then groups them: three items with one ticked give "1 of 3 done."
// Categories come in the order of allCases, items within one keep the order given, and a category
// without items gets no heading.
QString checklistMarkdown(const QList<ChecklistItem> &items) {
    QString text = QStringLiteral("# Launch checklist\n\n");
    int done = 0;
    for (const auto &item : items) done += item.isDone ? 1 : 0;
    text += QStringLiteral("%1 of %2 done.\n\n").arg(done).arg(items.size());
    for (const auto category : allCases<ChecklistCategory>()) {
        QList<ChecklistItem> inCategory;
        for (const auto &item : items)
            if (item.category() == category) inCategory << item;
        if (inCategory.isEmpty()) continue;
        text += QStringLiteral("## ") + rawValue(category) + QStringLiteral("\n\n");
        for (const auto &item : inCategory) {
            text += (item.isDone ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + MarkdownText::singleLine(item.title);
            if (!item.detail.isEmpty()) text += QStringLiteral(" — ") + MarkdownText::singleLine(item.detail);
            text += u'\n';
        }
        text += u'\n';
    }
    return text;
}

// A folder is described when `contents` has items of its kind; single items that failed are named
// under "Left out" instead.
QString readme(const Contents &contents, const Notes &notes) {
    QString text = QStringLiteral("# Release pack\n\nMade with Tolvaren. What each folder holds:\n\n");
    auto line = [&](bool present, const QString &entry) {
        if (present) text += QStringLiteral("- ") + entry + u'\n';
    };
    line(!contents.screenshots.isEmpty(), QStringLiteral("`Screenshots/<project>/<locale>.png`: each screenshot project, one PNG per "
                                                         "locale at its canvas preset's pixel size."));
    line(!contents.icons.isEmpty(), QStringLiteral("`Icons/<project>/AppIcon.appiconset/`: a complete icon set per icon project "
                                                   "(iPhone, iPad, App Store and macOS sizes with Contents.json), ready to drag "
                                                   "into an asset catalog."));
    line(!contents.promos.isEmpty(), QStringLiteral("`Promo Graphics/<project> - <preset>.png`: each promo graphic at its preset's "
                                                    "full size."));
    line(!contents.drafts.isEmpty(), QStringLiteral("`Metadata/<draft>/<locale>.md`: the listing texts (app name, subtitle, "
                                                    "promotional text, keywords, description, what's new) of each locale."));
    line(!contents.sites.isEmpty(), QStringLiteral("`Sites/<site>/`: each marketing site, fully built; open its index.html or "
                                                   "upload the folder to a static host."));
    line(contents.checklist.has_value(), QStringLiteral("`Launch Checklist.md`: the launch checklist with what is done."));
    line(true, QStringLiteral("`README.md`: this file."));
    text += QStringLiteral("\nNames are taken from the projects; characters a file name can't hold are replaced, and a name used "
                           "twice gets a number.\n");
    // Entries hold project, site and file names and outside error texts: plain text, one line each.
    const auto list = [&](const QString &heading, const QStringList &entries) {
        // No heading without entries, so a pack with nothing to report ends after the note on
        // names.
        if (entries.isEmpty()) return;
        text += QStringLiteral("\n## ") + heading + QStringLiteral("\n\n");
        for (const auto &entry : entries) text += QStringLiteral("- ") + MarkdownText::singleLine(entry) + u'\n';
    };
    list(QStringLiteral("Fix before you upload"), notes.warnings);
    list(QStringLiteral("Left out"), notes.leftOut);
    return text;
}

// Sites are not written here: what belongs under "Sites" must be in `staging` before the call, or
// the walk can't report on it. `staging` should hold no README or checklist yet, since writeFile()
// would then choose other names than those the README gives.
Notes layOut(const Contents &contents, const QString &staging) {
    // Warnings start empty, and the left-out list starts with what the caller had already given up
    // on. The reference below lets the helpers append to that same list.
    Notes notes{{}, contents.leftOut};
    QStringList &leftOut = notes.leftOut;
    layOutScreenshots(contents.screenshots, staging, leftOut);
    layOutIcons(contents.icons, staging, notes);
    layOutPromos(contents.promos, staging, leftOut);
    layOutDrafts(contents.drafts, staging);
    if (contents.checklist) writeFile(staging, checklistName, checklistMarkdown(*contents.checklist).toUtf8());
    // Whatever the archive won't hold is named too, so nothing goes missing without a word.
    for (const auto &path : walk(staging).leftOut)
        leftOut << QStringLiteral("\"%1\": a link or a name the archive can't hold.").arg(path);
    // Last on purpose: the README prints the notes, so anything noted after this would be absent
    // from it.
    writeFile(staging, readmeName, readme(contents, notes).toUtf8());
    return notes;
}

// Accepts relative names with forward slashes only. "Icons/a.png" passes, and so does "Icons/",
// whose last part is empty; "/a", "a//b", "../a" and "a\b" are refused.
bool isSafeEntryName(const QString &name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\')) return false;
    const QStringList parts = name.split(u'/');
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // A trailing slash marks a folder entry.
        if (part.isEmpty() && i == parts.size() - 1 && i > 0) continue;
        if (part.isEmpty() || part == u"." || part == u"..") return false;
    }
    return true;
}

// Writes the archive under a temporary name and renames it when complete, so a failure leaves an
// older archive at `zipPath` as it was. `folder` must hold at least one file the walk accepts, as
// layOut's README does: libzip leaves no file behind for an empty archive, and the rename would
// fail.
void zipFolder(const QString &folder, const QString &zipPath) {
    const QFileInfo target(zipPath);
    // In the target's own folder, because a rename can't cross file systems. The leading dot hides
    // the unfinished file and makes walk() pass over it.
    QTemporaryFile temporary(QDir(target.absolutePath()).filePath(QLatin1Char('.') + target.fileName().left(150) + QStringLiteral("-XXXXXX")));
    if (!temporary.open())
        throw PackError(QStringLiteral("Couldn't write in \"%1\": %2").arg(target.absolutePath(), temporary.errorString()));
    // From here libzip works on the file by its path; `temporary` stays alive to delete it if
    // something below throws.
    temporary.close();
    const QByteArray temporaryPath = QFile::encodeName(temporary.fileName());

    int errorCode = 0;
    // The temporary file already exists with no bytes in it; ZIP_TRUNCATE makes libzip start
    // afresh and not try to read it as an archive.
    zip_t *archive = zip_open(temporaryPath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        // There is no archive to ask for a message yet, so the bare code is put into an error
        // object. The text is copied before zip_error_fini frees it.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw PackError(QStringLiteral("Couldn't create the archive: ") + text);
    }
    // The message is put together before the call, while the archive can still be asked for its
    // error; zip_discard then frees the archive without writing it.
    auto fail = [&](const QString &message) {
        zip_discard(archive);
        throw PackError(message);
    };

    for (const auto &[path, name] : walk(folder).files) {
        // Only names the file, from its start to its end (0, -1). The contents are read in
        // zip_close, so the files must stay in place until then.
        zip_source_t *source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source) fail(QStringLiteral("Couldn't read \"%1\": %2").arg(name, zipError(archive)));
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over a source only when adding succeeds, so after a failure it has
            // to be freed here.
            zip_source_free(source);
            fail(QStringLiteral("Couldn't add \"%1\" to the archive: %2").arg(name, zipError(archive)));
        }
        // Level 0 asks for the method's default level, not for no compression.
        zip_set_file_compression(archive, zip_uint64_t(index), isStored(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The real work happens here: files are read, compressed and written, so a full disk or a
    // vanished file shows up now. A failed close leaves the archive open, which is why fail() may
    // still discard it; after success the handle is gone.
    if (zip_close(archive) != 0) fail(QStringLiteral("Couldn't write the archive: ") + zipError(archive));
    // The temporary file is private to us; the archive gets the permissions of
    // the file it replaces, or those of an ordinary new document.
    const auto permissions = target.exists() ? target.permissions()
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // Set before the rename, so the archive doesn't appear under its final name with the temporary
    // file's private permissions.
    QFile::setPermissions(temporary.fileName(), permissions);
    // std::rename replaces an existing target in one step, where QFile::rename would refuse to.
    if (std::rename(temporaryPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw PackError(QStringLiteral("Couldn't put \"%1\" in place.").arg(target.fileName()));
    // Reached only after the rename, when the temporary name no longer exists and there is nothing
    // left to delete.
    temporary.setAutoRemove(false);
}

}
