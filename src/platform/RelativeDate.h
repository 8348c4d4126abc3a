#pragma once

#include <QDateTime>
#include <QString>

namespace RelativeDate {

// A moment relative to `now` in words, with named days and whole units:
// "now", "5 seconds ago", "in 2 hours", "yesterday", "last week",
// "3 months ago", "next year".
QString phrase(const QDateTime &date, const QDateTime &now);

}
