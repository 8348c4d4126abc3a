#include "site/SiteBuilder.h"

#include "ai/AIService.h"
#include "platform/Clock.h"
#include "platform/FolderSwap.h"
#include "site/LegalHTML.h"
#include "site/SiteFolder.h"
#include "site/SitePages.h"
#include "site/SiteText.h"
#include "store/AppStoreLocale.h"
#include "store/ObjectStore.h"
#include "studio/PromoCanvas.h"
#include "studio/ScreenshotCanvas.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

SiteBuildError::SiteBuildError(Kind kind, QString description, QString path)
    : m_kind(kind), m_description(std::move(description)), m_path(std::move(path)), m_what(m_description.toUtf8()) {}

QString SiteBuilder::markerFileName() { return QStringLiteral(".tolvaren-site"); }

namespace {

SiteLocaleContent contentOf(const auto &texts, bool isPrimary) {
    return {texts.locale, texts.appName, texts.subtitle, texts.promoText, texts.keywords, texts.appDescription,
            texts.whatsNew, isPrimary};
}

// Link fields lose what can't stand in an address (a line break would split
// robots.txt) and keep only the schemes a page may link to; anything else
// reads as unset. The site's own address stays as typed: SiteAddress reads it,
// as the field and the build's status do, and refuses what cleaning would change.
QString checkedLink(const QString &url) { return SiteText::safeLink(SiteText::cleanAddress(url)); }

void checkLinks(SiteProject &project) {
    for (auto *field : {&project.appStoreURL, &project.secondaryCTAURL, &project.homeLinkURL}) *field = checkedLink(*field);
}

// The projects whose lastBuiltAt a successful build stamps.
using Stamps = QList<PersistentId>;

QCoro::Task<void> buildSite(SiteBuilder builder, SiteFolder folder, bool refinePrivacyWithAI, Stamps &stamps);

QString prefixed(const QString &prefix, const QString &path) { return prefix + path; }

QCoro::Task<QString> polishedPrivacy(const SitePages &pages, const SiteLocaleContent &primary) {
    const auto prose = pages.privacyProse(primary);
    QString polished;
    try {
        AIService service;
        polished = co_await service.polishLegalHTML(prose);
    } catch (...) {
        co_return pages.privacyPage(primary, prose);   // the model failed: the generated text stays
    }
    co_return pages.privacyPage(primary, LegalHTML::acceptedPolish(polished, SitePages::privacyHeadings()).value_or(prose));
}

QCoro::Task<void> buildPortfolio(const SiteBuilder &builder, const SiteFolder &folder, bool refinePrivacyWithAI,
                                 Stamps &stamps) {
    const SitePages pages(builder);
    folder.makeFolder(QStringLiteral("assets"));
    bool hasLogo = false;
    if (builder.icon) {
        if (const auto image = builder.icon->masterImage()) {
            if (const auto png = SitePages::squarePNG(*image, 256)) {
                folder.write(QStringLiteral("assets/portfolio-logo.png"), *png);
                hasLogo = true;
            }
        }
    }
    folder.makeFolder(QStringLiteral("apps"));
    const auto folderNames = SitePages::portfolioFolderNames(builder.portfolioMembers);
    const SiteHomeLink backLink{builder.project.portfolioHeadline.isEmpty() ? QStringLiteral("Home")
                                                                             : builder.project.portfolioHeadline,
                                QStringLiteral("../../index.html")};
    QStringList cards;
    for (qsizetype i = 0; i < builder.portfolioMembers.size(); ++i) {
        const auto &member = builder.portfolioMembers.at(i);
        const auto &name = folderNames.at(i);
        SiteBuilder memberBuilder;
        memberBuilder.project = member.project;
        memberBuilder.project.isPortfolio = false;   // a portfolio is never built inside another
        memberBuilder.primaryDraft = member.draft;
        memberBuilder.primaryDraftLocales = member.draftLocales;
        memberBuilder.icon = member.icon;
        memberBuilder.screenshots = member.screenshots;
        memberBuilder.promos = member.promos;
        memberBuilder.reviews = member.reviews;
        memberBuilder.homeLinkOverride = backLink;
        // Inside a portfolio with an address a member's pages live at that
        // address, and their canonical links say so, as the portfolio's sitemap does.
        if (pages.address().isSet()) memberBuilder.project.websiteURL = pages.memberAddress(name);
        memberBuilder.clock = builder.clock;
        const auto memberFolder = folder.sub(QStringLiteral("apps/") + name);
        memberFolder.makeFolder(QStringLiteral("."));
        co_await buildSite(std::move(memberBuilder), memberFolder, refinePrivacyWithAI, stamps);
        bool hasIcon = false;
        if (member.icon) {
            if (const auto image = member.icon->masterImage()) {
                if (const auto png = SitePages::squarePNG(*image, 256)) {
                    folder.write(QStringLiteral("assets/app-") + name + QStringLiteral(".png"), *png);
                    hasIcon = true;
                }
            }
        }
        cards.append(pages.portfolioCard(member, name, hasIcon));
    }
    folder.write(QStringLiteral("index.html"), pages.portfolioIndex(cards, hasLogo));
    if (builder.project.includeBlog) pages.writeBlog(folder);
    if (builder.project.includeDocs) pages.writeDocs(folder);
    pages.writeSitemap(folder, {}, true, folderNames);
    stamps.append(builder.project.id);
}

QCoro::Task<void> buildSite(SiteBuilder builder, SiteFolder folder, bool refinePrivacyWithAI, Stamps &stamps) {
    checkLinks(builder.project);
    if (builder.homeLinkOverride) builder.homeLinkOverride->url = checkedLink(builder.homeLinkOverride->url);
    if (builder.project.isPortfolio) {
        co_await buildPortfolio(builder, folder, refinePrivacyWithAI, stamps);
        co_return;
    }
    const SitePages pages(builder);
    const auto &project = builder.project;
    folder.makeFolder(QStringLiteral("assets"));

    std::optional<QString> iconPath;
    if (builder.icon) {
        if (const auto image = builder.icon->masterImage()) {
            if (const auto png = SitePages::squarePNG(*image, 512)) {
                folder.write(QStringLiteral("assets/icon.png"), *png);
                iconPath = QStringLiteral("assets/icon.png");
            }
        }
    }
    QStringList screenshotPaths;
    for (qsizetype i = 0; i < builder.screenshots.size(); ++i) {
        const auto png = SiteBuilder::renderScreenshotPNG(builder.screenshots.at(i));
        if (!png) continue;
        const auto name = QStringLiteral("assets/screenshot-%1.png").arg(i + 1);
        folder.write(name, *png);
        screenshotPaths.append(name);
    }
    std::optional<QString> heroPath;
    if (!builder.promos.isEmpty()) {
        if (const auto png = SiteBuilder::renderPromoPNG(builder.promos.first())) {
            folder.write(QStringLiteral("assets/hero.png"), *png);
            heroPath = QStringLiteral("assets/hero.png");
        }
    }

    const auto contents = builder.localeContents();
    const auto &primary = contents.first();
    if (project.includePrivacy) {
        // (No co_await inside a conditional expression: g++ 12 miscompiles it.)
        QString page;
        if (refinePrivacyWithAI && project.aiRefinePrivacy)
            page = co_await polishedPrivacy(pages, primary);
        else
            page = pages.privacyHTML(primary);
        folder.write(QStringLiteral("privacy.html"), page);
    }
    if (project.includeChangelog && !primary.whatsNew.isEmpty())
        folder.write(QStringLiteral("changelog.html"), pages.changelogHTML(primary));
    folder.write(QStringLiteral("index.html"),
                 pages.landingPage(primary, contents, iconPath, heroPath, screenshotPaths, true));

    if (project.includeLocales) {
        const auto up = QStringLiteral("../");
        QStringList localeScreenshots;
        for (const auto &path : screenshotPaths) localeScreenshots.append(prefixed(up, path));
        const auto localeIcon = iconPath ? std::optional(prefixed(up, *iconPath)) : std::nullopt;
        const auto localeHero = heroPath ? std::optional(prefixed(up, *heroPath)) : std::nullopt;
        for (const auto &content : contents) {
            if (content.isPrimary) continue;
            const auto localeFolder = folder.sub(content.locale);
            localeFolder.makeFolder(QStringLiteral("."));
            localeFolder.write(QStringLiteral("index.html"),
                               pages.landingPage(content, contents, localeIcon, localeHero, localeScreenshots, false));
        }
    }
    if (project.includeBlog) pages.writeBlog(folder);
    if (project.includeDocs) pages.writeDocs(folder);
    pages.writeSitemap(folder, contents, false, {});
    stamps.append(project.id);
}

bool isEmptyFolder(const QString &path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const QByteArray markerHeading = QByteArrayLiteral("A site built by Tolvaren. Building it again replaces this folder.\n");

// Every file below `root` (relative paths), or nothing when a symbolic link
// or another special file stands there.
std::optional<QSet<QString>> plainFilesBelow(const QString &root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) return std::nullopt;
        if (info.isFile()) files.insert(base.relativeFilePath(info.filePath()));
    }
    return files;
}

