/*
 * Turns raw text into pieces a page can carry: escaped markup, checked links, clean addresses,
 * site paths, slugs, shortened texts and titles. The functions keep no state between calls and
 * give a new text or the one they got. Cleaning an address and checking a link are separate steps:
 * safeLink judges only the scheme and leaves the characters alone, while cleanAddress removes
 * characters and doesn't look at the scheme. Neither escapes, so htmlEscaped is still needed when
 * an address goes into an attribute.
 */
#include "site/SiteText.h"

#include "platform/TextUnits.h"
#include "store/Slug.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace SiteText {

QString htmlEscaped(QStringView text) {
    QString out;
    // An eighth more than the input leaves room for a few entities, 90 units for a text of 80; a
    // text with more of them simply makes the buffer grow.
    out.reserve(text.size() + text.size() / 8);
    // The cleaning sees the text whole, because a surrogate can only be told to be lone beside its
    // neighbours. Each character is then replaced in a single pass, so the "&" of an entity just
    // written is never escaped again.
    for (const QChar c : TextUnits::markupSafe(text.toString())) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '"': out += u"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

QString safeLink(const QString &url) {
    // Browsers drop tabs and line breaks anywhere in an address and control
    // characters and spaces at its ends before they read the scheme.
    QString seen;
    // Only this stripped copy is tested; an accepted address is returned as it came in.
    // "java\nscript:x" becomes "javascript:x" here, so the line break can't hide the scheme from
    // the test.
    seen.reserve(url.size());
    for (const QChar c : url) {
        if (c != u'\t' && c != u'\n' && c != u'\r') seen += c;
    }
    // Only the start is trimmed, since the scheme stands there and the end has no bearing on the
    // answer.
    qsizetype start = 0;
    while (start < seen.size() && seen.at(start).unicode() <= 0x20) ++start;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const auto match = scheme.match(QStringView(seen).mid(start));
    // No scheme means a relative address: in "a/b:c" the slash comes before the colon, so nothing
    // matches. "localhost:8080" does match, with "localhost" as its scheme, and is refused below.
    if (!match.hasMatch()) return url;
    const auto name = match.captured(1).toLower();
    if (name == u"http" || name == u"https" || name == u"mailto") return url;
    return {};
}

namespace {

bool isAddressControl(QChar c) {
    // The two separators are named because Unicode puts them in categories of their own, not among
    // the control characters.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}

QString cleanAddress(const QString &url) {
    QString kept;
    kept.reserve(url.size());
    for (const QChar c : TextUnits::markupSafe(url)) {
        if (isAddressControl(c)) continue;
        kept += c;
    }
    // Trimming comes last, because dropping a control character at an end can bring a space to the
    // edge.
    return kept.trimmed();
}

bool holdsAddressControl(const QString &url) {
    // White space at the ends isn't reported, so cleanAddress may still shorten an address for
    // which this is false.
    return TextUnits::markupSafe(url) != url || std::any_of(url.begin(), url.end(), isAddressControl);
}

QString sitePath(const QString &pageFolder, const QString &relative) {
    // Joining an empty folder would put "/" in front and turn the link into an absolute path.
    if (pageFolder.isEmpty()) return relative;
    return QDir::cleanPath(pageFolder + u'/' + relative);
}

QString pathSlug(const QString &text) {
    auto slug = makeSlug(text);
    // The limit counts UTF-8 bytes, not QChars: 70 characters of three bytes make 210, too many,
    // and 66 of them (198 bytes) are kept.
    if (slug.toUtf8().size() <= maxSlugBytes) return slug;
    // The cut may fall just behind a "-" between two words, so the hyphens left at the end are
    // taken off afterwards.
    auto cut = TextUnits::utf8Prefix(slug, maxSlugBytes);
    while (cut.endsWith(u'-')) cut.chop(1);
    return cut;
}

QString leading(const QString &text, qsizetype count) {
    if (text.size() <= count) return text;   // fewer UTF-16 units: fewer characters
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (characters < count && finder.toNextBoundary() != -1) ++characters;
    // The position is -1 once the finder has run past the last boundary, which means the text has
    // no more than `count` characters. For "e" with a combining accent, then "bc", and a count of
    // 2, it is 3: the accented letter takes two units.
    return finder.position() < 0 ? text : text.left(finder.position());
}

QString pageTitle(std::initializer_list<QString> parts) {
    QStringList shown;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty()) shown.append(part);
    return shown.join(QStringLiteral(" \u2014 "));
}

}
