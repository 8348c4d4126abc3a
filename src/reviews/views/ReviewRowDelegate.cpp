/*
 * Measures and paints one review row straight from the list model's data. sizeHint() adds up the
 * same blocks that paint() steps through with its running y: top line, optional title, body,
 * footer. Both draw on the same fonts, padding and spacing, so a height changed in one has to
 * change in the other or rows overlap or gain gaps. Whether a row is tinted comes from the reviews
 * model's selected ID, not from the view's selection state.
 */
#include "reviews/views/ReviewRowDelegate.h"

#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsModel.h"
#include "reviews/views/StarRow.h"

#include "search/views/ViewHelpers.h"
#include "ui/ProjectPickerBar.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/CapsuleLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

using namespace SearchViews;

namespace {

// Measuring and drawing both take their fonts from here, so the two cannot drift apart.
QFont titleFont() { return semibold(TextStyle::callout()); }
QFont territoryFont() { return semibold(caption2()); }
constexpr int territoryPadding = 6;   // on each side
constexpr int bodyLines = 2;

// The body's lines as drawLines places them, in whole pixels.
int bodyHeight() { return int(std::ceil(bodyLines * QFontMetricsF(TextStyle::caption()).lineSpacing())); }

// Lays text out in at most `lines` lines of `width`; the last one ends in "…" when text goes on.
void drawLines(QPainter &painter, const QString &text, const QFont &font, QPointF origin, qreal width, int lines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    qreal y = 0;
    QList<QTextLine> laid;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where this line breaks, so it has to be set before the next
        // createLine(), which starts where this one ended.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
        laid.append(line);
    }
    layout.endLayout();
    if (laid.isEmpty()) return;
    for (int i = 0; i + 1 < laid.size(); ++i) laid[i].draw(&painter, origin);
    const QTextLine last = laid.last();
    // With 120 characters and a last line that starts at 50 and holds 45, 95 is less than 120, so
    // text goes on and the line needs its ellipsis.
    const bool more = last.textStart() + last.textLength() < text.size();
    if (!more) {
        last.draw(&painter, origin);
        return;
    }
    // Eliding starts from all the remaining text, not just the last line's share: that share
    // already fits the width and would come back without an ellipsis.
    const QString rest = text.mid(last.textStart());
    const QString elided = QFontMetrics(font).elidedText(rest, Qt::ElideRight, int(width));
    painter.setFont(font);
    painter.drawText(QRectF(origin.x(), origin.y() + last.y(), width, metrics.lineSpacing()), Qt::AlignLeft | Qt::TextSingleLine, elided);
}

}

ReviewRowDelegate::ReviewRowDelegate(const ReviewListModel &rows, const ReviewsModel &reviews, std::function<QDateTime()> now,
                                     QObject *parent)
    : QStyledItemDelegate(parent), m_rows(rows), m_reviews(reviews), m_now(std::move(now)) {}

QSize ReviewRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= m_rows.rowCount()) return {};
    const auto &row = m_rows.row(index.row());
    // Padding adds 20 and each gap 4, so a titled row has 32 pixels besides its text blocks and an
    // untitled one 28. The body counts as two lines even when it fills only one, which keeps the
    // footer's place independent of wrapping.
    int height = padding * 2;
    height += std::max(StarRow::naturalSize().height(), QFontMetrics(territoryFont()).height() + 2);
    if (!row.title.isEmpty()) height += lineSpacing + TextStyle::lineHeight(titleFont());
    height += lineSpacing + bodyHeight();
    height += lineSpacing + TextStyle::lineHeight(caption2());
    // No width of its own: the list makes each row as wide as its viewport, at every size.
    return {0, height};
}

void ReviewRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= m_rows.rowCount()) return;
    const auto &row = m_rows.row(index.row());
    const QPalette &palette = option.palette;
    // The view goes on painting other rows with this painter, so pen, brush, font and render hint
    // are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect.adjusted(0, 0, -1, 0);
    const bool selected = m_reviews.selectedReviewID() == row.id;
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(TextStyle::accent(palette), 0.16));
        painter->drawRoundedRect(QRectF(box), 10, 10);
    } else if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(withAlpha(TextStyle::accent(palette), 0.5), 1));
        painter->setBrush(Qt::NoBrush);
        // A one pixel pen is centred on its path; the half pixel inset puts the stroke on whole
        // pixels inside the box instead of blurring it over two.
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    const QRect content = box.adjusted(padding, padding, -padding, -padding);
    int y = content.top();

    // Stars, territory, reply arrow.
    const QFontMetrics territoryMetrics(territoryFont());
    const int topHeight = std::max(StarRow::naturalSize().height(), territoryMetrics.height() + 2);
    StarRow::paint(*painter, QPointF(content.left(), y + (topHeight - StarRow::naturalSize().height()) / 2.0), row.rating, 1.0, palette);
    // QRect::right() is the last pixel inside, so one more gives the edge to lay out leftwards
    // from. With an edge of 310 and a 14 pixel arrow, the arrow starts at 296 and the capsule ends
    // at 290; without a reply the capsule ends at 310.
    int right = content.right() + 1;
    if (row.hasResponse) {
        const int size = territoryMetrics.height();
        right -= size;
        SymbolIcon::icon(QStringLiteral("arrowshape.turn.up.left.fill"), TextStyle::success(palette))
            .paint(painter, QRect(right, y + (topHeight - size) / 2, size, size));
        right -= 6;
    }
    const int capsuleWidth = CapsuleLabel::width(territoryMetrics, row.territory, territoryPadding);
    CapsuleLabel::paint(*painter, QRect(right - capsuleWidth, y + (topHeight - territoryMetrics.height() - 2) / 2, capsuleWidth,
                                         territoryMetrics.height() + 2),
                         row.territory, territoryFont(), palette.color(QPalette::Text),
                         withAlpha(TextStyle::secondary(palette), 0.15));
    y += topHeight;

    if (!row.title.isEmpty()) {
        y += lineSpacing;
        const QFontMetrics metrics(titleFont());
        const int height = TextStyle::lineHeight(titleFont());
        painter->setFont(titleFont());
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(QRect(content.left(), y, content.width(), height), Qt::AlignLeft | Qt::TextSingleLine,
                          metrics.elidedText(row.title, Qt::ElideRight, content.width()));
        y += height;
    }

    y += lineSpacing;
    // drawLines() sets no colour of its own, so the pen has to be chosen before the call.
    painter->setPen(TextStyle::secondary(palette));
    drawLines(*painter, row.bodyPreview, TextStyle::caption(), QPointF(content.left(), y), content.width(), bodyLines);
    y += bodyHeight();

    y += lineSpacing;
    QColor tertiary = TextStyle::secondary(palette);
    tertiary.setAlphaF(tertiary.alphaF() * 0.7);
    painter->setPen(tertiary);
    painter->setFont(caption2());
    const QFontMetrics footer(caption2());
    const QString dot = QStringLiteral("\u00B7");
    const QString when = ProjectPickerBar::relativeDescription(row.createdDate, m_now());
    // The 12 covers the two gaps of 6 between the three pieces. With a dot of 4 and a time of 60,
    // 76 pixels are fixed, and a content width of 300 leaves 224 for the nickname, which alone is
    // shortened.
    const int fixed = footer.horizontalAdvance(dot) + footer.horizontalAdvance(when) + 12;
    const QString nickname = footer.elidedText(row.nickname, Qt::ElideRight, std::max(20, content.width() - fixed));
    int x = content.left();
    for (const QString &piece : {nickname, dot, when}) {
        const int w = footer.horizontalAdvance(piece);
        // The spare pixel in the rectangle guards against clipping the last glyph; x moves on by
        // the measured width, so the gap stays 6.
        painter->drawText(QRect(x, y, w + 1, TextStyle::lineHeight(caption2())), Qt::AlignLeft | Qt::TextSingleLine, piece);
        x += w + 6;
    }
    painter->restore();
}
