#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class GlassCard;
class QLabel;
class QProgressBar;
class QWidget;

// Small pieces the pricing screens share.
namespace PricingWidgets {

// The icon of a symbol from the shared symbol map, in a tint.
QIcon symbol(const QString &name, const QColor &tint);
QLabel *symbolLabel(const QString &name, const QColor &tint, int size, QWidget *parent);

// A figure tile: the title in capitals beside its symbol, in the tile's colour;
// the value large and bold; the caption small and secondary.
struct Tile {
    GlassCard *card = nullptr;
    QLabel *title = nullptr;
    QLabel *icon = nullptr;
    QLabel *value = nullptr;
    QLabel *caption = nullptr;
    // Sets the symbol and the colour of the title line.
    void setTint(const QString &symbolName, const QColor &color) const;
};
Tile tile(const QString &title, const QString &symbolName, const QColor &color, QWidget *parent);
// A row of tiles sharing its width, 14 apart, appended to `tiles`.
struct TileSpec {
    QString title, symbolName;
    QColor color;
};
QWidget *tileStrip(const QList<TileSpec> &faces, QList<Tile> &tiles, QWidget *parent);

// A rounded panel a step off the window colour (or filled with `fill`), with
// an optional faint border: the background of grid entries, rows and tables.
class Panel : public QWidget {
public:
    Panel(qreal radius, QWidget *parent);
    void setFill(const QColor &fill) { m_fill = fill; update(); }
    void setBorder(bool border) { m_border = border; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    bool m_border = false;
};

// A small busy indicator.
QProgressBar *spinner(QWidget *parent);
// A caption-sized link that opens in the browser.
QLabel *link(const QString &text, QWidget *parent);
void setLink(QLabel *label, const QString &text, const QString &url);
// Fixed text whose **spans** are bold; wraps.
QLabel *markdown(const QString &text, QWidget *parent);

}
