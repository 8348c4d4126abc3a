/*
 * Builds the draft, its locales, the icon and the screenshots in memory, from the pulled listing
 * and from downloads awaited one by one, and touches the store only in a closing transaction.
 * Preview files are the exception: they reach the disk during the run, so their paths and the
 * created folders are noted for removal if that transaction fails. Failed downloads and unreadable
 * images are collected in Problems and named in the summary without stopping the run. After each
 * await a QPointer check comes before members are used, because the importer may be gone by then.
 */
#include "listing/ListingImporter.h"

#include "platform/Clock.h"
#include "platform/SafePath.h"
#include "store/IconProject.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/SiteProject.h"
#include "platform/CountText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSaveFile>

namespace {

const QString dot = QStringLiteral(" \u00B7 ");   // space, middle dot, space

// Adds a plain "s", so it suits only nouns with a regular plural. A count of 0 takes the plural
// too.
QString plural(int count, const QString &noun) {
    return CountText::of(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// A download failure in a few words: the host isn't App Store Connect, so
// only the status (or the transport's own text) is worth showing.
QString describeDownloadFailure(const ASCError &error) {
    if (error.kind() == ASCError::Kind::http) return QStringLiteral("HTTP ") + QString::number(error.status());
    return error.description();
}

// What the run couldn't bring along, for the end of the summary.
struct Problems {
    // Set when the download failed or its bytes weren't a usable image; the rest of the import
    // goes on without the icon.
    bool icon = false;
    int screenshots = 0;
    int previews = 0;
    // Only one reason is kept, so the summary names a single cause however many files fail, while
    // the counters carry the totals.
    QString firstFailure;
    // The error text when the asset listing itself failed. There are no assets to walk then, so
    // both counters stay 0.
    std::optional<QString> assetListing;
    bool previewsWithoutFolder = false;
    // Unlike firstFailure, a later folder error replaces an earlier one.
    std::optional<QString> previewFolder;

    void fail(const QString &reason) {
        if (firstFailure.isEmpty()) firstFailure = reason;
    }
    bool any() const {
        return icon || screenshots || previews || assetListing || previewsWithoutFolder || previewFolder;
    }
    // Each piece starts with a space, so the result can be appended straight to the full stop of
    // summary(); without problems it is empty. Two screenshots lost to a 404 give " Not imported:
    // 2 screenshots (HTTP 404)."
    QString text() const {
        QString out;
        if (previewFolder) out += QStringLiteral(" (Preview folder error: ") + *previewFolder + QLatin1Char(')');
        QStringList parts;
        if (icon) parts.append(QStringLiteral("the marketing icon"));
        if (screenshots) parts.append(plural(screenshots, QStringLiteral("screenshot")));
        if (previews) parts.append(plural(previews, QStringLiteral("preview file")));
        if (!parts.isEmpty()) {
            out += QStringLiteral(" Not imported: ") + parts.join(QStringLiteral(", "));
            // An error with an empty description leaves no reason behind, and the brackets are
            // then left out.
            if (!firstFailure.isEmpty()) out += QStringLiteral(" (") + firstFailure + QLatin1Char(')');
            out += QLatin1Char('.');
        }
        if (assetListing) out += QStringLiteral(" Couldn't list screenshots and previews: ") + *assetListing;
        if (previewsWithoutFolder) out += QStringLiteral(" Previews not saved: no folder chosen.");
        return out;
    }
};

// Writes bytes atomically to a new file; false (and the file absent) when that fails.
bool writeNewFile(const QString &path, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and renames it on commit(), so a full disk doesn't
    // leave half a preview under the final name. The rename would replace an existing file, so the
    // caller has to pick an unused name first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}

ListingImporter::ListingImporter(ObjectStore &store, ASCService &service, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_service(service), m_clock(clock) {}

// A display type not listed here gets iPhone69, so a new one has to be added before it can use
// another canvas.
CanvasPreset ListingImporter::preset(const QString &displayType) {
    if (displayType == QStringLiteral("APP_IPHONE_65") || displayType == QStringLiteral("APP_IPHONE_61")) return CanvasPreset::iPhone65;
    if (displayType == QStringLiteral("APP_IPAD_PRO_3GEN_129") || displayType == QStringLiteral("APP_IPAD_PRO_129")) return CanvasPreset::iPad13;
    return CanvasPreset::iPhone69;
}

// A type missing from the table is labelled with its own code less the prefix: "APP_DESKTOP"
// becomes "DESKTOP".
QString ListingImporter::sizeLabel(const QString &displayType) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("APP_IPHONE_67"), QStringLiteral("6.7")},
        {QStringLiteral("APP_IPHONE_65"), QStringLiteral("6.5")},
        {QStringLiteral("APP_IPHONE_61"), QStringLiteral("6.1")},
        {QStringLiteral("APP_IPHONE_58"), QStringLiteral("5.8")},
        {QStringLiteral("APP_IPAD_PRO_3GEN_129"), QStringLiteral("iPad13")},
        {QStringLiteral("APP_IPAD_PRO_129"), QStringLiteral("iPad13")},
        {QStringLiteral("APP_IPAD_PRO_3GEN_11"), QStringLiteral("iPad11")},
    };
    if (const auto found = labels.constFind(displayType); found != labels.cend()) return *found;
    return QString(displayType).remove(QStringLiteral("APP_"));
}

// Zero counts and false flags drop out of the sentence, while the locale count always stays. One
// locale, no icon, two screenshots, no previews and a site give "Imported 1 locale, 2 screenshots,
// site project."
QString ListingImporter::summary(int locales, bool icon, int screenshots, int previews, bool site) {
    QStringList parts{QStringLiteral("Imported ") + plural(locales, QStringLiteral("locale"))};
    if (icon) parts.append(QStringLiteral("marketing icon"));
    if (screenshots >= 1) parts.append(plural(screenshots, QStringLiteral("screenshot")));
    if (previews >= 1) parts.append(plural(previews, QStringLiteral("preview file")));
    if (site) parts.append(QStringLiteral("site project"));
    return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// Both parameters are taken by value because the coroutine goes on after the caller's expression
// has ended: references could dangle after the first suspension. The listing reference below
// points into this own copy and so stays valid across the awaits.
QCoro::Task<ListingImporter::Outcome> ListingImporter::run(Options options, Progress progress) {
    // Taken before the first await. Once it reads null, m_service, m_store and m_clock must not be
    // touched any more.
    QPointer<ListingImporter> self(this);
    const auto &listing = options.listing;
    Outcome outcome;

    // The chosen locales, in the listing's order; the primary one fills the draft's own fields.
    QList<ASCService::PulledLocale> chosen;
    // Walks the listing and not the selection, so a selected code that the listing lacks has no
    // effect.
    for (const auto &record : listing.locales)
        if (options.selectedLocales.contains(record.locale)) chosen.append(record);
    // The default kind is nothingChosen, and up to here no progress was reported and nothing was
    // downloaded.
    if (chosen.isEmpty()) co_return outcome;
    // When the listing's primary locale wasn't selected, the first chosen one takes its place:
    // with en-US as primary but only de-DE and fr-FR chosen, in that order, de-DE fills the draft.
    const auto primary = [&] {
        for (const auto &record : chosen)
            if (record.locale == listing.primaryLocale) return record;
        return chosen.first();
    }();

    const QString importedName = listing.appName + QStringLiteral(" \u2014 imported");
    auto draft = MetadataDraft::create(importedName);
    draft.locale = primary.locale;
    draft.appName = primary.appName;
    draft.subtitle = primary.subtitle;
    draft.appDescription = primary.description;
    draft.keywords = primary.keywords;
    draft.promoText = primary.promotionalText;
    draft.whatsNew = primary.whatsNew;
    draft.updatedAt = m_clock.now();
    draft.cachedBundleID = listing.bundleID;

    QList<LocaleMetadata> locales;
    for (const auto &record : chosen) {
        // The primary locale's texts live in the draft itself. A LocaleMetadata for it as well
        // would give the localization grid two rows with the same code.
        if (record.locale == primary.locale) continue;
        auto locale = LocaleMetadata::create(record.locale);
        locale.appName = record.appName;
        locale.subtitle = record.subtitle;
        locale.appDescription = record.description;
        locale.keywords = record.keywords;
        locale.promoText = record.promotionalText;
        locale.whatsNew = record.whatsNew;
        locale.updatedAt = m_clock.now();
        locales.append(std::move(locale));
    }

    Problems problems;

    // The marketing icon.
    std::optional<IconProject> icon;
    // An icon that was asked for but has no URL is passed over without counting as a problem.
    if (options.includeIcon && listing.iconURL) {
        progress(QStringLiteral("Downloading marketing icon\u2026"));
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await m_service.downloadAsset(*listing.iconURL, options.credentials.lease);
        } catch (const ASCError &error) {
            problems.icon = true;
            problems.fail(describeDownloadFailure(error));
        }
        // Stands after the try block so that it covers a failed download as well as a finished
        // one.
        if (!self) co_return Outcome{};
        if (bytes) {
            // The raw bytes stay in the draft even when they can't be decoded below; only the
            // IconProject depends on a readable image.
            draft.cachedIconData = *bytes;
            const QImage image = QImage::fromData(*bytes);
            IconProject project = IconProject::create(importedName);
            // setMasterImage can refuse a decoded image too, and both cases are reported in the
            // same words.
            if (!image.isNull() && project.setMasterImage(image)) {
                project.updatedAt = m_clock.now();
                icon = std::move(project);
            } else {
                problems.icon = true;
                problems.fail(QStringLiteral("not a readable image"));
            }
        }
    }

    // Screenshots and previews.
    QList<ScreenshotProject> screenshots;
    // Folders made by this run, filled in by makeFolderInside. The clean-up walks the list
    // backwards and so relies on parents standing before their children.
    QStringList createdFolders;
    // Without an app both kinds are skipped, and no problem is noted for them.
    if ((options.includeScreenshots || options.includePreviews) && options.app) {
        progress(QStringLiteral("Fetching asset listings\u2026"));
        QList<ASCService::PulledLocaleAssets> assets;
        try {
            assets = co_await m_service.pullAssets(*options.app, options.credentials, options.includeScreenshots,
                                                   options.includePreviews, options.selectedLocales);
        } catch (const ASCError &error) {
            // The list stays empty after this, so the loops below do nothing and the texts and the
            // icon are still imported.
            problems.assetListing = error.description();
        }
        if (!self) co_return Outcome{};

        const QString appFolder = SafePath::component(listing.appName, QStringLiteral("App"));
        for (const auto &record : assets) {
            for (const auto &set : record.screenshots) {
                const CanvasPreset canvas = preset(set.displayType);
                for (const auto &asset : set.assets) {
                    // The order counts from 0, so an asset with order 2 is shown and named as 3.
                    const QString number = QString::number(asset.order + 1);
                    progress(QStringLiteral("Downloading ") + record.locale + dot + set.displayType + dot + number +
                             QStringLiteral("\u2026"));
                    QByteArray bytes;
                    try {
                        bytes = co_await m_service.downloadAsset(asset.url, options.credentials.lease);
                    } catch (const ASCError &error) {
                        // This needs its own check: continue goes to the next asset, past the
                        // check below, and the next download would use m_service of a destroyed
                        // importer.
                        if (!self) co_return Outcome{};
                        ++problems.screenshots;
                        problems.fail(describeDownloadFailure(error));
                        continue;
                    }
                    if (!self) co_return Outcome{};
                    const QImage image = QImage::fromData(bytes);
                    auto project = ScreenshotProject::create(listing.appName + dot + record.locale + dot +
                                                             sizeLabel(set.displayType) + dot + number);
                    if (image.isNull() || !project.setScreenshotImage(image)) {
                        ++problems.screenshots;
                        problems.fail(QStringLiteral("not a readable image"));
                        continue;
                    }
                    project.setPreset(canvas);
                    project.primaryLocale = record.locale;
                    project.deviceFrame = false;
                    project.updatedAt = m_clock.now();
                    // Kept in download order, which also becomes the order of the site project's
                    // selectedScreenshotIDs.
                    screenshots.append(std::move(project));
                }
            }

            // Comes before the folder checks, so a locale without previews neither creates a
            // folder nor reports a missing one.
            if (record.previews.isEmpty()) continue;
            // A missing folder sets one flag and moves no counter, however many previews there
            // were, and none of them is downloaded.
            if (!options.previewFolder || options.previewFolder->isEmpty()) {
                problems.previewsWithoutFolder = true;
                continue;
            }
            const QString root = *options.previewFolder;
            const QString localeFolder = SafePath::component(record.locale, QStringLiteral("locale"));
            QString folderError;
            // Making the locale's folder first lets one error skip all its sets at once; the next
            // locale is still tried.
            if (!SafePath::makeFolderInside(root, {appFolder, localeFolder}, &folderError, &createdFolders)) {
                problems.previewFolder = folderError;
                continue;
            }
            for (const auto &set : record.previews) {
                const auto setFolder = SafePath::makeFolderInside(
                    root, {appFolder, localeFolder, SafePath::component(set.displayType, QStringLiteral("previews"))},
                    &folderError, &createdFolders);
                // Leaves this locale's remaining sets. Their previews are reported through the
                // folder error alone, not in the preview count.
                if (!setFolder) {
                    problems.previewFolder = folderError;
                    break;
                }
                for (const auto &asset : set.assets) {
                    const QString number = QString::number(asset.order + 1);
                    progress(QStringLiteral("Saving preview ") + record.locale + dot + set.displayType + dot + number +
                             QStringLiteral("\u2026"));
                    QByteArray bytes;
                    try {
                        bytes = co_await m_service.downloadAsset(asset.url, options.credentials.lease);
                    } catch (const ASCError &error) {
                        if (!self) co_return Outcome{};
                        ++problems.previews;
                        problems.fail(describeDownloadFailure(error));
                        continue;
                    }
                    if (!self) co_return Outcome{};
                    // The name is chosen after the download, just before writing. Of two assets
                    // with the same file name, the first is on disk by then, so the second gets
                    // another name.
                    const QString name = SafePath::unusedName(
                        *setFolder, SafePath::component(asset.fileName, QStringLiteral("preview ") + number));
                    const QString path = QDir(*setFolder).filePath(name);
                    // The finished path is tested before a byte is written, even though its parts
                    // were already made safe one by one.
                    if (!SafePath::isInside(root, path) || !writeNewFile(path, bytes)) {
                        ++problems.previews;
                        problems.fail(QStringLiteral("couldn't write ") + QDir::toNativeSeparators(path));
                        continue;
                    }
                    // Only files that were written completely are listed, because the clean-up
                    // deletes whatever stands here.
                    outcome.previewFiles.append(path);
                }
            }
        }
    }

    // Everything is written at once: a failed save keeps nothing.
    std::optional<SiteProject> site;
    // Nothing is awaited from here on, so the last check of self covers this use of m_store. An
    // error returned from the lambda makes the whole transaction fail, and nullopt lets it commit.
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (auto failure = m_store.insert(draft)) return failure;
        for (auto &locale : locales) {
            // The grid loads a draft's locales as its children, so each one needs this link before
            // it is stored.
            locale.draft = draft.id;
            if (auto failure = m_store.insert(locale)) return failure;
        }
        if (icon)
            if (auto failure = m_store.insert(*icon)) return failure;
        for (auto &project : screenshots)
            if (auto failure = m_store.insert(project)) return failure;
        if (options.createSiteProject) {
            auto project = SiteProject::create(listing.appName + QStringLiteral(" \u2014 site"));
            // The site refers to the other records by their ids as text. Being built last, it
            // can't link to a record whose insert failed.
            project.linkedDraftID = draft.id.toString();
            if (icon) project.linkedIconID = icon->id.toString();
            for (const auto &shot : screenshots) project.selectedScreenshotIDs.append(shot.id.toString());
            project.bundleIDForLookup = listing.bundleID;
            project.ascAppID = listing.appID;
            project.updatedAt = m_clock.now();
            if (auto failure = m_store.insert(project)) return failure;
            // Assigned only after a successful insert, so site.has_value() tells the summary
            // whether the site was really stored.
            site = std::move(project);
        }
        return std::nullopt;
    });
    if (error) {
        // The preview files belong to this import too: remove what it wrote,
        // and the folders it made when they are empty again.
        for (const auto &path : std::as_const(outcome.previewFiles)) QFile::remove(path);
        // Goes backwards so that a child is removed before its parent: with the app, locale and
        // display type folders created in that order, rmdir would refuse the first two while the
        // third still exists. It also refuses a folder that holds somebody else's files.
        for (auto folder = createdFolders.crbegin(); folder != createdFolders.crend(); ++folder) QDir().rmdir(*folder);
        outcome.previewFiles.clear();
        outcome.kind = Outcome::Kind::saveFailed;
        outcome.statusMessage = QStringLiteral("Save failed: ") + error->description();
        co_return outcome;
    }

    outcome.kind = Outcome::Kind::imported;
    outcome.draft = draft.id;
    // Taken from chosen, which includes the primary locale; locales lacks it and would give 2 for
    // three chosen ones.
    outcome.localeCount = int(chosen.size());
    outcome.iconImported = icon.has_value();
    outcome.screenshotCount = int(screenshots.size());
    outcome.previewCount = int(outcome.previewFiles.size());
    // Can be true for a successful import: the records are stored, but some asset is missing.
    outcome.hadProblems = problems.any();
    outcome.statusMessage = summary(outcome.localeCount, outcome.iconImported, outcome.screenshotCount, outcome.previewCount,
                                    site.has_value()) +
                            problems.text();
    co_return outcome;
}
