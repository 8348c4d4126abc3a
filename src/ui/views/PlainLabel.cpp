/*
 * Builds labels with their font already set, for the caller to place. The secondary and tinted
 * ones start from the plain one and then restyle it; the eliding and wrapping ones create their
 * own label classes and don't pass through it.
 */
#include "ui/views/PlainLabel.h"

#include "ui/views/ElidingLabel.h"
#include "ui/views/TextStyle.h"
#include "ui/views/WrappingLabel.h"

#include <QLabel>

namespace PlainLabel {

QLabel *make(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // QLabel's default guesses the format from the text: "<b>x</b>" would show as a bold x instead
    // of as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QLabel *secondary(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = make(text, font, parent);
    TextStyle::makeSecondary(label);
    return label;
}

QLabel *tinted(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = make(text, font, parent);
    TextStyle::setForeground(label, color);
    return label;
}

ElidingLabel *eliding(const QString &text, const QFont &font, QWidget *parent, Qt::TextElideMode mode) {
    auto *label = new ElidingLabel(mode, parent);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setFullText(text);
    return label;
}

QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent, bool secondary) {
    auto *label = new WrappingLabel(text, parent);
    label->setFont(font);
    if (secondary) TextStyle::makeSecondary(label);
    return label;
}

}
