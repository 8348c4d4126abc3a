#pragma once

#include "platform/CountText.h"

#include <QString>

// What the tray icon shows for the two badge keys: the box (outlined below a
// count of 1, filled from 1), the count from 1 on, and a red dot while
// something is unread. It reads nothing but these two values.
struct MenuBarLabel {
    QString symbol;      // "shippingbox" or "shippingbox.fill"
    QString countText;   // empty below 1
    bool showsDot = false;

    static MenuBarLabel make(qint64 count, bool hasUnread) {
        return {count < 1 ? QStringLiteral("shippingbox") : QStringLiteral("shippingbox.fill"),
                count < 1 ? QString() : CountText::of(count), hasUnread};
    }
    bool operator==(const MenuBarLabel &) const = default;
};
