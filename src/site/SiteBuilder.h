#pragma once

#include "connect/ASCRecords.h"
#include "store/BlogPost.h"
#include "store/DocPage.h"
#include "store/IconProject.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/PromoGraphicProject.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class Clock;
class ObjectStore;

// The texts of one language version of a site. The primary one is written at
// the root of the site folder, every other one into a folder of its locale.
struct SiteLocaleContent {
    QString locale;
    QString appName;
    QString subtitle;
    QString promoText;
    QString keywords;
    QString appDescription;
    QString whatsNew;
    bool isPrimary = false;
    bool operator==(const SiteLocaleContent &) const = default;
};

// The link that the footer of a site shows back to a home page elsewhere.
struct SiteHomeLink {
    QString label;
    QString url;
    bool operator==(const SiteHomeLink &) const = default;
};

// One member app of a portfolio site: its own site project and what that
// site draws on, resolved as for a site of its own.
struct PortfolioMember {
    SiteProject project;
    std::optional<MetadataDraft> draft;
    QList<LocaleMetadata> draftLocales;   // the draft's further locales, in the draft's order
    std::optional<IconProject> icon;
    QList<ScreenshotProject> screenshots;
    QList<PromoGraphicProject> promos;
    QList<CustomerReview> reviews;
};

// Why a site build failed. description() is a sentence for the user; path()
// is the file or folder concerned.
class SiteBuildError : public std::exception {
public:
    enum class Kind {
        FileSystem,     // a folder or file couldn't be made, written or moved into place
        TargetNotOurs,  // the chosen folder holds files that no earlier site build wrote
    };
    SiteBuildError(Kind kind, QString description, QString path);
    Kind kind() const { return m_kind; }
    QString description() const { return m_description; }
    QString path() const { return m_path; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_description;
    QString m_path;
    QByteArray m_what;
};

// Everything one build of a static website needs, filled field by field by
// the caller and used for one build:
//
//   SiteBuilder builder;
//   builder.project = site;
//   builder.primaryDraft = draft;  builder.primaryDraftLocales = store.children<LocaleMetadata>(draft.id);
//   builder.icon = icon;  builder.screenshots = shots;  builder.promos = promos;
//   builder.blogPosts = posts;  builder.docPages = pages;
//   builder.store = &store;                    // stamps the project's lastBuiltAt
//   QUrl index = co_await builder.build(folder, site.aiRefinePrivacy);   // throws SiteBuildError
//
// The site is written into a staging folder beside `folder` and moved into
// place when complete. `folder` may be missing, empty, or hold an earlier
// build (it carries markerFileName()); any other folder is left untouched and
// the build throws SiteBuildError::Kind::TargetNotOurs before writing
// anything. A failed build leaves `folder` as it was.
//
// build() works on a copy of this value, so the caller need not keep it while
// the task runs. It suspends only while the on-device model polishes the
// privacy page (when `refinePrivacyWithAI` and the project's aiRefinePrivacy
// are both set) and, for a portfolio, between member sites.
struct SiteBuilder {
    SiteProject project;
    std::optional<MetadataDraft> primaryDraft;
    QList<LocaleMetadata> primaryDraftLocales;   // the draft's further locales, in the draft's order
    std::optional<IconProject> icon;
    QList<ScreenshotProject> screenshots;        // numbered in this order
    QList<PromoGraphicProject> promos;           // the first one is the hero image
    QList<CustomerReview> reviews;
    QList<BlogPost> blogPosts;
    QList<DocPage> docPages;
    QList<PortfolioMember> portfolioMembers;     // empty for a single-app site
    std::optional<SiteHomeLink> homeLinkOverride;
    // Where the projects' lastBuiltAt is stamped after a successful build;
    // null: nothing is stamped.
    ObjectStore *store = nullptr;
    // The time source of dates and years on the pages; null: the system clock.
    const Clock *clock = nullptr;

    // Builds the site into `folder` (a local path) and returns the address of
    // its index.html. Throws SiteBuildError.
    QCoro::Task<QUrl> build(const QString &folder, bool refinePrivacyWithAI) const;

    // The language versions of the site, primary first; never empty.
    QList<SiteLocaleContent> localeContents() const;

    // One line for each picture the site draws on whose image file is missing
    // (the data file was copied without its folder of images): the site shows
    // it as a project without that image, and the line says which file and
    // what to copy. Empty when every picture is there.
    QStringList missingImages() const;

    // PNG bytes of a screenshot or promo graphic at its preset's exact pixel
    // size; nothing when it can't be rendered.
    static std::optional<QByteArray> renderScreenshotPNG(const ScreenshotProject &project);
    static std::optional<QByteArray> renderPromoPNG(const PromoGraphicProject &project);

    // The file that marks a folder as an earlier build of ours.
    static QString markerFileName();

    // The reviews a landing page shows as testimonials: at most three of
    // those rated 4 or 5, the best first and, within a rating, the newest.
    static QList<CustomerReview> testimonials(const QList<CustomerReview> &reviews);
};
