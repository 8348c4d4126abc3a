/*
 * Holds the tables behind the help topics and sections and answers lookups on them. Going from an
 * enum value to its data indexes a table directly, so the rows have to stand in the order of the
 * enums in HelpTopic.h. Going from a string, or from a section to its topics, scans a table from
 * the top. The lists of enum values are built from the same tables on first use and then shared.
 */
#include "app/help/HelpTopic.h"

#include <array>

namespace {

// What the manual knows of one topic, apart from its page text. The pointers refer to string
// literals, so rows can be constexpr and own nothing.
struct TopicRow {
    // Equals the row's own index in kTopics; row relies on it.
    HelpTopic topic;
    // Also the key of the topic's object in the pages JSON, so a change here has to be made there
    // too.
    const char *rawValue;
    const char *title;
    // Looked up through Help::symbolIcon, which has aliases for some of these names.
    const char *symbol;
    // Rows of one section stand together, which keeps allTopics in step with the sections read in
    // turn.
    HelpSection section;
    const char *tool;   // raw value of the catalogue tool the page explains, "" for none
};

using S = HelpSection;
using T = HelpTopic;

// Declaration order. Titles are UTF-8.
constexpr std::array<TopicRow, 35> kTopics{{
    {T::welcome, "welcome", "Welcome to Tolvaren", "sparkles", S::gettingStarted, ""},
    {T::ascAPIKey, "ascAPIKey", "App Store Connect API Key", "key.fill", S::gettingStarted, ""},
    {T::appleIntelligence, "appleIntelligence", "On-Device Model Tips", "brain", S::gettingStarted, ""},
    {T::workflow, "workflow", "Recommended Workflow", "list.bullet.rectangle.fill", S::gettingStarted, ""},
    {T::dashboard, "dashboard", "Dashboard", "house.fill", S::overview, "home"},
    {T::keywordResearch, "keywordResearch", "Keyword Research", "magnifyingglass", S::asoToolkit, "keywordResearch"},
    {T::keywordOpportunity, "keywordOpportunity", "Keyword Opportunity", "sparkle.magnifyingglass", S::asoToolkit, "keywordOpportunity"},
    {T::metadataEditor, "metadataEditor", "Metadata Editor", "text.alignleft", S::asoToolkit, "metadataEditor"},
    {T::searchPreview, "searchPreview", "Search Preview", "iphone.gen3", S::asoToolkit, "searchPreview"},
    {T::asoAudit, "asoAudit", "AI ASO Audit", "checklist.checked", S::asoToolkit, "asoAudit"},
    {T::competitorSpy, "competitorSpy", "Competitor Spy", "eye.fill", S::asoToolkit, "competitorSpy"},
    {T::competitorActivity, "competitorActivity", "Competitor Activity", "antenna.radiowaves.left.and.right", S::asoToolkit, "competitorActivity"},
    {T::compareGaps, "compareGaps", "Compare & Gaps", "rectangle.split.3x1.fill", S::asoToolkit, "competitorCompare"},
    {T::reviews, "reviews", "Reviews", "bubble.left.and.bubble.right.fill", S::asoToolkit, "reviews"},
    {T::screenshotStudio, "screenshotStudio", "Screenshot Studio", "photo.on.rectangle.angled", S::promoStudio, "screenshotStudio"},
    {T::iconLab, "iconLab", "Icon Lab", "app.gift.fill", S::promoStudio, "iconLab"},
    {T::promoGraphics, "promoGraphics", "Promo Graphics", "rectangle.3.group.fill", S::promoStudio, "promoGraphics"},
    {T::siteStudio, "siteStudio", "Site Studio", "globe", S::promoStudio, "siteStudio"},
    {T::aiChangelog, "aiChangelog", "AI Changelog", "doc.text.fill", S::promoStudio, "changelog"},
    {T::searchAds, "searchAds", "Apple Search Ads", "magnifyingglass.circle.fill", S::promoStudio, "searchAds"},
    {T::appEvents, "appEvents", "In-App Events", "calendar.badge.plus", S::promoStudio, "appEvents"},
    {T::promoCodes, "promoCodes", "Promo Codes", "ticket.fill", S::promoStudio, "promoCodes"},
    {T::preflight, "preflight", "Pre-Flight Check", "airplane.circle.fill", S::launchHub, "preflight"},
    {T::launchChecklist, "launchChecklist", "Launch Checklist", "checklist", S::launchHub, "checklist"},
    {T::submissions, "submissions", "Submissions", "checkmark.seal.fill", S::launchHub, "submissions"},
    {T::testFlight, "testFlight", "TestFlight", "paperplane.circle.fill", S::launchHub, "testFlight"},
    {T::distribution, "distribution", "Distribution", "globe.americas.fill", S::launchHub, "distribution"},
    {T::sparkle, "sparkle", "Sparkle / Direct Download", "sparkles", S::launchHub, "sparkle"},
    {T::notarization, "notarization", "Notarization", "checkmark.shield.fill", S::launchHub, "notarization"},
    {T::exportPack, "exportPack", "Export Pack", "shippingbox.fill", S::admin, "exportPack"},
    {T::analytics, "analytics", "Analytics", "chart.line.uptrend.xyaxis", S::admin, "analytics"},
    {T::conversionFunnel, "conversionFunnel", "Conversion Funnel", "chart.bar.xaxis.ascending", S::admin, "conversionFunnel"},
    {T::screenshotSizes, "screenshotSizes", "Screenshot Sizes Reference", "ruler", S::reference, ""},
    {T::shortcuts, "shortcuts", "Keyboard Shortcuts", "keyboard", S::reference, ""},
    {T::troubleshooting, "troubleshooting", "Troubleshooting", "wrench.adjustable.fill", S::reference, ""},
}};

struct SectionRow {
    HelpSection section;
    const char *heading;
};

// Indexed by HelpSection, so a new section goes in at the same position as in the enum and the
// array size grows with it.
constexpr std::array<SectionRow, 7> kSections{{
    {S::gettingStarted, "Getting started"},
    {S::overview, "Overview"},
    {S::asoToolkit, "ASO Toolkit"},
    {S::promoStudio, "Promo Studio"},
    {S::launchHub, "Launch Hub"},
    {S::admin, "Admin"},
    {S::reference, "Reference"},
}};

// The enum value is the index: dashboard is 4 and finds the fifth row. A new topic needs its enum
// case, a row at the same position and a larger array size; with too few rows the remainder would
// be zero-filled, with null strings. at() throws for a value past the end.
const TopicRow &row(HelpTopic topic) { return kTopics.at(static_cast<std::size_t>(topic)); }

}  // namespace