// True when the folder holds our marker and nothing but the files it lists:
// a file the user put into an earlier build keeps the folder from being replaced.
bool isEarlierBuild(const QString &folder) {
    const QFileInfo markerInfo(folder + u'/' + SiteBuilder::markerFileName());
    if (!markerInfo.isFile() || markerInfo.isSymLink()) return false;
    QFile marker(markerInfo.filePath());
    if (!marker.open(QIODevice::ReadOnly) || marker.size() > 64 * 1024 * 1024) return false;
    const auto text = QString::fromUtf8(marker.readAll());
    if (!text.startsWith(QString::fromUtf8(markerHeading))) return false;
    const auto lines = text.split(u'\n', Qt::SkipEmptyParts);
    QSet<QString> listed(lines.begin() + 1, lines.end());
    listed.insert(SiteBuilder::markerFileName());
    auto present = plainFilesBelow(folder);
    return present && present->subtract(listed).isEmpty();
}

// Throws TargetNotOurs unless the target is missing, an empty folder or an earlier build.
void checkTarget(const QString &target) {
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) return;
    if (!info.isSymLink() && info.isDir() && (isEmptyFolder(target) || isEarlierBuild(target))) return;
    throw SiteBuildError(SiteBuildError::Kind::TargetNotOurs,
                         QStringLiteral("“%1” holds other files. Choose an empty folder or one that holds an earlier "
                                        "build of this site.")
                             .arg(QDir::toNativeSeparators(target)),
                         target);
}

