#pragma once

#include "store/ScreenshotProject.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

// The fixed measures of a canvas preset.
struct CanvasPresetMeasures {
    double cornerFactor;   // r = W × cornerFactor
    double screenAspect;   // width : height of the device screen
    bool island;           // the camera island is drawn when the frame is on

    static CanvasPresetMeasures of(CanvasPreset preset);
};

// Where everything of one composition lies at one canvas size. Every length
// is a fraction of the width W, except the shadow (always 30 blur, 14 down)
// and the placeholder's 12 between its lines.
struct CanvasGeometry {
    QSizeF canvas;
    double headlineSize = 0;      // W × 0.07
    double subheadlineSize = 0;   // W × 0.032
    double sidePadding = 0;       // W × 0.08
    double verticalPadding = 0;   // W × 0.06
    double lineSpacing = 0;       // W × 0.015
    double r = 0;                 // W × corner factor
    double screenCorner = 0;      // r × 0.85
    double screenWidth = 0;       // s, the widest screen: W × 0.66 with the frame, W × 0.86 without
    double bezelWidth = 0;        // s + W × 0.025: a rim of W × 0.0125 on every side of the screen
    QSizeF islandSize;            // the screen box's width × 0.28 by × 0.055
    double islandInset = 0;       // the screen box's width × 0.025 below its top

    bool showsSubheadline = false;
    // The texts needed more height than the device area can give up: the
    // subheadline, then the headline, were cut at a line and end in "…"
    // (a subheadline without room for one line is left out).
    bool textCut = false;
    QRectF textBlock;             // full width, its natural height (cut: at most H × (1 − minDeviceShare) at full size, scaled)
    QRectF deviceArea;            // full width, what the text block leaves, at least H × minDeviceShare
    // Only with a screenshot:
    bool hasScreenshot = false;
    // The device's screen: the largest rectangle of the screen aspect, at most
    // s wide, that fits in the device area with the bezel's rim around it,
    // keeping the vertical padding from the canvas's edge; centred in that room.
    QRectF fitRect;
    // The whole screenshot with its own aspect, as large as fits in fitRect,
    // centred; empty when the text block leaves the device area no room.
    QRectF screenBox;
    std::optional<QRectF> bezel;  // with the frame: the screen box and the rim around it
    std::optional<QRectF> island; // with the frame on a phone preset, when the screen box stands upright
};

// The one renderer of a screenshot composition: gradient, background art, the
// text block and the device group (or the empty-state placeholder). The live
// preview, the PNG export, the upload and the site generator all draw through
// it, so every picture of a project looks the same at any size.
//
//   ScreenshotCanvas canvas(project);                 // the project's own texts
//   QImage full = canvas.renderFullSize();            // exactly pixelSize(project.preset())
//   auto png = canvas.renderPNG();
//
// Overrides replace the project's headline or subheadline (an empty override
// hides the subheadline and empties the headline); absent ones fall back.
// Texts too long to leave the device area its least height are cut with "…"
// (`cutsText`), so a long headline never pushes the screenshot out.
class ScreenshotCanvas {
public:
    // The project's pictures, decoded. A screen that draws the project again on
    // every edit hands the ones it keeps, so an edit decodes nothing.
    struct Pictures {
        std::optional<QImage> screenshot;
        std::optional<QImage> background;
    };

    explicit ScreenshotCanvas(ScreenshotProject project, std::optional<QString> headlineOverride = std::nullopt,
                              std::optional<QString> subheadlineOverride = std::nullopt);
    ScreenshotCanvas(ScreenshotProject project, Pictures pictures, std::optional<QString> headlineOverride = std::nullopt,
                     std::optional<QString> subheadlineOverride = std::nullopt);

    // The screenshot it draws, as decoded.
    const std::optional<QImage> &screenshot() const { return m_screenshot; }

    QString headline() const;
    QString subheadline() const;

    CanvasGeometry geometry(QSizeF size) const;
    // The headline's and the subheadline's lines as drawn at `size`, each
    // without the spaces it ends in (no subheadline lines while it is hidden).
    QStringList headlineLines(QSizeF size) const;
    QStringList subheadlineLines(QSizeF size) const;
    // Whether its texts are cut to keep the device's room: decided on the
    // full-size canvas, so every picture of it is cut alike (`textCut`).
    bool cutsText() const;
    // What a screen says while the texts it edits are cut.
    static QString cutTextWarning();
    // Paints the composition into `size` with its top-left corner at the
    // painter's origin. Its texts are laid out (wrapped, and cut where they
    // must be) at the preset's full pixel size and drawn scaled, so they have
    // the same lines at every size of about the preset's aspect.
    void paint(QPainter &painter, QSizeF size) const;
    // The composition at exactly `size` pixels, opaque.
    QImage render(QSize size) const;
    QImage renderFullSize() const { return render(pixelSize(m_project.preset())); }
    // PNG bytes of the full-size render; nothing when encoding fails.
    std::optional<QByteArray> renderPNG() const;

    // The placeholder's lines.
    static QString placeholderTitle();   // "Drop a screenshot"
    static QString placeholderHint();    // "or click \"Choose screenshot…\""
    static QString missingTitle();       // in place of the title and the hint when the screenshot's file is missing
    static QString missingHint();

    // Shadow of the device group, fixed at every size.
    static constexpr double shadowBlur = 30;
    static constexpr double shadowOffsetY = 14;
    static constexpr double shadowOpacity = 0.25;
    static constexpr double placeholderSpacing = 12;
    // The device area (screenshot or placeholder) keeps at least this share of
    // the height, however long the texts: what doesn't fit above it is cut.
    static constexpr double minDeviceShare = 0.4;

private:
    struct Text;
    struct Layout;
    Layout layout(QSizeF size) const;
    void paintDevice(QPainter &painter, const CanvasGeometry &g) const;
    void paintPlaceholder(QPainter &painter, const CanvasGeometry &g, double scale) const;

    ScreenshotProject m_project;
    std::optional<QString> m_headlineOverride;
    std::optional<QString> m_subheadlineOverride;
    std::optional<QImage> m_screenshot;
    std::optional<QImage> m_background;
};

// PNG bytes of an image; nothing when encoding fails. Fast compression: the
// renders are large and mostly smooth gradients.
std::optional<QByteArray> encodePNG(const QImage &image);
