#pragma once

#include "events/EventVocabulary.h"

#include <QColor>
#include <QString>

#include <functional>

class CapsuleLabel;
class QLabel;
class QMessageBox;
class QWidget;

// Small pieces the events and custom product pages screens share.
namespace EventWidgets {

// A tone of the screens in this palette's colours.
QColor color(TestFlightTexts::Tone tone, const QWidget *widget);
// A bold chip: the text in `color` on a capsule of it at `fill` opacity.
CapsuleLabel *chip(const QString &text, const QColor &color, qreal fill, QWidget *parent);
// Asks the question of `confirmation` in a window-modal box (Cancel the
// default) and runs `confirmed` only when the user confirms. The box is
// `parent`'s child until it closes.
QMessageBox *ask(QWidget *parent, const EventVocabulary::Confirmation &confirmation, std::function<void()> confirmed);
// A word-wrapped plain-text label in the caption font and the secondary colour.
QLabel *captionNote(const QString &text, QWidget *parent);

}
