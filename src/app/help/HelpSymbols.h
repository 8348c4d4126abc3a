#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons for the symbol names the help pages use, taken from the desktop's icon theme.
namespace Help {

// The themed icon standing in for a symbol; null when the theme has none.
QIcon symbolIcon(const QString &symbol);

// The symbol recoloured in `tint`, `size` device-independent pixels square. When the theme
// has no icon for it, a tinted disc with "i" (or "!" for warnings) is drawn instead, so an
// info card never loses its mark.
QPixmap tintedSymbol(const QString &symbol, const QColor &tint, int size, qreal devicePixelRatio);

}  // namespace Help
