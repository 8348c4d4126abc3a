#include "store/Slug.h"

#include <QList>
#include <QString>

QString makeSlug(const QString &title) {
    const auto lower = title.toLower();
    QString slug;
    slug.reserve(lower.size());
    bool pendingHyphen = false;
    const auto scalars = lower.toUcs4();
    for (const char32_t scalar : scalars) {
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            if (pendingHyphen && !slug.isEmpty()) slug += QLatin1Char('-');
            pendingHyphen = false;
            slug += QString::fromUcs4(&scalar, 1);
            break;
        default:
            pendingHyphen = true;
        }
    }
    return slug;
}
