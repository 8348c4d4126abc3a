/*
 * Reduces untrusted HTML to a small set of bare tags and decides whether a rewritten legal page
 * can be used. acceptedPolish runs the answer through sanitized, which strips a code fence and
 * then scans from one "<" to the next, escaping the text between and rebuilding the permitted tags
 * from their names. headings then reads that output, and depends on its uniform form, to check
 * that the required headings survived. There is no shared state beyond constant tables and
 * patterns.
 */
#include "site/LegalHTML.h"

#include "site/SiteText.h"

#include <QRegularExpression>
#include <QSet>

namespace LegalHTML {
namespace {

// Names must be lower case, since sanitized lowers a tag's name before looking it up. A tag added
// here is written without attributes.
const QSet<QString> &allowedTags() {
    static const QSet<QString> tags{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
                                    QStringLiteral("p"), QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"),
                                    QStringLiteral("strong"), QStringLiteral("em"), QStringLiteral("b"), QStringLiteral("i"),
                                    QStringLiteral("br"), QStringLiteral("a")};
    return tags;
}

// Tags whose content is no text for a reader.
const QSet<QString> &droppedWithContent() {
    static const QSet<QString> tags{QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("iframe"),
                                    QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("template"),
                                    QStringLiteral("noscript"), QStringLiteral("svg"), QStringLiteral("math"),
                                    QStringLiteral("title"), QStringLiteral("head"), QStringLiteral("textarea"),
                                    QStringLiteral("select"), QStringLiteral("xmp"), QStringLiteral("noembed"),
                                    QStringLiteral("noframes"), QStringLiteral("plaintext")};
    return tags;
}

// Text with its well-formed entities kept and everything else escaped.
QString cleanText(QStringView text) {
    // The semicolon is required, so "&amp;" is kept while the "&" in "AT&T" is escaped. Named
    // entities are matched by shape only, not against a list of known names.
    static const QRegularExpression entity(QStringLiteral("^&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&') {
            const auto match = entity.match(text.mid(i));
            if (match.hasMatch()) {
                out += match.captured(0);
                // The loop's own increment supplies the last step: "&amp;" at 0 sets i to 4, and
                // the next turn starts at 5.
                i += match.capturedLength(0) - 1;
                continue;
            }
        }
        out += SiteText::htmlEscaped(QStringView(&c, 1));
    }
    return out;
}

QString attributeValue(QStringView attributes, QStringView name) {
    // Group 1 is the name; groups 2, 3 and 4 hold a double-quoted, single-quoted or bare value,
    // and at most one of them takes part in a match.
    static const QRegularExpression attribute(
        QStringLiteral("([^\\s\"'>/=]+)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+)))?"));
    auto it = attribute.globalMatch(attributes);
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(1).compare(name, Qt::CaseInsensitive) != 0) continue;
        // A group that took no part starts at -1, so href="" is recognised as a present but empty
        // value. The first attribute of that name decides, and later duplicates are ignored.
        for (int group = 2; group <= 4; ++group)
            if (match.capturedStart(group) >= 0) return match.captured(group);
        return {};
    }
    return {};
}

// Undoes the entities a browser would decode in an attribute, enough to see its scheme.
QString decodedAttribute(QString value) {
    // The semicolon is optional here because browsers also accept numeric references without it.
    // For example, "&#x3A;" is read in base 16 as 58, which is ":".
    static const QRegularExpression numeric(QStringLiteral("&#([xX]?)([0-9A-Fa-f]+);?"));
    QString out;
    qsizetype last = 0;
    auto it = numeric.globalMatch(value);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(value).mid(last, match.capturedStart() - last);
        bool ok = false;
        const auto code = match.captured(2).toUInt(&ok, match.captured(1).isEmpty() ? 10 : 16);
        if (ok && code > 0 && code <= 0x10FFFF) out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        last = match.capturedEnd();
    }
    out += QStringView(value).mid(last);
    out.replace(QStringLiteral("&colon;"), QStringLiteral(":")).replace(QStringLiteral("&Tab;"), QStringLiteral("\t"))
        .replace(QStringLiteral("&NewLine;"), QStringLiteral("\n")).replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return out;
}

// Drops the whole opening fence line, including any language word, so "```html", "<p>x</p>" and
// "```" on three lines leave "<p>x</p>". An opening fence with no line break after it leaves
// nothing.
QString withoutFence(QString text) {
    text = text.trimmed();
    if (!text.startsWith(QStringLiteral("```"))) return text;
    const auto lineEnd = text.indexOf(u'\n');
    text = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    if (text.trimmed().endsWith(QStringLiteral("```"))) text = text.trimmed().chopped(3);
    return text.trimmed();
}

}

