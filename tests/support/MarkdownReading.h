#pragma once

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

// A Markdown text as a reader shows it (Qt's reader, GitHub dialect): its
// headings, list items, quotes, rules and code blocks, every run of text it
// formats (emphasis, strong, strike-through, code, links, images; not a bare
// address it makes clickable) and its plain text.
struct MarkdownSeen {
    QStringList headings;    // "## Title": "2 Title"
    QStringList listItems;
    QStringList formatted;   // runs shown other than as plain text
    int quotes = 0;
    int rules = 0;
    int codeBlocks = 0;
    int tables = 0;
    QString plainText;
};

inline MarkdownSeen readMarkdown(const QString &markdown) {
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    MarkdownSeen seen;
    seen.plainText = document.toPlainText();
    seen.tables = int(document.rootFrame()->childFrames().size());
    for (auto block = document.begin(); block.isValid(); block = block.next()) {
        const auto format = block.blockFormat();
        if (format.headingLevel() > 0) seen.headings << QString::number(format.headingLevel()) + u' ' + block.text();
        if (block.textList()) seen.listItems << block.text();
        if (format.intProperty(QTextFormat::BlockQuoteLevel) > 0) ++seen.quotes;
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) ++seen.rules;
        if (format.hasProperty(QTextFormat::BlockCodeFence) || format.nonBreakableLines()) ++seen.codeBlocks;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const auto fragment = it.fragment();
            const auto chars = fragment.charFormat();
            // A web or mail address the reader makes clickable still reads as typed.
            const auto href = chars.anchorHref();
            const bool autolink = chars.isAnchor()
                               && (href == fragment.text() || href == QStringLiteral("http://") + fragment.text()
                                   || href == QStringLiteral("mailto:") + fragment.text());
            // Any character format is formatting (italic, underline for "_", strike-through, code,
            // links, images), but the size and weight every heading has.
            auto properties = chars.properties();
            if (format.headingLevel() > 0) {
                properties.remove(QTextFormat::FontSizeAdjustment);
                properties.remove(QTextFormat::FontWeight);
            }
            if (!properties.isEmpty() && !autolink)
                seen.formatted << fragment.text();
        }
    }
    return seen;
}
