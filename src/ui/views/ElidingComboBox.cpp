#include "ui/views/ElidingComboBox.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// The room the style leaves for the label: the edit field less the icon.
int labelWidth(const QComboBox &box, const QStyleOptionComboBox &option) {
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    int width = field.width();
    if (!option.currentIcon.isNull()) width -= option.iconSize.width() + 4;
    return std::max(0, width - 2);   // the label is drawn one pixel in from each side
}

}

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentTextChanged, this, &ElidingComboBox::syncToolTip);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The least width is a few letters, not the longest choice: a choice of a
    // thousand letters must not widen the page.
    setMinimumContentsLength(minimumLetters);
    // A delegate that cuts what doesn't fit with "…" (the style's menu items would clip it mid-letter).
    setItemDelegate(new QStyledItemDelegate(this));
    view()->setTextElideMode(Qt::ElideMiddle);
}

void ElidingComboBox::showPopup() {
    QComboBox::showPopup();
    QWidget *list = view()->window();
    const int most = std::max(width(), window()->width() / 2);
    if (list && list != window() && list->width() > most) list->resize(most, list->height());
}

QString ElidingComboBox::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, labelWidth(*this, option));
}

void ElidingComboBox::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, labelWidth(*this, option));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    syncToolTip();
}

void ElidingComboBox::resizeEvent(QResizeEvent *event) {
    QComboBox::resizeEvent(event);
    syncToolTip();
}

void ElidingComboBox::syncToolTip() {
    // The whole choice while it is cut, whichever way the choice or the width changed.
    const QString shown = shownText();
    const QString tip = shown != currentText() ? currentText() : QString();
    if (toolTip() != tip) setToolTip(tip);
}
