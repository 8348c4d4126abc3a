/*
 * Maps each sidebar tool and section to its fixed texts, symbols and grouping, and back from a raw
 * value to the enum. Two constant tables are indexed directly by the enum values, so the order of
 * their rows is part of the contract with the enums. Lookups by value are a plain array access,
 * while lookups by raw value scan the table and return nullopt when nothing matches. Membership of
 * a section is held twice, in each tool's row and in the lists of items(), and the two must agree.
 * The lists of cases and items are built once and handed out by reference.
 */
#include "ui/SidebarItem.h"

#include <array>

namespace {

// One row of the tool table. It holds plain pointers and an enum value, not QString, so the whole
// table can be constexpr; the accessors build a QString on each call.
struct ItemInfo {
    // The key fromRawValue() looks for, so it must differ from every other row's: with a
    // duplicate, the scan would always return the earlier tool.
    const char *rawValue;
    const char *title;
    const char *symbol;
    const char *blurb;   // UTF-8
    // Must name the section whose list in SidebarSection::items() contains this tool; nothing
    // checks that the two agree.
    SidebarSection::Case section;
    bool hiddenByDefault;
};

// Indexed by SidebarItem::Case.
constexpr std::array<ItemInfo, SidebarItem::count> kItems{{
    {"home", "Home", "house.fill", "Greeting, your apps grid, MRR, next-step coach.", SidebarSection::overview, false},
    {"keywordResearch", "Keyword Research", "text.magnifyingglass",
     "Search the App Store and save keywords for rank tracking.", SidebarSection::aso, false},
    {"keywordOpportunity", "Keyword Opportunity", "sparkle.magnifyingglass",
     "Mine competitor descriptions for keywords you're missing.", SidebarSection::aso, false},
    {"metadataEditor", "Metadata Editor", "text.alignleft",
     "Edit one locale's listing copy at a time and push to ASC.", SidebarSection::aso, false},
    {"searchPreview", "Search Preview", "iphone.gen3", "Render the live App Store search tile for your draft.",
     SidebarSection::aso, false},
    {"asoAudit", "AI ASO Audit", "checklist.checked", "On-device AI grades your listing 0\u2013100 with quick wins.",
     SidebarSection::aso, false},
    {"competitorSpy", "Competitor Spy", "eye.fill", "Drill into any App Store listing.", SidebarSection::aso, false},
    {"competitorActivity", "Competitor Activity", "antenna.radiowaves.left.and.right",
     "Track rivals' metadata, screenshot and rank changes.", SidebarSection::aso, false},
    {"competitorCompare", "Compare & Gaps", "rectangle.split.3x1.fill",
     "Side-by-side compare and gap finder vs competitors.", SidebarSection::aso, false},
    {"reviews", "Reviews", "bubble.left.and.bubble.right.fill",
     "Inbox of all reviews with AI-drafted replies in every locale.", SidebarSection::aso, false},
    {"customProductPages", "Custom Product Pages", "rectangle.stack.fill",
     "List, create and manage Apple CPPs for ad campaigns.", SidebarSection::aso, true},
    {"localizationGrid", "Localization Grid", "tablecells.fill",
     "All locales \u00d7 all fields in one scrollable matrix.", SidebarSection::aso, true},
    {"screenshotStudio", "Screenshot Studio", "photo.on.rectangle.angled",
     "Compose screenshots with device frames and locales.", SidebarSection::promo, false},
    {"iconLab", "Icon Lab", "app.gift.fill", "Design and export an AppIcon set with Image Playground.",
     SidebarSection::promo, false},
    {"promoGraphics", "Promo Graphics", "rectangle.3.group.fill",
     "Branded promotional graphics for social and press.", SidebarSection::promo, false},
    {"siteStudio", "Site Studio", "globe", "Generate a full marketing site for your app.", SidebarSection::promo,
     false},
    {"changelog", "AI Changelog", "doc.text.fill", "AI-drafted What's New release notes from your commits.",
     SidebarSection::promo, true},
    {"preflight", "Pre-Flight Check", "airplane.circle.fill",
     "One-button validator for icons, screenshots, metadata, creds.", SidebarSection::launch, false},
    {"checklist", "Launch Checklist", "checklist", "Step-by-step launch readiness checklist.",
     SidebarSection::launch, false},
    {"submissions", "Submissions", "checkmark.seal.fill", "Submission state tracker with stuck-in-review nudges.",
     SidebarSection::launch, false},
    {"testFlight", "TestFlight", "paperplane.circle.fill", "Manage TestFlight builds and tester groups.",
     SidebarSection::launch, false},
    {"distribution", "Distribution", "globe.americas.fill", "Per-territory availability and pricing.",
     SidebarSection::launch, false},
    {"searchAds", "Apple Search Ads", "magnifyingglass.circle.fill",
     "Apple Search Ads keyword planner with the What-If slider.", SidebarSection::promo, false},
    {"conversionFunnel", "Conversion Funnel", "chart.bar.xaxis.ascending",
     "Impressions \u2192 page views \u2192 downloads funnel.", SidebarSection::admin, true},
    {"promoCodes", "Promo Codes", "ticket.fill", "Generate and track promo code batches.", SidebarSection::promo,
     true},
    {"appEvents", "In-App Events", "calendar.badge.plus",
     "Plan and submit In-App Events with multi-territory schedule.", SidebarSection::promo, true},
    {"sparkle", "Sparkle", "sparkles", "Sparkle feed for direct-distributed Mac apps.", SidebarSection::launch,
     false},
    {"notarization", "Notarization", "checkmark.shield.fill",
     "Notarization submission tracker for direct-distributed apps.", SidebarSection::launch, false},
    {"exportPack", "Export Pack", "shippingbox.fill", "ZIP every marketing asset for a release.",
     SidebarSection::admin, false},
    {"analytics", "Analytics", "chart.line.uptrend.xyaxis", "Live ASC analytics with downloads, ranks, alerts.",
     SidebarSection::admin, false},
    {"crashes", "Crashes", "exclamationmark.octagon.fill", "ASC Diagnostics by build with spike alerts.",
     SidebarSection::admin, true},
    {"simulatorCompanion", "Simulator Tools", "iphone.gen3.radiowaves.left.and.right",
     "Drive any iOS Simulator: push, deep links, capture.", SidebarSection::launch, true},
    {"editorialNomination", "Editorial Nomination", "star.bubble.fill",
     "AI-draft a 'Featuring' nomination ready to paste into ASC.", SidebarSection::promo, true},
    {"priceMultipliers", "Price Multipliers", "dollarsign.arrow.circlepath",
     "Compute per-territory subscription prices via PPP / Big Mac / Netflix.", SidebarSection::aso, true},
    {"adInsights", "Ad Insights", "chart.bar.doc.horizontal.fill",
     "See which apps are advertising on a keyword across the App Store.", SidebarSection::aso, true},
}};

// The index isn't checked: the item's value must lie from 0 to count - 1. A row inserted out of
// enum order would silently give every tool after it the wrong texts. A row too many doesn't
// compile, but a missing one does, and leaves the last row with null pointers.
const ItemInfo &info(SidebarItem item) { return kItems[static_cast<size_t>(item.value())]; }

// A section has no separate title here: its raw value is a readable name such as "ASO Toolkit".
struct SectionInfo {
    const char *rawValue;
    const char *symbol;
};

// Rows follow SidebarSection::Case, as rawValue() and symbol() index by it and fromRawValue()
// casts the index back. The size is written out, so a new section needs it raised along with a new
// row, a list and case in items(), and an entry in allCases().
constexpr std::array<SectionInfo, 5> kSections{{
    {"Overview", "house.fill"},
    {"ASO Toolkit", "magnifyingglass.circle.fill"},
    {"Promo Studio", "sparkles.rectangle.stack.fill"},
    {"Launch Hub", "paperplane.circle.fill"},
    {"Admin", "wrench.and.screwdriver.fill"},
}};

}

