#pragma once

#include <QLocale>
#include <QString>

// Counts as a person reads them: digits grouped in thousands ("2,027"), with
// the default locale's own separators. The C locale (LANG=C.UTF-8) leaves its
// numbers ungrouped by default; here it groups them with ",". Figures with a
// fraction and percents are written the same way, with the region's decimal
// mark ("4,6", "12,5%"). Texts for a peer (a file, a prompt) don't use these:
// they keep plain digits.
namespace CountText {

// The locale given, grouping digits whatever its own number options say.
QLocale groupingLocale(const QLocale &locale = QLocale());

QString of(qint64 count);

// A figure with a fraction said as a whole count, rounded half to even as
// "%.0f" rounds (2.5 is "2", 3.5 is "4"), grouped; one that isn't finite is "0".
QString ofRounded(double value);

// A count with its noun in the form the count takes, as a sentence says it,
// grouped like every count: "1 group", "2 groups", "1,250 groups".
QString counted(qint64 count, const QString &one, const QString &many);

// A figure with `decimals` digits after the region's decimal mark, grouped:
// "4.6", "4,6", "1.234,5"; one that isn't finite is written as 0.
QString decimal(double value, int decimals, const QLocale &locale = QLocale());

// A percent: the figure as `decimal` writes it and the region's percent sign,
// "12%", "2,5%".
QString percent(double value, int decimals = 0, const QLocale &locale = QLocale());

}
