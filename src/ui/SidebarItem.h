#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SidebarSection;

// One tool of the application: the navigation key of the main window. The raw
// value (the case name) appears in stored data, so it never changes.
class SidebarItem {
public:
    // Declaration order: the order of allCases().
    enum Case : int {
        home,
        keywordResearch,
        keywordOpportunity,
        metadataEditor,
        searchPreview,
        asoAudit,
        competitorSpy,
        competitorActivity,
        competitorCompare,
        reviews,
        customProductPages,
        localizationGrid,
        screenshotStudio,
        iconLab,
        promoGraphics,
        siteStudio,
        changelog,
        preflight,
        checklist,
        submissions,
        testFlight,
        distribution,
        searchAds,
        conversionFunnel,
        promoCodes,
        appEvents,
        sparkle,
        notarization,
        exportPack,
        analytics,
        crashes,
        simulatorCompanion,
        editorialNomination,
        priceMultipliers,
        adInsights,
    };
    static constexpr int count = 35;

    constexpr SidebarItem(Case value) : m_value(value) {}   // NOLINT: implicit on purpose

    constexpr Case value() const { return m_value; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString symbol() const;
    QString blurb() const;               // the one-line description
    SidebarSection section() const;
    bool isHiddenByDefault() const;      // one of the 11 tools hidden until the user shows them
    bool isOutsideStoreTool() const;     // sparkle and notarization

    // Exact, case-sensitive match against the 35 raw values.
    static std::optional<SidebarItem> fromRawValue(QStringView rawValue);
    static const QList<SidebarItem> &allCases();

    friend constexpr bool operator==(SidebarItem a, SidebarItem b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(SidebarItem a, SidebarItem b) { return a.m_value != b.m_value; }
    friend size_t qHash(SidebarItem item, size_t seed = 0) { return ::qHash(static_cast<int>(item.m_value), seed); }

private:
    Case m_value;
};

// A group of tools in the sidebar. The raw value is the section's display title.
class SidebarSection {
public:
    enum Case : int { overview, aso, promo, launch, admin };

    constexpr SidebarSection(Case value) : m_value(value) {}   // NOLINT: implicit on purpose

    constexpr Case value() const { return m_value; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString symbol() const;                 // the header's image
    const QList<SidebarItem> &items() const;   // the tools in display order

    static std::optional<SidebarSection> fromRawValue(QStringView rawValue);
    static const QList<SidebarSection> &allCases();

    friend constexpr bool operator==(SidebarSection a, SidebarSection b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(SidebarSection a, SidebarSection b) { return a.m_value != b.m_value; }
    friend size_t qHash(SidebarSection s, size_t seed = 0) { return ::qHash(static_cast<int>(s.m_value), seed); }

private:
    Case m_value;
};
