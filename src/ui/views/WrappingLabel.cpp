#include "ui/views/WrappingLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

namespace {

// The whole pixels a text of `width` takes: the lines are laid out in
// fractions of a pixel, and a word given its width rounded down would break
// before its last letter ("Ap" / "p").
int wholePixels(qreal width) { return int(std::ceil(width - 1e-6)); }

}

QSize WrappingLabel::chrome() const {
    const auto margins = contentsMargins();
    return {margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin()};
}

qreal WrappingLabel::layOut(QTextLayout &layout, int width) const {
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (height > 0) height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

WrappingLabel::Heights &WrappingLabel::kept() const {
    const int aligned = int(alignment() & Qt::AlignHorizontal_Mask) | (layoutDirection() == Qt::RightToLeft ? 0x10000 : 0);
    if (m_heights.text != text() || m_heights.font != font() || m_heights.alignment != aligned) m_heights = Heights{text(), font(), aligned, {}};
    return m_heights;
}

qreal WrappingLabel::textHeight(int width) const {
    Heights &kept = this->kept();
    for (const auto &[keptWidth, height] : std::as_const(kept.byWidth))
        if (keptWidth == width) return height;
    QTextLayout layout;
    const qreal height = layOut(layout, width);
    if (kept.byWidth.size() >= 6) kept.byWidth.removeFirst();
    kept.byWidth.append({width, height});
    return height;
}

int WrappingLabel::heightForWidth(int width) const {
    const QSize around = chrome();
    const qreal height = text().isEmpty() ? QFontMetricsF(font()).height() : textHeight(width - around.width());
    return int(std::ceil(height)) + around.height();
}

std::pair<qreal, qreal> WrappingLabel::widths() const {
    Heights &kept = this->kept();
    if (kept.widestWord >= 0) return {kept.widestWord, kept.widestLine};
    // Measured as the text is laid out to be painted, in fractions of a pixel.
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const auto widest = [&](QTextOption::WrapMode mode) {
        QTextLayout layout(shown, font());
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        qreal most = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(0);   // one word a line when wrapping at words
            most = std::max(most, line.naturalTextWidth());
        }
        layout.endLayout();
        return most;
    };
    kept.widestWord = widest(QTextOption::WordWrap);
    kept.widestLine = widest(QTextOption::NoWrap);
    return {kept.widestWord, kept.widestLine};
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the text on one line, up to about eighty letters, as QLabel does.
    const int width = std::min(wholePixels(widths().second), int(QFontMetricsF(font()).averageCharWidth() * 80)) + chrome().width();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // The widest word, up to a few letters: a longer run breaks. The height
    // is the text's own lines, as a word-wrapped QLabel's: the layout asks
    // heightForWidth for the height at the width it gives. The height at the
    // width of one word would hold that much room in every layout above,
    // under a page of such labels in a scroll area too.
    const int width = std::min(wholePixels(widths().first), int(std::ceil(QFontMetricsF(font()).averageCharWidth() * runLetters))) + chrome().width();
    return {width, heightForWidth(QWIDGETSIZE_MAX)};
}

void WrappingLabel::breakRunsOfSelectableText() {
    // QLabel keeps a selectable text in a document of its own, which it lays
    // out wrapping at words only each time the text or the size changed; its
    // height for a width comes to that lay-out first. Then the document is
    // told to break runs too, as this label measured it: QLabel draws, hit-tests
    // and selects in that document until the text or the size changes again.
    auto *document = findChild<QTextDocument *>();
    if (!document) return;
    // Laid out anew on the way to this paint, which draws it: told of nothing,
    // so no update follows (each would come back here and ask for another).
    const QSignalBlocker control(document->parent());
    const QSignalBlocker layout(document->documentLayout());
    (void)QLabel::heightForWidth(width());
    // QLabel lays its document out anew for a new text, not for a new width:
    // narrowed (a window made smaller), the text would run past its edge.
    const qreal room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    if (document->textWidth() > room) document->setTextWidth(room);
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
}

void WrappingLabel::paintEvent(QPaintEvent *event) {
    // A selectable text is drawn by QLabel, which also selects and copies it
    // (the flags a style or platform sets by default, such as links by mouse,
    // don't count).
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) {
        breakRunsOfSelectableText();
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    const qreal height = layOut(layout, room.width());
    qreal top = room.top();
    if (alignment() & Qt::AlignBottom) top = room.bottom() + 1 - height;
    else if (alignment() & Qt::AlignVCenter) top = room.top() + (room.height() - height) / 2;
    painter.setPen(option.palette.color(foregroundRole()));
    layout.draw(&painter, QPointF(room.left(), std::max<qreal>(room.top(), top)));
}