// The hidden folders beside the target "<name>": ".<name>-building-XXXXXX"
// while a build is written, ".<name>-old-XXXXXX" for an earlier build while
// it is replaced.
const FolderSwap::Names hiddenNames{QStringLiteral("-building-"), QStringLiteral("-old-")};

// Clears what a build that ended early (killed midway) left beside the
// target, putting back the earlier build it had set aside. Earlier versions
// set it aside in a "site" folder inside the "-old-" one.
void tidyLeftovers(const QString &target) {
    FolderSwap::tidyLeftovers(target, hiddenNames, [](const QString &leftover) -> std::optional<QString> {
        if (isEarlierBuild(leftover)) return leftover;
        const auto inner = leftover + QStringLiteral("/site");
        if (isEarlierBuild(inner)) return inner;
        return std::nullopt;
    });
}

// Puts the finished staging folder in the target's place: the target holds
// the earlier build or the new one at every instant.
void swapIn(FolderSwap::Staging &staging, const QString &target) {
    checkTarget(target);   // the folder may have changed while the site was built
    if (!staging.swapIn())
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("Couldn't move the new site into “%1”: %2").arg(QDir::toNativeSeparators(target), staging.error()),
                             target);
}

// The marker lists every file of the build. It is a hidden file, so it is
// written here rather than through SiteFolder, which takes only names that
// need no sanitizing.
void writeMarker(const QString &root, const QString &target) {
    auto files = plainFilesBelow(root).value_or(QSet<QString>()).values();
    files.sort();
    QFile marker(root + u'/' + SiteBuilder::markerFileName());
    if (!marker.open(QIODevice::WriteOnly) || marker.write(markerHeading + files.join(u'\n').toUtf8() + '\n') < 0)
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("Couldn't write “%1”: %2").arg(target + u'/' + SiteBuilder::markerFileName(), marker.errorString()),
                             target);
}

