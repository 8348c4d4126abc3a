#pragma once

#include "studio/ScreenshotCanvas.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// The studio's live preview: the composition fitted to the preset's aspect
// in the space it is given, clipped to rounded corners (24) over a soft
// shadow. It accepts a dropped image or image file and hands the first
// item's picture to `onDrop`, which answers whether it was taken.
class CanvasPreview : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPreview(QWidget *parent = nullptr);

    void setCanvas(std::optional<ScreenshotCanvas> canvas, QSize presetSize);
    void setDropHandler(std::function<bool(const QImage &)> onDrop) { m_onDrop = std::move(onDrop); }
    // The rectangle the composition takes inside the widget.
    QRectF previewRect() const;
    // Largest rectangle of `aspect` (width / height) inside `space`, centred.
    static QSizeF fitted(double aspect, QSizeF space);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::optional<ScreenshotCanvas> m_canvas;
    QSize m_presetSize{1290, 2796};
    QImage m_cache;
    std::function<bool(const QImage &)> m_onDrop;
};
