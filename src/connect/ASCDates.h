#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>

#include <optional>

// Date texts as App Store Connect sends them. Dates stay text in the
// envelopes; the operation that uses one reads it here. A text that doesn't
// read is an absent date, never an error.
namespace ASCDates {

// An internet date-time (RFC 3339): 2024-05-01T10:00:00Z or with an offset
// such as +02:00. `fraction` says whether the seconds must carry a fraction
// (2024-05-01T10:00:00.123Z) or must not.
enum class Fraction { Required, Forbidden };
std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction);

// The reading every date field uses: with fractional seconds first, then without.
std::optional<QDateTime> parseISO8601(QStringView text);

// A calendar day "yyyy-MM-dd".
std::optional<QDate> parseDay(QStringView text);

// Stands for a missing review date: earlier than any real one (0001-01-01T00:00:00Z).
QDateTime distantPast();

}
