/*
 * Builds a site from one draft, two locales and an icon into a folder that does not exist yet,
 * then checks the returned address, the files and the icon.
 */
#include "SiteFixture.h"

#include "store/ObjectStore.h"

TEST_F(SiteFixture, AMissingFolderIsCreatedWithTheSingleAppLayout) {
    builder.primaryDraft = draft();
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE")), locale(QStringLiteral("fr-FR"))};
    auto icon = IconProject::create(QStringLiteral("Icon"));
    icon.setMasterImage(image({1024, 512}));
    builder.icon = icon;

    const auto url = built();
    EXPECT_EQ(url, QUrl::fromLocalFile(site() + QStringLiteral("/index.html")));
    // The sets are compared whole, so an extra file fails as well as a missing one.
    EXPECT_EQ(files(), (QSet<QString>{QStringLiteral("index.html"), QStringLiteral("privacy.html"), QStringLiteral("changelog.html"),
                                      QStringLiteral("assets/icon.png"), QStringLiteral("de-DE/index.html"),
                                      QStringLiteral("fr-FR/index.html"), QStringLiteral("robots.txt"),
                                      SiteBuilder::markerFileName()}));
    // The 1024 by 512 master is written out square.
    EXPECT_EQ(QImage(site() + QStringLiteral("/assets/icon.png")).size(), QSize(512, 512));
    EXPECT_TRUE(read(QStringLiteral("de-DE/index.html")).contains(QStringLiteral("<img src=\"../assets/icon.png\"")));
}
