// Escaped text read back by a Markdown reader is the text as typed.
#include "platform/MarkdownText.h"
#include "support/MarkdownReading.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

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

namespace {

// What cmark, the reference CommonMark reader, shows of a Markdown text: its
// paragraphs and hard breaks as lines; a soft break (lines the reader joins
// into one) as the space a browser shows for it.
QString cmarkText(const QString &markdown) {
    QProcess cmark;
    cmark.start(QStringLiteral("cmark"), {QStringLiteral("--to"), QStringLiteral("html")});
    if (!cmark.waitForStarted()) return QStringLiteral("(cmark is missing: scripts/install-deps.sh installs it)");
    cmark.write(markdown.toUtf8());
    cmark.closeWriteChannel();
    cmark.waitForFinished();
    auto html = QString::fromUtf8(cmark.readAllStandardOutput());
    html.replace(QStringLiteral("<br />\n"), QStringLiteral("\u2028"));
    html.replace(QStringLiteral("</p>\n"), QStringLiteral("\u2029"));
    html.replace(QStringLiteral("<p>"), QString());
    html.replace(u'\n', u' ');
    html.replace(QChar(0x2028), u'\n');
    html.replace(QChar(0x2029), u'\n');
    for (const auto &[entity, character] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        html.replace(QLatin1String(entity), QLatin1String(character));
    return html.trimmed();
}

// The lines of a text as typed, as a reader may show them: indentation at a
// line's start dropped, runs of empty lines one paragraph break, a line of
// blanks only (form feeds and vertical tabs too) an empty line.
QString typedLines(const QString &text) {
    QStringList lines;
    for (const auto &line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n')) {
        qsizetype start = 0;
        while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t')) ++start;
        const bool blank = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v'; });
        if (!blank) lines.append(line.mid(start));
    }
    return lines.join(u'\n');
}

}

TEST(MarkdownText, EachTypedLineStaysALineInEveryReader) {
    const QStringList cases{
        QStringLiteral("Fixed the timer\nAdded widgets\nFaster sync"),
        QStringLiteral("First paragraph\nstill first\n\nSecond\n\n\nThird after two blank lines"),
        QStringLiteral("Windows lines\r\nend differently\r\n"),
        QStringLiteral("ends in a backslash\\\nnext line"),
        QStringLiteral("   indented\n\tand tabbed\nplain"),
        QStringLiteral("Heading?\n===\n- not a list\n1. not numbered\n> not quoted"),
        // A line of a form feed or vertical tab reads as empty: no backslash is left before it.
        QStringLiteral("\f\n\f"),
        QStringLiteral("Line\n\v"),
        QStringLiteral("Line\n\f\nnext"),
        QStringLiteral("Line\n \t\f\v \nnext\n\v"),
        hostile.join(u'\n'),
    };
    for (const auto &text : cases) {
        SCOPED_TRACE(text.left(60).toStdString());
        const auto escaped = MarkdownText::escaped(text);
        EXPECT_EQ(cmarkText(escaped), typedLines(text));
        // Qt's reader shows a hard break and a paragraph break each as a new line.
        EXPECT_EQ(readMarkdown(escaped).plainText, typedLines(text));
    }
}
