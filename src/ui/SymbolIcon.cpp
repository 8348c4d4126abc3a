/*
 * Turns a symbol name into a theme icon painted in one colour. icon() maps the symbol to a theme
 * icon name and hands out a shared QIcon whose engine, TintedIconEngine, renders on demand. A
 * rendering is looked for in the pixmap cache, then in the files of IconDiskCache, and is drawn
 * from the theme only when both miss. ensureFallbackTheme() has to run before a theme lookup and
 * before the disk cache picks its folder, because it settles the search paths and theme name both
 * depend on.
 */
#include "ui/SymbolIcon.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPalette>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

namespace {

// The table is built on the first call and then shared. Several symbols may lead to the same icon:
// "folder" and "folder.fill" both give "folder-symbolic". A symbol without a row comes out of
// themeName() as an empty string and out of icon() as a null icon, so a new symbol needs a row
// here before it can be seen. Should a key be listed twice, the later row wins, whatever group it
// stands in.
const QHash<QString, QString> &symbolMap() {
    static const QHash<QString, QString> map{
        // tools
        {QStringLiteral("house.fill"), QStringLiteral("user-home-symbolic")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("iphone.gen3"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("checklist.checked"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("eye.fill"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("rectangle.split.3x1.fill"), QStringLiteral("view-dual-symbolic")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("chat-message-new-symbolic")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("tablecells.fill"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("app.gift.fill"), QStringLiteral("applications-graphics-symbolic")},
        {QStringLiteral("app.gift"), QStringLiteral("applications-graphics-symbolic")},
        {QStringLiteral("rectangle.3.group.fill"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("airplane.circle.fill"), QStringLiteral("airplane-mode-symbolic")},
        {QStringLiteral("airplane.departure"), QStringLiteral("airplane-mode-symbolic")},
        {QStringLiteral("list.bullet.clipboard"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("checklist"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-default-symbolic")},
        {QStringLiteral("paperplane.circle.fill"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("globe.americas.fill"), QStringLiteral("preferences-desktop-locale-symbolic")},
        {QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("chart.bar.xaxis.ascending"), QStringLiteral("view-sort-ascending-symbolic")},
        {QStringLiteral("ticket.fill"), QStringLiteral("application-certificate-symbolic")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("appointment-new-symbolic")},
        {QStringLiteral("sparkles"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown-symbolic")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("power-profile-performance-symbolic")},
        {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("iphone.gen3.radiowaves.left.and.right"), QStringLiteral("phone-apple-iphone-symbolic")},
        {QStringLiteral("star.bubble.fill"), QStringLiteral("emblem-favorite-symbolic")},
        // dashboard
        {QStringLiteral("clock.badge.exclamationmark"), QStringLiteral("alarm-symbolic")},
        {QStringLiteral("bubble.left.fill"), QStringLiteral("chat-message-new-symbolic")},
        {QStringLiteral("bubble.left.slash"), QStringLiteral("action-unavailable-symbolic")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("dollarsign.arrow.circlepath"), QStringLiteral("accessories-calculator-symbolic")},
        {QStringLiteral("chart.bar.doc.horizontal.fill"), QStringLiteral("x-office-presentation-symbolic")},
        // section headers
        {QStringLiteral("sparkles.rectangle.stack.fill"), QStringLiteral("applications-graphics-symbolic")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("applications-engineering-symbolic")},
        // settings, picker bar and status lines
        {QStringLiteral("key.fill"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-show-symbolic")},
        {QStringLiteral("bell.fill"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("channel-secure-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("circle.dashed"), QStringLiteral("radio-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("pan-end-symbolic")},
        {QStringLiteral("chevron.left"), QStringLiteral("pan-start-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("cpu"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-browser-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close-symbolic")},
        // keyword research
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("scope"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("list.bullet.circle.fill"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("bookmark.fill"), QStringLiteral("user-bookmarks-symbolic")},
        {QStringLiteral("character.bubble"), QStringLiteral("preferences-desktop-locale-symbolic")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("go-jump-symbolic")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("arrow.down.right"), QStringLiteral("go-down-symbolic")},
        {QStringLiteral("minus"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("star.fill"), QStringLiteral("starred-symbolic")},
        // the assistant card
        {QStringLiteral("sparkles.slash"), QStringLiteral("non-starred-symbolic")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("system-run-symbolic")},
        // the metadata editor and the localization grid
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("go-top-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("tablecells"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("scissors"), QStringLiteral("edit-cut-symbolic")},
        {QStringLiteral("exclamationmark.octagon"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("list-add-symbolic")},
        // listing import and push
        {QStringLiteral("key.slash"), QStringLiteral("security-low-symbolic")},
        {QStringLiteral("app.fill"), QStringLiteral("application-x-executable-symbolic")},
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save-symbolic")},
        {QStringLiteral("square.and.arrow.down.on.square"), QStringLiteral("document-save-symbolic")},
        {QStringLiteral("person.text.rectangle"), QStringLiteral("x-office-address-book-symbolic")},
        {QStringLiteral("sparkles.square.filled.on.square"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("mail-send-symbolic")},
        // customer reviews
        {QStringLiteral("arrowshape.turn.up.left.fill"), QStringLiteral("mail-reply-sender-symbolic")},
        {QStringLiteral("hand.point.left.fill"), QStringLiteral("go-previous-symbolic")},
        {QStringLiteral("quote.opening"), QStringLiteral("format-text-italic-symbolic")},
        {QStringLiteral("heart.fill"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("exclamationmark.bubble.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("star"), QStringLiteral("non-starred-symbolic")},
        // competitor activity, compare & gaps
        {QStringLiteral("textformat"), QStringLiteral("format-text-bold-symbolic")},
        {QStringLiteral("rectangle.grid.3x2.fill"), QStringLiteral("view-app-grid-symbolic")},
        // TestFlight
        {QStringLiteral("hammer.fill"), QStringLiteral("applications-engineering-symbolic")},
        // site studio
        {QStringLiteral("link.circle.fill"), QStringLiteral("insert-link-symbolic")},
        {QStringLiteral("paintbrush.fill"), QStringLiteral("color-select-symbolic")},
        {QStringLiteral("rectangle.and.hand.point.up.left.fill"), QStringLiteral("input-mouse-symbolic")},
        {QStringLiteral("rectangle.dashed.badge.record"), QStringLiteral("insert-object-symbolic")},
        {QStringLiteral("square.dashed"), QStringLiteral("checkbox-symbolic")},
        {QStringLiteral("moon.fill"), QStringLiteral("weather-clear-night-symbolic")},
        {QStringLiteral("circle.hexagongrid.fill"), QStringLiteral("view-app-grid-symbolic")},
        {QStringLiteral("newspaper.fill"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("book.fill"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("hourglass"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("person.3.fill"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.2.fill"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.fill.badge.shield.checkmark"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("link"), QStringLiteral("insert-link-symbolic")},
        // launch checklist sections
        {QStringLiteral("applelogo"), QStringLiteral("phone-apple-iphone-symbolic")},
        {QStringLiteral("p.square.fill"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("megaphone.fill"), QStringLiteral("mail-send-symbolic")},
        // submissions: platforms
        {QStringLiteral("iphone"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("appletv"), QStringLiteral("video-display-symbolic")},
        {QStringLiteral("vision.pro"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("applewatch"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("app.dashed"), QStringLiteral("application-x-executable-symbolic")},
        // Search Ads
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("tag"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("tag.fill"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("dollarsign.circle.fill"), QStringLiteral("accessories-calculator-symbolic")},
        {QStringLiteral("creditcard.fill"), QStringLiteral("accessories-calculator-symbolic")},
        {QStringLiteral("arrow.down.app.fill"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("person.fill.badge.plus"), QStringLiteral("contact-new-symbolic")},
        {QStringLiteral("hand.tap.fill"), QStringLiteral("input-touchpad-symbolic")},
        {QStringLiteral("percent"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("media-playback-stop-symbolic")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("help-about-symbolic")},
        // analytics, conversion funnel and crashes
        {QStringLiteral("exclamationmark.shield.fill"), QStringLiteral("security-low-symbolic")},
        {QStringLiteral("chart.line.uptrend.xyaxis.circle.fill"), QStringLiteral("power-profile-performance-symbolic")},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("view-filter-symbolic")},
        {QStringLiteral("rectangle.grid.2x2.fill"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("circle.fill"), QStringLiteral("media-record-symbolic")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("doc.text.image.fill"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("square.and.arrow.down.fill"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("arrow.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("trophy.fill"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("chart.xyaxis.line"), QStringLiteral("utilities-system-monitor-symbolic")},
        {QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("square.and.arrow.up.on.square.fill"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste-symbolic")},
        {QStringLiteral("photo.fill"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("clock.badge.exclamationmark.fill"), QStringLiteral("alarm-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("stethoscope"), QStringLiteral("system-run-symbolic")},
        {QStringLiteral("book"), QStringLiteral("help-contents-symbolic")},
        {QStringLiteral("exclamationmark"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up-symbolic")},
        {QStringLiteral("list.number"), QStringLiteral("view-list-ordered-symbolic")},
        // simulator tools
        {QStringLiteral("wifi"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("location.fill"), QStringLiteral("location-services-active-symbolic")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("mark-location-symbolic")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("night-light-symbolic")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera-photo-symbolic")},
        {QStringLiteral("record.circle"), QStringLiteral("media-record-symbolic")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("xmark.circle"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("bell.badge.fill"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("rectangle.3.group"), QStringLiteral("view-grid-symbolic")},
        // pricing, promo codes and the subscriptions card
        {QStringLiteral("gift.fill"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("ticket"), QStringLiteral("application-certificate-symbolic")},
        {QStringLiteral("number.circle.fill"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("circle.dotted"), QStringLiteral("radio-mixed-symbolic")},
        {QStringLiteral("doc.on.clipboard.fill"), QStringLiteral("edit-paste-symbolic")},
        {QStringLiteral("note.text"), QStringLiteral("accessories-text-editor-symbolic")},
        {QStringLiteral("repeat.circle.fill"), QStringLiteral("media-playlist-repeat-symbolic")},
        // in-app events and custom product pages
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("clock.fill"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("calendar.badge.checkmark"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("archivebox.fill"), QStringLiteral("package-x-generic-symbolic")},
        // competitor spy
        {QStringLiteral("app.badge.fill"), QStringLiteral("preferences-desktop-apps-symbolic")},
        {QStringLiteral("binoculars.fill"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("person.fill"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("photo.on.rectangle.slash"), QStringLiteral("image-missing-symbolic")},
        {QStringLiteral("arrow.up.forward.app.fill"), QStringLiteral("send-to-symbolic")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-conceal-symbolic")},
        {QStringLiteral("text.quote"), QStringLiteral("format-text-plaintext-symbolic")},
        // keyword opportunities
        {QStringLiteral("tray.fill"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("text.append"), QStringLiteral("insert-text-symbolic")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic")},
        {QStringLiteral("square"), QStringLiteral("checkbox-symbolic")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("checkbox-checked-symbolic")},
        // screenshot studio
        {QStringLiteral("person.crop.rectangle"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("eyedropper.halffull"), QStringLiteral("color-select-symbolic")},
        // marketing
        {QStringLiteral("bolt.fill"), QStringLiteral("thunderbolt-symbolic")},
        {QStringLiteral("doc.fill"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("doc.on.doc.fill"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("map.fill"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("insert-image-symbolic")},
        {QStringLiteral("terminal.fill"), QStringLiteral("utilities-terminal-symbolic")},
    };
    return map;
}

// Declared ahead of its definition because the constructor of the disk cache calls it.
void ensureFallbackTheme();

// Rendered icons kept between runs, so a start paints its icons from small
// files instead of loading the SVG icon engine and parsing the theme's SVGs.
// One folder per icon theme and version of its index (a changed theme starts
// afresh); one file per rendering: width, height (32-bit, native order) and
// the premultiplied ARGB32 pixels. A file that doesn't read back whole is
// ignored and drawn again.
class IconDiskCache {
public:
    // Created at first use, because the constructor reads the theme settings and lists a folder.
    // The theme found at that moment fixes the folder for the rest of the run.
    static IconDiskCache &shared() {
        static IconDiskCache cache;
        return cache;
    }

    // Whether some rendering of the theme icon `name` is on disk: then the
    // theme has it, and the icon needs no theme lookup until a new size is asked for.
    bool knows(const QString &name) const { return m_names.contains(name); }

    // Gives the rendering stored under `key`, or nothing when the disk cache is off, the file
    // can't be opened, or its contents don't fit their own header. The caller treats all of these
    // alike and draws the icon again, so the reason isn't reported.
    std::optional<QImage> read(const QString &key) const {
        if (m_folder.isEmpty()) return std::nullopt;
        QFile file(m_folder + QLatin1Char('/') + key);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // Asks for one byte more than the largest valid file holds. An oversized file then yields
        // maxBytes + 1 bytes, which can't pass the length test below, and the memory used stays
        // bounded whatever the file's length.
        const QByteArray bytes = file.read(maxBytes + 1);
        // Both header numbers are copied out next, so their 8 bytes must be there.
        if (bytes.size() < 8) return std::nullopt;
        qint32 width = 0, height = 0;
        memcpy(&width, bytes.constData(), 4);
        memcpy(&height, bytes.constData() + 4, 4);
        // The sides are checked before they are multiplied or used to allocate. Zero or less would
        // make no image, and the upper bound keeps the pixel data at 1024 * 1024 * 4 bytes or
        // under.
        if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return std::nullopt;
        // The length must match exactly. A 32 x 32 rendering takes 8 + 32 * 32 * 4 = 4104 bytes; a
        // file cut to 4000 is refused here, so the row copies below can't run past the end of
        // `bytes`.
        if (bytes.size() != 8 + qsizetype(width) * height * 4) return std::nullopt;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        // Rows are copied one by one because QImage decides its own bytes per line, while the file
        // packs rows without padding. Row y starts at 8 + y * width * 4: with a width of 32, row 3
        // begins at byte 392.
        for (int y = 0; y < height; ++y) memcpy(image.scanLine(y), bytes.constData() + 8 + qsizetype(y) * width * 4, size_t(width) * 4);
        return image;
    }

    // Stores a rendering for later runs. A failure at any step just returns, since the caller
    // already has its image and loses only the saving next time. `image` comes by value so the
    // format conversion leaves the caller's copy alone. Sides over maxSide are left out because
    // read() would refuse them.
    void write(const QString &name, const QString &key, QImage image) {
        if (m_folder.isEmpty() || image.isNull() || image.width() > maxSide || image.height() > maxSide) return;
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The buffer needs no clearing: the header and the rows below fill every byte of it.
        QByteArray bytes(8 + qsizetype(image.width()) * image.height() * 4, Qt::Uninitialized);
        const qint32 width = image.width(), height = image.height();
        // Width first, then height, as read() expects them; changing the layout here means
        // changing it there too.
        memcpy(bytes.data(), &width, 4);
        memcpy(bytes.data() + 4, &height, 4);
        for (int y = 0; y < height; ++y) memcpy(bytes.data() + 8 + qsizetype(y) * width * 4, image.constScanLine(y), size_t(width) * 4);
        // Written beside its place and renamed into it, so no reader sees half a
        // file; not synced to disk: a file lost or cut short by a crash is
        // only drawn again, and a sync would hold the window for the disk.
        const QString path = m_folder + QLatin1Char('/') + key;
        // The process id in the name keeps two running copies of the program from writing to the
        // same temporary file. The constructor skips names with ".part-", so one left behind by a
        // crash isn't taken for a rendering.
        QFile file(path + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        const bool written = file.write(bytes) == bytes.size();
        // Closing flushes QFile's own buffer, so this has to come before the rename.
        file.close();
        // On POSIX systems std::rename replaces a file already at the target, where QFile::rename
        // would refuse. When the write came up short or the rename fails, the temporary file is
        // removed and the icon name isn't added.
        if (!written || std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
            file.remove();
            return;
        }
        // Added only once the file is in place. From here on, icon() skips the theme lookup for
        // this name in other colours too.
        m_names.insert(name);
    }

    // The file name of a rendering; icon names are the theme's own (letters, digits, '-', '.').
    static QString key(const QString &name, QSize pixels, QRgba64 color, QIcon::State state, qreal scale) {
        // A 32 x 32 "folder-symbolic" in state Off at ratio 2 becomes "folder-symbolic@32x32-",
        // then 16 hex digits of colour, then "-1-200". The colour is padded with zeros to a fixed
        // width, and the ratio is kept in hundredths (1.25 gives 125), which avoids a decimal
        // point. The constructor cuts at the '@' to get the icon name back, so the name has to
        // stay in front of it.
        return QStringLiteral("%1@%2x%3-%4-%5-%6")
            .arg(name)
            .arg(pixels.width())
            .arg(pixels.height())
            .arg(quint64(color), 16, 16, QLatin1Char('0'))
            .arg(int(state))
            .arg(qRound(scale * 100));
    }

private:
    // The limit serves both directions: write() leaves larger images out and read() refuses them.
    // Larger renderings are still drawn, but are kept only in the pixmap cache.
    static constexpr int maxSide = 1024;
    // The header plus the largest image: 8 + 1024 * 1024 * 4 = 4194312 bytes.
    static constexpr qsizetype maxBytes = 8 + qsizetype(maxSide) * maxSide * 4;

    // Picks the folder and collects the icon names already stored in it. Leaving before m_folder
    // is set switches the cache off: read() finds nothing, write() returns at once and knows() is
    // false, so icons go through the normal theme lookup.
    IconDiskCache() {
        // Must come first, as it may change both the theme name and the search paths read below.
        ensureFallbackTheme();
        const QString theme = QIcon::themeName();
        QString stamp;
        // The first search path holding the theme's index.theme decides the stamp, which is that
        // file's modification time in seconds. When a theme update changes the time, the folder
        // name changes with it and the older renderings are no longer found.
        for (const auto &path : QIcon::themeSearchPaths()) {
            const QFileInfo index(path + QLatin1Char('/') + theme + QStringLiteral("/index.theme"));
            if (index.exists()) {
                stamp = QString::number(index.lastModified().toSecsSinceEpoch());
                break;
            }
        }
        // Without an index file nothing tells one version of the theme from the next, so nothing
        // is kept. The theme name becomes part of a path: turning away a slash or a leading dot
        // keeps the folder a single visible level under "icons".
        if (theme.isEmpty() || stamp.isEmpty() || theme.contains(QLatin1Char('/')) || theme.startsWith(QLatin1Char('.')))
            return;
        const QString folder = Paths::cacheDir() + QStringLiteral("/icons/") + theme + QLatin1Char('-') + stamp;
        if (!QDir().mkpath(folder)) return;
        m_folder = folder;
        // Only names are gathered here; pixels are read when a rendering is asked for. A file
        // "folder-symbolic@32x32-..." gives "folder-symbolic", and all the sizes and colours of an
        // icon collapse into one entry of the set.
        for (const auto &file : QDir(folder).entryList(QDir::Files)) {
            if (!file.contains(QStringLiteral(".part-"))) m_names.insert(file.section(QLatin1Char('@'), 0, 0));
        }
    }

    // Empty means the disk cache is off; read() and write() test this before anything else.
    QString m_folder;
    // Icon names with a stored rendering in some size and colour. A name in here doesn't promise
    // that the rendering wanted now is stored.
    QSet<QString> m_names;
};

// Draws the theme icon, then fills its shape with the tint.
// Paints a theme icon in one colour. Rendering an SVG and tinting it costs far
// more than drawing a pixmap, and rows repaint often: each rendering is kept
// in the application's pixmap cache under the icon, pixel size, colour, mode,
// state and device pixel ratio, so it is drawn once for each of them.
class TintedIconEngine final : public QIconEngine {
public:
    // Without `base` the theme icon is looked up the first time a rendering is
    // neither in memory nor on disk.
    TintedIconEngine(QString name, std::optional<QIcon> base, QColor tint)
        : m_name(std::move(name)), m_base(std::move(base)), m_tint(std::move(tint)) {}

    // The rect is in logical units, while the pixmap is made in device pixels: a 16 x 16 rect at
    // ratio 2 asks for 32 x 32, at ratio 1.5 for 24 x 24. Drawn back into the logical rect, it
    // keeps the detail a 16 x 16 pixmap would lose on such a screen. A painter without a device
    // counts as ratio 1.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio);
        painter->drawPixmap(rect, pm);
    }

    // No ratio is given here, so `size` counts as plain pixels and the result has ratio 1.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels, as QIcon::pixmap(size, ratio) passes it.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The sources are tried from cheapest to dearest: pixmap cache, disk file, theme. Only the
        // last one calls base(), so an icon whose wanted renderings are all stored gets by without
        // a theme lookup.
        const QSize pixels = size;
        if (pixels.isEmpty()) return {};   // a widget laid out to no room asks for nothing to draw
        // A selected row's highlight is the accent colour itself: draw on it in the highlighted-text colour.
        QColor color = mode == QIcon::Selected ? QGuiApplication::palette().color(QPalette::HighlightedText) : m_tint;
        // A disabled icon keeps its colour at 40 % of its opacity: an opaque tint drops to 0.4,
        // one already at 0.5 drops to 0.2.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4);
        // The mode isn't a part of the key itself; it counts through `color`, which already holds
        // the highlight colour or the reduced opacity. The colour also covers a palette change: a
        // new highlighted-text colour makes a new key, so the old rendering isn't used for it. The
        // "tinted:" prefix keeps these entries apart from others in the application-wide cache.
        const QString key = QStringLiteral("tinted:%1:%2x%3:%4:%5:%6")
                                .arg(m_name)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(quint64(color.rgba64()), 16, 16, QLatin1Char('0'))
                                .arg(int(state))
                                .arg(scale);
        QPixmap pm;
        // A pixmap found here already carries its device pixel ratio, which was set before it was
        // inserted.
        if (QPixmapCache::find(key, &pm)) return pm;
        auto &disk = IconDiskCache::shared();
        const QString diskKey = IconDiskCache::key(m_name, pixels, color.rgba64(), state, scale);
        // The size in the file's header is compared with the size asked for, because read() checks
        // only that a file agrees with itself. A mismatch counts as a miss, and the drawing below
        // then writes the file anew.
        if (const auto stored = disk.read(diskKey); stored && stored->size() == pixels) {
            pm = QPixmap::fromImage(*stored);
        } else {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels. They must be transparent before painting, since
            // the tint step below colours whatever has any opacity.
            image.fill(Qt::transparent);
            {
                // The inner block ends the painter before the image is stored and moved from; a
                // QImage shouldn't change hands while a painter is still active on it.
                QPainter p(&image);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // The base is painted in Normal mode whatever mode was asked for. The tint alone
                // expresses Selected and Disabled; passing the mode on could let the theme icon's
                // own dimming add to it.
                base().paint(&p, QRect(QPoint(0, 0), pixels), Qt::AlignCenter, QIcon::Normal, state);
                // SourceIn keeps the opacity already in the image and replaces its colour with the
                // fill's, multiplying the two opacities. A pixel half covered by the icon comes
                // out at 0.5 under an opaque tint and at 0.2 under a tint of 0.4, while
                // transparent pixels stay transparent. This keeps the smooth edges, and the icon's
                // own colours are lost.
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(image.rect(), color);
            }
            // Has to happen before the next line, which moves the pixels out of `image`.
            disk.write(m_name, diskKey, image);
            pm = QPixmap::fromImage(std::move(image));
        }
        // Set for both branches, because the file stores bare pixels and a pixmap made from it
        // starts at ratio 1. Without this, a 32 x 32 rendering for ratio 2 would count as 32 units
        // wide, not 16.
        pm.setDevicePixelRatio(scale);
        // The pixmap cache has a size limit and may drop entries. A dropped rendering is then read
        // from its file, if it has one, and put back here.
        QPixmapCache::insert(key, pm);
        return pm;
    }

    // Promises the full size asked for, since the engine renders at whatever size it is given.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // Copies m_base as it stands. If the lookup hasn't happened yet, the clone starts without it
    // too and does its own when it first has to draw.
    QIconEngine *clone() const override { return new TintedIconEngine(m_name, m_base, m_tint); }
    QString key() const override { return QStringLiteral("TintedIconEngine"); }
    // An icon made without its theme lookup was known from the disk cache: the theme has it.
    bool isNull() override { return m_base && m_base->isNull(); }

private:
    // Does the postponed theme lookup once and keeps the result, even when that is a null icon.
    // The reference points into this engine and is good only as long as the engine lives.
    const QIcon &base() {
        if (!m_base) m_base = QIcon::fromTheme(m_name);
        return *m_base;
    }

    // The theme icon name, not the symbol; it is the start of the disk key and the argument of the
    // late lookup.
    QString m_name;
    // No value means not looked up yet, which differs from a null icon, meaning looked up and not
    // found. isNull() relies on that difference.
    std::optional<QIcon> m_base;
    // Fixed when the engine is made. icon() makes another engine for another colour, so this one
    // never has to drop renderings because of a new tint.
    QColor m_tint;
};

// Makes sure Qt has places to look for icon themes and a real theme to use. It changes
// application-wide QIcon settings, which affects every theme icon in the program, not just those
// made here.
void ensureFallbackTheme() {
    // The body runs once per process as the initialiser of a function static, so calling this at
    // the start of every icon() request costs next to nothing. Theme settings changed afterwards
    // are left as they are.
    static const bool done = [] {
        // Some platform plugins (offscreen, minimal) search no system folders for themes.
        QStringList paths = QIcon::themeSearchPaths();
        // Finds every "icons" folder in the standard shared data locations, not just the first, as
        // themes may be spread over user and system folders.
        const auto system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                      QStandardPaths::LocateDirectory);
        // Missing folders go at the end, so the paths Qt already had are still searched first, and
        // a folder already listed isn't added again.
        for (const auto &path : system) {
            if (!paths.contains(path)) paths.append(path);
        }
        QIcon::setThemeSearchPaths(paths);
        // Only an empty or "hicolor" setting is replaced here and for the theme below; a theme
        // chosen by the desktop stays. "hicolor" counts as no choice because it is the common base
        // theme, and can't be relied on to hold the symbolic icons of the table.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // Without a desktop session (offscreen, a bare X server) Qt picks no theme.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        // The value itself means nothing; it only gives the static something to hold.
        return true;
    }();
    (void)done;
}

}

namespace SymbolIcon {

// An unknown symbol gives an empty string, which icon() uses as its sign to stop.
QString themeName(const QString &symbol) { return symbolMap().value(symbol); }

// Gives the tinted icon for a symbol, or a null icon when the symbol has no row in the table or
// the theme lacks the icon. An invalid `tint` stands for the palette's window text colour as it is
// at the time of the call, so after a palette change a caller has to ask again to get the new
// colour.
QIcon icon(const QString &symbol, const QColor &tint) {
    ensureFallbackTheme();
    const auto name = themeName(symbol);
    if (name.isEmpty()) return {};
    const QColor color = tint.isValid() ? tint : QGuiApplication::palette().color(QPalette::WindowText);
    // Delegates ask for the same icon on every paint: hand out one shared icon per symbol and colour.
    static QHash<std::pair<QString, quint64>, QIcon> icons;
    // The key uses the theme name, so symbols that lead to the same icon share an entry:
    // "app.gift" and "app.gift.fill" in one colour give the same QIcon. The full 16 bits per
    // channel are kept, so close colours don't run together.
    const auto key = std::make_pair(name, quint64(color.rgba64()));
    if (const auto found = icons.constFind(key); found != icons.constEnd()) return *found;
    // An icon drawn in an earlier run is known to the theme: its lookup (and the SVG
    // engine) waits until a rendering that isn't on disk is asked for.
    std::optional<QIcon> base;
    // An icon the theme doesn't have returns before anything is inserted, so the next request
    // looks it up again.
    if (!IconDiskCache::shared().knows(name)) {
        base = QIcon::fromTheme(name);
        if (base->isNull()) return {};
    }
    // QIcon takes ownership of the engine, so nothing here deletes it. An empty `base` passes on
    // the fact that the lookup is still to be done.
    QIcon tinted(new TintedIconEngine(name, std::move(base), color));
    // The entry stays for the whole run, one for each pair of name and colour. Returned icons are
    // cheap copies, since QIcon shares its data between them.
    icons.insert(key, tinted);
    return tinted;
}

}
