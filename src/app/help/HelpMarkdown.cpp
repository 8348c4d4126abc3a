/*
 * Turns inline Markdown into HTML or plain text with one left-to-right scan, render, that both
 * public functions share. Ordinary characters gather in a run that is written out, escaped for
 * HTML, before each piece of markup. Bold, italic and link labels are rendered by recursion and so
 * may nest, while code is taken literally.
 */
#include "app/help/HelpMarkdown.h"

#include <QUrl>

namespace {

enum class Output { Html, Plain };

// QUrl gives the scheme in lower case, so HTTPS: passes too; a relative target has no scheme and
// is refused.
bool allowedLink(const QString &target) {
    const QUrl url(target);
    const auto scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                             scheme == QLatin1String("settings"));
}

QString render(QStringView text, Output output) {
    QString out;
    QString run;   // plain characters waiting to be escaped
    const auto flush = [&] {
        out += output == Output::Html ? run.toHtmlEscaped() : run;
        run.clear();
    };
    // Expects inner to be finished output, since it is added unescaped. The flush comes first so
    // that text read before the markup stays ahead of it.
    const auto wrap = [&](const char *tag, const QString &inner) {
        flush();
        if (output == Output::Plain) {
            out += inner;
            return;
        }
        out += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>') + inner + QLatin1String("</") +
               QLatin1String(tag) + QLatin1Char('>');
    };

    qsizetype i = 0;
    const auto n = text.size();
    while (i < n) {
        const auto c = text.at(i);
        if (c == QLatin1Char('`')) {
            const auto end = text.indexOf(QLatin1Char('`'), i + 1);
            // A missing partner (-1) and an empty pair both fail here; the backtick then falls
            // through to the end of the loop and joins the run as text.
            if (end > i + 1) {
                const auto code = text.mid(i + 1, end - i - 1).toString();
                wrap("code", output == Output::Html ? code.toHtmlEscaped() : code);
                i = end + 1;
                continue;
            }
        } else if (c == QLatin1Char('*') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            // Without a closing pair only one asterisk is consumed as text, and the second may
            // still open italics: "**a*" gives an asterisk followed by an italic a.
            const auto end = text.indexOf(QLatin1String("**"), i + 2);
            if (end > i + 2) {
                wrap("b", render(text.mid(i + 2, end - i - 2), output));
                i = end + 2;
                continue;
            }
        } else if (c == QLatin1Char('*') && i + 1 < n && !text.at(i + 1).isSpace()) {
            const auto end = text.indexOf(QLatin1Char('*'), i + 1);
            if (end > i + 1 && !text.at(end - 1).isSpace()) {
                wrap("i", render(text.mid(i + 1, end - i - 1), output));
                i = end + 1;
                continue;
            }
        } else if (c == QLatin1Char('[')) {
            const auto middle = text.indexOf(QLatin1String("]("), i + 1);
            const auto end = middle < 0 ? -1 : text.indexOf(QLatin1Char(')'), middle + 2);
            if (middle > i + 1 && end > middle + 2) {
                const auto label = render(text.mid(i + 1, middle - i - 1), output);
                const auto target = text.mid(middle + 2, end - middle - 2).toString();
                flush();
                if (output == Output::Html && allowedLink(target)) {
                    out += QLatin1String("<a href=\"") + target.toHtmlEscaped() + QLatin1String("\">") + label +
                           QLatin1String("</a>");
                } else {
                    out += label;
                }
                i = end + 1;
                continue;
            }
        } else if (c == QLatin1Char('\n') && output == Output::Html) {
            // In plain output the newline joins the run instead and is kept.
            flush();
            out += QLatin1String("<br>");
            ++i;
            continue;
        }
        run += c;
        ++i;
    }
    flush();
    return out;
}

}  // namespace

namespace Help {

QString markdownToHtml(const QString &markdown) { return render(markdown, Output::Html); }
QString markdownToPlainText(const QString &markdown) { return render(markdown, Output::Plain); }

}  // namespace Help
