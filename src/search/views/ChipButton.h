#pragma once

#include <QAbstractButton>
#include <QList>

class QHBoxLayout;
class QLabel;

// A clickable capsule for a term: its texts side by side on the accent colour
// at a light opacity. Reachable with Tab and pressed with Space. Texts too
// long for the row are cut with "…"; the tooltip then holds them whole.
class ChipButton : public QAbstractButton {
    Q_OBJECT
public:
    ChipButton(const QString &text, const QFont &font, QMargins padding, qreal fillOpacity, QWidget *parent = nullptr);

    // Adds a further text after the existing ones (plain text).
    QLabel *addText(const QString &text, const QFont &font, bool secondary);
    QString term() const { return m_term; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_term;
    qreal m_fillOpacity;
    bool m_hovered = false;
    QHBoxLayout *m_layout;
};
