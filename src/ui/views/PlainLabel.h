#pragma once

#include <QString>

class QColor;
class QFont;
class QLabel;
class QWidget;

// Labels of outside or fixed text: always plain text (markup in the text is
// shown as typed), in the given font.
namespace PlainLabel {

// A label in the palette's text colour.
QLabel *make(const QString &text, const QFont &font, QWidget *parent = nullptr);
// A label in the secondary text colour.
QLabel *secondary(const QString &text, const QFont &font, QWidget *parent = nullptr);
// A label in a fixed colour.
QLabel *tinted(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// A label whose text wraps at its width; `secondary` gives it the secondary colour.
QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent = nullptr, bool secondary = false);

}
