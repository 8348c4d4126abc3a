#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QByteArrayView>

#include <optional>

// Reading the tab-separated report files App Store Connect serves (analytics
// segments, sales and subscription reports).
namespace ReportTables {

struct Table {
    QStringList header;
    QList<QStringList> rows;
};

// The first non-empty line is the header (cells trimmed and lower-cased), every
// later non-empty line a row. Lines end at LF, a CR before it is dropped, and
// empty cells keep their place so columns stay where the header puts them.
Table read(const QString &text);

// The whole cell as an optional sign and ASCII digits, within 64 bits;
// anything else is no number.
std::optional<qint64> readInteger(QStringView cell);
std::optional<qint64> readInteger(QByteArrayView cell);

// Adds to a total that saturates instead of wrapping.
void addSaturating(qint64 &total, qint64 value);

}
