/*
 * Maps semantic tints to concrete colours for a given palette, choosing the dark or light variant
 * by the window background; Secondary and Accent come from the palette itself.
 */
#include "search/Tint.h"

QColor tintColor(Tint tint, const QPalette &palette) {
    // Lightness runs from 0 to 255, so this splits it in half.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (tint) {
    case Tint::Secondary: {
        auto color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.55);
        return color;
    }
    case Tint::Blue: return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x6e, 0xdb);
    case Tint::Green: return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x1f, 0x9d, 0x45);
    case Tint::Orange: return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xd9, 0x73, 0x00);
    case Tint::Red: return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x2c, 0x22);
    case Tint::Purple: return dark ? QColor(0xbf, 0x5a, 0xf2) : QColor(0x95, 0x3d, 0xc4);
    case Tint::Yellow: return dark ? QColor(0xff, 0xd6, 0x0a) : QColor(0xb8, 0x8a, 0x00);
    case Tint::Accent: return palette.color(QPalette::Highlight);
    }
    // Reached only by a value outside the enumerators.
    return palette.color(QPalette::WindowText);
}
