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

// Draws `area` of the backdrop of a widget of `size` device pixels, with an
// opaque `window` colour, into `strip` (from its top-left corner).
void drawBackdrop(QImage &strip, QSize size, QRect area, QColor window, QColor accent) {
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
    for (int y = 0; y < area.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(strip.scanLine(y));
        long position = std::lround(((area.left() + 0.5) * width + (area.top() + y + 0.5) * height) * scale * 65536);
        for (int x = 0; x < area.width(); ++x, position += step) row[x] = colours[size_t(std::clamp<long>(position >> 16, 0, steps - 1))];
    }
}

}

BackgroundGradient::BackgroundGradient(QWidget *parent) : QWidget(parent) {}

void BackgroundGradient::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    const QColor accent = TextStyle::accent(palette());
    if (window.alpha() == 255) {
        // The exposed part is drawn band by band into one small image that every
        // backdrop shares: no gradient fill, and no picture of the whole window kept.
        static QImage strip(2048, 64, QImage::Format_RGB32);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        const QRect exposed = QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio).toAlignedRect() &
                              QRect(QPoint(), pixels);
        if (!strip.isNull()) {
            for (int top = exposed.top(); top <= exposed.bottom(); top += strip.height()) {
                for (int left = exposed.left(); left <= exposed.right(); left += strip.width()) {
                    const QRect band = QRect(left, top, strip.width(), strip.height()) & exposed;
                    drawBackdrop(strip, pixels, band, window, accent);
                    painter.drawImage(QRectF(QPointF(band.topLeft()) / ratio, QSizeF(band.size()) / ratio), strip,
                                      QRectF(QPointF(), QSizeF(band.size())));
                }
            }
            return;
        }
    }
    // A see-through window colour (blended as painted), or no memory for the band.
    painter.fillRect(rect(), window);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    for (const double t : {0.0, 0.5, 1.0}) {
        QColor colour = accent;
        colour.setAlphaF(washAlpha(t));
        gradient.setColorAt(t, colour);
    }
    painter.fillRect(rect(), gradient);
}
