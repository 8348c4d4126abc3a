#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class GlassCard;
class QFrame;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

// Small builders the analytics screens share.
namespace AnalyticsWidgets {

// The semantic colours of the analytics screens.
namespace Tint {
QColor blue();
QColor green();
QColor red();
QColor orange();
QColor yellow();
QColor purple();
QColor indigo();
QColor pink();
QColor teal();
}

// A tool screen's frame: the tinted backdrop, a vertical scroll area and a
// leading-aligned column with the given spacing and 24 points of margin.
QVBoxLayout *makeScaffold(QWidget *screen, int spacing);

// A label of outside or fixed text, always plain text.
QLabel *text(const QString &text, const QFont &font, QWidget *parent = nullptr);
QLabel *secondary(const QString &text, const QFont &font, QWidget *parent = nullptr);
QLabel *tinted(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
QLabel *icon(const QString &symbol, const QColor &tint, int size, QWidget *parent = nullptr);
// A symbol beside a text, in one colour.
QWidget *iconText(const QString &symbol, const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

GlassCard *card(qreal radius, int spacing, QWidget *parent = nullptr);
QFrame *divider(qreal opacity, QWidget *parent = nullptr);

// Deletes every item of the layout and the widgets in it.
void clear(QLayout *layout);
// Shows the layout's widgets at once (a widget added to a visible parent would otherwise
// wait for a later pass of the event loop).
void showItems(QLayout *layout);

QFont withSize(QFont font, qreal pointSize, int weight);
QFont rounded(qreal pointSize, int weight);
QFont monospaceDigits(QFont font);

// A label in capitals, small and semibold.
QLabel *tileLabel(const QString &text, const QColor &color, QWidget *parent = nullptr);

}
