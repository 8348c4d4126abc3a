// The site studio's build road: gathering a site's inputs, preview and export.
#include "site/SiteStudioModel.h"

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "platform/SafePath.h"
#include "site/SiteAddress.h"
#include "site/SiteBuilder.h"
#include "site/SiteEntries.h"
#include "store/ObjectStore.h"

#include <QFileInfo>
#include <QUuid>

QString SiteStudioModel::previewFolder(const QString &temporaryFolder) {
    return QDir(temporaryFolder).filePath(QStringLiteral("Tolvaren-Site-Preview-") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

QString SiteStudioModel::successHint(const SiteProject &site) {
    if (site.websiteURL.isEmpty())
        return QStringLiteral(" (Add a Canonical website URL in Contact + Links for sitemap.xml to be generated.)");
    // The reading the build wrote the pages with. Blanks and control characters alone name no
    // address and have no reason, as the field beside them says nothing.
    const SiteAddress address(site.websiteURL);
    if (const auto &reason = address.reason())
        return QStringLiteral(" (The Canonical website URL in Contact + Links isn't a full web address, so no sitemap.xml was generated. %1)")
            .arg(*reason);
    return {};
}

bool SiteStudioModel::isFreeExportTarget(const QString &folder) {
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) return true;
    if (!info.isDir() || info.isSymLink()) return false;
    const QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) return true;
    return QFileInfo(dir.filePath(SiteBuilder::markerFileName())).isFile();
}

std::optional<QString> SiteStudioModel::chooseExportTarget(const QString &siteName, std::optional<QString> refused) {
    // A folder that holds anything but an earlier export is never replaced: the user picks another one or stops.
    if (refused && !m_seams.chooseAnotherFolder(*refused)) return std::nullopt;
    // The site's name is offered as one folder name: a "/" in it can't point the panel elsewhere.
    const auto suggested = SafePath::component(siteName + QStringLiteral("-site"));
    auto chosen = m_seams.chooseExportFolder(suggested);
    while (chosen && !isFreeExportTarget(*chosen))
        chosen = m_seams.chooseAnotherFolder(*chosen) ? m_seams.chooseExportFolder(suggested) : std::nullopt;
    return chosen;
}

QString SiteStudioModel::noTestimonialsText(const QString &siteName, const QString &why) {
    return (siteName.isEmpty() ? QStringLiteral("No testimonials: ") : QStringLiteral("No testimonials on \u201c%1\u201d: ").arg(siteName)) + why;
}

QCoro::Task<SiteStudioModel::Reviews> SiteStudioModel::reviewsFor(SiteProject site, ASCCredentials credentials) {
    // The site is built without testimonials all the same; the status line says why there are none.
    if (!site.includeReviews) co_return Reviews{};
    // Without a connection the card offers no app to pick: that is said first.
    if (!credentials.isComplete())
        co_return Reviews{{}, QStringLiteral("App Store Connect isn't connected in Settings, so no reviews were read.")};
    if (site.ascAppID.isEmpty()) co_return Reviews{{}, QStringLiteral("no app is picked under Reviews testimonials.")};
    m_reviewRequests.append(site.ascAppID);
    ASCService service(m_options.ascBase, *m_clock);
    Reviews read;
    try {
        read.reviews = co_await service.fetchReviews(site.ascAppID, credentials, 30);
    } catch (const ASCError &error) {
        // Offline, or a key App Store Connect refuses: the status line is one line.
        co_return Reviews{{}, QStringLiteral("reading the app's reviews failed. ") + error.description().replace(u'\n', u' ')};
    }
    if (!SiteBuilder::testimonials(read.reviews).isEmpty()) co_return read;
    if (read.reviews.isEmpty()) read.missing = QStringLiteral("the app has no reviews yet.");
    else if (read.reviews.size() == 1) read.missing = QStringLiteral("the app's only review has fewer than 4 stars.");
    else read.missing = QStringLiteral("none of the app's %1 newest reviews has 4 or 5 stars.").arg(read.reviews.size());
    co_return read;
}

