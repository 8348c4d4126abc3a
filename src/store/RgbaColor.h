#pragma once

#include <QColor>

// A colour as the store keeps it: sRGB components and opacity from 0 to 1 as
// doubles, so a value written is the value read back.
struct RgbaColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // For painting. QColor keeps 16 bits per channel.
    QColor toQColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }
    static RgbaColor fromQColor(const QColor &color) {
        const auto rgb = color.toRgb();
        return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    }

    // Into a record that keeps the components as four fields.
    void assignTo(double &r, double &g, double &b, double &a) const {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }

    friend bool operator==(const RgbaColor &, const RgbaColor &) = default;
};
