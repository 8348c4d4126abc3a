#pragma once

#include <QLocale>
#include <QString>

// Counts as a person reads them: digits grouped in thousands ("2,027"), with
// the default locale's own separators. The C locale (LANG=C.UTF-8) leaves its
// numbers ungrouped by default; here it groups them with ",".
namespace CountText {

// The default locale, grouping digits whatever its own number options say.
QLocale groupingLocale();

QString of(qint64 count);

// A count with its noun in the form the count takes, as a sentence says it,
// grouped like every count: "1 group", "2 groups", "1,250 groups".
QString counted(qint64 count, const QString &one, const QString &many);

}
