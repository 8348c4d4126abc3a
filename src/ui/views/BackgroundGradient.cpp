#include "ui/views/BackgroundGradient.h"

#include "ui/views/TextStyle.h"

#include <QPainter>

BackgroundGradient::BackgroundGradient(QWidget *parent) : QWidget(parent) {}

void BackgroundGradient::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QColor accent = TextStyle::accent(palette());
    QColor start = accent;
    start.setAlphaF(0.18);
    QColor middle = accent;
    middle.setAlphaF(0.04);
    QColor end = accent;
    end.setAlphaF(0.0);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, start);
    gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1.0, end);
    painter.fillRect(rect(), gradient);
}
