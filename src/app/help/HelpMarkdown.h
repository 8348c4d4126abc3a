#pragma once

#include <QString>

// The inline Markdown of the help pages: **bold**, *italic*, `code`, [label](link) and line
// breaks. Everything else is text: it is HTML-escaped, so a page can never inject markup.
// A marker without its closing partner stays as typed. Links keep only the schemes the help
// window handles (https, http and settings:<tab name>); any other link shows its label only.
namespace Help {

QString markdownToHtml(const QString &markdown);
QString markdownToPlainText(const QString &markdown);

}  // namespace Help
