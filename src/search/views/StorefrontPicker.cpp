/*
 * Paints a combo box in two steps: the style draws it without text, then the flag's picture and
 * the name go on top.
 */
#include "search/views/StorefrontPicker.h"

#include "search/views/FlagPicture.h"

#include <QApplication>
#include <QStyleOptionComboBox>
#include <QStylePainter>

void StorefrontPicker::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = option.currentText;
    // Cleared before the style draws, or the text would appear twice.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    // The flag is the text before the first space; the name follows it.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    // Text without a space, or starting with one, has no flag and is drawn whole.
    const QString flag = space > 0 ? text.left(space) : QString();
    const QString name = space > 0 ? text.mid(space + 1) : text;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).adjusted(1, 0, -1, 0);
    int left = field.left();
    if (!flag.isEmpty()) {
        const auto picture = FlagPicture::of(flag, font(), devicePixelRatioF(), QApplication::palette().color(QPalette::Active, QPalette::WindowText));
        // A pixmap 32 pixels high at a ratio of 2 stands 16 high.
        const qreal height = picture.pixmap.height() / picture.pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF(left, field.top() + (field.height() - height) / 2), picture.pixmap);
        left += picture.advance;
    }
    // A flag wider than the field leaves a width of 0, not a negative one.
    const QRect nameBox(left, field.top(), std::max(0, field.right() + 1 - left), field.height());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(name, Qt::ElideRight, nameBox.width()));
}
