#pragma once

#include "store/RawEnum.h"
#include "store/Schema.h"

enum class SiteTheme { minimal, dark, apple, glass };

template <>
struct RawValues<SiteTheme> {
    static constexpr std::pair<SiteTheme, QStringView> cases[] = {
        {SiteTheme::minimal, u"Minimal"},
        {SiteTheme::dark, u"Dark"},
        {SiteTheme::apple, u"Apple-style"},
        {SiteTheme::glass, u"Liquid Glass"},
    };
};

// The settings of one marketing website. It names the draft, icon,
// screenshots, promo graphics and (as a portfolio) member sites it draws on by
// their identifier texts; resolve them with ObjectStore::resolve/resolveAll.
// Deleting a site deletes nothing else.
struct SiteProject {
    static constexpr ModelType modelType = ModelType::SiteProject;
    static const Storage::Schema<SiteProject> &schema();
    static SiteProject create(const QString &name);

    PersistentId id;
    QString name = QStringLiteral("Untitled site");
    QString linkedDraftID;                  // a MetadataDraft
    QString linkedIconID;                   // an IconProject
    QStringList selectedScreenshotIDs;      // ScreenshotProjects
    QStringList selectedPromoIDs;           // PromoGraphicProjects
    QString supportEmail;
    QString companyName;
    QString websiteURL;
    QString appStoreURL;
    // The app's price on its store page and the currency of that price, as the
    // store lookup last reported them ("2.99" and "USD"); nothing while unknown.
    std::optional<QString> appStorePrice;
    std::optional<QString> appStoreCurrency;
    QString ctaText = QStringLiteral("Download on the App Store");
    QString themeRaw = QStringLiteral("Apple-style");
    bool includePrivacy = true;
    bool includeChangelog = true;
    bool aiRefinePrivacy = false;
    bool includeReviews = false;
    bool includeLocales = true;
    bool useAppStoreBadge = false;
    QString ascAppID;
    QString bundleIDForLookup;
    QString customPrivacyDataNotes;
    QString secondaryCTAText;
    QString secondaryCTAURL;
    bool showHomeLink = false;
    QString homeLinkLabel = QStringLiteral("Home");
    QString homeLinkURL;
    QString analyticsEmbed;
    bool isPortfolio = false;
    QStringList portfolioMemberSiteIDs;     // other SiteProjects
    QString portfolioHeadline;
    QString portfolioSubheadline;
    bool includeBlog = false;
    QString blogTitle = QStringLiteral("Blog");
    QString blogSubtitle = QStringLiteral("Updates, releases, and news");
    bool includeDocs = false;
    QString docsTitle = QStringLiteral("Documentation");
    QString docsSubtitle = QStringLiteral("Guides and reference");
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();
    std::optional<QDateTime> lastBuiltAt;

    // Any text that is no raw value reads as `apple`.
    SiteTheme theme() const { return fromRawValue(themeRaw, SiteTheme::apple); }
    void setTheme(SiteTheme theme) { themeRaw = rawValue(theme); }
};
