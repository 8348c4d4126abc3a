/*
 * Supplies the listing screens' colours and symbol buttons. Red, orange and green come from the
 * shared text style; yellow and blue are chosen here for dark or light windows.
 */
#include "listing/views/ListingWidgets.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QPushButton>

namespace {
// Dark means a window colour below half lightness.
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }
}

namespace ListingColors {
QColor red(const QPalette &palette) { return TextStyle::failure(palette); }
QColor orange(const QPalette &palette) { return TextStyle::warning(palette); }
QColor yellow(const QPalette &palette) { return isDark(palette) ? QColor(0xff, 0xd6, 0x0a) : QColor(0xa1, 0x7c, 0x00); }
QColor green(const QPalette &palette) { return TextStyle::success(palette); }
QColor blue(const QPalette &palette) { return isDark(palette) ? QColor(0x64, 0xa8, 0xff) : QColor(0x1a, 0x66, 0xd1); }
// Works on a copy; alpha runs from 0, clear, to 1, opaque.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}
}

QPushButton *symbolButton(const QString &symbol, const QString &text, QWidget *parent) {
    auto *button = new QPushButton(SymbolIcon::icon(symbol), text, parent);
    button->setProperty("symbol", symbol);
    // Enter in a dialog won't trigger it merely through focus.
    button->setAutoDefault(false);
    return button;
}
