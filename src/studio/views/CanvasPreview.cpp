/*
 * Draws a composition through a stored renderer and keeps the resulting image until the
 * composition or its pixel size changes. The setters replace the renderer and empty the cache, and
 * the next paint fills it again at the fitted size. A drop goes to the URL handler or, decoded, to
 * the image handler, and is accepted when that handler returns true.
 */
#include "studio/views/CanvasPreview.h"

#include "studio/CanvasDrawing.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

CanvasPreview::CanvasPreview(QWidget *parent) : QWidget(parent) {
    setAcceptDrops(true);
    setMinimumSize(200, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CanvasPreview::setCanvas(std::optional<ScreenshotCanvas> canvas, QSize presetSize) {
    Renderer render;
    // The lambda owns its canvas, so later paints don't depend on the caller's; without a canvas
    // the renderer stays empty and paintEvent returns at once.
    if (canvas) render = [canvas = std::move(*canvas)](QSize pixels) { return canvas.render(pixels); };
    setRenderer(std::move(render), presetSize);
}

void CanvasPreview::setRenderer(Renderer render, QSize presetSize) {
    m_render = std::move(render);
    m_presetSize = presetSize;
    m_cache = QImage();
    update();
}

// Tries the full height first: aspect 0.5 in 300 x 400 gives 200 x 400, but in 100 x 400 that is
// too wide, so the width decides and gives 100 x 200.
QSizeF CanvasPreview::fitted(double aspect, QSizeF space) {
    if (aspect * space.height() <= space.width()) return {aspect * space.height(), space.height()};
    return {space.width(), space.width() / aspect};
}

QRectF CanvasPreview::previewRect() const {
    // Room for the shadow below.
    const QSizeF space(width(), std::max(0, height() - 24));
    const QSizeF size = fitted(double(m_presetSize.width()) / m_presetSize.height(), space);
    return QRectF((width() - size.width()) / 2, (space.height() - size.height()) / 2, size.width(), size.height());
}

void CanvasPreview::paintEvent(QPaintEvent *) {
    if (!m_render) return;
    const QRectF rect = previewRect();
    if (rect.width() < 2 || rect.height() < 2) return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (rect.size() * ratio).toSize();
    // An emptied cache has size 0 x 0 and so fails this test; a renderer that returns another size
    // than asked for would run again on each paint.
    if (m_cache.size() != pixels) {
        // Rendered at the scaled size, so it is the full composition drawn small.
        m_cache = m_render(pixels);
        m_cache.setDevicePixelRatio(ratio);
        Q_EMIT rendered(pixels);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 24, 24);
    // Drawn before the clip is set, since the shadow falls outside the rounded shape.
    CanvasDrawing::drawShadow(painter, clip, 18, QPointF(0, 8), 0.25);
    painter.setClipPath(clip);
    painter.drawImage(rect.topLeft(), m_cache);
}

void CanvasPreview::dragEnterEvent(QDragEnterEvent *event) {
    const QMimeData *data = event->mimeData();
    if (data->hasUrls() || (m_onDrop && data->hasImage())) event->acceptProposedAction();
}

void CanvasPreview::dropEvent(QDropEvent *event) {
    const QMimeData *data = event->mimeData();
    if (m_onUrlDrop) {
        if (data->hasUrls() && m_onUrlDrop(data->urls()))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    QImage image;
    if (data->hasUrls()) {
        // Only the first item counts.
        const QUrl first = data->urls().value(0);
        if (first.isLocalFile()) {
            QImageReader reader(first.toLocalFile());
            // Applies the orientation stored in the picture's metadata, so a rotated photo arrives
            // upright.
            reader.setAutoTransform(true);
            image = reader.read();
        }
    } else if (data->hasImage()) {
        image = qvariant_cast<QImage>(data->imageData());
    }
    if (!image.isNull() && m_onDrop && m_onDrop(image))
        event->acceptProposedAction();
    else
        event->ignore();
}
