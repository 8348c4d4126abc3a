#include "studio/CanvasDrawing.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CanvasDrawing {

namespace {

QFont sized(QFont font, double pixelSize, QFont::Weight weight, const QPaintDevice *device) {
    const int dpi = device ? device->logicalDpiY() : 96;
    font.setPointSizeF(std::max(0.01, pixelSize) * 72.0 / (dpi > 0 ? dpi : 96));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);   // the same shapes at every size
    return font;
}

// One pass of a running-sum box blur of width 2·radius+1 along rows (step 1)
// or columns (step = bytes per line), in place over `count` lines of `length`.
void boxBlurPass(uchar *data, int length, int count, qsizetype step, qsizetype lineStep, int radius,
                 std::vector<int> &scratch) {
    const int window = 2 * radius + 1;
    scratch.resize(size_t(length));
    for (int line = 0; line < count; ++line) {
        uchar *p = data + line * lineStep;
        for (int i = 0; i < length; ++i) scratch[size_t(i)] = p[i * step];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? scratch[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            p[i * step] = uchar(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0) sum -= scratch[size_t(leaving)];
            if (entering < length) sum += scratch[size_t(entering)];
        }
    }
}

}

const QPaintDevice *measuringDevice() {
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return &device;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont roundedFont(double pixelSize, QFont::Weight weight, const QPaintDevice *device) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    return sized(font, pixelSize, weight, device);
}

namespace {

// Marks a line never starts with when a space stands before them.
bool closesAfterSpace(QChar c) {
    static const QString marks = QStringLiteral("!?:;)]}\u00bb\u203a\u2026%\u2030\u2031");
    return marks.contains(c);
}

// Unit symbols and abbreviations that stay with the number before them.
bool isUnitAt(const QString &text, qsizetype at) {
    const QChar c = text.at(at);
    if (c.category() == QChar::Symbol_Currency || c == u'\u00b0' || c == u'\u2103' || c == u'\u2109' || c == u'\u00d7')
        return true;
    static const QStringList units =
        QStringLiteral("km m cm mm kg g mg t l ml h min s ms Std kB KB MB GB TB px pt fps Hz kHz MHz GHz W kW kWh mAh V x")
            .split(u' ');
    qsizetype end = at;
    while (end < text.size() && text.at(end).isLetter()) ++end;
    return end > at && units.contains(text.mid(at, end - at));
}

// The text with each break typed into it (Enter, a pasted "\r\n" or "\r", a
// paragraph separator) as a line separator, which QTextLayout ends a line at.
QString withTypedBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) c = QChar::LineSeparator;
    return text;
}

// The text with each plain space that must not end a line made a no-break
// space; the characters keep their places, so positions in it are the text's.
QString withNoBreakSpaces(QString text) {
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i) != u' ') continue;
        qsizetype next = i;
        while (next < text.size() && text.at(next) == u' ') ++next;
        if (next == text.size()) break;
        const bool keep = closesAfterSpace(text.at(next)) || (text.at(i - 1).isDigit() && isUnitAt(text, next));
        if (keep)
            for (qsizetype j = i; j < next; ++j) text[j] = QChar(0x00a0);
        i = next;
    }
    return text;
}

// Whether a line may end just before `at`: after a plain space or a typed
// break, or inside a word anywhere but before a closing mark or at a no-break
// space (the caller keeps characters whole).
bool breaksBefore(const QString &text, qsizetype at) {
    const QChar c = text.at(at);
    const QChar before = text.at(at - 1);
    if (before == QChar::LineSeparator) return true;
    if (c == QChar(0x00a0) || before == QChar(0x00a0)) return false;
    if (before == u' ' || c.isSpace()) return true;
    return !closesAfterSpace(c) && c != u',' && c != u'.';
}

}