// Raw values and symbol names are ASCII, so Latin-1 decoding is enough for them.
QString SidebarItem::rawValue() const { return QString::fromLatin1(info(*this).rawValue); }
QString SidebarItem::title() const { return QString::fromUtf8(info(*this).title); }
QString SidebarItem::symbol() const { return QString::fromLatin1(info(*this).symbol); }
// Blurbs hold characters beyond ASCII, such as the dash in "0–100" and the arrows of the funnel;
// read as Latin-1, each would turn into several wrong characters.
QString SidebarItem::blurb() const { return QString::fromUtf8(info(*this).blurb); }
SidebarSection SidebarItem::section() const { return info(*this).section; }
bool SidebarItem::isHiddenByDefault() const { return info(*this).hiddenByDefault; }
// Decided by the tool itself and not by a column of the table, so a new tool is false here until
// it is named. Both tools belong to the launch section, whose other tools give false.
bool SidebarItem::isOutsideStoreTool() const { return m_value == sparkle || m_value == notarization; }

// The match is exact and case-sensitive: "home" gives the tool, while its title "Home" gives
// nullopt.
std::optional<SidebarItem> SidebarItem::fromRawValue(QStringView rawValue) {
    for (int i = 0; i < count; ++i) {
        // The row's index is the enum value, which is why the cast is enough: "keywordResearch" is
        // found at index 1 and becomes the case with value 1.
        if (rawValue == QLatin1String(kItems[static_cast<size_t>(i)].rawValue)) return SidebarItem(static_cast<Case>(i));
    }
    return std::nullopt;
}

