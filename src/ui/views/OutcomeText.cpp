#include "ui/views/OutcomeText.h"

#include <QResizeEvent>

OutcomeText::OutcomeText(const QString &text, QWidget *parent) : WrappingLabel(text, parent) {}

int OutcomeText::placedHeight(int preferredWidth) const {
    return heightForWidth(testAttribute(Qt::WA_Resized) && width() > 0 ? width() : preferredWidth);
}

QSize OutcomeText::sizeHint() const {
    QSize hint = WrappingLabel::sizeHint();
    hint.setHeight(placedHeight(hint.width()));
    return hint;
}

QSize OutcomeText::minimumSizeHint() const {
    // As narrow as a wrapping label goes, and never shorter than its lines: a line is read whole.
    QSize least = WrappingLabel::minimumSizeHint();
    least.setHeight(placedHeight(WrappingLabel::sizeHint().width()));
    return least;
}

void OutcomeText::resizeEvent(QResizeEvent *event) {
    WrappingLabel::resizeEvent(event);
    const int was = event->oldSize().width();
    if (was != width() && (was <= 0 || heightForWidth(was) != heightForWidth(width()))) updateGeometry();
}
