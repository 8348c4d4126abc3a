#include "studio/ScreenshotCanvas.h"

#include "studio/CanvasDrawing.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

CanvasPresetMeasures CanvasPresetMeasures::of(CanvasPreset preset) {
    switch (preset) {
    case CanvasPreset::iPhone69:
    case CanvasPreset::iPhone65: return {0.09, 6.0 / 13.0, true};
    case CanvasPreset::iPad13: return {0.05, 6.0 / 13.0, false};
    case CanvasPreset::macBook: return {0.025, 1.6, false};
    }
    return {0.09, 6.0 / 13.0, true};
}

// The texts are laid out once, at the preset's full pixel width, and drawn
// scaled to the canvas: so every picture of a project, from the export to the
// smallest preview, has the same lines in the same places (fonts measured at
// each size would wrap differently, their advances being rounded per size).
struct ScreenshotCanvas::Layout {
    CanvasGeometry geometry;
    double scale = 1;   // canvas width ÷ the full pixel width
    std::unique_ptr<QTextLayout> headline;
    std::unique_ptr<QTextLayout> subheadline;
};

namespace {

constexpr double screenshotHeadlineFactor = 0.07;
constexpr double screenshotSubheadlineFactor = 0.032;
constexpr double sidePaddingFactor = 0.08;
constexpr double verticalPaddingFactor = 0.06;
constexpr double lineSpacingFactor = 0.015;
constexpr double framedScreenFactor = 0.66;
constexpr double bareScreenFactor = 0.86;
constexpr double bezelExtraFactor = 0.025;
constexpr double screenCornerFactor = 0.85;
constexpr double subheadlineOpacity = 0.85;

QRectF centredRect(QPointF centre, QSizeF size) {
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

}

ScreenshotCanvas::ScreenshotCanvas(ScreenshotProject project, std::optional<QString> headlineOverride,
                                   std::optional<QString> subheadlineOverride)
    : m_project(std::move(project)), m_headlineOverride(std::move(headlineOverride)),
      m_subheadlineOverride(std::move(subheadlineOverride)), m_screenshot(m_project.screenshotImage()),
      m_background(m_project.backgroundImage()) {}

ScreenshotCanvas::ScreenshotCanvas(ScreenshotProject project, Pictures pictures, std::optional<QString> headlineOverride,
                                   std::optional<QString> subheadlineOverride)
    : m_project(std::move(project)), m_headlineOverride(std::move(headlineOverride)),
      m_subheadlineOverride(std::move(subheadlineOverride)), m_screenshot(std::move(pictures.screenshot)),
      m_background(std::move(pictures.background)) {}

QString ScreenshotCanvas::headline() const { return m_headlineOverride.value_or(m_project.headline); }
QString ScreenshotCanvas::subheadline() const { return m_subheadlineOverride.value_or(m_project.subheadline); }
QString ScreenshotCanvas::placeholderTitle() { return QStringLiteral("Drop a screenshot"); }
QString ScreenshotCanvas::placeholderHint() { return QStringLiteral("or click \"Choose screenshot\u2026\""); }
QString ScreenshotCanvas::missingTitle() { return QStringLiteral("The screenshot's image file is missing"); }
QString ScreenshotCanvas::missingHint() { return QStringLiteral("The Source card names it"); }

ScreenshotCanvas::Layout ScreenshotCanvas::layout(QSizeF size) const {
    Layout result;
    CanvasGeometry &g = result.geometry;
    const double W = size.width();
    const double H = size.height();
    const auto preset = m_project.preset();
    const auto measures = CanvasPresetMeasures::of(preset);
    g.canvas = size;
    g.headlineSize = W * screenshotHeadlineFactor;
    g.subheadlineSize = W * screenshotSubheadlineFactor;
    g.sidePadding = W * sidePaddingFactor;
    g.verticalPadding = W * verticalPaddingFactor;
    g.lineSpacing = W * lineSpacingFactor;
    g.r = W * measures.cornerFactor;
    g.screenCorner = g.r * screenCornerFactor;
    g.screenWidth = W * (m_project.deviceFrame ? framedScreenFactor : bareScreenFactor);
    g.bezelWidth = g.screenWidth + W * bezelExtraFactor;
    g.islandSize = QSizeF(g.screenWidth * 0.28, g.screenWidth * 0.055);
    g.islandInset = g.screenWidth * 0.025;

    // The text block: headline always, subheadline only when it has text,
    // laid out on the full-size canvas W₀ × H₀ (so in its units, scaled by
    // k = W / W₀). Every decision about it is taken there, never at the drawn
    // size: a picture whose height is rounded must not wrap or cut otherwise.
    const QSizeF fullSize(pixelSize(preset));
    const double fullWidth = fullSize.width();
    const double k = W / fullWidth;
    result.scale = k;
    const double textWidth = fullWidth * (1 - 2 * sidePaddingFactor);
    const double spacing = fullWidth * lineSpacingFactor;
    const auto *device = CanvasDrawing::measuringDevice();
    const QFont headlineFont = CanvasDrawing::roundedFont(fullWidth * screenshotHeadlineFactor, QFont::Bold, device);
    const QFont subheadlineFont =
        CanvasDrawing::roundedFont(fullWidth * screenshotSubheadlineFactor, QFont::Medium, device);
    result.headline = CanvasDrawing::wrappedText(headline(), headlineFont, textWidth, device);
    const QString sub = subheadline();
    g.showsSubheadline = !sub.isEmpty();
    if (g.showsSubheadline) result.subheadline = CanvasDrawing::wrappedText(sub, subheadlineFont, textWidth, device);

    // Text that would crowd the device out of the full-size canvas is cut at
    // a line, its end replaced by "…": the subheadline first, then the headline.
    const double room =
        std::max(0.0, fullSize.height() * (1 - minDeviceShare) - 2 * fullWidth * verticalPaddingFactor);
    const double headlineHeight = CanvasDrawing::height(*result.headline);
    if (headlineHeight > room) {
        const int lines = CanvasDrawing::linesWithin(*result.headline, room);
        result.headline = CanvasDrawing::wrappedText(headline(), headlineFont, textWidth, device, lines);
        result.subheadline.reset();
        g.showsSubheadline = false;
        g.textCut = true;
    } else if (g.showsSubheadline && headlineHeight + spacing + CanvasDrawing::height(*result.subheadline) > room) {
        const int lines = CanvasDrawing::linesWithin(*result.subheadline, room - headlineHeight - spacing);
        if (lines > 0) {
            result.subheadline = CanvasDrawing::wrappedText(sub, subheadlineFont, textWidth, device, lines);
        } else {
            result.subheadline.reset();
            g.showsSubheadline = false;
        }
        g.textCut = true;
    }
    double textHeight = CanvasDrawing::height(*result.headline);
    if (result.subheadline) textHeight += spacing + CanvasDrawing::height(*result.subheadline);
    const double blockHeight = std::min(H, textHeight * k + 2 * g.verticalPadding);
    const bool textOnTop = m_project.headlinePosition() == HeadlinePosition::top;
    g.textBlock = QRectF(0, textOnTop ? 0 : H - blockHeight, W, blockHeight);
    g.deviceArea = QRectF(0, textOnTop ? blockHeight : 0, W, H - blockHeight);

    if (!m_screenshot) return result;
    g.hasScreenshot = true;
    // The device's screen: of the preset's screen aspect, at most s wide, and
    // with the bezel's rim around it still inside the device area, so the
    // device never reaches the text block or leaves the canvas. Its height
    // leaves the text block's padding free, so centred in the device area it
    // (and its shadow) keeps half of it from the text and from the edge.
    const double rho = measures.screenAspect;
    const double rim = m_project.deviceFrame ? W * bezelExtraFactor / 2 : 0;
    const double margin = std::min(g.verticalPadding, g.deviceArea.height());
    const double screenWidth =
        std::max(0.0, std::min({g.screenWidth, W - 2 * rim, (g.deviceArea.height() - margin - 2 * rim) * rho}));
    const QPointF centre = g.deviceArea.center();
    g.fitRect = centredRect(centre, QSizeF(screenWidth, screenWidth / rho));

    // The screenshot fits inside the screen whole, its own aspect kept; the
    // bezel hugs it with the rim on every side.
    const QSizeF image = m_screenshot->size();
    const double scale = std::min(g.fitRect.width() / image.width(), g.fitRect.height() / image.height());
    g.screenBox = centredRect(centre, image * scale);
    if (g.screenBox.isEmpty()) return result;   // a canvas too small to hold a device
    const double boxWidth = g.screenBox.width();
    g.islandSize = QSizeF(boxWidth * 0.28, boxWidth * 0.055);
    g.islandInset = boxWidth * 0.025;
    if (m_project.deviceFrame) {
        g.bezel = g.screenBox.adjusted(-rim, -rim, rim, rim);
        // The island sits on a screen held upright.
        if (measures.island && g.screenBox.height() >= boxWidth)
            g.island = QRectF(g.screenBox.center().x() - g.islandSize.width() / 2, g.screenBox.top() + g.islandInset,
                              g.islandSize.width(), g.islandSize.height());
    }
    return result;
}

CanvasGeometry ScreenshotCanvas::geometry(QSizeF size) const { return layout(size).geometry; }

QStringList ScreenshotCanvas::headlineLines(QSizeF size) const { return CanvasDrawing::lines(*layout(size).headline); }

QStringList ScreenshotCanvas::subheadlineLines(QSizeF size) const {
    const Layout lay = layout(size);
    return lay.subheadline ? CanvasDrawing::lines(*lay.subheadline) : QStringList();
}

QString ScreenshotCanvas::cutTextWarning() {
    return QStringLiteral("Too long for this canvas: the text ends in \u201c\u2026\u201d so the screenshot keeps its room.");
}

bool ScreenshotCanvas::cutsText() const { return geometry(QSizeF(pixelSize(m_project.preset()))).textCut; }

void ScreenshotCanvas::paint(QPainter &painter, QSizeF size) const {
    const Layout lay = layout(size);
    const CanvasGeometry &g = lay.geometry;
    const QRectF canvas(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.setClipRect(canvas);

    QLinearGradient gradient(canvas.topLeft(), canvas.bottomLeft());
    gradient.setColorAt(0, m_project.topColor().toQColor());
    gradient.setColorAt(1, m_project.bottomColor().toQColor());
    painter.fillRect(canvas, gradient);
    if (m_background) CanvasDrawing::drawCovering(painter, *m_background, canvas);

    // Text block.
    const QColor textColor = m_project.textColor().toQColor();
    double y = g.textBlock.top() + g.verticalPadding;
    painter.setPen(textColor);
    CanvasDrawing::drawScaled(painter, *lay.headline, QPointF(g.sidePadding, y), lay.scale);
    y += CanvasDrawing::height(*lay.headline) * lay.scale;
    if (lay.subheadline) {
        y += g.lineSpacing;
        painter.setPen(CanvasDrawing::withOpacity(textColor, subheadlineOpacity));
        CanvasDrawing::drawScaled(painter, *lay.subheadline, QPointF(g.sidePadding, y), lay.scale);
    }

    if (g.hasScreenshot) {
        if (!g.screenBox.isEmpty()) paintDevice(painter, g);
    } else {
        paintPlaceholder(painter, g, lay.scale);
    }
    painter.restore();
}

void ScreenshotCanvas::paintDevice(QPainter &painter, const CanvasGeometry &g) const {
    // The group's outline casts the shadow: bezel, screen and island.
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addRoundedRect(g.screenBox, g.screenCorner, g.screenCorner);
    if (g.bezel) outline.addRoundedRect(*g.bezel, g.r, g.r);
    CanvasDrawing::drawShadow(painter, outline, shadowBlur, QPointF(0, shadowOffsetY), shadowOpacity);

    if (g.bezel) {
        QPainterPath bezel;
        bezel.addRoundedRect(*g.bezel, g.r, g.r);
        painter.fillPath(bezel, Qt::black);
    }
    QPainterPath screen;
    screen.addRoundedRect(g.screenBox, g.screenCorner, g.screenCorner);
    painter.save();
    painter.setClipPath(screen, Qt::IntersectClip);
    CanvasDrawing::drawCovering(painter, *m_screenshot, g.screenBox);
    painter.restore();
    if (g.island) {
        QPainterPath island;
        const double radius = g.island->height() / 2;
        island.addRoundedRect(*g.island, radius, radius);
        painter.fillPath(island, Qt::black);
    }
}

void ScreenshotCanvas::paintPlaceholder(QPainter &painter, const CanvasGeometry &g, double scale) const {
    // Its lines too are laid out at the full width and drawn scaled.
    const double W = g.canvas.width();
    const double fullWidth = scale > 0 ? W / scale : 0;
    const auto *device = CanvasDrawing::measuringDevice();
    const double symbolSize = W * 0.12;
    // A screenshot the record names but whose file isn't there says which file, and where.
    const bool missing = m_project.screenshotData.isMissing();
    // The lines keep clear of the canvas's edges (a long path wraps).
    const double fullMargin = fullWidth * 0.08;
    auto title = CanvasDrawing::wrappedText(missing ? missingTitle() : placeholderTitle(),
                                            CanvasDrawing::roundedFont(fullWidth * 0.035, QFont::DemiBold, device),
                                            fullWidth - 2 * fullMargin, device);
    auto hint = CanvasDrawing::wrappedText(missing ? missingHint() : placeholderHint(),
                                           CanvasDrawing::roundedFont(fullWidth * 0.022, QFont::Medium, device),
                                           fullWidth - 2 * fullMargin, device);
    const QSizeF symbol = CanvasDrawing::photoBadgeSize(symbolSize);
    const double titleHeight = CanvasDrawing::height(*title) * scale;
    const double hintHeight = CanvasDrawing::height(*hint) * scale;
    const double total = symbol.height() + placeholderSpacing + titleHeight + placeholderSpacing + hintHeight;
    double y = g.deviceArea.center().y() - total / 2;
    CanvasDrawing::drawPhotoBadge(painter, QRectF(QPointF((W - symbol.width()) / 2, y), symbol),
                                  QColor::fromRgbF(1, 1, 1, 0.8f));
    y += symbol.height() + placeholderSpacing;
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.9f));
    const double margin = fullMargin * scale;
    CanvasDrawing::drawScaled(painter, *title, QPointF(margin, y), scale);
    y += titleHeight + placeholderSpacing;
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
    CanvasDrawing::drawScaled(painter, *hint, QPointF(margin, y), scale);
}

QImage ScreenshotCanvas::render(QSize size) const {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image;
}

std::optional<QByteArray> ScreenshotCanvas::renderPNG() const { return encodePNG(renderFullSize()); }

std::optional<QByteArray> encodePNG(const QImage &image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);   // zlib level 1: several times faster than the default, a little larger
    if (!writer.write(image)) return std::nullopt;
    return bytes;
}
