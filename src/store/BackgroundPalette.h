#pragma once

#include "store/RgbaColor.h"

#include <QList>
#include <QString>

// A named two-colour gradient for screenshot and promo backgrounds, top to bottom.
struct BackgroundPalette {
    QString id;
    RgbaColor top;
    RgbaColor bottom;

    // "Sunset", "Ocean", "Forest", "Plum", "Slate", "Cream", in that order.
    static const QList<BackgroundPalette> &all();
    // The palette with exactly this id; the first ("Sunset") when none has it.
    static const BackgroundPalette &named(const QString &id);

    friend bool operator==(const BackgroundPalette &, const BackgroundPalette &) = default;
};
