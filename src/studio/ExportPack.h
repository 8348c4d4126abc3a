#pragma once

#include "store/ChecklistItem.h"
#include "store/IconProject.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/PromoGraphicProject.h"
#include "store/ScreenshotLocaleEntry.h"
#include "store/ScreenshotProject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The release pack: what was picked, laid out as files in a staging folder,
// then one zip archive of that folder. Everything here works on copies of the
// records, so the writing may run on a worker thread.
//
//   Screenshots/<project>/<locale>.png     each locale at the preset's pixel size
//   Icons/<project>/AppIcon.appiconset/    the full icon set
//   Promo Graphics/<project> - <preset>.png
//   Metadata/<draft>/<locale>.md            the listing fields of each locale
//   Sites/<site>/                           the built site
//   Launch Checklist.md                     when the checklist is included
//   README.md                               this layout, what to fix before an upload, and what was left out
//
// Every name from a record becomes a path component through SafePath; a
// name already taken in its folder gets " 2", " 3", ….
namespace ExportPack {

struct ScreenshotItem {
    ScreenshotProject project;
    QList<ScreenshotLocaleEntry> locales;   // the further locales
};

struct DraftItem {
    MetadataDraft draft;
    QList<LocaleMetadata> locales;          // the further locales, in the draft's order
};

struct Contents {
    QList<ScreenshotItem> screenshots;
    QList<IconProject> icons;
    QList<PromoGraphicProject> promos;
    QList<DraftItem> drafts;
    QStringList sites;                      // folder names under Sites/ already built into the staging folder
    std::optional<QList<ChecklistItem>> checklist;
    QStringList leftOut;                    // one line per picked project the pack doesn't hold, with the reason
};

class PackError : public std::runtime_error {
public:
    explicit PackError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    QString description() const { return m_description; }

private:
    QString m_description;
};

// The top-level folders.
QString screenshotsFolder();   // "Screenshots"
QString iconsFolder();         // "Icons"
QString promosFolder();        // "Promo Graphics"
QString metadataFolder();      // "Metadata"
QString sitesFolder();         // "Sites"

// A new folder `parent/<name>`: the name made one safe component and unique there.
QString newFolder(const QString &parent, const QString &name);

// What the README lists besides the layout.
struct Notes {
    QStringList warnings;   // packed, but App Store Connect will refuse it as it is (Icon Lab's words)
    QStringList leftOut;    // picked but not in the archive, with the reason
};

// Writes the files of `contents` into `staging` (which may already hold the
// built sites). Items that can't be rendered, and anything in `staging` the
// archive won't hold, are added to leftOut; an icon set App Store Connect will
// refuse (a master with transparency) gets a warning. The README lists both.
// Throws PackError when a file can't be written.
Notes layOut(const Contents &contents, const QString &staging);

// The listing fields of one locale as Markdown.
QString draftMarkdown(const QString &locale, const QString &appName, const QString &subtitle, const QString &promoText,
                      const QString &keywords, const QString &description, const QString &whatsNew);
QString checklistMarkdown(const QList<ChecklistItem> &items);
QString readme(const Contents &contents, const Notes &notes);

// Zips every file below `folder` into `zipPath`: written to a temporary file
// beside it and renamed over it only when complete. Entry names are relative;
// links, hidden entries and names SafePath would change stay out (layOut names
// them in the README, all but the site generator's own hidden files).
// Throws PackError.
void zipFolder(const QString &folder, const QString &zipPath);

// True for a relative entry name without empty, "." or ".." components or backslashes.
bool isSafeEntryName(const QString &name);

}
