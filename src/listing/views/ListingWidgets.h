#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

class QPushButton;

// Small pieces the listing screens share: the named colours, capsule badges,
// symbol-led labels and the prominent button look.
namespace ListingColors {
QColor red(const QPalette &palette);
QColor orange(const QPalette &palette);
QColor yellow(const QPalette &palette);
QColor green(const QPalette &palette);
QColor blue(const QPalette &palette);
QColor withAlpha(QColor color, qreal alpha);
}

// A short text on a filled capsule.
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    CapsuleLabel(const QString &text, QWidget *parent = nullptr);
    void setColors(const QColor &text, const QColor &fill);
    void setPadding(int horizontal, int vertical);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_text;
    QColor m_fill;
    int m_horizontal = 6;
    int m_vertical = 2;
};

// A symbol followed by a text, both in one colour; the text wraps when asked.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);   // invalid: the palette's text colour
    void setTextFont(const QFont &font);
    void setWordWrap(bool wrap);
    void setRichText(bool rich);
    QLabel *textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    QString m_symbol;
    QColor m_color;
    QLabel *m_icon;
    QLabel *m_text;
};

// Buttons.
QPushButton *symbolButton(const QString &symbol, const QString &text, QWidget *parent);
// The default-action look: filled with the accent colour.
void makeProminent(QPushButton *button);
