#include "platform/CountText.h"

#include <algorithm>
#include <cmath>

namespace CountText {

QLocale groupingLocale(const QLocale &locale) {
    QLocale grouping = locale;
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator));
    return grouping;
}

QString of(qint64 count) { return groupingLocale().toString(count); }

QString ofRounded(double value) {
    // nearbyint rounds as the current rounding mode says: to nearest, ties to even, by default.
    const double rounded = std::isfinite(value) ? std::nearbyint(value) : 0.0;
    return of(qint64(std::clamp(rounded, -9.0e18, 9.0e18)));
}

QString counted(qint64 count, const QString &one, const QString &many) {
    return of(count) + u' ' + (count == 1 ? one : many);
}

QString decimal(double value, int decimals, const QLocale &locale) {
    return groupingLocale(locale).toString(std::isfinite(value) ? value : 0.0, 'f', decimals);
}

QString percent(double value, int decimals, const QLocale &locale) { return decimal(value, decimals, locale) + locale.percent(); }

}
