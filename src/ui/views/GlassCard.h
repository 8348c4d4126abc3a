#pragma once

#include <QWidget>

class QVBoxLayout;

// The container of every card on a screen: its content padded by 20 on every
// edge over a softly translucent rounded panel. No border, no shadow; the
// card takes the size of its content unless the caller sizes it.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(qreal cornerRadius, QWidget *parent = nullptr);
    // A card whose content rows stand `spacing` apart.
    GlassCard(qreal cornerRadius, int spacing, QWidget *parent);

    qreal cornerRadius() const { return m_cornerRadius; }
    // Add the card's content here (margins 20).
    QVBoxLayout *contentLayout() const { return m_layout; }

    // Paints the card's panel into rect; shared with other glass surfaces.
    static void paintGlass(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    QVBoxLayout *m_layout;
};
