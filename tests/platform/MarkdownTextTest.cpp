// Escaped text read back by a Markdown reader is the text as typed.
#include "platform/MarkdownText.h"
#include "support/MarkdownReading.h"

#include <gtest/gtest.h>

namespace {

// What a user may type that a Markdown reader would otherwise format.
const QStringList hostile{
    QStringLiteral("*friends*"), QStringLiteral("_under_ and __strong__ and **bold**"), QStringLiteral("# Heading"),
    QStringLiteral("### closed ###"), QStringLiteral("> quoted"), QStringLiteral("- item"), QStringLiteral("+ item"),
    QStringLiteral("* item"), QStringLiteral("1. first"), QStringLiteral("2024) twelfth"), QStringLiteral("---"),
    QStringLiteral("***"), QStringLiteral("___"), QStringLiteral("Title\n==="), QStringLiteral("Title\n---"),
    QStringLiteral("```\ncode\n```"), QStringLiteral("~~~"), QStringLiteral("~~strike~~"), QStringLiteral("`code`"),
    QStringLiteral("[link](https://x.example)"), QStringLiteral("![image](x.png)"), QStringLiteral("<b>bold</b>"),
    QStringLiteral("<https://auto.example>"), QStringLiteral("a | b\n--|--\n1 | 2"), QStringLiteral("back\\slash\\"),
    QStringLiteral("\n    indented code"), QStringLiteral("\n\ttab code"), QStringLiteral("[ref]: https://x.example"),
    QStringLiteral("- [ ] task"), QStringLiteral("Tom & Jerry &amp; &#35;"), QStringLiteral("\\*not\\* \\# escaped"),
};

}

TEST(MarkdownText, AReaderShowsEscapedTextAsTyped) {
    QStringList cases = hostile;
    cases << hostile.join(u'\n').repeated(20);   // all of it, one line after another, 10 KB
    for (const auto &text : cases) {
        SCOPED_TRACE(text.left(60).toStdString());
        for (const bool oneLine : {false, true}) {
            const auto escaped = oneLine ? MarkdownText::singleLine(text) : MarkdownText::escaped(text);
            if (oneLine) {
                EXPECT_FALSE(escaped.contains(u'\n'));
            }
            const auto seen = readMarkdown(escaped);
            EXPECT_EQ(seen.headings, QStringList());
            EXPECT_EQ(seen.listItems, QStringList());
            EXPECT_EQ(seen.formatted, QStringList());
            EXPECT_EQ(seen.quotes + seen.rules + seen.codeBlocks + seen.tables, 0);
            // Line breaks and indentation aside, the reader shows every character typed.
            EXPECT_EQ(seen.plainText.simplified(), QString(text).simplified());
        }
    }
}
