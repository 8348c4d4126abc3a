/*
 * Rewrites underscore-separated codes for display. A platform code is matched without regard to
 * case or underscores, and one that matches no known name goes to the general word form as it
 * came.
 */
#include "platform/StoreWords.h"

#include <QStringList>

namespace StoreWords {

QString state(const QString &code) {
    QString words = code;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool wordStart = true;
    for (auto &c : words) {
        const bool blank = c.isSpace();
        // A blank sets wordStart for the next character, so "IN_REVIEW" becomes "In Review".
        if (!blank) c = wordStart ? c.toUpper() : c.toLower();
        wordStart = blank;
    }
    return words;
}

QString platform(const QString &code) {
    QString key = code.trimmed().toUpper();
    key.remove(QLatin1Char('_'));
    if (key == QLatin1String("IOS")) return QStringLiteral("iOS");
    if (key == QLatin1String("MACOS")) return QStringLiteral("macOS");
    if (key == QLatin1String("TVOS")) return QStringLiteral("tvOS");
    if (key == QLatin1String("VISIONOS")) return QStringLiteral("visionOS");
    if (key == QLatin1String("WATCHOS")) return QStringLiteral("watchOS");
    return state(code);
}

}
