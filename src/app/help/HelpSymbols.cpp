#include "app/help/HelpSymbols.h"

#include <QHash>
#include <QPainter>

namespace {

const QHash<QString, QString> &themeNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("sparkles"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("key.fill"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("brain"), QStringLiteral("applications-science-symbolic")},
        {QStringLiteral("list.bullet.rectangle.fill"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("house.fill"), QStringLiteral("go-home-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("edit-find-replace-symbolic")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("iphone.gen3"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("checklist.checked"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("eye.fill"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("rectangle.split.3x1.fill"), QStringLiteral("view-dual-symbolic")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("chat-message-new-symbolic")},
        {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("app.gift.fill"), QStringLiteral("applications-graphics-symbolic")},
        {QStringLiteral("rectangle.3.group.fill"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("appointment-new-symbolic")},
        {QStringLiteral("ticket.fill"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("airplane.circle.fill"), QStringLiteral("airplane-mode-symbolic")},
        {QStringLiteral("checklist"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("paperplane.circle.fill"), QStringLiteral("mail-send-symbolic")},
        {QStringLiteral("globe.americas.fill"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("chart.bar.xaxis.ascending"), QStringLiteral("view-sort-descending-symbolic")},
        {QStringLiteral("ruler"), QStringLiteral("zoom-fit-best-symbolic")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("wrench.adjustable.fill"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("channel-secure-symbolic")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("clock.badge.exclamationmark.fill"), QStringLiteral("alarm-symbolic")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("display-brightness-symbolic")},
    };
    return names;
}

}  // namespace

namespace Help {

QIcon symbolIcon(const QString &symbol) {
    const auto name = themeNames().value(symbol);
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) return {};
    return QIcon::fromTheme(name);
}

QPixmap tintedSymbol(const QString &symbol, const QColor &tint, int size, qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto icon = symbolIcon(symbol);
    if (!icon.isNull()) {
        painter.drawPixmap(0, 0, icon.pixmap(QSize(pixels, pixels)));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);   // keep the shape, take the tint
        painter.fillRect(pixmap.rect(), tint);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(0.5, 0.5, pixels - 1.0, pixels - 1.0));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(1, pixels * 2 / 3));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const bool warning = symbol.contains(QLatin1String("exclamationmark"));
        painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter,
                         warning ? QStringLiteral("!") : QStringLiteral("i"));
    }
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace Help
