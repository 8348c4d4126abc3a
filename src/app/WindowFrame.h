#pragma once

#include <QJsonObject>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

// The main window's size and place as the user left them, kept in the defaults
// (UIKeys::mainWindowFrame) from one run to the next.
struct WindowFrame {
    QRect normal;            // unmaximized: the top-left of the frame and the size of the contents
    bool maximized = false;
    int sidebarWidth = 0;    // 0: none kept
    QMargins margins;        // the window manager's frame around the contents then (title bar, borders)

    QJsonObject toJson() const;
    // None unless the record holds a whole, positive size.
    static std::optional<WindowFrame> fromJson(const QJsonObject &record);

    // Where a window kept at `saved` (the frame's top-left, the contents'
    // size) opens, given the available areas of the screens there are now
    // (the primary first) and the frame the window manager draws around the
    // contents: the contents never smaller than `minimum`, the whole frame no
    // larger than the screen it goes on unless the minimum makes it so, and
    // inside that screen, the one holding most of it, or centred on the
    // primary when it is on none of them. The result is as `saved` is.
    static QRect placed(const QRect &saved, const QSize &minimum, const QList<QRect> &screens, const QMargins &margins = {});
};
