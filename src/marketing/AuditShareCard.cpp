/*
 * Lays out an audit report once, in a fixed coordinate space, and sends that drawing to either a
 * bitmap or a PDF page. Both writers go through the same paint function, so the two exports match
 * in layout. Painting moves a single vertical position down the card, each part starting where the
 * measured height of the previous one ends. Files are written through QSaveFile, which puts the
 * result at the target path only on commit.
 */
#include "marketing/AuditShareCard.h"

#include "marketing/AuditReportText.h"
#include "ui/SymbolIcon.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>

namespace AuditShareCard {

namespace {

// Distances are in card units: a width of 900 less two margins of 32 leaves a column of 836.
constexpr qreal margin = 32;
constexpr qreal gap = 18;
const QColor ink(0, 0, 0);
const QColor secondaryInk(0, 0, 0, 128);

// Sizes are set in pixels, not points, so text follows the painter's coordinates and keeps its
// proportions whatever the device's resolution.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Draws wrapped text at (x, y) within width; returns its height.
qreal drawWrapped(QPainter &painter, qreal x, qreal y, qreal width, const QString &whole, const QFont &f, const QColor &colour) {
    // The card holds a few thousand characters at most: longer texts are laid out only that far.
    const QString text = whole.left(3000);
    painter.setFont(f);
    painter.setPen(colour);
    // Lines break between words; only a word wider than the card is split.
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The very tall rectangle lets the text take its full height while it is measured; the second
    // rectangle then uses that height. Both calls need the same font and option, or the returned
    // height would not match what was drawn.
    const QRectF bounds = painter.boundingRect(QRectF(x, y, width, 100000), text, option);
    painter.drawText(QRectF(x, y, width, bounds.height()), text, option);
    return bounds.height();
}

// One titled list on the card; the tint colours its heading and its bullets, while the items are
// drawn in ink.
struct Block {
    QString title;
    AuditReportText::BandTint tint;
    QStringList items;
};

}

void paint(QPainter &painter, const AsoAuditReport &report, const QString &name) {
    // Paired with the restore at the end, so the caller gets its painter back without the clip,
    // font, pen and brush set here.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgbF(0.98f, 0.98f, 0.98f));

    const auto band = AuditReportText::scoreBand(report.score);
    const QColor bandColour = AuditReportText::color(band.tint);
    const qreal left = margin;
    const qreal width = size.width() - 2 * margin;

    // Footer first: the content above is clipped to end where it begins.
    const QFont footerFont = font(11);
    const qreal footerHeight = 18;
    // 1300 − 32 − 18 puts the top of the footer at 1250.
    const qreal footerTop = size.height() - margin - footerHeight;
    const QColor accent = AuditReportText::color(AuditReportText::BandTint::blue);
    const QIcon box = SymbolIcon::icon(QStringLiteral("shippingbox.fill"), accent);
    if (!box.isNull()) {
        // Drawn at the card's pixel scale so the image export stays sharp.
        painter.drawPixmap(QRectF(left, footerTop + 2, 14, 14), box.pixmap(QSize(14, 14), qreal(pixelScale)), QRectF());
    } else {
        // Without an icon, a small rounded square in the accent colour takes its place, so the
        // footer text keeps its indent.
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(left, footerTop + 3, 12, 12), 2, 2);
    }
    painter.setFont(footerFont);
    painter.setPen(secondaryInk);
    painter.drawText(QRectF(left + 20, footerTop, width - 20, footerHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Generated on-device by Tolvaren \u00b7 ulmora.com/tolvaren"));

    // Content ends at 1242, eight units above the footer. The clip must come after the footer is
    // drawn, or it would cut the footer away as well.
    painter.setClipRect(QRectF(0, 0, size.width(), footerTop - 8));
    qreal y = margin;

    // Header: the name on the leading side, the score on the trailing side.
    const QFont scoreFont = font(44, QFont::Bold);
    const QFont bandFont = font(12, QFont::Bold);
    const QString scoreText = QString::number(report.score);
    // The wider of the number and the band label sets the column, so both are centred on one axis
    // and neither is cut. The name gets what remains, less a space of 16.
    const qreal scoreWidth = std::max(QFontMetricsF(scoreFont).horizontalAdvance(scoreText),
                                      QFontMetricsF(bandFont).horizontalAdvance(band.label));
    painter.setFont(scoreFont);
    painter.setPen(bandColour);
    painter.drawText(QRectF(left + width - scoreWidth, y, scoreWidth, 52), Qt::AlignCenter, scoreText);
    painter.setFont(bandFont);
    painter.drawText(QRectF(left + width - scoreWidth, y + 52, scoreWidth, 16), Qt::AlignCenter, band.label);

    QFont overline = font(12, QFont::Bold);
    overline.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(overline);
    painter.setPen(secondaryInk);
    painter.drawText(QRectF(left, y + 8, width - scoreWidth - 16, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ASO Audit"));
    painter.setFont(font(28, QFont::Bold));
    painter.setPen(ink);
    // Taken after the 28 pixel bold font is set, since eliding needs the metrics of the font that
    // draws the name. The name stays on one line however long it is.
    const QFontMetricsF nameMetrics(painter.font());
    painter.drawText(QRectF(left, y + 26, width - scoreWidth - 16, 36), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(name, Qt::ElideRight, width - scoreWidth - 16));
    // 52 for the score and 16 for the label make 68; with the margin and the gap the verdict
    // starts at 32 + 68 + 18 = 118.
    y += 68 + gap;

    // The verdict.
    y += drawWrapped(painter, left, y, width, report.verdict, font(20, QFont::Medium), ink) + gap;

    // The four lists.
    const QList<Block> blocks{{QStringLiteral("Quick wins"), AuditReportText::BandTint::green, report.quickWins},
                              {QStringLiteral("Keyword gaps"), AuditReportText::BandTint::orange, report.keywordGaps},
                              {QStringLiteral("Differentiators"), AuditReportText::BandTint::blue, report.differentiators},
                              {QStringLiteral("Risks"), AuditReportText::BandTint::red, report.risks}};
    const QFont headline = font(15, QFont::DemiBold);
    const QFont body = font(14);
    for (const auto &block : blocks) {
        // Past the footer the clip hides everything, so further layout would be wasted. A list
        // that starts higher up may still run into the clip and be cut there.
        if (y > footerTop) break;
        const QColor tint = AuditReportText::color(block.tint);
        y += drawWrapped(painter, left, y, width, block.title, headline, tint);
        for (const auto &item : block.items) {
            if (y > footerTop) break;
            y += 6;
            painter.setFont(body);
            painter.setPen(tint);
            painter.drawText(QRectF(left, y, 12, 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("\u2022"));
            // The bullet stands in the first 18 units and the text wraps in the remaining 818, so
            // continuation lines align with the text and not with the bullet.
            y += drawWrapped(painter, left + 18, y, width - 18, item, body, ink);
        }
        y += gap;
    }

    // The strategy.
    if (y <= footerTop) {
        y += drawWrapped(painter, left, y, width, QStringLiteral("Strategy"), headline, ink) + 4;
        drawWrapped(painter, left, y, width, report.strategy, body, ink);
    }
    painter.restore();
}

QImage image(const AsoAuditReport &report, const QString &name) {
    QImage out(QSize(int(size.width()) * pixelScale, int(size.height()) * pixelScale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds uninitialised pixels, so it is filled before anything is
    // painted.
    out.fill(Qt::white);
    QPainter painter(&out);
    // Maps the 900 × 1300 card onto 1800 × 2600 pixels; paint keeps working in card units.
    painter.scale(pixelScale, pixelScale);
    paint(painter, report, name);
    painter.end();
    return out;
}

std::optional<QString> writePDF(const QString &path, const AsoAuditReport &report, const QString &name) {
    // Drawn into memory first: a half-written file never replaces an earlier one.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block, so the PDF is finished and the writer gone before the
        // buffer is read.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);   // one unit is one point
        // ExactMatch keeps the custom size from being swapped for a similar standard one, and zero
        // margins put the painter's origin at the corner of the page.
        writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("ASO Audit ") + name);
        writer.setCreator(QStringLiteral("Tolvaren"));
        QPainter painter;
        // Returns before the target file is opened, so an existing file at the path stays as it
        // was.
        if (!painter.begin(&writer)) return QStringLiteral("The PDF couldn't be drawn.");
        paint(painter, report, name);
        painter.end();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.write(buffer.data());
    // commit also fails if an earlier write did, so this one check covers both.
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<QString> writePNG(const QString &path, const AsoAuditReport &report, const QString &name) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!image(report, name).save(&file, "PNG")) {
        // Discards the temporary file; what was at the path before remains.
        file.cancelWriting();
        return QStringLiteral("The image couldn't be encoded.");
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}
