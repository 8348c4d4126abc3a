// The pages as compiled into the application: complete, shaped as the manual lays them out,
// and written in this platform's words.
#include "app/help/HelpMarkdown.h"
#include "app/help/HelpPages.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// S<n>: a section with n bullets; P: a section holding a paragraph; T: a paragraph on the
// page; C:<tint>:<icon>: an info card.
QString shape(const HelpPage &page) {
    // Parts follow the order of the blocks and are joined by single spaces, so the result fixes
    // order as well as kind: an accent card followed by a section of four bullets reads
    // "C:accent:info.circle.fill S4". A page without blocks gives an empty string.
    QStringList parts;
    for (const auto &block : page.blocks) {
        switch (block.kind) {
        case HelpBlock::Kind::Section:
            // An empty bullet list is enough to count a section as P here; that such a section
            // really holds text is checked by the shape test below.
            parts.append(block.bullets.isEmpty() ? QStringLiteral("P")
                                                 : QStringLiteral("S%1").arg(block.bullets.size()));
            break;
        // Both markers are filled in one arg call, so a percent sequence inside the tint could not
        // be mistaken for the second marker.
        case HelpBlock::Kind::Card: parts.append(QStringLiteral("C:%1:%2").arg(block.tint, block.icon)); break;
        case HelpBlock::Kind::Text: parts.append(QStringLiteral("T")); break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// The expected shape of each page, keyed by the raw value of its topic. Adding, removing or moving
// a bullet list or card on a page means changing its entry here. A topic without an entry gets an
// empty string from value(), which fails against a page that has blocks.
const QMap<QString, QString> kShapes{
    {"welcome", "S5 P S4"},
    {"ascAPIKey", "C:accent:info.circle.fill S4 S4 C:green:lock.shield.fill"},
    {"appleIntelligence", "S10 S3 C:purple:wand.and.stars"},
    {"workflow", "S4 S5 S3 S3"},
    {"dashboard", "S8"},
    {"keywordResearch", "S6 S4"},
    {"keywordOpportunity", "C:accent:info.circle.fill S4 S5 S4"},
    {"metadataEditor", "S3 S3 S3 S3 S5"},
    {"searchPreview", "C:accent:info.circle.fill S4 S3 S2"},
    {"asoAudit", "C:accent:info.circle.fill S3 S6 S4"},
    {"competitorSpy", "S3 S5"},
    {"competitorActivity", "S3 S3"},
    {"compareGaps", "S2 S3"},
    {"reviews", "S2 S3 S2"},
    {"screenshotStudio", "S4 S2 S3"},
    {"iconLab", "S4 S3"},
    {"promoGraphics", "S1 S4"},
    {"siteStudio", "S4 S1 S7"},
    {"aiChangelog", "S2 S3"},
    {"searchAds", "C:accent:info.circle.fill S7 S5 S6 S4 S3"},
    {"appEvents", "C:accent:info.circle.fill S6 S5 S6 S6 S4 S7"},
    {"promoCodes", "C:orange:info.circle.fill S4"},
    {"preflight", "S1 S3 S3"},
    {"launchChecklist", "S4 S4"},
    {"submissions", "S4 S5"},
    {"testFlight", "S3 S3 S4"},
    {"distribution", "S4 S4 C:orange:exclamationmark.triangle.fill"},
    {"sparkle", "C:orange:exclamationmark.triangle.fill S4 S3"},
    {"notarization", "C:orange:exclamationmark.triangle.fill S2 S4"},
    {"exportPack", "S7 S3"},
    {"analytics", "S3 S3 S3"},
    {"conversionFunnel", "C:orange:clock.badge.exclamationmark.fill S4 S3 S4"},
    {"screenshotSizes", "T S4 C:blue:lightbulb.fill S3"},
    {"shortcuts", "S5 S2"},
    {"troubleshooting", "P P P P P P"},
};

// Every text of a page, Markdown included, for checks over the wording.
QStringList textsOf(const HelpPage &page) {
    // Title and subtitle come first, then the fields of each block in page order. Fields that a
    // kind of block leaves empty end up as empty strings, which hold neither a word nor a link, so
    // the loops over the wording pass them by.
    QStringList texts{page.title, page.subtitle};
    for (const auto &block : page.blocks) texts << block.title << block.bullets << block.text;
    return texts;
}

// Titles come in page order with cards and loose paragraphs skipped, so first() and last() on the
// result mean the topmost and the bottommost section, whatever cards stand around them.
QStringList sectionTitles(HelpTopic topic) {
    QStringList titles;
    for (const auto &block : Help::page(topic).blocks) {
        if (block.kind == HelpBlock::Kind::Section) titles.append(block.title);
    }
    return titles;
}

}  // namespace

// The topic name is streamed into the expectations because they run in one loop; without it a
// failure would not tell which page is wrong.
TEST(HelpPages, EveryTopicHasItsPageInTheManualsShape) {
    for (const auto topic : Help::allTopics()) {
        const auto &page = Help::page(topic);
        const auto name = Help::rawValue(topic).toStdString();
        EXPECT_EQ(page.topic, topic) << name;
        EXPECT_EQ(page.title, Help::title(topic)) << name;
        EXPECT_FALSE(page.subtitle.isEmpty()) << name;
        // One string comparison covers the number, order and kind of the blocks, the bullet counts
        // and the tints and icons of the cards.
        EXPECT_EQ(shape(page), kShapes.value(Help::rawValue(topic))) << name;
        for (const auto &block : page.blocks) {
            if (block.kind == HelpBlock::Kind::Section) {
                EXPECT_FALSE(block.title.isEmpty()) << name;
                // A section holds a list or a paragraph, never both and never neither.
                EXPECT_NE(block.bullets.isEmpty(), block.text.isEmpty()) << name;
            } else {
                // Cards and page paragraphs have only their text to show, so an empty one would
                // leave a blank place on the page.
                EXPECT_FALSE(block.text.isEmpty()) << name;
            }
            // Items of one list are told apart by their text.
            EXPECT_EQ(QSet<QString>(block.bullets.begin(), block.bullets.end()).size(), block.bullets.size()) << name;
            // Trimming makes a bullet of nothing but spaces count as empty too.
            for (const auto &item : block.bullets) EXPECT_FALSE(item.trimmed().isEmpty()) << name;
        }
    }
}

// The comparisons run on the Markdown source, not on rendered text, so backticks, straight quotes
// and long dashes have to match character by character.
TEST(HelpPages, TextsThatMustReadExactly) {
    EXPECT_EQ(Help::page(HelpTopic::welcome).subtitle,
              QStringLiteral("Local-first ASO, asset generation, and launch workflow for indie Apple devs."));
    EXPECT_EQ(Help::page(HelpTopic::workflow).subtitle,
              QStringLiteral("How to go from \"build runs\" to \"submitted for review\"."));
    EXPECT_EQ(Help::page(HelpTopic::launchChecklist).subtitle,
              QStringLiteral("Everything between \"build runs\" and \"front page of Product Hunt\"."));
    EXPECT_EQ(Help::page(HelpTopic::exportPack).subtitle,
              QStringLiteral("One `.zip` with every asset for App Store submission."));
    EXPECT_EQ(sectionTitles(HelpTopic::troubleshooting).first(), QStringLiteral("Analytics shows \"no sales reports\""));
    EXPECT_EQ(sectionTitles(HelpTopic::workflow),
              (QStringList{"Phase 1 — Before code-complete", "Phase 2 — Asset week", "Phase 3 — Submission day",
                           "Phase 4 — Ongoing"}));
    EXPECT_EQ(sectionTitles(HelpTopic::metadataEditor).last(), QStringLiteral("Duplicate keyword detection (NEW in 1.2)"));
    EXPECT_EQ(sectionTitles(HelpTopic::conversionFunnel).last(),
              QStringLiteral("Why your overall conversion matters more than absolute numbers"));

    // The key-pair step shows the instruction, then each openssl command on a line of its own.
    const auto keyPair = Help::page(HelpTopic::searchAds).blocks.at(1).bullets.at(1).split(QLatin1Char('\n'));
    // An ASSERT, since at(1) and at(2) below need all three lines: the instruction and two
    // commands.
    ASSERT_EQ(keyPair.size(), 3);
    // Each command carries its own pair of backticks, so a code span never runs across a line
    // break.
    EXPECT_EQ(keyPair.at(1), QStringLiteral("`openssl ecparam -name prime256v1 -genkey -noout -out asa-private.pem`"));
    EXPECT_EQ(keyPair.at(2), QStringLiteral("`openssl ec -in asa-private.pem -pubout -out asa-public.pem`"));

    // Display sizes carry a straight inch sign.
    const auto sizes = Help::page(HelpTopic::screenshotSizes).blocks.at(1).bullets;
    // Block 0 of this page is the paragraph marked T in kShapes, so block 1 is its first section,
    // the one with four bullets.
    EXPECT_TRUE(sizes.at(0).startsWith(QStringLiteral("**iPhone 6.9\"**")));
    EXPECT_TRUE(sizes.at(0).contains(QStringLiteral("1290 × 2796")));
}

TEST(HelpPages, PagesUseThisPlatformsWords) {
    // Facilities of the other platform that must not be named; the one allowed exception is
    // the capture tips for the simulator and Mac apps, which happen on a Mac.
    const QStringList foreign{"Keychain", "Finder", "~/Library", "Apple Intelligence", "Image Playground", "Vision",
                              "System Settings", "this Mac", "your Mac", "the Mac.", "Foundation Models",
                              "share sheet", "NSFileCoordinator", "sandbox"};
    // Title, subtitle and block texts are all searched, so a foreign word in a heading fails as
    // well as one in a bullet.
    for (const auto topic : Help::allTopics()) {
        for (const auto &text : textsOf(Help::page(topic))) {
            for (const auto &word : foreign) {
                // The match ignores case and word boundaries: "Vision" also rejects "revision" and
                // "provisioning", so page texts have to do without those words too.
                EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive))
                    << Help::rawValue(topic).toStdString() << ": " << text.toStdString();
            }
            // Only the check for the command key sign is lifted for this page; the list of foreign
            // words above still applies to it.
            if (topic != HelpTopic::screenshotSizes) {
                EXPECT_FALSE(text.contains(QStringLiteral("⌘"))) << text.toStdString();
            }
        }
    }
    // Joining with a line break keeps a key name from being matched across the end of one text and
    // the start of the next.
    const auto shortcuts = textsOf(Help::page(HelpTopic::shortcuts)).join(QLatin1Char('\n'));
    // The bold markers belong to what is looked for: they demand that the keys are set in bold,
    // and they keep "**F1**" from being satisfied by "**F10**".
    for (const auto *keys : {"**Ctrl+,**", "**Ctrl+?**", "**F1**", "**F9**", "**Ctrl+W**", "**Ctrl+Q**", "**Ctrl+N**"}) {
        EXPECT_TRUE(shortcuts.contains(QString::fromUtf8(keys))) << keys;
    }
    EXPECT_TRUE(Help::searchableText(HelpTopic::ascAPIKey).contains(QStringLiteral("system keyring")));
    EXPECT_TRUE(Help::searchableText(HelpTopic::welcome).contains(QStringLiteral("~/.local/share/Tolvaren/")));
}

