#pragma once

#include "studio/ScreenshotCanvas.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

// The studios' live preview: a composition fitted to its preset's aspect in
// the space it is given, clipped to rounded corners (24) over a soft shadow.
// It draws whatever its renderer paints at the fitted pixel size, once per
// paint at most and only when the composition or that size changed: a change
// only asks for a paint, so edits that come faster than frames render the
// latest composition once. Drops go to
// the URL handler when one is set (it answers whether it took them), else the
// first item's picture goes to the image handler.
class CanvasPreview : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPreview(QWidget *parent = nullptr);

    using Renderer = std::function<QImage(QSize pixels)>;

    void setCanvas(std::optional<ScreenshotCanvas> canvas, QSize presetSize);
    // Nothing is drawn without a renderer.
    void setRenderer(Renderer render, QSize presetSize);
    void setDropHandler(std::function<bool(const QImage &)> onDrop) { m_onDrop = std::move(onDrop); }
    void setUrlDropHandler(std::function<bool(const QList<QUrl> &)> onDrop) { m_onUrlDrop = std::move(onDrop); }
    // The rectangle the composition takes inside the widget.
    QRectF previewRect() const;
    // Largest rectangle of `aspect` (width / height) inside `space`, centred.
    static QSizeF fitted(double aspect, QSizeF space);

Q_SIGNALS:
    // The composition was drawn afresh, at `pixels`.
    void rendered(QSize pixels);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Renderer m_render;
    QSize m_presetSize{1290, 2796};
    QImage m_cache;
    std::function<bool(const QImage &)> m_onDrop;
    std::function<bool(const QList<QUrl> &)> m_onUrlDrop;
};