void stamp(ObjectStore *store, const Stamps &stamps, const QDateTime &now) {
    if (!store) return;
    for (const auto &id : stamps) {
        if (id.isNull()) continue;
        auto current = store->fetch<SiteProject>(id);   // as stored now: edits made during the build stay
        if (!current) continue;
        current->lastBuiltAt = now;
        store->save(*current);   // a stamp that can't be saved leaves the site as built
    }
}

QCoro::Task<QUrl> buildAndSwap(SiteBuilder builder, QString folder, bool refinePrivacyWithAI) {
    const auto target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(target).isRoot())
        throw SiteBuildError(SiteBuildError::Kind::TargetNotOurs, QStringLiteral("A site can't be built into the root folder."),
                             target);
    tidyLeftovers(target);
    checkTarget(target);
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.absolutePath()))
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("Couldn't create the folder “%1”.").arg(targetInfo.absolutePath()),
                             targetInfo.absolutePath());
    FolderSwap::Staging staging(target, hiddenNames);
    if (!staging.isValid())
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("Couldn't create a folder beside “%1”: %2")
                                 .arg(QDir::toNativeSeparators(target), staging.error()),
                             target);
    const SiteFolder site(staging.path(), target);
    Stamps stamps;
    co_await buildSite(builder, site, refinePrivacyWithAI, stamps);
    writeMarker(staging.path(), target);
    swapIn(staging, target);
    const auto &clock = builder.clock ? *builder.clock : Clock::system();
    stamp(builder.store, stamps, clock.now());
    co_return QUrl::fromLocalFile(target + QStringLiteral("/index.html"));
}

}

QCoro::Task<QUrl> SiteBuilder::build(const QString &folder, bool refinePrivacyWithAI) const {
    return buildAndSwap(*this, folder, refinePrivacyWithAI);
}

QList<SiteLocaleContent> SiteBuilder::localeContents() const {
    if (!primaryDraft) {
        SiteLocaleContent placeholder;
        placeholder.locale = QStringLiteral("en");
        placeholder.appName = project.name;
        placeholder.appDescription = QStringLiteral("Add a metadata draft in Site Studio to populate this page.");
        placeholder.isPrimary = true;
        return {placeholder};
    }
    QList<SiteLocaleContent> contents{contentOf(*primaryDraft, true)};
    if (!project.includeLocales) return contents;
    for (const auto &locale : primaryDraftLocales) {
        // Only codes of the locale table name a language folder.
        if (!fromRawValue<AppStoreLocale>(locale.locale)) continue;
        contents.append(contentOf(locale, false));
    }
    return contents;
}

QStringList SiteBuilder::missingImages() const {
    QStringList lines;
    const auto say = [&](const QString &what, const QString &name, const QString &shown, const ExternalData &data) {
        if (data.isMissing()) lines << QStringLiteral("The %1 \u201c%2\u201d %3. ").arg(what, name, shown) + data.missingText();
    };
    const auto sources = [&](const std::optional<IconProject> &icon, const QList<ScreenshotProject> &screenshots,
                             const QList<PromoGraphicProject> &promos) {
        if (icon) say(QStringLiteral("icon"), icon->name, QStringLiteral("is left out"), icon->masterImageData);
        for (const auto &shot : screenshots) {
            say(QStringLiteral("screenshot"), shot.name, QStringLiteral("is shown without its image"), shot.screenshotData);
            say(QStringLiteral("screenshot"), shot.name, QStringLiteral("is shown without its background art"),
                shot.backgroundImageData);
        }
        // Only the first promo graphic is drawn, as the hero image.
        if (!promos.isEmpty())
            say(QStringLiteral("promo graphic"), promos.first().name, QStringLiteral("is shown without its artwork"),
                promos.first().artworkData);
    };
    if (project.isPortfolio) {
        sources(icon, {}, {});
        for (const auto &member : portfolioMembers) sources(member.icon, member.screenshots, member.promos);
    } else {
        sources(icon, screenshots, promos);
    }
    lines.removeDuplicates();   // a project two member sites share is named once
    return lines;
}

std::optional<QByteArray> SiteBuilder::renderScreenshotPNG(const ScreenshotProject &project) {
    return ScreenshotCanvas(project).renderPNG();
}

std::optional<QByteArray> SiteBuilder::renderPromoPNG(const PromoGraphicProject &project) {
    return PromoCanvas(project).renderPNG();
}
