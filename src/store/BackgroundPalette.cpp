/*
 * Holds the fixed list of background gradients and finds one by its id, falling back to the first
 * entry.
 */
#include "store/BackgroundPalette.h"

const QList<BackgroundPalette> &BackgroundPalette::all() {
    static const QList<BackgroundPalette> palettes{
        {QStringLiteral("Sunset"), {1.0, 0.42, 0.42, 1}, {0.99, 0.74, 0.36, 1}},
        {QStringLiteral("Ocean"), {0.3, 0.61, 0.99, 1}, {0.42, 0.92, 0.91, 1}},
        {QStringLiteral("Forest"), {0.22, 0.65, 0.47, 1}, {0.65, 0.85, 0.51, 1}},
        {QStringLiteral("Plum"), {0.56, 0.32, 0.82, 1}, {0.92, 0.47, 0.79, 1}},
        {QStringLiteral("Slate"), {0.15, 0.18, 0.27, 1}, {0.3, 0.36, 0.5, 1}},
        {QStringLiteral("Cream"), {0.98, 0.93, 0.83, 1}, {0.95, 0.85, 0.74, 1}},
    };
    return palettes;
}

// The match is case-sensitive, so "ocean" yields Sunset. The reference points into the static
// list, which must never be empty because first() needs an entry.
const BackgroundPalette &BackgroundPalette::named(const QString &id) {
    const auto &palettes = all();
    for (const auto &palette : palettes)
        if (palette.id == id) return palette;
    return palettes.first();
}
