#include "listing/views/ListingWidgets.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QPushButton>

namespace {
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }
}

namespace ListingColors {
QColor red(const QPalette &palette) { return TextStyle::failure(palette); }
QColor orange(const QPalette &palette) { return TextStyle::warning(palette); }
QColor yellow(const QPalette &palette) { return isDark(palette) ? QColor(0xff, 0xd6, 0x0a) : QColor(0xa1, 0x7c, 0x00); }
QColor green(const QPalette &palette) { return TextStyle::success(palette); }
QColor blue(const QPalette &palette) { return isDark(palette) ? QColor(0x64, 0xa8, 0xff) : QColor(0x1a, 0x66, 0xd1); }
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}
}

QPushButton *symbolButton(const QString &symbol, const QString &text, QWidget *parent) {
    auto *button = new QPushButton(SymbolIcon::icon(symbol), text, parent);
    button->setProperty("symbol", symbol);
    button->setAutoDefault(false);
    return button;
}

void makeProminent(QPushButton *button) {
    QPalette palette = button->palette();
    const QColor accent = TextStyle::accent(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, accent);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    // A disabled default action keeps a faint accent and dimmed text, so it
    // doesn't read as clickable.
    // The style drops transparency from the fill, so the faint colours are mixed
    // with the window's own.
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    palette.setColor(QPalette::Disabled, QPalette::Button, TextStyle::blend(accent, window, 0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TextStyle::blend(text, window, 0.6));
    button->setPalette(palette);
    const QString symbol = button->property("symbol").toString();
    if (!symbol.isEmpty()) button->setIcon(SymbolIcon::icon(symbol, text));
}