TEST(HelpPages, LinksLeadToTheWebOrToASettingsTab) {
    // Captures whatever stands between "](" and the next closing bracket:
    // "[Open](settings:Distribution)" yields "settings:Distribution". A target that itself
    // contains a closing bracket would be cut short there.
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)]*)\\)"));
    // Collected over all pages, because the check after the loop asks whether a tab is linked from
    // anywhere in the manual.
    QStringList settingsTabs;
    for (const auto topic : Help::allTopics()) {
        for (const auto &text : textsOf(Help::page(topic))) {
            // One text may hold several links, so the iterator visits each match and not just the
            // first.
            for (auto it = link.globalMatch(text); it.hasNext();) {
                const auto target = it.next().captured(1);
                if (target.startsWith(QLatin1String("settings:"))) {
                    // The prefix "settings:" is nine characters long, so "settings:Distribution"
                    // leaves "Distribution".
                    settingsTabs.append(target.mid(9));
                } else {
                    // Any other scheme fails here, plain http included.
                    EXPECT_TRUE(target.startsWith(QLatin1String("https://"))) << target.toStdString();
                }
                // The link survives the rendering: nothing a page writes is dropped.
                EXPECT_TRUE(Help::markdownToHtml(text).contains(QStringLiteral("href=\"%1\"").arg(target.toHtmlEscaped())))
                    << target.toStdString();
            }
        }
    }
    // The on-device model's requirements point at its settings tab.
    EXPECT_TRUE(settingsTabs.contains(QStringLiteral("On-device model")));
    // A link to a further settings tab fails until its name is added here, which also catches a
    // misspelt tab.
    for (const auto &tab : settingsTabs) {
        EXPECT_TRUE(tab == QLatin1String("On-device model") || tab == QLatin1String("Distribution")) << tab.toStdString();
    }
}
