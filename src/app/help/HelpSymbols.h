#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons for the symbol names of the help topics and cards, through the application's icon
// map (ui/SymbolIcon). The few symbols only the manual uses borrow the icon of a symbol of
// like meaning from that map.
namespace Help {

// The icon for a symbol in `tint` (the text colour when invalid); null when none is known.
QIcon symbolIcon(const QString &symbol, const QColor &tint = {});

// The symbol recoloured in `tint`, `size` device-independent pixels square. Without an icon
// for it, a tinted disc with "i" (or "!" for warnings) is drawn instead, so an info card
// never loses its mark.
QPixmap tintedSymbol(const QString &symbol, const QColor &tint, int size, qreal devicePixelRatio);

}  // namespace Help
