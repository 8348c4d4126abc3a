/*
 * Pins down the sidebar's catalogue of tools: which section holds each one, the raw values that
 * name them, their texts and symbols, their order on show and which start out hidden. The expected
 * values are written out here, so a change to the catalogue has to be made in these tests too.
 * Each test reads the catalogue afresh and shares no state with the others, so they can run in any
 * order.
 */
#include "ui/SidebarItem.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(SidebarItem, CatalogueHas35ToolsEachInExactlyOneSection) {
    ASSERT_EQ(SidebarItem::allCases().size(), 35);
    // Items met so far across all the sections, so a tool listed twice is caught whether the
    // repeat is in one section or in two.
    QSet<SidebarItem> seen;
    int total = 0;
    for (const auto section : SidebarSection::allCases()) {
        for (const auto item : section.items()) {
            // The link is checked both ways: the section lists the item, and the item names that
            // same section.
            EXPECT_EQ(item.section(), section) << item.rawValue().toStdString();
            EXPECT_FALSE(seen.contains(item)) << item.rawValue().toStdString();
            seen.insert(item);
            ++total;
        }
    }
    // With no repeats above, 35 items met means that no tool is left out of the sections.
    EXPECT_EQ(total, 35);
    // Sizes in the order of the sections; 1 + 13 + 9 + 8 + 4 = 35, so a tool moved between
    // sections fails here though the total still holds.
    const QList<int> sizes{1, 13, 9, 8, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SidebarSection::allCases().at(i).items().size(), sizes.at(i));
}

TEST(SidebarItem, RawValuesRoundTripAndMatchExactly) {
    for (const auto item : SidebarItem::allCases()) {
        // An unknown raw value gives an empty optional, which never equals an item, so a failed
        // lookup stops the test here.
        ASSERT_EQ(SidebarItem::fromRawValue(item.rawValue()), item);
        EXPECT_EQ(item.id(), item.rawValue());
    }
    EXPECT_FALSE(SidebarItem::fromRawValue(u"Home").has_value());
    EXPECT_FALSE(SidebarItem::fromRawValue(u"").has_value());
    EXPECT_EQ(SidebarItem::fromRawValue(u"adInsights"), SidebarItem(SidebarItem::adInsights));
    // A section's raw value is its heading, not its enumerator's name: "aso" finds nothing, "ASO
    // Toolkit" does.
    EXPECT_FALSE(SidebarSection::fromRawValue(u"aso").has_value());
    EXPECT_EQ(SidebarSection::fromRawValue(u"ASO Toolkit"), SidebarSection(SidebarSection::aso));
}

TEST(SidebarItem, TitlesSymbolsAndDescriptionsAreTheCataloguesOwn) {
    struct Case {
        SidebarItem item;
        const char *title;
        const char *symbol;
        const char *blurb;
    };
    const Case cases[] = {
        {SidebarItem::competitorCompare, "Compare & Gaps", "rectangle.split.3x1.fill",
         "Side-by-side compare and gap finder vs competitors."},
        {SidebarItem::asoAudit, "AI ASO Audit", "checklist.checked",
         "On-device AI grades your listing 0\u2013100 with quick wins."},
        {SidebarItem::localizationGrid, "Localization Grid", "tablecells.fill",
         "All locales \u00d7 all fields in one scrollable matrix."},
        {SidebarItem::conversionFunnel, "Conversion Funnel", "chart.bar.xaxis.ascending",
         "Impressions \u2192 page views \u2192 downloads funnel."},
        {SidebarItem::changelog, "AI Changelog", "doc.text.fill", "AI-drafted What's New release notes from your commits."},
        {SidebarItem::preflight, "Pre-Flight Check", "airplane.circle.fill",
         "One-button validator for icons, screenshots, metadata, creds."},
        {SidebarItem::searchAds, "Apple Search Ads", "magnifyingglass.circle.fill",
         "Apple Search Ads keyword planner with the What-If slider."},
        {SidebarItem::simulatorCompanion, "Simulator Tools", "iphone.gen3.radiowaves.left.and.right",
         "Drive any iOS Simulator: push, deep links, capture."},
        {SidebarItem::editorialNomination, "Editorial Nomination", "star.bubble.fill",
         "AI-draft a 'Featuring' nomination ready to paste into ASC."},
    };
    for (const auto &c : cases) {
        // Decoded as UTF-8 since some texts hold characters beyond ASCII, such as the dash in
        // 0–100 and the arrows of the funnel.
        EXPECT_EQ(c.item.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.item.symbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(c.item.blurb(), QString::fromUtf8(c.blurb));
    }
    // Headers that share a symbol with a tool.
    EXPECT_EQ(SidebarSection(SidebarSection::aso).symbol(), SidebarItem(SidebarItem::searchAds).symbol());
    EXPECT_EQ(SidebarSection(SidebarSection::launch).symbol(), SidebarItem(SidebarItem::testFlight).symbol());
    EXPECT_EQ(SidebarSection(SidebarSection::overview).symbol(), SidebarItem(SidebarItem::home).symbol());
}

TEST(SidebarItem, DisplayOrderDiffersFromDeclarationOrder) {
    const auto aso = SidebarSection(SidebarSection::aso).items();
    EXPECT_EQ(aso.indexOf(SidebarItem::localizationGrid), 3);
    const auto promo = SidebarSection(SidebarSection::promo).items();
    // Only neighbours are compared, so tools may be added before these three: with the changelog
    // at 4, search ads must be at 5 and promo codes at 6.
    EXPECT_EQ(promo.indexOf(SidebarItem::searchAds), promo.indexOf(SidebarItem::changelog) + 1);
    EXPECT_EQ(promo.indexOf(SidebarItem::promoCodes), promo.indexOf(SidebarItem::searchAds) + 1);
}

TEST(SidebarItem, ElevenToolsAreHiddenByDefault) {
    QSet<SidebarItem> hidden;
    for (const auto item : SidebarItem::allCases()) {
        if (item.isHiddenByDefault()) hidden.insert(item);
    }
    const QSet<SidebarItem> expected{SidebarItem::customProductPages, SidebarItem::localizationGrid,
                                     SidebarItem::appEvents,          SidebarItem::simulatorCompanion,
                                     SidebarItem::crashes,            SidebarItem::conversionFunnel,
                                     SidebarItem::promoCodes,         SidebarItem::changelog,
                                     SidebarItem::editorialNomination, SidebarItem::priceMultipliers,
                                     SidebarItem::adInsights};
    // Sets compare without order, and a tool too many fails as surely as one missing.
    EXPECT_EQ(hidden, expected);
}
