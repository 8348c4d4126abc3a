#pragma once

#include <QColor>
#include <QPalette>

// The semantic colours of the keyword screens. Views turn them into colours
// for the current palette, so light and dark themes both read well.
enum class Tint { Secondary, Blue, Green, Orange, Red, Purple, Yellow, Accent };

QColor tintColor(Tint tint, const QPalette &palette = QPalette());
