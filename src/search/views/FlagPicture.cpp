/*
 * Draws each flag once per font, pixel ratio and colour and returns the stored picture from then
 * on; onScreen calls of with the application's own ratio and text colour.
 */
#include "search/views/FlagPicture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPalette>

#include <algorithm>

FlagPicture FlagPicture::of(const QString &flag, const QFont &font, qreal pixelRatio, const QColor &colour) {
    static QHash<QString, FlagPicture> pictures;
    // All four values shape the picture, so each is part of the key; one left out would hand a
    // widget a picture made for another.
    const QString key = flag + QLatin1Char('|') + font.key() + QLatin1Char('|') + QString::number(pixelRatio) + QLatin1Char('|') + colour.name(QColor::HexArgb);
    auto found = pictures.constFind(key);
    if (found != pictures.constEnd()) return *found;
    const QFontMetrics metrics(font);
    const QString text = flag + QLatin1Char(' ');
    FlagPicture picture;
    picture.advance = metrics.horizontalAdvance(text);
    // The size is in device pixels: 20 by 16 at a ratio of 2 gives 40 by 32. A zero advance still
    // gets one column, as a null pixmap can't be painted on.
    picture.pixmap = QPixmap(QSize(std::max(picture.advance, 1), metrics.height()) * pixelRatio);
    picture.pixmap.setDevicePixelRatio(pixelRatio);
    picture.pixmap.fill(Qt::transparent);
    QPainter painter(&picture.pixmap);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(0, 0, picture.advance, metrics.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    // The painter has to let go of the pixmap before the picture is moved into the hash.
    painter.end();
    return *pictures.insert(key, std::move(picture));
}

FlagPicture FlagPicture::onScreen(const QString &flag, const QFont &font) {
    return of(flag, font, qApp->devicePixelRatio(), QApplication::palette().color(QPalette::Active, QPalette::WindowText));
}