namespace Help {

const QList<HelpTopic> &allTopics() {
    // Filled once, on the first call, so the returned reference stays valid and repeated calls
    // don't rebuild the list.
    static const QList<HelpTopic> topics = [] {
        QList<HelpTopic> list;
        for (const auto &r : kTopics) list.append(r.topic);
        return list;
    }();
    return topics;
}

QString rawValue(HelpTopic topic) { return QString::fromLatin1(row(topic).rawValue); }

std::optional<HelpTopic> topicFromRawValue(const QString &rawValue) {
    for (const auto &r : kTopics) {
        // The raw values are plain ASCII, so a Latin-1 comparison is enough and needs no temporary
        // QString.
        if (rawValue == QLatin1String(r.rawValue)) return r.topic;
    }
    return std::nullopt;
}

QString title(HelpTopic topic) { return QString::fromUtf8(row(topic).title); }
QString symbol(HelpTopic topic) { return QString::fromLatin1(row(topic).symbol); }
HelpSection section(HelpTopic topic) { return row(topic).section; }
// Not always the topic's own raw value: dashboard gives "home" and compareGaps gives
// "competitorCompare".
QString toolRawValue(HelpTopic topic) { return QString::fromLatin1(row(topic).tool); }

const QList<HelpSection> &allSections() {
    static const QList<HelpSection> sections = [] {
        QList<HelpSection> list;
        for (const auto &r : kSections) list.append(r.section);
        return list;
    }();
    return sections;
}

QString rawValue(HelpSection section) {
    // Decoded as UTF-8, just as sectionFromRawValue does, so a value returned here finds its
    // section again.
    return QString::fromUtf8(kSections.at(static_cast<std::size_t>(section)).heading);
}

// Compares whole headings, so "ASO Toolkit" finds its section while "asoToolkit" gives nullopt.
std::optional<HelpSection> sectionFromRawValue(const QString &rawValue) {
    for (const auto &r : kSections) {
        if (rawValue == QString::fromUtf8(r.heading)) return r.section;
    }
    return std::nullopt;
}

// Keeps table order, which becomes the order of the rows under a sidebar heading; a section
// without rows would give an empty list.
QList<HelpTopic> topics(HelpSection section) {
    QList<HelpTopic> list;
    for (const auto &r : kTopics) {
        if (r.section == section) list.append(r.topic);
    }
    return list;
}

}  // namespace Help
