#include "ui/views/ElidingLabel.h"

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString &text) {
    if (text == m_full && !this->text().isEmpty()) return;
    m_full = text;
    setToolTip(text);
    refresh();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4, QLabel::minimumSizeHint().height()}; }

QSize ElidingLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()}; }

void ElidingLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidingLabel::refresh() { setText(fontMetrics().elidedText(m_full, m_mode, qMax(0, width()))); }