std::unique_ptr<QTextLayout> wrappedText(const QString &text, const QFont &font, double width,
                                         const QPaintDevice *device, Qt::Alignment alignment) {
    auto layout = std::make_unique<QTextLayout>(withNoBreakSpaces(withTypedBreaks(text)), font,
                                                const_cast<QPaintDevice *>(device));
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    const QString &laidOut = layout->text();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // A word longer than the line is broken inside it, but never before
        // its closing mark or inside a no-break pair: the break moves back to
        // the last place in the line that allows one.
        const qsizetype start = line.textStart();
        const qsizetype end = start + line.textLength();
        if (end < laidOut.size() && !breaksBefore(laidOut, end)) {
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, laidOut);
            qsizetype at = end - 1;
            for (; at > start; --at) {
                characters.setPosition(at);
                if (characters.isAtBoundary() && breaksBefore(laidOut, at)) break;
            }
            if (at > start) line.setNumColumns(int(at - start), width);
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

std::unique_ptr<QTextLayout> wrappedText(const QString &typed, const QFont &font, double width,
                                         const QPaintDevice *device, int maxLines, Qt::Alignment alignment) {
    const QString text = withTypedBreaks(typed);   // so positions in the layout are positions in it
    auto whole = wrappedText(text, font, width, device, alignment);
    if (whole->lineCount() <= maxLines) return whole;
    if (maxLines <= 0) {
        auto none = std::make_unique<QTextLayout>(QString(), font, const_cast<QPaintDevice *>(device));
        none->beginLayout();
        none->endLayout();
        return none;
    }
    const QTextLine last = whole->lineAt(maxLines - 1);
    QString kept = text.left(last.textStart() + last.textLength());
    // Shorter and shorter, until the text with its "…" still fits in the
    // lines: a word at a time while the last line keeps one, then a character.
    for (;;) {
        while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
        auto cut = wrappedText(kept + QChar(0x2026), font, width, device, alignment);
        if (cut->lineCount() <= maxLines || kept.isEmpty()) return cut;
        qsizetype space = kept.size() - 1;
        while (space > last.textStart() && !kept.at(space).isSpace()) --space;
        if (space > last.textStart()) kept.truncate(space);
        else kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
    }
}

int linesWithin(const QTextLayout &layout, double room) {
    int lines = 0;
    double used = 0;
    for (; lines < layout.lineCount(); ++lines) {
        used += layout.lineAt(lines).height();
        if (used > room) break;
    }
    return lines;
}

void drawScaled(QPainter &painter, const QTextLayout &text, QPointF at, double scale) {
    if (scale <= 0) return;
    painter.save();
    painter.translate(at);
    painter.scale(scale, scale);
    text.draw(&painter, QPointF(0, 0));
    painter.restore();
}

QStringList lines(const QTextLayout &layout) {
    QStringList result;
    const QString text = layout.text();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString part = text.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
        result << part;
    }
    return result;
}

double height(const QTextLayout &layout) {
    double total = 0;
    for (int i = 0; i < layout.lineCount(); ++i) total += layout.lineAt(i).height();
    return total;
}

void drawCovering(QPainter &painter, const QImage &image, const QRectF &target) {
    if (image.isNull() || target.isEmpty()) return;
    const double scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF placed(target.center().x() - drawn.width() / 2, target.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, image);
    painter.restore();
}

namespace {

// A blurred shadow as drawShadow draws it, with what it was made from.
struct BlurredShadow {
    QPainterPath shape;
    double radius = 0;
    double opacity = 0;
    QRect bounds;
    QImage image;
};

// The last few shadows of preview size: a screen that redraws its preview on
// every keystroke blurs again only when the shape changed. Pictures larger
// than this (full-size renders) are made afresh and not kept.
constexpr qint64 keptShadowPixels = 1'500'000;
constexpr size_t keptShadows = 4;
thread_local std::vector<BlurredShadow> recentShadows;

}

void drawShadow(QPainter &painter, const QPainterPath &shape, double radius, QPointF offset, double opacity) {
    if (shape.isEmpty() || opacity <= 0) return;
    for (auto kept = recentShadows.begin(); kept != recentShadows.end(); ++kept) {
        if (kept->radius != radius || kept->opacity != opacity || kept->shape != shape) continue;
        std::rotate(kept, kept + 1, recentShadows.end());   // the newest last
        painter.drawImage(QPointF(recentShadows.back().bounds.topLeft()) + offset, recentShadows.back().image);
        return;
    }
    // Three box passes approximate a Gaussian; each box's half-width follows from σ.
    const double sigma = radius / 2;
    const int boxRadius = std::max(0, int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)));
    const int margin = 3 * boxRadius + 2;
    const QRect bounds = shape.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (bounds.isEmpty() || qint64(bounds.width()) * bounds.height() > 200'000'000) return;

    QImage mask(bounds.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.translate(-bounds.topLeft());
        maskPainter.fillPath(shape, QColor(0, 0, 0, 255));
    }
    std::vector<int> scratch;
    uchar *bits = mask.bits();
    const qsizetype line = mask.bytesPerLine();
    for (int pass = 0; pass < 3 && boxRadius > 0; ++pass) {
        boxBlurPass(bits, mask.width(), mask.height(), 1, line, boxRadius, scratch);
        boxBlurPass(bits, mask.height(), mask.width(), line, 1, boxRadius, scratch);
    }
    // Black with the blurred coverage as alpha (premultiplied: all channels 0 but alpha).
    QRgb shade[256];
    for (int coverage = 0; coverage < 256; ++coverage) shade[coverage] = qRgba(0, 0, 0, int(std::lround(coverage * opacity)));
    QImage shadow(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bounds.height(); ++y) {
        const uchar *from = mask.constScanLine(y);
        auto *to = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < bounds.width(); ++x) to[x] = shade[from[x]];
    }
    painter.drawImage(QPointF(bounds.topLeft()) + offset, shadow);
    if (qint64(bounds.width()) * bounds.height() > keptShadowPixels) return;
    if (recentShadows.size() == keptShadows) recentShadows.erase(recentShadows.begin());
    recentShadows.push_back({shape, radius, opacity, bounds, std::move(shadow)});
}

