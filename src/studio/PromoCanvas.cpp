#include "studio/PromoCanvas.h"

#include "studio/CanvasDrawing.h"
#include "studio/ScreenshotCanvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

// Texts are laid out once at a fixed reference width and drawn scaled to the
// canvas, so they wrap into the same lines at every size: font metrics alone
// don't scale exactly (advances and line heights are rounded per size).
struct PromoCanvas::Layout {
    PromoCanvasGeometry geometry;
    double scale = 1;   // canvas width ÷ reference width
    std::unique_ptr<QTextLayout> headline;
    std::unique_ptr<QTextLayout> subheadline;
    std::unique_ptr<QTextLayout> placeholder;
};

namespace {

constexpr double headlineFactor = 0.062;
constexpr double subheadlineFactor = 0.028;
constexpr double spacingFactor = 0.012;
constexpr double paddingFactor = 0.05;
constexpr double symbolFactor = 0.09;
constexpr double placeholderTextFactor = 0.025;
constexpr double referenceWidth = 2400;   // the widest preset

// The renderers' face, condensed: display type at these sizes reads as a
// headline, and a usual one fits the line of a landscape preset.
QFont promoFont(double pixelSize, QFont::Weight weight) {
    QFont font = CanvasDrawing::roundedFont(pixelSize, weight, CanvasDrawing::measuringDevice());
    font.setStretch(QFont::SemiCondensed);
    return font;
}

// The text as it is laid out (wrappedText starts a new line at a line break
// typed into the field). The block grows upwards from the bottom and is cut
// at the canvas's top, so of a very long text only its end can show, and no canvas holds
// more than a few thousand characters: beyond this many, only the end is laid
// out (wrapping a pasted document whole costs seconds per redraw), starting
// after a line break when there is one, else at a word, so the lines that
// show wrap as they would in the whole text.
constexpr qsizetype laidOutCharacters = 10'000;

QString laidOutText(const QString &text) {
    qsizetype start = 0;
    if (text.size() > laidOutCharacters) {
        start = text.size() - laidOutCharacters;
        const qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype space = text.indexOf(u' ', start);
        if (newline >= 0 && newline + 1 < text.size() && newline - start < laidOutCharacters / 2)
            start = newline + 1;
        else if (space >= 0 && space + 1 < text.size() && space - start < laidOutCharacters / 2)
            start = space + 1;
        if (text.at(start).isLowSurrogate()) ++start;   // never half a character
    }
    return text.mid(start);
}

Qt::Alignment textAlignment(HeadlineAlignment alignment) {
    switch (alignment) {
    case HeadlineAlignment::leading: return Qt::AlignLeft;
    case HeadlineAlignment::center: return Qt::AlignHCenter;
    case HeadlineAlignment::trailing: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

}

PromoCanvas::PromoCanvas(PromoGraphicProject project) : m_project(std::move(project)), m_artwork(m_project.artwork()) {}

PromoCanvas::PromoCanvas(PromoGraphicProject project, std::optional<QImage> artwork)
    : m_project(std::move(project)), m_artwork(std::move(artwork)) {
    if (m_artwork && m_artwork->isNull()) m_artwork.reset();
}

QString PromoCanvas::placeholderText() { return QStringLiteral("Import hero art or drop an image here"); }
QString PromoCanvas::missingText() { return QStringLiteral("The artwork's image file is missing: the Image generation card names it"); }

QSize PromoCanvas::artworkSizeFor(QSize size) {
    if (size.isEmpty()) return size;
    double scale = 0;
    for (const auto preset : allCases<PromoPreset>()) {
        const QSize canvas = pixelSize(preset);
        scale = std::max({scale, double(canvas.width()) / size.width(), double(canvas.height()) / size.height()});
    }
    if (scale >= 1) return size;
    return QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
}

PromoCanvas::Layout PromoCanvas::layout(QSizeF size) const {
    Layout result;
    PromoCanvasGeometry &g = result.geometry;
    const double W = size.width();
    const double H = size.height();
    const double k = W / referenceWidth;
    result.scale = k;
    g.canvas = size;
    g.headlineSize = W * headlineFactor;
    g.subheadlineSize = W * subheadlineFactor;
    g.spacing = W * spacingFactor;
    g.padding = W * paddingFactor;
    g.textWidth = std::max(0.0, W - 2 * g.padding);

    // The text block grows upwards from the bottom padding; an empty text
    // takes no line and no spacing.
    const auto *device = CanvasDrawing::measuringDevice();
    const Qt::Alignment alignment = textAlignment(m_project.alignment());
    const double referenceTextWidth = referenceWidth * (1 - 2 * paddingFactor);
    g.showsHeadline = !m_project.headline.isEmpty();
    g.showsSubheadline = !m_project.subheadline.isEmpty();
    double headlineHeight = 0;
    double subheadlineHeight = 0;
    if (g.showsHeadline) {
        result.headline = CanvasDrawing::wrappedText(
            laidOutText(m_project.headline), promoFont(referenceWidth * headlineFactor, QFont::Bold),
            referenceTextWidth, device, alignment);
        headlineHeight = CanvasDrawing::height(*result.headline) * k;
    }
    if (g.showsSubheadline) {
        result.subheadline = CanvasDrawing::wrappedText(
            laidOutText(m_project.subheadline), promoFont(referenceWidth * subheadlineFactor, QFont::Medium),
            referenceTextWidth, device, alignment);
        subheadlineHeight = CanvasDrawing::height(*result.subheadline) * k;
    }
    const double gap = g.showsHeadline && g.showsSubheadline ? g.spacing : 0;
    const double bottom = H - g.padding;
    const double top = bottom - headlineHeight - gap - subheadlineHeight;
    g.headlineBox = QRectF(g.padding, top, g.textWidth, headlineHeight);
    g.subheadlineBox = QRectF(g.padding, bottom - subheadlineHeight, g.textWidth, subheadlineHeight);
    g.textBlock = QRectF(g.padding, top, g.textWidth, bottom - top);

    g.showsPlaceholder = !m_artwork;
    g.symbolSize = W * symbolFactor;
    g.placeholderTextSize = W * placeholderTextFactor;
    if (g.showsPlaceholder) {
        // Artwork the project names whose file isn't there says which file, and where, in lines
        // that keep clear of the canvas's edges.
        const bool missing = m_project.artworkData.isMissing();
        const double margin = missing ? referenceWidth * 0.08 : 0;
        result.placeholder = CanvasDrawing::wrappedText(
            missing ? missingText() : placeholderText(),
            promoFont(referenceWidth * placeholderTextFactor, QFont::DemiBold), referenceWidth - 2 * margin, device);
        const QSizeF symbol = CanvasDrawing::sparklesStackSize(g.symbolSize);
        const double lineHeight = CanvasDrawing::height(*result.placeholder) * k;
        const double stackHeight = symbol.height() + placeholderSpacing + lineHeight;
        // Centred on the canvas, unless the texts reach that high: then
        // centred in the room above them, so the headline never covers it.
        const bool texts = g.showsHeadline || g.showsSubheadline;
        const double room = texts ? g.textBlock.top() - g.spacing : H;
        const double stackTop = std::max(0.0, std::min((H - stackHeight) / 2, (room - stackHeight) / 2));
        g.symbolBox = QRectF((W - symbol.width()) / 2, stackTop, symbol.width(), symbol.height());
        g.placeholderLine = QRectF(margin * k, g.symbolBox.bottom() + placeholderSpacing, W - 2 * margin * k, lineHeight);
    }
    return result;
}

PromoCanvasGeometry PromoCanvas::geometry(QSizeF size) const { return layout(size).geometry; }

void PromoCanvas::paint(QPainter &painter, QSizeF size) const {
    const Layout lay = layout(size);
    const QRectF canvas(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.setClipRect(canvas);

    // Top-leading to bottom-trailing in the canvas's own units, so the
    // colours meet along the other diagonal whatever the aspect.
    const auto &palette = m_project.palette();
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, palette.top.toQColor());
    gradient.setColorAt(1, palette.bottom.toQColor());
    painter.fillRect(canvas, gradient);

    if (m_artwork) {
        painter.save();
        painter.setOpacity(artworkOpacity);
        CanvasDrawing::drawCovering(painter, *m_artwork, canvas);
        painter.restore();
    }
    paintShade(painter, canvas);
    paintTexts(painter, lay);
    if (lay.geometry.showsPlaceholder) paintPlaceholder(painter, lay);
    painter.restore();
}

void PromoCanvas::paintShade(QPainter &painter, const QRectF &canvas) const {
    QLinearGradient shade(canvas.topLeft(), canvas.bottomLeft());
    const QColor dark = QColor::fromRgbF(0, 0, 0, float(shadeOpacity));
    shade.setColorAt(0, dark);
    shade.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0));
    shade.setColorAt(1, dark);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(canvas, shade);
    painter.restore();
}

