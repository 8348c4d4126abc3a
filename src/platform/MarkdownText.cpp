#include "platform/MarkdownText.h"

#include <QRegularExpression>
#include <QStringList>

namespace MarkdownText {

namespace {

// Punctuation that starts inline formatting anywhere in a line: escapes,
// code spans, emphasis, strike-through, links and images, autolinks and
// HTML, table cells, and "#" (also a heading's closing sequence).
bool isInlineSpecial(QChar c) {
    switch (c.unicode()) {
    case '\\': case '`': case '*': case '_': case '~': case '[': case ']': case '<': case '>': case '#': case '|':
        return true;
    default:
        return false;
    }
}

// "&amp;", "&#35;", "&#x23;": an ampersand a reader would turn into another character.
bool startsEntity(QStringView rest) {
    static const QRegularExpression entity(
        QStringLiteral("^&(?:[A-Za-z][A-Za-z0-9]{1,31}|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});"));
    return entity.match(rest).hasMatch();
}

// A reader strips blanks at a line's ends, form feeds and vertical tabs
// among them: a line of nothing else reads as empty.
bool isBlank(QStringView line) {
    for (const QChar c : line)
        if (c != u' ' && c != u'\t' && c != u'\f' && c != u'\v') return false;
    return true;
}

QString escapedLine(QStringView line) {
    if (isBlank(line)) return {};
    qsizetype start = 0;
    while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t')) ++start;
    line = line.mid(start);

    QString out;
    out.reserve(line.size() + 8);
    // A line starting with "-", "+" or "=" can be a list item, a rule or a heading's underline.
    if (!line.isEmpty() && (line.front() == u'-' || line.front() == u'+' || line.front() == u'=')) out += u'\\';
    // "1." or "1)" starts a numbered list.
    qsizetype digits = 0;
    while (digits < line.size() && digits < 10 && line.at(digits).isDigit() && line.at(digits).unicode() < 0x80) ++digits;
    const bool numbered = digits > 0 && digits < line.size() && (line.at(digits) == u'.' || line.at(digits) == u')');

    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (isInlineSpecial(c) || (numbered && i == digits) || (c == u'&' && startsEntity(line.mid(i)))) out += u'\\';
        out += c;
    }
    return out;
}

}

QString escaped(const QString &text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    QStringList lines;
    for (const auto line : QStringView(normalized).split(u'\n')) lines.append(escapedLine(line));
    // A reader joins the lines of a paragraph into one: a line that another
    // line follows ends in a hard break (a backslash), while an empty line
    // (or one of blanks only) stays the paragraph break it is: a hard break
    // before a line that the reader strips to nothing would end the paragraph
    // in a literal backslash.
    QString out;
    out.reserve(normalized.size() + normalized.size() / 8 + lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines.at(i);
        if (i + 1 == lines.size()) break;
        if (!lines.at(i).isEmpty() && !lines.at(i + 1).isEmpty()) out += u'\\';
        out += u'\n';
    }
    return out;
}

QString singleLine(const QString &text) {
    QString joined = text;
    joined.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)}) joined.replace(lineBreak, u' ');
    return escapedLine(joined);
}

}
