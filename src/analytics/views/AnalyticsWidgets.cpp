/*
 * Gives the analytics screens one set of colours, labels, cards and fonts, mostly by passing the
 * call on to the shared builders in ui/views. A built widget gets the parent it was given, which
 * owns it, and the caller places it in a layout. A screen that remakes its content empties the
 * layout with clear and fills it again. Where a colour is optional, in iconText and tileLabel, an
 * invalid QColor means the ordinary text colours.
 */
#include "analytics/views/AnalyticsWidgets.h"

#include "ui/views/Divider.h"
#include "ui/views/GlassCard.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace AnalyticsWidgets {

namespace Tint {
QColor blue() { return QColor(0x0a, 0x84, 0xff); }
QColor green() { return QColor(0x2d, 0xb5, 0x50); }
QColor red() { return QColor(0xff, 0x45, 0x3a); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor yellow() { return QColor(0xe6, 0xb8, 0x00); }
QColor purple() { return QColor(0xaf, 0x52, 0xde); }
QColor indigo() { return QColor(0x5e, 0x5c, 0xe6); }
QColor pink() { return QColor(0xff, 0x2d, 0x55); }
QColor teal() { return QColor(0x30, 0xb0, 0xc7); }
}

QVBoxLayout *makeScaffold(QWidget *screen, int spacing) { return ScreenColumn::make(screen, spacing); }

QLabel *text(const QString &value, const QFont &font, QWidget *parent) { return PlainLabel::make(value, font, parent); }
QLabel *secondary(const QString &value, const QFont &font, QWidget *parent) { return PlainLabel::secondary(value, font, parent); }
QLabel *tinted(const QString &value, const QFont &font, const QColor &color, QWidget *parent) {
    return PlainLabel::tinted(value, font, color, parent);
}
QLabel *icon(const QString &symbol, const QColor &tint, int size, QWidget *parent) { return SymbolLabel::image(symbol, tint, size, parent); }

QWidget *iconText(const QString &symbol, const QString &value, const QFont &font, const QColor &color, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol is as high as a line of the text, so the pair scales with the font. Without a
    // valid colour the symbol takes the palette's window text and the label is left as built.
    const int size = QFontMetrics(font).height();
    layout->addWidget(icon(symbol, color.isValid() ? color : row->palette().color(QPalette::WindowText), size, row));
    // A notice may quote a service's answer, whose words may hold runs without a place to wrap.
    QLabel *label = PlainLabel::wrapping(value, font, row);
    if (color.isValid()) TextStyle::setForeground(label, color);
    layout->addWidget(label, 1);
    return row;
}

GlassCard *card(qreal radius, int spacing, QWidget *parent) { return new GlassCard(radius, spacing, parent); }
QFrame *divider(qreal opacity, QWidget *parent) { return Divider::make(opacity, parent); }

// takeAt hands the item over, so it is deleted here with what it holds. A widget goes at once with
// its children, not by deleteLater, so pointers to it are dead on return. A nested layout is
// emptied first, then deleted as the item itself.
void clear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) delete widget;
        else if (QLayout *inner = item->layout()) clear(inner);
        delete item;
    }
}

void showItems(QLayout *layout) {
    // Goes one level deep: spacers and nested layouts have no widget() and are passed over.
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget()) widget->setVisible(true);
    }
}

QFont withSize(QFont font, qreal pointSize, int weight) {
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont rounded(qreal pointSize, int weight) {
    QFont font = TextStyle::body();
    // Qt tries the families in order, so the body font's own family serves where neither of the
    // first two is installed.
    font.setFamilies({QStringLiteral("Quicksand"), QStringLiteral("Comfortaa"), font.family()});
    return withSize(font, pointSize, weight);
}

QFont monospaceDigits(QFont font) {
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

QLabel *tileLabel(const QString &value, const QColor &color, QWidget *parent) {
    QFont font = TextStyle::caption();
    font.setWeight(QFont::DemiBold);
    QLabel *label = color.isValid() ? tinted(value.toUpper(), font, color, parent) : secondary(value.toUpper(), font, parent);
    return label;
}

}
