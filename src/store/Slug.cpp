/*
 * Makes slugs in one pass over whole code points, so surrogate pairs are never split.
 */
#include "store/Slug.h"

#include "platform/TextUnits.h"

#include <QList>
#include <QString>

QString makeSlug(const QString &title) {
    const auto lower = title.toLower();
    QString slug;
    slug.reserve(lower.size());
    bool pendingHyphen = false;
    const auto scalars = lower.toUcs4();
    for (const char32_t scalar : scalars) {
        if (!TextUnits::isWordCharacter(scalar)) {
            pendingHyphen = true;
            continue;
        }
        // A hyphen waits for the next word character: "Hi, you!" gives "hi-you", with nothing for
        // the "!".
        if (pendingHyphen && !slug.isEmpty()) slug += QLatin1Char('-');
        pendingHyphen = false;
        slug += QString::fromUcs4(&scalar, 1);
    }
    return slug;
}
