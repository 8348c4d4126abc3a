#pragma once

#include <QList>
#include <QString>

#include <optional>

// The topics of the built-in manual and the seven groups of its sidebar. The raw value of
// a topic is its case name; the raw value of a section is its heading.
enum class HelpTopic {
    welcome,
    ascAPIKey,
    appleIntelligence,
    workflow,
    dashboard,
    keywordResearch,
    keywordOpportunity,
    metadataEditor,
    searchPreview,
    asoAudit,
    competitorSpy,
    competitorActivity,
    compareGaps,
    reviews,
    screenshotStudio,
    iconLab,
    promoGraphics,
    siteStudio,
    aiChangelog,
    searchAds,
    appEvents,
    promoCodes,
    preflight,
    launchChecklist,
    submissions,
    testFlight,
    distribution,
    sparkle,
    notarization,
    exportPack,
    analytics,
    conversionFunnel,
    screenshotSizes,
    shortcuts,
    troubleshooting,
};

enum class HelpSection {
    gettingStarted,
    overview,
    asoToolkit,
    promoStudio,
    launchHub,
    admin,
    reference,
};

namespace Help {

// Every topic in declaration order (also the order of the sections read one after another).
const QList<HelpTopic> &allTopics();
QString rawValue(HelpTopic topic);
std::optional<HelpTopic> topicFromRawValue(const QString &rawValue);   // exact, case-sensitive
QString title(HelpTopic topic);    // the sidebar row and the page header
QString symbol(HelpTopic topic);   // a symbol name, see HelpSymbols
HelpSection section(HelpTopic topic);

// The raw value of the tool in the main window's catalogue that a topic explains, or empty
// for the guides and references that have no tool behind them.
QString toolRawValue(HelpTopic topic);

const QList<HelpSection> &allSections();
QString rawValue(HelpSection section);   // the heading
std::optional<HelpSection> sectionFromRawValue(const QString &rawValue);
QList<HelpTopic> topics(HelpSection section);

}  // namespace Help
