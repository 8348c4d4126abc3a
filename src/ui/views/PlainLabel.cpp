#include "ui/views/PlainLabel.h"

#include "ui/views/TextStyle.h"

#include <QLabel>

namespace PlainLabel {

QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent, bool secondary) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary) TextStyle::makeSecondary(label);
    return label;
}

}
