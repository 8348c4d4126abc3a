/*
 * Finds icons for symbol names and renders them as pixmaps at a given size. A name goes to
 * SymbolIcon first and, if that gives a null icon, through the alias table. tintedSymbol builds on
 * that lookup and paints its own disc when the icon, or the pixmap made from it, is null.
 */
#include "app/help/HelpSymbols.h"

#include "ui/SymbolIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>

namespace {

// Symbols of the manual that the icon map doesn't hold, and the mapped symbol standing in.
const QHash<QString, QString> &aliases() {
    static const QHash<QString, QString> map{
        {QStringLiteral("brain"), QStringLiteral("cpu")},   // as the on-device model's settings tab
        {QStringLiteral("list.bullet.rectangle.fill"), QStringLiteral("checklist")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("text.magnifyingglass")},
        {QStringLiteral("ruler"), QStringLiteral("photo.on.rectangle.angled")},
        {QStringLiteral("keyboard"), QStringLiteral("questionmark.circle")},
        {QStringLiteral("wrench.adjustable.fill"), QStringLiteral("wrench.and.screwdriver.fill")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("sparkles")},
        {QStringLiteral("clock.badge.exclamationmark.fill"), QStringLiteral("exclamationmark.triangle.fill")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("info.circle.fill")},
    };
    return map;
}

}  // namespace

namespace Help {

QIcon symbolIcon(const QString &symbol, const QColor &tint) {
    auto icon = SymbolIcon::icon(symbol, tint);
    // Tried only after the symbol's own name, so an icon added to the map under that name takes
    // over from its alias.
    if (icon.isNull() && aliases().contains(symbol)) icon = SymbolIcon::icon(aliases().value(symbol), tint);
    return icon;
}

QPixmap tintedSymbol(const QString &symbol, const QColor &tint, int size, qreal devicePixelRatio) {
    const auto icon = symbolIcon(symbol, tint);
    if (!icon.isNull()) {
        auto pixmap = icon.pixmap(QSize(size, size), devicePixelRatio);
        if (!pixmap.isNull()) return pixmap;
    }
    // The disc is painted in physical pixels: size 16 at a ratio of 2 gives a 32-pixel square and
    // a 21-pixel letter.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // Inset by half a pixel on each side, which leaves the smoothed edge room inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, pixels - 1.0, pixels - 1.0));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qMax(1, pixels * 2 / 3));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const bool warning = symbol.contains(QLatin1String("exclamationmark"));
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, warning ? QStringLiteral("!") : QStringLiteral("i"));
    painter.end();
    // Set only after painting; earlier, the painter would scale the coordinates by the ratio a
    // second time.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace Help
