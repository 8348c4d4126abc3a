/*
 * Builds the small widgets shared by the pricing screens: figure tiles, rounded panels, a busy
 * bar, links and Markdown labels. The functions return plain Qt widgets parented to the caller's
 * widget, so Qt's parent tree owns them and a Tile is just a bundle of pointers into it. A tile
 * comes back with an empty value and caption, and a link with no text, so the caller fills them in
 * afterwards.
 */
#include "pricing/views/PricingWidgets.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace PricingWidgets {

QIcon symbol(const QString &name, const QColor &tint) { return SymbolIcon::icon(name, tint); }

QLabel *symbolLabel(const QString &name, const QColor &tint, int size, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(symbol(name, tint).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Can be const because it changes the labels and not the pointers. The pixmap is drawn again at
// the height of the title's font, the same size tile() gave the icon label, so it still fits the
// label's fixed size.
void Tile::setTint(const QString &symbolName, const QColor &color) const {
    TextStyle::setForeground(title, color);
    const int size = QFontMetrics(title->font()).height();
    icon->setPixmap(symbol(symbolName, color).pixmap(size, size));
}

Tile tile(const QString &titleText, const QString &symbolName, const QColor &color, QWidget *parent) {
    Tile tile;
    tile.card = AnalyticsWidgets::card(14, 4, parent);
    tile.card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    tile.title = AnalyticsWidgets::tileLabel(titleText, color, tile.card);
    const int size = QFontMetrics(tile.title->font()).height();
    tile.icon = symbolLabel(symbolName, color, size, tile.card);
    line->addWidget(tile.icon);
    line->addWidget(tile.title);
    line->addStretch(1);
    tile.card->contentLayout()->addLayout(line);
    tile.value = AnalyticsWidgets::text(QString(), AnalyticsWidgets::rounded(22, QFont::Bold), tile.card);
    tile.card->contentLayout()->addWidget(tile.value);
    tile.caption = AnalyticsWidgets::secondary(QString(), TextStyle::caption(), tile.card);
    tile.card->contentLayout()->addWidget(tile.caption);
    return tile;
}

QWidget *tileStrip(const QList<TileSpec> &faces, QList<Tile> &tiles, QWidget *parent) {
    auto *strip = new QWidget(parent);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    for (const auto &face : faces) {
        // Tiles are appended, so a caller that finds them by index must pass in an empty list.
        tiles.append(tile(face.title, face.symbolName, face.color, strip));
        row->addWidget(tiles.last().card, 1);
    }
    row->addStretch(1);
    return strip;
}

Panel::Panel(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void Panel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 0.25 is half the 0.5 pen width, so the whole border stroke falls inside the
    // widget instead of being clipped at its edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    QColor fill = m_fill;
    // An unset or invalid fill means a shade derived from the palette: lighter than a dark window,
    // slightly darker than a light one. It is read at each paint, so it follows a palette change.
    if (!fill.isValid()) {
        const QColor window = palette().color(QPalette::Window);
        fill = window.lightnessF() < 0.5 ? window.lighter(125) : window.darker(104);
    }
    painter.fillPath(path, fill);
    if (m_border) {
        QColor border = palette().color(QPalette::Mid);
        border.setAlphaF(0.4);
        painter.setPen(QPen(border, 0.5));
        painter.drawPath(path);
    }
}

QProgressBar *spinner(QWidget *parent) {
    auto *bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 puts the bar in Qt's busy mode, which shows movement and
    // no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 6);
    return bar;
}

QLabel *link(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFont(TextStyle::caption());
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setProperty("linkText", text);
    return label;
}

void setLink(QLabel *label, const QString &text, const QString &url) {
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a "%2F" inside the URL would be taken for the second marker.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setToolTip(url);
}

QLabel *markdown(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::MarkdownText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

}
