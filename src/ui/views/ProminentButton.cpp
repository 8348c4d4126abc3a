/*
 * Recolours a button through its own palette, once per call, from the colours that palette holds
 * at that moment.
 */
#include "ui/views/ProminentButton.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QPushButton>

void makeProminent(QPushButton *button) {
    QPalette palette = button->palette();
    const QColor accent = TextStyle::accent(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    // Both groups, so the button keeps its fill when its window loses the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, accent);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    // The style drops transparency from the fill, so the faint colours are
    // mixed with the window's own.
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    palette.setColor(QPalette::Disabled, QPalette::Button, TextStyle::blend(accent, window, 0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TextStyle::blend(text, window, 0.6));
    button->setPalette(palette);
    // Read now, so "symbol" must be set before the call; without it the button's icon stays as it
    // is.
    const QString symbol = button->property("symbol").toString();
    if (!symbol.isEmpty()) button->setIcon(SymbolIcon::icon(symbol, text));
}
