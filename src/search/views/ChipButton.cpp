/*
 * A pill-shaped button whose texts are child labels in a row, while the button paints just the
 * background and focus ring behind them. The constructor adds the main term and addText appends
 * further labels. The labels let mouse events through, so clicks and hover reach the button as a
 * whole. Size hints come from the layout, and the labels may be cut when the row is too narrow, in
 * which case the tooltip can supply the full text.
 */
#include "search/views/ChipButton.h"

#include "search/views/ViewHelpers.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QToolTip>

ChipButton::ChipButton(const QString &text, const QFont &font, QMargins padding, qreal fillOpacity, QWidget *parent)
    : QAbstractButton(parent), m_term(text), m_fillOpacity(fillOpacity), m_layout(new QHBoxLayout(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    // A row narrower than the chip may give it less than it asks for, down to its minimum.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout->setContentsMargins(padding);
    m_layout->setSpacing(6);
    // The term may be a long run from a store title: cut when the row is narrower.
    auto *term = PlainLabel::eliding(text, font, this);
    term->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The term has the stretch and takes any spare width; labels from addText get none.
    m_layout->addWidget(term, 1, Qt::AlignVCenter);
}

// Appends to the right of what is there. The accessible name stays the term alone, so text added
// here is not part of it.
QLabel *ChipButton::addText(const QString &text, const QFont &font, bool secondary) {
    auto *label = PlainLabel::eliding(text, font, this);
    if (secondary) TextStyle::makeSecondary(label);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(label, 0, Qt::AlignVCenter);
    // Tells the surrounding layout that the chip's size hint has changed.
    updateGeometry();
    return label;
}

QSize ChipButton::sizeHint() const { return m_layout->sizeHint(); }
QSize ChipButton::minimumSizeHint() const { return m_layout->minimumSize(); }

bool ChipButton::event(QEvent *event) {
    // A chip with a tooltip of its own (what a click does) tells its cut texts above it;
    // without one the labels lend theirs (ElidingLabel).
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty() && toolTip() != property(ElidingLabel::lentToolTipProperty).toString()) {
        QStringList texts;
        bool cut = false;
        // Collects the direct child labels' full texts, cut or not, so the tip reads as the whole
        // chip; a single cut label is enough to show it.
        for (auto *label : findChildren<ElidingLabel *>(Qt::FindDirectChildrenOnly)) {
            texts.append(label->fullText());
            cut = cut || label->isCut();
        }
        if (cut) {
            // The texts are joined by spaces on the first line, with the chip's own tooltip below.
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), texts.join(QLatin1Char(' ')) + QLatin1Char('\n') + toolTip(), this);
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void ChipButton::enterEvent(QEnterEvent *event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChipButton::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChipButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the ends full semicircles.
    const qreal radius = box.height() / 2;
    qreal opacity = m_fillOpacity;
    // Hover and press add up: a base of 0.12 becomes 0.20 hovered and 0.32 when also pressed. The
    // sum is capped at 1.
    if (m_hovered) opacity += 0.08;
    if (isDown()) opacity += 0.12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(SearchViews::withAlpha(palette().color(QPalette::Highlight), std::min(opacity, 1.0)));
    painter.drawRoundedRect(box, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen, so the ring stays within the pill.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}
