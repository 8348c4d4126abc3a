#pragma once

// Decoding of daily report files for the app: gzip, the TSV rows read in
// place, the sales totals of a day as records. The work is ReportCore's (plain
// C++); this adds the Qt types. Needs only QtCore, libdeflate and zlib (the
// tolvaren_reports library).

#include "connect/ASCRecords.h"
#include "connect/reports/ReportCore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

class QThreadPool;

namespace ReportDecoding {

// Output beyond this ends a decompression with an error: a small file that
// inflates without end is refused, not held in memory.
constexpr qint64 inflateLimit = ReportCore::inflateLimit;

bool isGzip(QByteArrayView bytes);

// gzip decoding (header fields honoured, CRC and size checked, every member of
// a multi-member file); bytes that aren't gzip pass unchanged. Nothing, with
// the reason in `error`, when a gzip body doesn't decode or inflates past `limit`.
std::optional<QByteArray> gunzip(const QByteArray &bytes, QString *error = nullptr, qint64 limit = inflateLimit);

// Inflates a gzip file (header fields honoured, CRC and size checked, every
// member of a multi-member file) in chunks of a few hundred kilobytes, handing
// each to `take` as it comes (false stops the reading). Returns the reason a
// file doesn't decode, or output past `limit` bytes; nothing otherwise.
std::optional<QString> inflateChunks(const QByteArray &bytes, const std::function<bool(QByteArrayView chunk)> &take,
                                     qint64 limit = inflateLimit);

// Why a file couldn't be read line by line.
struct TextLineError {
    enum Kind { compression, notUtf8, lineTooLong, stopped } kind;
    QString detail;   // compression: the reason, as gunzip gives it
};

// Set from any thread to end a reading early, for instance when the one who
// asked for it has gone: the reader checks it between chunks it inflates and
// at every line.
using StopFlag = std::atomic<bool>;

// The longest line forEachTextLine reads: a row of a report is a few hundred bytes.
constexpr qsizetype maxLineBytes = 1024 * 1024;

// Reads a report file as served line by line without ever holding its whole
// text: gzip is inflated in chunks (as inflateChunks; other bytes are read as
// they are), lines end at LF with a trailing CR dropped, empty lines are left
// out, a byte-order mark before the first line is not part of it, and every
// line must be UTF-8. `visit` gets each line (a view valid during the call)
// and returns false to stop. A line longer than `maxLine` bytes ends the
// reading, and so does `stop` once set (the error's kind is then `stopped`).
// Returns why the file couldn't be read, or nothing.
std::optional<TextLineError> forEachTextLine(const QByteArray &file, const std::function<bool(QByteArrayView line)> &visit,
                                             qint64 limit = inflateLimit, qsizetype maxLine = maxLineBytes,
                                             const StopFlag *stop = nullptr);

// Cells of a row: views into the decoded file.
using Cells = QVarLengthArray<QByteArrayView, 32>;

// Splits at tabs, keeping empty cells; stops after `limit` cells, so a row's
// columns past the last one read cost nothing.
void splitCells(QByteArrayView line, Cells &cells, qsizetype limit = std::numeric_limits<qsizetype>::max());

// Lines at LF with a trailing CR dropped; empty lines left out. A byte-order
// mark before the first line is not part of it. `visit` returns false to stop.
template <class Visit> void forEachLine(QByteArrayView text, Visit visit) {
    ReportCore::forEachLine(std::string_view(text.data(), static_cast<size_t>(text.size())),
                            [&visit](std::string_view line) { return visit(QByteArrayView(line.data(), qsizetype(line.size()))); });
}

inline QByteArrayView cellAt(const Cells &cells, std::optional<qsizetype> column) {
    if (!column || *column >= cells.size()) return {};
    return cells[*column];
}
inline bool hasCell(const Cells &cells, std::optional<qsizetype> column) { return column && *column < cells.size(); }

// A decimal number as the POSIX locale writes it, the whole cell: optional
// sign, digits with an optional full stop, optional exponent.
std::optional<double> readDecimal(QByteArrayView cell);

// Adds to an amount that holds at the ends of the double range instead of
// running to infinity (and then NaN), so absurd rows can't break a total or
// the cache it is written to.
void addSaturating(double &total, double value);

// Nothing when the bytes aren't UTF-8. "Developer Proceeds" is per unit: each
// row adds proceeds × units under "Currency of Proceeds" (else "Customer
// Currency"); refunds subtract.
std::optional<SalesPoint> parseSalesReport(const QByteArray &report, const QDateTime &day);

// One day's report file as served (usually gzip).
struct SalesDay {
    QByteArray body;
    QDateTime day;
    QString dayText;   // the date as asked for, for messages
};

// A decoded day: a point, nothing for an empty file (a day without a report),
// or the reason the file didn't decode.
struct DecodedSalesDay {
    std::optional<SalesPoint> point;
    std::optional<QString> error;
};

// Decompresses and reads one day. Safe on any thread.
DecodedSalesDay decodeSalesDay(const QByteArray &body, const QDateTime &day, const QString &dayText);

// Every day decoded side by side on up to `threads` threads, this one and
// idle threads of `pool` (null: Qt's shared pool; 0 threads: as many as the
// pool has, fewer for small reports, ReportCore::threadsFor); the results come
// in the order of `days`, each exactly as decodeSalesDay gives it.
QList<DecodedSalesDay> decodeSalesDays(const QList<SalesDay> &days, int threads = 0, QThreadPool *pool = nullptr);

}
