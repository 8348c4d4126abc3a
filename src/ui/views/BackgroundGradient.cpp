#include "ui/views/BackgroundGradient.h"

#include "ui/views/TextStyle.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The wash's opacity along the diagonal, t from 0 (top leading) to 1 (bottom trailing).
double washAlpha(double t) { return t < 0.5 ? 0.18 + (0.04 - 0.18) * (t / 0.5) : 0.04 * (1 - (t - 0.5) / 0.5); }

// The backdrop of `size` device pixels with an opaque `window` colour.
QImage drawBackdrop(QSize size, QColor window, QColor accent) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    // The colour at each of `steps` points along the diagonal, the wash laid over the window colour.
    constexpr int steps = 1024;
    std::array<QRgb, steps> colours;
    for (int i = 0; i < steps; ++i) {
        const double alpha = washAlpha(double(i) / (steps - 1));
        const auto mix = [alpha](int under, int over) { return int(std::lround(under + (over - under) * alpha)); };
        colours[size_t(i)] = qRgb(mix(window.red(), accent.red()), mix(window.green(), accent.green()), mix(window.blue(), accent.blue()));
    }
    // t is the pixel centre's position projected onto the diagonal from the top-left to the
    // bottom-right corner: along a row it grows by a fixed step, kept here in 16.16 fixed point.
    const double width = size.width(), height = size.height();
    const double scale = (steps - 1) / (width * width + height * height);
    const auto step = std::lround(width * scale * 65536);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        long position = std::lround((0.5 * width + (y + 0.5) * height) * scale * 65536);
        for (int x = 0; x < size.width(); ++x, position += step) row[x] = colours[size_t(std::clamp<long>(position >> 16, 0, steps - 1))];
    }
    return image;
}

// A backdrop drawn: screens of one window share their size and colours.
struct Cached {
    QSize size;
    qreal ratio = 0;
    QRgb window = 0;
    QRgb accent = 0;
    QImage image;
    bool fits(QSize s, qreal r, QRgb w, QRgb a) const { return size == s && ratio == r && window == w && accent == a; }
};

// The two backdrops painted last (say the main window's and another window's), the latest first.
const QImage &backdrop(QSize pixels, qreal ratio, QColor window, QColor accent) {
    static std::array<Cached, 2> cache;
    if (!cache[0].fits(pixels, ratio, window.rgba(), accent.rgba())) {
        std::swap(cache[0], cache[1]);
        if (!cache[0].fits(pixels, ratio, window.rgba(), accent.rgba())) {
            cache[0] = {pixels, ratio, window.rgba(), accent.rgba(), drawBackdrop(pixels, window, accent)};
            cache[0].image.setDevicePixelRatio(ratio);
        }
    }
    return cache[0].image;
}

}

BackgroundGradient::BackgroundGradient(QWidget *parent) : QWidget(parent) {}

void BackgroundGradient::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    const QColor accent = TextStyle::accent(palette());
    if (window.alpha() == 255) {
        const qreal ratio = devicePixelRatioF();
        const QImage &image = backdrop((QSizeF(size()) * ratio).toSize(), ratio, window, accent);
        if (!image.isNull()) {
            const QRect exposed = event->rect();
            painter.drawImage(exposed, image, QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio).toRect());
            return;
        }
    }
    // A see-through window colour (blended as painted), or a size no image can hold.
    painter.fillRect(rect(), window);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    for (const double t : {0.0, 0.5, 1.0}) {
        QColor colour = accent;
        colour.setAlphaF(washAlpha(t));
        gradient.setColorAt(t, colour);
    }
    painter.fillRect(rect(), gradient);
}
