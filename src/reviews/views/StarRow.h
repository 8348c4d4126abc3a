#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// Five stars in a row, 1 to 5: star i is filled yellow when i is at most the
// rating, else an outline in the secondary colour at 40 %. A rating of 0
// shows five outlines, anything above 5 five filled stars.
class StarRow : public QWidget {
    Q_OBJECT
public:
    explicit StarRow(qint64 rating = 0, qreal scale = 1.0, QWidget *parent = nullptr);

    qint64 rating() const { return m_rating; }
    void setRating(qint64 rating);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int starSize = 11;    // caption-2 size
    static constexpr int spacing = 1;
    static QSize naturalSize(qreal scale = 1.0);
    static QColor filledColor();
    // Draws the row with its top-left corner at `origin`.
    static void paint(QPainter &painter, QPointF origin, qint64 rating, qreal scale, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_rating;
    qreal m_scale;
};
