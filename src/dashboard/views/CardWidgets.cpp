/*
 * Paints the small pieces of the home cards and slides their parts open or shut. Each widget keeps
 * its symbol, colours or state in fields and works out its geometry from its current size on every
 * paint; setters store a value and request a repaint. revealAnimated keeps its state on the widget
 * it moves: a running slide is a named child animation, which the next call finds and either
 * leaves alone or replaces.
 */
#include "dashboard/views/CardWidgets.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {
constexpr int chevronSize = 12;
constexpr int symbolSize = 18;
constexpr int gap = 6;
}

HeaderToggle::HeaderToggle(const QString &title, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setText(title);
    setFont(TextStyle::headline());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
}

// The fold state changes only here. A click just emits the button's clicked signal, so the owner
// has to call this to turn the chevron, and has to show or hide the body itself.
void HeaderToggle::setFolded(bool folded) {
    m_folded = folded;
    update();
}

QSize HeaderToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    // Has to match the positions in paintEvent: the title starts at 12 + 6 + 18 + 4 = 40, so a
    // title 100 wide asks for 144 with the 4 spare at its end.
    return {chevronSize + gap + symbolSize + 4 + metrics.horizontalAdvance(text()) + 4, std::max(symbolSize, metrics.height()) + 4};
}

void HeaderToggle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int middle = height() / 2;
    const QIcon chevron = SymbolIcon::icon(m_folded ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                           TextStyle::secondary(palette()));
    chevron.paint(&painter, QRect(0, middle - chevronSize / 2, chevronSize, chevronSize));
    const int symbolX = chevronSize + gap;
    SymbolIcon::icon(m_symbol, TextStyle::accent(palette())).paint(&painter, QRect(symbolX, middle - symbolSize / 2, symbolSize, symbolSize));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(symbolX + symbolSize + 4, 0, width() - symbolX - symbolSize - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    // Qt sets this window attribute when focus moves by keyboard, so a mouse click alone brings no
    // ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(TextStyle::accent(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

RoundedPanel::RoundedPanel(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius), m_fill(tertiaryFill(palette())) {}

void RoundedPanel::setEdge(const QColor &edge, qreal width, bool dashed) {
    m_edge = edge;
    m_edgeWidth = width;
    m_dashed = dashed;
    update();
}

// A light window gets a darker fill and a dark one a lighter fill, so the panel stands out on
// both: a grey of 240 becomes about 226, one of 40 becomes 50.
QColor RoundedPanel::tertiaryFill(const QPalette &palette) {
    const QColor window = palette.color(QPalette::Window);
    return window.lightness() > 128 ? window.darker(106) : window.lighter(125);
}

QColor RoundedPanel::separator(const QPalette &palette) {
    QColor color = palette.color(QPalette::Mid);
    color.setAlphaF(0.4f);
    return color;
}

void RoundedPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so the shape moves in by half the edge; otherwise the widget's
    // bounds would cut the outer half. An edge of 0.5 insets by 0.25.
    const qreal inset = m_edge.isValid() ? m_edgeWidth / 2 : 0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setBrush(m_fill);
    if (m_edge.isValid()) {
        QPen pen(m_edge, m_edgeWidth);
        // Dash lengths count in pen widths. Dividing keeps them at 6 and 4 pixels: an edge of 0.5
        // gives 12 and 8. A dashed edge therefore needs a width above zero.
        if (m_dashed) pen.setDashPattern({6 / m_edgeWidth, 4 / m_edgeWidth});
        painter.setPen(pen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(shape, m_radius, m_radius);
}

SymbolBadge::SymbolBadge(const QString &symbol, const QColor &tint, int diameter, qreal fillAlpha, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_fillAlpha(fillAlpha) {
    setFixedSize(diameter, diameter);
}

void SymbolBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint;
    fill.setAlphaF(float(m_fillAlpha));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    const int symbol = width() / 2;
    SymbolIcon::icon(m_symbol, m_tint).paint(&painter, QRect((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol));
}

void revealAnimated(QWidget *widget, bool shown, int durationMs) {
    static const QString slideName = QStringLiteral("revealSlide");
    if (auto *running = widget->findChild<QPropertyAnimation *>(slideName, Qt::FindDirectChildrenOnly)) {
        if (running->property("revealShown").toBool() == shown) return;   // already on its way there
        // The stopped animation is deleted later, from the event loop; without its name, a call
        // before then can't take it for a running slide.
        running->setObjectName(QString());
        running->stop();   // deletes itself; a stopped slide doesn't finish
        // The finished handler won't run for the stopped slide, so its height limit is lifted
        // here.
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (!widget->window()->isVisible() || durationMs <= 0) {
        widget->setVisible(shown);
        return;
    }
    // A part still sliding shut isn't hidden yet, so asking to show it again ends here with the
    // limit lifted and no new slide. One sliding open and asked to hide goes on below, from its
    // present height.
    if (shown == !widget->isHidden()) return;

    auto *slide = new QPropertyAnimation(widget, "maximumHeight", widget);
    slide->setObjectName(slideName);
    slide->setProperty("revealShown", shown);
    slide->setDuration(durationMs);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    if (shown) {
        // A hidden part may not have been laid out yet, so its parent's width is used to work out
        // the full height.
        const int width = widget->parentWidget() ? widget->parentWidget()->width() : widget->width();
        const int full = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        // Set before show(), or the part could appear at full height before the slide begins.
        widget->setMaximumHeight(0);
        widget->show();
        slide->setStartValue(0);
        slide->setEndValue(std::max(1, full));
    } else {
        slide->setStartValue(widget->height());
        slide->setEndValue(0);
    }
    QObject::connect(slide, &QPropertyAnimation::finished, widget, [widget, shown] {
        // Hidden before the limit is lifted, so a closed part doesn't spring open again.
        if (!shown) widget->hide();
        widget->setMaximumHeight(QWIDGETSIZE_MAX);   // the part's own layout decides again
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QFont caption2Font() {
    QFont font = TextStyle::caption();
    // pointSizeF() is -1 for a font sized in pixels, which takes the other branch. Both stop at a
    // floor: 7.5 points becomes 7, and 9 pixels stays 9.
    if (font.pointSizeF() > 0) font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
    else font.setPixelSize(std::max(9, font.pixelSize() - 1));
    return font;
}

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}