QSizeF photoBadgeSize(double size) { return {size * 1.2, size * 0.95}; }

void drawPhotoBadge(QPainter &painter, const QRectF &rect, const QColor &color) {
    const double unit = rect.height();
    const double stroke = std::max(1.0, unit * 0.055);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The picture: a rounded frame with a sun and two hills.
    const QRectF frame(rect.left() + stroke, rect.top() + unit * 0.22, rect.width() * 0.78, unit * 0.72);
    painter.drawRoundedRect(frame, unit * 0.1, unit * 0.1);
    painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.32), unit * 0.07,
                        unit * 0.07);
    QPainterPath hills;
    hills.moveTo(frame.left() + stroke, frame.bottom() - frame.height() * 0.12);
    hills.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.5);
    hills.lineTo(frame.left() + frame.width() * 0.58, frame.top() + frame.height() * 0.7);
    hills.lineTo(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.55);
    hills.lineTo(frame.right() - stroke, frame.bottom() - frame.height() * 0.2);
    painter.drawPath(hills);
    // The badge: a filled circle with a plus cut out of it.
    const double badge = unit * 0.22;
    const QPointF centre(rect.right() - badge - stroke, rect.top() + badge + stroke);
    QPainterPath disc;
    disc.addEllipse(centre, badge, badge);
    QPainterPath plus;
    const double arm = badge * 0.55;
    const double thick = badge * 0.22;
    plus.addRect(QRectF(centre.x() - arm, centre.y() - thick / 2, 2 * arm, thick));
    plus.addRect(QRectF(centre.x() - thick / 2, centre.y() - arm, thick, 2 * arm));
    painter.setPen(Qt::NoPen);
    painter.fillPath(disc.subtracted(plus), color);
    painter.restore();
}

QSizeF sparklesStackSize(double size) { return {size * 1.1, size * 0.95}; }

namespace {

// A four-pointed star with concave sides, centred at `centre`, `radius` to each point.
QPainterPath sparkle(QPointF centre, double radius) {
    QPainterPath path;
    const double waist = radius * 0.18;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    path.closeSubpath();
    return path;
}

}

void drawSparklesStack(QPainter &painter, const QRectF &rect, const QColor &color) {
    const double unit = rect.height();
    const double stroke = std::max(1.0, unit * 0.045);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The front card fills the lower part; two shorter edges above it make the stack.
    const QRectF front(rect.left() + stroke, rect.top() + unit * 0.3, rect.width() - 2 * stroke, unit * 0.7 - stroke);
    painter.drawRoundedRect(front, unit * 0.1, unit * 0.1);
    const double inset1 = rect.width() * 0.08;
    const double inset2 = rect.width() * 0.17;
    painter.drawLine(QPointF(front.left() + inset1, rect.top() + unit * 0.17), QPointF(front.right() - inset1, rect.top() + unit * 0.17));
    painter.drawLine(QPointF(front.left() + inset2, rect.top() + unit * 0.04), QPointF(front.right() - inset2, rect.top() + unit * 0.04));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(sparkle(QPointF(front.center().x() - front.width() * 0.08, front.center().y() + front.height() * 0.04),
                             front.height() * 0.3));
    painter.drawPath(sparkle(QPointF(front.center().x() + front.width() * 0.22, front.center().y() - front.height() * 0.2),
                             front.height() * 0.14));
    painter.restore();
}

}
