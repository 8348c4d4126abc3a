#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Reading a number the user typed, whichever region's habits the typing
// follows. A price typed "12.50" on a German desktop is 12.50, not 1250.
//
// The rules, in order:
// - Spaces, no-break spaces (U+00A0, U+202F, U+2009) and apostrophes
//   (' and U+2019) only ever group digits.
// - A "." or "," that appears twice or more groups digits ("1.234.567").
// - With both "." and ",", the last one is the decimal mark ("1.234,56",
//   "1,234.56").
// - A lone "." or "," followed by anything but exactly three digits is the
//   decimal mark in every region ("12.50", "12,5", "12.", "0,5000"): a group
//   always has three digits after it.
// - A lone "." or "," followed by exactly three digits ("1,234") is read as
//   the region writes: the decimal mark where it is the region's decimal
//   mark, a group where it is the region's group separator. Where the region
//   uses it for neither (a "," in Switzerland, a "." in France), it could be
//   either, and the entry is refused with both readings. It is the decimal
//   mark where no group can stand ("0,500", "1234,567"), and a group in a
//   whole-number field.
// - Groups have three digits, or two before the last three as in India
//   ("1,23,456.78"); other groups are refused ("1.2.3").
namespace NumberEntry {

struct Options {
    bool wholeNumber = false;   // counts and positions: a fraction is refused
    bool grouped = true;        // false: never grouped (a coordinate), a lone "." or "," is the decimal mark
    QStringList units;          // what the text may carry before or after the number ("$", "USD")
};

struct Reading {
    std::optional<double> value;
    QString problem;   // when there is no value: what was read and why it isn't taken, as one line
};

Reading read(const QString &text, const QLocale &locale = QLocale(), const Options &options = {});

}
