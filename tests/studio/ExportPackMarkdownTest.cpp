// The pack's Markdown files with user text that a Markdown reader would
// otherwise format: only the pack's own headings, lists and emphasis remain.
#include "studio/ExportPack.h"
#include "support/MarkdownReading.h"

#include <gtest/gtest.h>

TEST(ExportPackMarkdown, DraftTextsStayText) {
    // The arguments run locale, app name, subtitle, promotional text, keywords, description and
    // what's new; the empty string is the promotional text.
    const auto seen = readMarkdown(ExportPack::draftMarkdown(
        QStringLiteral("en-US"), QStringLiteral("*Tide* #1\nTimer"), QStringLiteral("_fast_ and `neat`"), QString(),
        QStringLiteral("a|b, [c]"), QStringLiteral("# Features\n\n- *friends*\n1. first\n> quote\n    code\n\n---"),
        QStringLiteral("<b>Fixed</b> ~~bugs~~")));
    // The leading number is the heading level. The app name's line break has become a space, or
    // "Timer" would have fallen out of the heading, and "# Features" from the description is not
    // among them.
    EXPECT_EQ(seen.headings, (QStringList{QStringLiteral("1 *Tide* #1 Timer"), QStringLiteral("2 Subtitle"),
                                          QStringLiteral("2 Promotional text"), QStringLiteral("2 Keywords"),
                                          QStringLiteral("2 Description"), QStringLiteral("2 What's new")}));
    EXPECT_EQ(seen.formatted, QStringList{QStringLiteral("(empty)")});   // the pack's own mark of an empty field
    EXPECT_EQ(seen.listItems, QStringList());
    EXPECT_EQ(seen.quotes + seen.rules + seen.codeBlocks + seen.tables, 0);
    // Finding the typed characters in the plain text also catches a text that was dropped instead
    // of kept.
    for (const auto *typed : {"_fast_ and `neat`", "a|b, [c]", "# Features", "- *friends*", "1. first", "> quote", "<b>Fixed</b> ~~bugs~~"})
        EXPECT_TRUE(seen.plainText.contains(QString::fromUtf8(typed))) << typed;
}

TEST(ExportPackMarkdown, ChecklistTitlesAndDetailsStayText) {
    // Without joining the lines, the detail's second line would start a list item of its own.
    const QList<ChecklistItem> items{
        ChecklistItem::create(QStringLiteral("# *Ship* it"), QStringLiteral("see [notes](https://x.example)\n- and more"),
                              ChecklistCategory::general, 0),
        ChecklistItem::create(QStringLiteral("1. `tag` the build"), QString(), ChecklistCategory::general, 1),
    };
    const auto seen = readMarkdown(ExportPack::checklistMarkdown(items));
    EXPECT_EQ(seen.headings.size(), 2);   // the file's title and the one category
    EXPECT_EQ(seen.formatted, QStringList());
    ASSERT_EQ(seen.listItems.size(), 2);
    // Only the end is compared, which leaves room for the item's checkbox in front.
    EXPECT_TRUE(seen.listItems.at(0).endsWith(QStringLiteral("# *Ship* it — see [notes](https://x.example) - and more")))
        << seen.listItems.at(0).toStdString();
    EXPECT_TRUE(seen.listItems.at(1).endsWith(QStringLiteral("1. `tag` the build"))) << seen.listItems.at(1).toStdString();
}