QCoro::Task<> SiteStudioModel::buildSite(PersistentId siteID, bool preview) {
    if (m_building || !project(siteID)) co_return;
    m_edits.flush();   // the build reads the site and its posts as stored
    auto site = m_store.fetch<SiteProject>(siteID);
    if (!site) co_return;
    m_building = true;
    setStatus(std::nullopt);
    QPointer self(this);

    QString folder;
    if (preview) {
        folder = previewFolder(m_options.temporaryFolder);
    } else {
        const auto chosen = chooseExportTarget(site->name, std::nullopt);
        if (!self) co_return;
        if (!chosen) {
            m_building = false;
            Q_EMIT stateChanged();
            co_return;
        }
        folder = *chosen;
    }

    const auto credentials = currentCredentials();
    m_reviewRequests.clear();
    SiteBuilder builder;
    builder.project = *site;
    builder.store = &m_store;   // stamps lastBuiltAt after a successful build
    builder.clock = m_clock;
    QStringList missingTestimonials;
    auto reviews = reviewsFor(*site, credentials);
    const Reviews read = co_await std::move(reviews);
    if (!self) co_return;
    builder.reviews = read.reviews;
    if (!read.missing.isEmpty() && !site->isPortfolio) missingTestimonials.append(noTestimonialsText({}, read.missing));

    const auto siteText = SiteResolvers::identityText(*site);
    if (site->includeBlog) builder.blogPosts = m_store.fetch(Query<BlogPost>().where(&BlogPost::siteID, siteText));
    if (site->includeDocs) builder.docPages = m_store.fetch(Query<DocPage>().where(&DocPage::siteID, siteText));

    if (site->isPortfolio) {
        for (const auto &memberText : site->portfolioMemberSiteIDs) {
            std::optional<SiteProject> member;
            for (const auto &candidate : m_store.fetch(Query<SiteProject>().orderBy(&SiteProject::updatedAt, SortOrder::Descending)))
                if (SiteResolvers::identityText(candidate) == memberText) {
                    member = candidate;
                    break;
                }
            if (!member) continue;   // a deleted member is left out
            PortfolioMember entry;
            entry.project = *member;
            auto memberReviews = reviewsFor(*member, credentials);
            const Reviews memberRead = co_await std::move(memberReviews);
            if (!self) co_return;
            entry.reviews = memberRead.reviews;
            if (!memberRead.missing.isEmpty()) missingTestimonials.append(noTestimonialsText(member->name, memberRead.missing));
            const auto sources = SiteResolvers::SourceLists::read(m_store);
            entry.draft = SiteResolvers::linkedDraft(*member, sources.drafts);
            if (entry.draft) entry.draftLocales = m_store.children<LocaleMetadata>(entry.draft->id);
            entry.icon = SiteResolvers::linkedIcon(*member, sources.icons);
            entry.screenshots = SiteResolvers::selectedScreenshots(*member, sources.screenshots);
            entry.promos = SiteResolvers::selectedPromos(*member, sources.promos);
            builder.portfolioMembers.append(entry);
        }
    }
    const auto sources = SiteResolvers::SourceLists::read(m_store);
    builder.primaryDraft = SiteResolvers::linkedDraft(*site, sources.drafts);
    if (builder.primaryDraft) builder.primaryDraftLocales = m_store.children<LocaleMetadata>(builder.primaryDraft->id);
    builder.icon = SiteResolvers::linkedIcon(*site, sources.icons);
    builder.screenshots = SiteResolvers::selectedScreenshots(*site, sources.screenshots);
    builder.promos = SiteResolvers::selectedPromos(*site, sources.promos);

    QString failure;
    std::optional<QUrl> page;
    while (!page && failure.isEmpty()) {
        std::optional<QString> refused;
        try {
            auto run = builder.build(folder, site->aiRefinePrivacy);
            page = co_await std::move(run);
        } catch (const SiteBuildError &error) {
            // The generator's own check found files of the user's in the folder: they stay, and the user decides.
            if (!preview && error.kind() == SiteBuildError::Kind::TargetNotOurs)
                refused = folder;
            else
                failure = error.description();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self) co_return;
        if (!refused) continue;
        const auto another = chooseExportTarget(site->name, refused);
        if (!self) co_return;
        if (!another) {
            m_building = false;
            Q_EMIT stateChanged();
            co_return;
        }
        folder = *another;
    }
    if (!page) {
        m_building = false;
        setStatus(QStringLiteral("Build failed: ") + failure);
        co_return;
    }
    m_lastBuiltFolder = folder;
    // Why a site that asks for testimonials shows none comes before the hint on the site's address.
    const QString missing = missingTestimonials.isEmpty() ? QString() : u' ' + missingTestimonials.join(u' ');
    const auto hint = missing + successHint(*site);
    m_building = false;
    if (preview) {
        m_seams.openInBrowser(*page);
        setStatus(QStringLiteral("Opened preview in your default browser.") + hint);
    } else {
        setStatus(QStringLiteral("Exported site to ") + QDir(folder).dirName() + QLatin1Char('.') + hint);
        m_seams.revealFolder(folder);
    }
}
