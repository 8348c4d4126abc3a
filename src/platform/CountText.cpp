#include "platform/CountText.h"

namespace CountText {

QLocale groupingLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator));
    return locale;
}

QString of(qint64 count) { return groupingLocale().toString(count); }

}
