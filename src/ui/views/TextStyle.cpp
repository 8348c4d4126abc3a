/*
 * Derives fonts from the application's font and colours from a caller's palette, keeping no state,
 * so each call reads the settings as they are then. The named fonts share one helper for size and
 * weight, and the status colours choose between two fixed shades by how light the window colour
 * is. The label functions write into the label's own palette.
 */
#include "ui/views/TextStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A font sized in pixels reports a point size of -1, so 10 points stand in as the base. The floor
// of 8 wins over small factors: at 9 points, caption's 0.8 gives 7.2, which becomes 8.
QFont scaled(double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(std::max(8.0, base * factor));
    font.setWeight(weight);
    return font;
}

bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

}

namespace TextStyle {

QFont largeTitle() { return scaled(2.0, QFont::Bold); }
QFont title2() { return scaled(1.3, QFont::Bold); }
QFont headline() { return scaled(1.0, QFont::DemiBold); }
QFont body() { return scaled(1.0); }
QFont callout() { return scaled(0.93); }
QFont subheadline() { return scaled(0.87, QFont::DemiBold); }
QFont caption() { return scaled(0.8); }

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

QFont semibold(QFont font) { return weighted(std::move(font), QFont::DemiBold); }

int lineHeight(const QFont &font) { return int(std::ceil(QFontMetricsF(font).height())); }

QColor secondary(const QPalette &palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.62);
    return color;
}

QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

// Mixes each channel by itself and ignores both alphas: red 1.0 over 0.2 at a share of 0.25 gives
// 0.4. `share` is not clamped.
QColor blend(const QColor &color, const QColor &base, double share) {
    const auto mix = [share](double a, double b) { return a * share + b * (1.0 - share); };
    return QColor::fromRgbF(float(mix(color.redF(), base.redF())), float(mix(color.greenF(), base.greenF())),
                            float(mix(color.blueF(), base.blueF())));
}

QColor success(const QPalette &palette) { return isDark(palette) ? QColor(0x4c, 0xd9, 0x64) : QColor(0x1e, 0x8e, 0x3e); }
QColor failure(const QPalette &palette) { return isDark(palette) ? QColor(0xff, 0x6b, 0x61) : QColor(0xc6, 0x28, 0x28); }
QColor warning(const QPalette &palette) { return isDark(palette) ? QColor(0xff, 0xb3, 0x40) : QColor(0xd9, 0x6c, 0x00); }

void setForeground(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

void makeSecondary(QLabel *label) {
    // From the surroundings, not the label's own palette: a label tinted green before stays no shade of green.
    const QWidget *around = label->parentWidget();
    // A label without a parent falls back to the application's palette for its class.
    setForeground(label, secondary(around ? around->palette() : QApplication::palette(label)));
}

}
