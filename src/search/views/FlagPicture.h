#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

// A flag is a glyph of a colour bitmap font: each measure or drawing of it
// decodes its bitmap again (a millisecond or so), so each is drawn once a run
// into a picture that widgets paint, and measured along with it.
struct FlagPicture {
    QPixmap pixmap;   // the flag and the blank after it, a line of the font high
    int advance = 0;  // how far the text after it starts

    // `colour`: the text's, which a flag takes where no colour font has it (two
    // letters). Callers pass that of the active window, so a disabled widget or
    // one in a window in the background draws the same picture.
    static FlagPicture of(const QString &flag, const QFont &font, qreal pixelRatio, const QColor &colour);
    // A flag as a widget in `font` draws it on the main screen.
    static FlagPicture onScreen(const QString &flag, const QFont &font);
};
