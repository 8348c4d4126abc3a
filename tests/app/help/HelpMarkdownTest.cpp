/*
 * Runs a table of Markdown snippets through the help pages' HTML and plain-text renderers and
 * compares both results exactly.
 */
#include "app/help/HelpMarkdown.h"

#include <gtest/gtest.h>

TEST(HelpMarkdown, RendersTheInlineSpansAndEscapesEverythingElse) {
    struct Case {
        const char *markdown;
        const char *html;
        const char *plain;
    };
    // Code spans keep their asterisks, and markers without a partner stay as text. A link whose
    // target is refused leaves its label: in the javascript row the target ends at the first ")",
    // so "javascript:alert(1" is dropped and the second ")" follows "bad" as text. A newline
    // becomes <br> in HTML and stays a newline in plain text.
    const Case cases[] = {
        {"Press **Test connection**.", "Press <b>Test connection</b>.", "Press Test connection."},
        {"should *complement* the name", "should <i>complement</i> the name", "should complement the name"},
        {"save it as `appcast.xml`", "save it as <code>appcast.xml</code>", "save it as appcast.xml"},
        {"**Settings** (**Ctrl+,**)", "<b>Settings</b> (<b>Ctrl+,</b>)", "Settings (Ctrl+,)"},
        {"**`.p8` key**", "<b><code>.p8</code> key</b>", ".p8 key"},
        {"`a*b*c`", "<code>a*b*c</code>", "a*b*c"},
        {"<script>alert(1)</script> & \"x\"", "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;",
         "<script>alert(1)</script> & \"x\""},
        {"`<b>`", "<code>&lt;b&gt;</code>", "<b>"},
        {"2 * 3 * 4", "2 * 3 * 4", "2 * 3 * 4"},
        {"**open", "**open", "**open"},
        {"a `b", "a `b", "a `b"},
        {"run:\n`cat x`", "run:<br><code>cat x</code>", "run:\ncat x"},
        {"[site](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>", "site"},
        {"[**Settings → On-device model**](settings:On-device model)",
         "<a href=\"settings:On-device model\"><b>Settings → On-device model</b></a>", "Settings → On-device model"},
        {"[bad](javascript:alert(1))", "bad)", "bad)"},
        {"[x](\"><img src=y>)", "x", "x"},
        {"[unclosed](https://example.com", "[unclosed](https://example.com", "[unclosed](https://example.com"},
    };
    // The texts are read as UTF-8 because one row holds an arrow outside ASCII; the Markdown is
    // printed to name a failing row.
    for (const auto &c : cases) {
        EXPECT_EQ(Help::markdownToHtml(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html)) << c.markdown;
        EXPECT_EQ(Help::markdownToPlainText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.plain)) << c.markdown;
    }
}
