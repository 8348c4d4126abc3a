/*
 * Runs the topic model and its filter together without a window and checks which headings and
 * topics a query leaves over. Each test builds its own sidebar, sets a query on the filter and
 * reads the outcome back at once, as top-level headings, as the flat list of visible topics or
 * through the index of a single topic. Topics are children of their section headings, so a test
 * that wants a topic row first needs the index of its heading.
 */
#include "app/help/HelpTopicFilter.h"

#include <gtest/gtest.h>

namespace {

// The model is declared before the filter, so it is destroyed after it and the filter never
// outlives its source.
struct HelpSidebar {
    HelpTopicModel model;
    HelpTopicFilter filter;
    HelpSidebar() { filter.setSourceModel(&model); }

    // Reads the top-level rows of the filter, not of the model, so headings that a query hides are
    // missing from the list.
    QStringList headings() const {
        QStringList list;
        for (int row = 0; row < filter.rowCount(); ++row) list.append(filter.index(row, 0).data().toString());
        return list;
    }
};

}  // namespace

TEST(HelpTopicFilter, EmptyQueryShowsTheWholeManual) {
    HelpSidebar sidebar;
    EXPECT_EQ(sidebar.headings(), (QStringList{"Getting started", "Overview", "ASO Toolkit", "Promo Studio",
                                               "Launch Hub", "Admin", "Reference"}));
    EXPECT_EQ(sidebar.filter.visibleTopics(), Help::allTopics());
    // Headings are not rows to pick; topics are.
    EXPECT_FALSE(sidebar.filter.index(0, 0).flags() & Qt::ItemIsSelectable);
    // A heading has an index but stands for no topic, so a click on it cannot open a page.
    EXPECT_FALSE(sidebar.filter.topicAt(sidebar.filter.index(0, 0)));
    const auto overview = sidebar.filter.index(1, 0);
    // The child index below needs this row to exist, hence an ASSERT.
    ASSERT_EQ(sidebar.filter.rowCount(overview), 1);
    EXPECT_EQ(sidebar.filter.index(0, 0, overview).data().toString(), QStringLiteral("Dashboard"));
    EXPECT_EQ(sidebar.filter.topicAt(sidebar.filter.index(0, 0, overview)), HelpTopic::dashboard);
    EXPECT_TRUE(sidebar.filter.index(0, 0, overview).flags() & Qt::ItemIsSelectable);
}

TEST(HelpTopicFilter, FindsTopicsByTitleHeadingOrPageText) {
    // Both lists are samples: a topic named in neither may be visible or hidden without failing
    // the case.
    struct Case {
        const char *query;
        QList<HelpTopic> mustShow;
        QList<HelpTopic> mustHide;
    };
    const QList<Case> cases{
        // A title, whatever the case.
        {"TESTFLIGHT", {HelpTopic::testFlight, HelpTopic::welcome, HelpTopic::workflow}, {HelpTopic::iconLab}},
        // Words only on the page, not in the title.
        {"keyring", {HelpTopic::ascAPIKey, HelpTopic::sparkle}, {HelpTopic::welcome, HelpTopic::iconLab}},
        {"appcast.xml", {HelpTopic::sparkle}, {HelpTopic::notarization}},
        // Every word must occur somewhere on the page, in any order.
        {"openssl  prime256v1", {HelpTopic::searchAds}, {HelpTopic::ascAPIKey}},
        {"prime256v1 checksum", {}, {HelpTopic::searchAds}},
        // A section heading finds all its topics.
        {"launch hub",
         {HelpTopic::preflight, HelpTopic::launchChecklist, HelpTopic::submissions, HelpTopic::testFlight,
          HelpTopic::distribution, HelpTopic::sparkle, HelpTopic::notarization},
         {HelpTopic::analytics}},
        // Text inside Markdown markers counts, the markers do not.
        {"Test connection", {HelpTopic::welcome, HelpTopic::ascAPIKey}, {}},
        {"**", {}, {HelpTopic::welcome}},
    };
    // A new sidebar for each case, so no query is left over from the one before.
    for (const auto &c : cases) {
        HelpSidebar sidebar;
        sidebar.filter.setQuery(QString::fromUtf8(c.query));
        const auto visible = sidebar.filter.visibleTopics();
        for (const auto topic : c.mustShow) {
            EXPECT_TRUE(visible.contains(topic)) << c.query << " should show " << Help::rawValue(topic).toStdString();
            // The static matches() has to agree with the rows the filter really shows.
            EXPECT_TRUE(HelpTopicFilter::matches(topic, QString::fromUtf8(c.query)));
            EXPECT_TRUE(sidebar.filter.indexOf(topic).isValid());
        }
        for (const auto topic : c.mustHide) {
            EXPECT_FALSE(visible.contains(topic)) << c.query << " should hide " << Help::rawValue(topic).toStdString();
            EXPECT_FALSE(sidebar.filter.indexOf(topic).isValid());
        }
        // The manual's order is kept among the matches.
        auto sorted = visible;
        // Sorting goes by the enum values of HelpTopic, so the check relies on the enum being
        // declared in the order of the manual.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(visible, sorted) << c.query;
    }
}

TEST(HelpTopicFilter, HeadingsWithoutMatchesDisappearAndComeBack) {
    HelpSidebar sidebar;
    sidebar.filter.setQuery(QStringLiteral("Notarization"));
    const auto headings = sidebar.headings();
    EXPECT_TRUE(headings.contains(QStringLiteral("Launch Hub")));
    EXPECT_FALSE(headings.contains(QStringLiteral("Overview")));
    for (int row = 0; row < sidebar.filter.rowCount(); ++row) {
        // A heading may stay only while at least one topic under it matches.
        EXPECT_GT(sidebar.filter.rowCount(sidebar.filter.index(row, 0)), 0) << headings.at(row).toStdString();
    }

    sidebar.filter.setQuery(QStringLiteral("zzzz-nothing"));
    EXPECT_EQ(sidebar.filter.rowCount(), 0);
    EXPECT_TRUE(sidebar.filter.visibleTopics().isEmpty());

    // A query of blanks holds no word to look for and acts like an empty one: all 7 headings and
    // 35 topics return.
    sidebar.filter.setQuery(QStringLiteral("   "));
    EXPECT_EQ(sidebar.filter.rowCount(), 7);
    EXPECT_EQ(sidebar.filter.visibleTopics().size(), 35);
}
