#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

// Small pieces the home cards of this folder share.

// The fold button of a card's header: a chevron (right when folded, down when
// open), the card's symbol and its title. A click or Space toggles it.
class HeaderToggle final : public QAbstractButton {
    Q_OBJECT
public:
    HeaderToggle(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_folded = false;
};

// A rounded panel behind its children: a fill and, when valid, a hairline edge.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(qreal radius, QWidget *parent = nullptr);
    void setFill(const QColor &fill) { m_fill = fill; update(); }
    void setEdge(const QColor &edge, qreal width = 0.5, bool dashed = false);
    // The window background a step lower, as grouped rows draw on it.
    static QColor tertiaryFill(const QPalette &palette);
    static QColor separator(const QPalette &palette);   // at 40 % opacity

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_edge;
    qreal m_edgeWidth = 0.5;
    bool m_dashed = false;
};

// A symbol on a filled circle: the symbol in `tint`, the circle in `tint` at `fillAlpha`.
class SymbolBadge final : public QWidget {
    Q_OBJECT
public:
    SymbolBadge(const QString &symbol, const QColor &tint, int diameter, qreal fillAlpha, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_tint;
    qreal m_fillAlpha;
};

// Shows or hides a part of a card by sliding its height open or shut over
// `durationMs` with an ease-in-out curve. While its window isn't on screen the
// part changes at once; a change asked for mid-slide takes over from it.
void revealAnimated(QWidget *widget, bool shown, int durationMs);

// The smallest caption size, and a font at another weight.
QFont caption2Font();
QFont withWeight(QFont font, QFont::Weight weight);

// The system colours the cards name.
namespace CardColors {
inline QColor orange() { return QColor(0xff, 0x95, 0x00); }
inline QColor blue() { return QColor(0x0a, 0x84, 0xff); }
inline QColor green() { return QColor(0x34, 0xc7, 0x59); }
inline QColor red() { return QColor(0xff, 0x3b, 0x30); }
inline QColor yellow() { return QColor(0xff, 0xcc, 0x00); }
}
