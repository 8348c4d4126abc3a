#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCService.h"
#include "store/PersistentId.h"
#include "store/ScreenshotProject.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Clock;
class ObjectStore;

// Turns a live listing pulled from App Store Connect into new local projects:
// a MetadataDraft with a LocaleMetadata per further chosen locale, the
// marketing icon as an IconProject, a ScreenshotProject per store screenshot,
// the app previews as files in a folder the user chose, and a SiteProject
// linked to them. Every run creates new objects; nothing existing is looked
// up, changed or replaced.
//
// Downloads run one after another. The records are written at the end in one
// transaction, so a failed save leaves the store as it was (and removes the
// preview files this run wrote). Preview files go to
// folder / app name / locale / display type / file name, every part made safe
// with SafePath and checked to stay inside the folder; an existing file is
// never replaced (the new one gets a free name).
class ListingImporter : public QObject {
    Q_OBJECT
public:
    struct Options {
        ASCService::PulledListing listing;
        QSet<QString> selectedLocales;
        std::optional<ASCApp> app;           // the app the listing belongs to; no asset listing without it
        ASCCredentials credentials;
        bool includeIcon = true;
        bool includeScreenshots = true;
        bool includePreviews = false;
        bool createSiteProject = true;
        std::optional<QString> previewFolder;
    };

    struct Outcome {
        enum class Kind {
            nothingChosen,   // no chosen locale: nothing happened, nothing to say
            saveFailed,      // the store refused the records: nothing was kept
            imported,
        };
        Kind kind = Kind::nothingChosen;
        QString statusMessage;               // the summary, or "Save failed: …"
        bool hadProblems = false;            // something asked for couldn't be imported (named in the summary)
        std::optional<PersistentId> draft;   // the new draft, when imported
        int localeCount = 0, screenshotCount = 0, previewCount = 0;
        bool iconImported = false;
        QStringList previewFiles;            // every preview file written, in order
    };

    using Progress = std::function<void(const QString &text)>;

    // The service is the caller's; a run started from a screen ends quietly
    // (an empty Outcome) when this importer is destroyed while it waits.
    ListingImporter(ObjectStore &store, ASCService &service, const Clock &clock, QObject *parent = nullptr);

    QCoro::Task<Outcome> run(Options options, Progress progress);

    // The canvas preset and the size label of a screenshot set's display type.
    static CanvasPreset preset(const QString &displayType);
    static QString sizeLabel(const QString &displayType);
    // "Imported 3 locales, marketing icon, 12 screenshots, 2 preview files, site project."
    static QString summary(int locales, bool icon, int screenshots, int previews, bool site);

private:
    ObjectStore &m_store;
    ASCService &m_service;
    const Clock &m_clock;
};
