#pragma once

#include "search/Tint.h"

#include "ui/views/Divider.h"
#include "ui/views/GlassCard.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/ProminentButton.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Small builders shared by the keyword research views.
namespace SearchViews {

// A label of outside or fixed text, always plain text.
inline QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent = nullptr) { return PlainLabel::make(text, font, parent); }
inline QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent = nullptr) {
    return PlainLabel::secondary(text, font, parent);
}
inline QLabel *iconLabel(const QString &symbol, const QColor &tint, int size, QWidget *parent = nullptr) {
    return SymbolLabel::image(symbol, tint, size, parent);
}
// A thin rule, drawn at the given opacity of the usual separator.
inline QFrame *divider(QWidget *parent = nullptr, qreal opacity = 0.4) { return Divider::make(opacity, parent); }

inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

inline QFont caption2() {
    QFont font = TextStyle::caption();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
    return font;
}

inline QFont title3() {
    QFont font = TextStyle::body();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return font;
}

inline QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

// Digits of equal width (the desktop fonts' digits already are).
inline QFont monospacedDigits(QFont font) {
    font.setStyleHint(font.styleHint(), QFont::PreferMatch);
    return font;
}

// A bordered button whose text takes a tint.
// The tint is the text of a button that can be pressed: one that is off keeps the
// palette's own colour of text that is off, so it doesn't look pressable.
inline void tintButton(QPushButton *button, const QColor &tint) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, tint);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, tint);
    button->setPalette(palette);
}

// A search field without a frame, over its card, in the larger search font.
inline QLineEdit *bareSearchField(const QString &placeholder, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(title3());
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

// A card of the given corner radius whose content rows stand `spacing` apart.
inline GlassCard *spacedCard(qreal radius, int spacing, QWidget *parent) { return new GlassCard(radius, spacing, parent); }

// Removes every item of a layout and deletes its widgets later (a button may be the sender).
inline void removeLayoutItems(QLayout *layout) {
    while (auto *item = layout->takeAt(0)) {
        if (auto *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (auto *inner = item->layout()) {
            removeLayoutItems(inner);
        }
        delete item;
    }
}

}
