// The manual's topics, its sections and how its pages map onto the main window's tools.
#include "app/help/HelpTopic.h"
#include "ui/SidebarItem.h"

#include <gtest/gtest.h>

#include <QSet>

// The lookup is exact. "Welcome" and "welcome " differ from a topic by case or a space, while
// "home", "competitorCompare" and "changelog" are raw values of tools, whose topics go by other
// names.
TEST(HelpCatalogue, RawValuesRoundTripAndUnknownTextsNameNothing) {
    ASSERT_EQ(Help::allTopics().size(), 35);
    for (const auto topic : Help::allTopics()) {
        EXPECT_EQ(Help::topicFromRawValue(Help::rawValue(topic)), topic) << Help::rawValue(topic).toStdString();
    }
    for (const auto *text : {"", "Welcome", "home", "competitorCompare", "changelog", "welcome "}) {
        EXPECT_FALSE(Help::topicFromRawValue(QString::fromUtf8(text))) << text;
    }
    // A section's raw value is its heading as shown, so the enumerator's own spelling finds
    // nothing, and neither does the heading in lower case.
    EXPECT_EQ(Help::sectionFromRawValue(QStringLiteral("ASO Toolkit")), HelpSection::asoToolkit);
    EXPECT_FALSE(Help::sectionFromRawValue(QStringLiteral("asoToolkit")));
    EXPECT_FALSE(Help::sectionFromRawValue(QStringLiteral("getting started")));
}

// Joining the topics section by section must give the full list again, so a topic that is missing,
// listed twice or out of order fails the comparison.
TEST(HelpCatalogue, SectionsHoldEveryTopicOnceInDeclarationOrder) {
    QStringList headings;
    QList<HelpTopic> concatenated;
    for (const auto section : Help::allSections()) {
        headings.append(Help::rawValue(section));
        concatenated += Help::topics(section);
        for (const auto topic : Help::topics(section)) EXPECT_EQ(Help::section(topic), section);
    }
    EXPECT_EQ(headings, (QStringList{"Getting started", "Overview", "ASO Toolkit", "Promo Studio", "Launch Hub",
                                     "Admin", "Reference"}));
    EXPECT_EQ(concatenated, Help::allTopics());
    EXPECT_EQ(Help::topics(HelpSection::overview), QList<HelpTopic>{HelpTopic::dashboard});
    EXPECT_EQ(Help::title(HelpTopic::dashboard), QStringLiteral("Dashboard"));
}

// The numbers fit together: of 35 topics 7 are guides, so 28 explain a tool, and of 35 tools those
// 28 leave the 7 listed at the end.
TEST(HelpCatalogue, EveryPageExplainsOneToolOrIsAGuide) {
    QSet<QString> catalogue;
    for (const auto item : SidebarItem::allCases()) catalogue.insert(item.rawValue());
    // A set drops duplicates, so this also proves that no two tools share a raw value.
    ASSERT_EQ(catalogue.size(), 35);
    QSet<QString> explained;
    QStringList guides;
    for (const auto topic : Help::allTopics()) {
        const auto tool = Help::toolRawValue(topic);
        // An empty tool name marks a guide, which belongs to no tool.
        if (tool.isEmpty()) {
            guides.append(Help::rawValue(topic));
            continue;
        }
        EXPECT_TRUE(SidebarItem::fromRawValue(tool)) << tool.toStdString();
        EXPECT_FALSE(explained.contains(tool)) << "two pages for " << tool.toStdString();
        explained.insert(tool);
    }
    EXPECT_EQ(guides, (QStringList{"welcome", "ascAPIKey", "appleIntelligence", "workflow", "screenshotSizes",
                                   "shortcuts", "troubleshooting"}));
    // The renamed ones, and the tools the manual leaves out.
    EXPECT_EQ(Help::toolRawValue(HelpTopic::dashboard), QStringLiteral("home"));
    EXPECT_EQ(Help::toolRawValue(HelpTopic::compareGaps), QStringLiteral("competitorCompare"));
    EXPECT_EQ(Help::toolRawValue(HelpTopic::aiChangelog), QStringLiteral("changelog"));
    EXPECT_EQ(Help::toolRawValue(HelpTopic::launchChecklist), QStringLiteral("checklist"));
    // A new tool without a page turns up in this difference, so it needs either a page or a place
    // in the list.
    const auto without = catalogue - explained;
    EXPECT_EQ(without, (QSet<QString>{"customProductPages", "localizationGrid", "crashes", "simulatorCompanion",
                                      "editorialNomination", "priceMultipliers", "adInsights"}));
}
