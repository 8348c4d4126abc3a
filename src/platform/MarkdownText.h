#pragma once

#include <QString>

// Text from the user (or another outside source) placed into a Markdown file
// the app writes, so that a Markdown reader shows it as it was typed: "*friends*"
// stays with its stars, a line starting with "#" stays a line of text.
// Only the file's own headings, lists and emphasis are formatting.
namespace MarkdownText {

// A block of text: each line stays a line (a line followed by another ends
// in a hard break, a backslash; an empty line stays a paragraph break).
// Characters that start emphasis, code, links, HTML or tables are
// backslash-escaped, and so is what would make a line a heading, quote, list
// item, rule or code block (indentation at a line's start is dropped).
QString escaped(const QString &text);

// The same for text that must stay on one line (a heading, a list item):
// line breaks become spaces first.
QString singleLine(const QString &text);

}
