#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QPainter;

// A short plain text on a filled capsule: a state pill, a territory code, a
// difficulty badge. The text is drawn in its colour (the palette's text colour
// when none is set) over the fill; the capsule is as wide as the text and the
// padding.
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    explicit CapsuleLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setColors(const QColor &text, const QColor &fill);
    void setPadding(int horizontal, int vertical);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For delegates that draw capsules themselves: the width a capsule of `text`
    // takes, and the capsule with its text drawn inside `rect`.
    static int width(const QFontMetrics &metrics, const QString &text, int horizontalPadding);
    static void paint(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, const QColor &textColor,
                      const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_text;
    QColor m_fill;
    int m_horizontal = 6;
    int m_vertical = 2;
};
