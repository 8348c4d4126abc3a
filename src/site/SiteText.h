#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

// The text rules every page of a generated site shares.
namespace SiteText {

// Makes a text safe as element text and as a double-quoted attribute value:
// "&", then "<", ">" and the double quote become entities, and characters a
// page can't hold (NUL and other control characters, lone surrogates,
// noncharacters: TextUnits::markupSafe) are dropped. Nothing else changes.
QString htmlEscaped(QStringView text);

// An address as a link field holds it, without what can't stand in one: every
// control character (line breaks and tabs included), line and paragraph
// separators, and white space at the ends.
QString cleanAddress(const QString &url);
// Whether `url` holds, wherever it stands, a control character (tabs and line
// breaks included), a line or paragraph separator, or a character markup can't hold.
bool holdsAddressControl(const QString &url);

// A link target a page may carry: http, https and mailto addresses and
// relative ones are kept as they stand; any other scheme (javascript:, data:,
// file:, …, however spelt) gives an empty text.
QString safeLink(const QString &url);

// A path inside the site from the folder of the page that links to it and
// the link as the page writes it: ("de-DE", "../assets/icon.png") gives
// "assets/icon.png".
QString sitePath(const QString &pageFolder, const QString &relative);

// A slug for a file or folder name: the slug of `text` (makeSlug), cut to at
// most maxSlugBytes of UTF-8 at a character boundary, with no "-" at its end.
// May be empty.
QString pathSlug(const QString &text);
inline constexpr int maxSlugBytes = 200;

// A page title of escaped parts: those that aren't blank, joined by " — ".
// An empty subtitle leaves the app name alone, never "Name — ".
QString pageTitle(std::initializer_list<QString> parts);

// The first `count` characters (grapheme clusters, as a reader counts them) of a text.
QString leading(const QString &text, qsizetype count);

}
