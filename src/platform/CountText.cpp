/*
 * Formats counts by clearing only the locale's omit-separator option, leaving its other number
 * options; exactly 1 takes the singular noun, so 0 and -1 take the plural.
 */
#include "platform/CountText.h"

namespace CountText {

QLocale groupingLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator));
    return locale;
}

QString of(qint64 count) { return groupingLocale().toString(count); }

QString counted(qint64 count, const QString &one, const QString &many) {
    return of(count) + u' ' + (count == 1 ? one : many);
}

}
