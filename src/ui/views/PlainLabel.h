#pragma once

#include <QString>

class QFont;
class QLabel;
class QWidget;

// Labels of outside or fixed text: always plain text (markup in the text is
// shown as typed), in the given font.
namespace PlainLabel {

// A label whose text wraps at its width; `secondary` gives it the secondary colour.
QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent = nullptr, bool secondary = false);

}