QString sanitized(const QString &input) {
    static const QRegularExpression tag(QStringLiteral("^<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*)>"));
    const auto html = withoutFence(input);
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const auto lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += cleanText(QStringView(html).mid(i));
            break;
        }
        out += cleanText(QStringView(html).mid(i, lt - i));
        const QStringView rest = QStringView(html).mid(lt);
        if (rest.startsWith(u"<!--")) {
            // The search starts after the four characters of the opener. A comment that never ends
            // swallows the rest of the input.
            const auto end = html.indexOf(QStringLiteral("-->"), lt + 4);
            i = end < 0 ? html.size() : end + 3;
            continue;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const auto end = html.indexOf(u'>', lt);
            i = end < 0 ? html.size() : end + 1;
            continue;
        }
        const auto match = tag.match(rest);
        // A "<" that starts no complete tag, as in "a < b", becomes text. Only that one character
        // is consumed, so what follows is scanned again.
        if (!match.hasMatch()) {
            out += QStringLiteral("&lt;");
            i = lt + 1;
            continue;
        }
        i = lt + match.capturedLength(0);
        const bool closing = !match.captured(1).isEmpty();
        const auto name = match.captured(2).toLower();
        // Only an opening tag starts the skip. A stray closing one falls through to the allow-list
        // and is dropped alone.
        if (!closing && droppedWithContent().contains(name)) {
            static const QString closer = QStringLiteral("</");
            qsizetype end = i;
            while (true) {
                end = html.indexOf(closer, end, Qt::CaseInsensitive);
                if (end < 0) break;
                const auto after = QStringView(html).mid(end + 2, name.size());
                const auto next = end + 2 + name.size();
                // The name must end here, so "</scripts>" does not close a script. The size test
                // comes first to keep at() within the string.
                if (after.compare(name, Qt::CaseInsensitive) == 0
                    && (next >= html.size() || !html.at(next).isLetterOrNumber())) break;
                end += 2;
            }
            // Without a closing tag the rest of the input is dropped rather than shown as text.
            if (end < 0) {
                i = html.size();
            } else {
                const auto close = html.indexOf(u'>', end);
                i = close < 0 ? html.size() : close + 1;
            }
            continue;
        }
        // Only the tag itself has been consumed at this point, so its inner text is still handled
        // by the next turns.
        if (!allowedTags().contains(name)) continue;
        if (closing) {
            if (name != u"br") out += QStringLiteral("</") + name + u'>';
            continue;
        }
        if (name == u"a") {
            // The value is decoded before the check so that "&#106;avascript:" is judged as
            // "javascript:", and escaped again afterwards so that a quote in it can't end the
            // attribute. A refused link still writes "<a>", which keeps an opener for the "</a>"
            // that follows.
            const auto href = SiteText::safeLink(decodedAttribute(attributeValue(match.captured(3), u"href")));
            out += href.isEmpty() ? QStringLiteral("<a>") : QStringLiteral("<a href=\"") + SiteText::htmlEscaped(href) + QStringLiteral("\">");
            continue;
        }
        // The tag is rebuilt from its name alone, so <H2 onclick="x"> comes out as <h2>. The
        // pattern in headings relies on this exact form.
        out += u'<' + name + u'>';
    }
    return out;
}

QStringList headings(const QString &html) {
    // The lazy match ends at the nearest closing tag, so two headings aren't joined into one, and
    // the dot also matches line breaks within a heading.
    static const QRegularExpression heading(QStringLiteral("<h2>(.*?)</h2>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression innerTag(QStringLiteral("<[^>]*>"));
    QStringList result;
    auto it = heading.globalMatch(html);
    while (it.hasNext()) result.append(it.next().captured(1).remove(innerTag).simplified());
    return result;
}

// The comparison is exact and case-sensitive: a required "Terms & Privacy" must be found as "Terms
// &amp; Privacy". Extra headings and a changed order are accepted, and with nothing required any
// non-empty result passes.
std::optional<QString> acceptedPolish(const QString &answer, const QStringList &required) {
    const auto clean = sanitized(answer).trimmed();
    if (clean.isEmpty()) return std::nullopt;
    const auto found = headings(clean);
    for (const auto &heading : required)
        if (!found.contains(SiteText::htmlEscaped(heading))) return std::nullopt;
    return clean;
}

}
