#pragma once

#include <QString>

#include <Qt>

class ElidingLabel;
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
// One line of outside text (a name, a term) that a row may give less room
// than it needs: cut with "…", whole in its tooltip; as wide as the whole
// text while the row has room for it.
ElidingLabel *eliding(const QString &text, const QFont &font, QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
// A label whose text wraps at its width (a run too long for a line breaks
// anywhere, see WrappingLabel); `secondary` gives it the secondary colour.
QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent = nullptr, bool secondary = false);

}