void PromoCanvas::paintTexts(QPainter &painter, const Layout &lay) const {
    const PromoCanvasGeometry &g = lay.geometry;
    const QColor colour = m_project.textColor().toQColor();
    if (lay.headline) {
        painter.setPen(colour);
        CanvasDrawing::drawScaled(painter, *lay.headline, g.headlineBox.topLeft(), lay.scale);
    }
    if (lay.subheadline) {
        painter.setPen(CanvasDrawing::withOpacity(colour, subheadlineOpacity));
        CanvasDrawing::drawScaled(painter, *lay.subheadline, g.subheadlineBox.topLeft(), lay.scale);
    }
}

void PromoCanvas::paintPlaceholder(QPainter &painter, const Layout &lay) const {
    const PromoCanvasGeometry &g = lay.geometry;
    CanvasDrawing::drawSparklesStack(painter, g.symbolBox, QColor::fromRgbF(1, 1, 1, 0.75f));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    CanvasDrawing::drawScaled(painter, *lay.placeholder, g.placeholderLine.topLeft(), lay.scale);
}

QImage PromoCanvas::render(QSize size) const {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (image.isNull()) return image;   // too large to allocate
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter, QSizeF(image.size()));
    painter.end();
    return image;
}

std::optional<QByteArray> PromoCanvas::renderPNG() const { return encodePNG(renderFullSize()); }