// Tools come in table order, which differs from the order within a section: localizationGrid
// follows customProductPages here, but metadataEditor in items().
const QList<SidebarItem> &SidebarItem::allCases() {
    // Built on the first call and shared from then on, so the returned reference stays valid until
    // the program's statics are destroyed.
    static const QList<SidebarItem> cases = [] {
        QList<SidebarItem> list;
        for (int i = 0; i < count; ++i) list.append(SidebarItem(static_cast<Case>(i)));
        return list;
    }();
    return cases;
}

QString SidebarSection::rawValue() const { return QString::fromLatin1(kSections[static_cast<size_t>(m_value)].rawValue); }
QString SidebarSection::symbol() const { return QString::fromLatin1(kSections[static_cast<size_t>(m_value)].symbol); }

// Each list sets its section's own order of tools, independent of the enum. A tool given a table
// row but left out of these lists would still report its section through section(), yet be absent
// from that section's items. Hidden-by-default tools are listed too, so a caller that wants them
// left out has to filter with isHiddenByDefault().
const QList<SidebarItem> &SidebarSection::items() const {
    using I = SidebarItem;
    // All five lists are built on the first call, whichever section asks, because they stand
    // before the switch.
    static const QList<SidebarItem> overviewItems{I::home};
    static const QList<SidebarItem> asoItems{
        I::keywordResearch, I::keywordOpportunity, I::metadataEditor, I::localizationGrid, I::searchPreview,
        I::asoAudit,        I::customProductPages, I::adInsights,     I::priceMultipliers, I::competitorSpy,
        I::competitorActivity, I::competitorCompare, I::reviews};
    static const QList<SidebarItem> promoItems{I::screenshotStudio, I::iconLab,   I::promoGraphics,
                                               I::siteStudio,       I::changelog, I::searchAds,
                                               I::promoCodes,       I::appEvents, I::editorialNomination};
    static const QList<SidebarItem> launchItems{I::preflight,    I::checklist, I::submissions,  I::testFlight,
                                                I::distribution, I::sparkle,   I::notarization, I::simulatorCompanion};
    static const QList<SidebarItem> adminItems{I::exportPack, I::analytics, I::conversionFunnel, I::crashes};
    // There is no default label, so compilers that check enum switches can warn when a new section
    // has no case.
    switch (m_value) {
    case overview: return overviewItems;
    case aso: return asoItems;
    case promo: return promoItems;
    case launch: return launchItems;
    case admin: return adminItems;
    }
    // Reached only by a value without a case above; it gets the overview list, since a reference
    // has to be returned.
    return overviewItems;
}

// Compares with the readable names, so "Launch Hub" is found at index 3 and gives launch, while
// "launch" gives nullopt. Rewording a name in the table therefore also changes which text is
// recognised here.
std::optional<SidebarSection> SidebarSection::fromRawValue(QStringView rawValue) {
    for (size_t i = 0; i < kSections.size(); ++i) {
        if (rawValue == QLatin1String(kSections[i].rawValue)) return SidebarSection(static_cast<Case>(i));
    }
    return std::nullopt;
}

const QList<SidebarSection> &SidebarSection::allCases() {
    // Written out by hand, unlike the list of tools, so a new section is missing here until it is
    // added.
    static const QList<SidebarSection> cases{overview, aso, promo, launch, admin};
    return cases;
}
