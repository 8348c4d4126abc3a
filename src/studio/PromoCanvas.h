#pragma once

#include "store/PromoGraphicProject.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// Where everything of one promo graphic lies at one canvas size. Every length
// is a fraction of the width W (the height never changes a measure), except
// the placeholder's fixed 8 between its symbol and its line.
struct PromoCanvasGeometry {
    QSizeF canvas;
    double headlineSize = 0;     // W × 0.062
    double subheadlineSize = 0;  // W × 0.028
    double spacing = 0;          // W × 0.012 between headline and subheadline
    double padding = 0;          // W × 0.05 on every side of the text block
    double textWidth = 0;        // W less both paddings: where the texts wrap

    bool showsHeadline = false;       // the headline isn't empty (spaces count)
    bool showsSubheadline = false;
    QRectF headlineBox;               // full text width, its lines' height
    QRectF subheadlineBox;
    QRectF textBlock;                 // both boxes, bottom edge W × 0.05 above the canvas's

    bool showsPlaceholder = false;    // no artwork; centred, or above the texts when they reach the middle
    double symbolSize = 0;            // W × 0.09
    double placeholderTextSize = 0;   // W × 0.025
    QRectF symbolBox;
    QRectF placeholderLine;           // the whole canvas width
};

// The one renderer of a promo graphic: the palette's diagonal gradient, the
// artwork covering the canvas at 92 % opacity, a darkening shade at the top
// and bottom edges, the text block at the bottom (placed by the project's
// alignment), and the placeholder when there is no artwork. The studio's
// preview, its PNG export and the site's hero image all draw through it.
//
//   PromoCanvas canvas(project);
//   QImage hero = canvas.renderFullSize();   // exactly pixelSize(project.preset())
//   auto png = canvas.renderPNG();
//
// The artwork is decoded once, when the canvas is made; pass it decoded
// already when the caller keeps it.
class PromoCanvas {
public:
    explicit PromoCanvas(PromoGraphicProject project);
    PromoCanvas(PromoGraphicProject project, std::optional<QImage> artwork);

    const PromoGraphicProject &project() const { return m_project; }
    bool hasArtwork() const { return m_artwork.has_value(); }

    PromoCanvasGeometry geometry(QSizeF size) const;
    // Paints the graphic into `size` with its top-left corner at the
    // painter's origin; a QImage device gives the measures geometry() names.
    void paint(QPainter &painter, QSizeF size) const;
    // The graphic at exactly `size` pixels, opaque, whatever the screen's scale.
    QImage render(QSize size) const;
    QImage renderFullSize() const { return render(pixelSize(m_project.preset())); }
    // PNG bytes of the full-size render; nothing when rendering or encoding fails.
    std::optional<QByteArray> renderPNG() const;

    static QString placeholderText();   // "Import hero art or drop an image here"
    static QString missingText();       // in its place when the artwork's file is missing
    // The size artwork of `size` needs to cover the largest preset pixel for
    // pixel: `size` itself when it is no larger, else scaled down, aspect kept.
    static QSize artworkSizeFor(QSize size);

    static constexpr double artworkOpacity = 0.92;
    static constexpr double shadeOpacity = 0.35;
    static constexpr double subheadlineOpacity = 0.85;
    static constexpr double placeholderSpacing = 8;

private:
    struct Layout;
    Layout layout(QSizeF size) const;
    void paintShade(QPainter &painter, const QRectF &canvas) const;
    void paintTexts(QPainter &painter, const Layout &layout) const;
    void paintPlaceholder(QPainter &painter, const Layout &layout) const;

    PromoGraphicProject m_project;
    std::optional<QImage> m_artwork;
};
