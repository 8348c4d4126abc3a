#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The one map from the symbol names the screens use ("house.fill",
// "key.fill", …) to icons of the desktop's icon theme, with Adwaita (a
// dependency) as the fallback theme. Symbolic theme icons are drawn in one
// colour; icon() repaints them in the given tint so they read on light and
// dark palettes alike.
namespace SymbolIcon {

// The freedesktop icon name for a symbol, or an empty text for a name the map
// does not know.
QString themeName(const QString &symbol);

// The icon of a symbol, painted in `tint` (the palette's text colour when
// invalid). A symbol the map or the theme does not know gives a null icon.
QIcon icon(const QString &symbol, const QColor &tint = {});

}
