/*
 * Splits report text into header and rows, and turns single cells into numbers and totals. Lines
 * and cells are cut as views, and text is copied only when a cell is stored. Both readInteger
 * overloads run the same template, the byte one through ByteCell, so text and raw bytes obey the
 * same rules.
 */
#include "connect/ReportTables.h"

#include "connect/UnicodeText.h"

#include <limits>

namespace ReportTables {

Table read(const QString &text) {
    Table table;
    bool haveHeader = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        // A line of tabs alone isn't empty and becomes a row of empty cells.
        if (line.isEmpty()) continue;
        QStringList cells;
        for (const QStringView cell : line.split(u'\t')) cells.append(cell.toString());
        if (!haveHeader) {
            for (auto &cell : cells) cell = UnicodeText::lowercased(cell.trimmed());
            table.header = std::move(cells);
            haveHeader = true;
        } else {
            // Rows aren't matched to the header's length; one may hold fewer or more cells.
            table.rows.append(std::move(cells));
        }
    }
    return table;
}

namespace {

template <class Cell> std::optional<qint64> integerOf(Cell cell) {
    if (cell.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    const auto first = static_cast<char32_t>(cell[0].unicode());
    if (first == U'+' || first == U'-') {
        negative = first == U'-';
        at = 1;
    }
    if (at == cell.size()) return std::nullopt;
    // Accumulate negatively so the most negative value fits too.
    qint64 value = 0;
    for (; at < cell.size(); ++at) {
        const auto c = static_cast<char32_t>(cell[at].unicode());
        if (c < U'0' || c > U'9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, static_cast<qint64>(c - U'0'), &value)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        // 9223372036854775808 without a minus lands on the minimum, which has no positive
        // counterpart.
        if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

// Bytes read like characters of one code unit each.
struct ByteCell {
    QByteArrayView bytes;
    struct Unit {
        char byte;
        // Bytes above 0x7F become 128 to 255 and fail the digit check.
        char32_t unicode() const { return static_cast<unsigned char>(byte); }
    };
    bool isEmpty() const { return bytes.isEmpty(); }
    qsizetype size() const { return bytes.size(); }
    Unit operator[](qsizetype i) const { return {bytes[i]}; }
};

}

std::optional<qint64> readInteger(QStringView cell) { return integerOf(cell); }
std::optional<qint64> readInteger(QByteArrayView cell) { return integerOf(ByteCell{cell}); }

void addSaturating(qint64 &total, qint64 value) {
    // Overflow needs both operands of one sign, so the sign of `value` tells which bound was
    // passed.
    if (__builtin_add_overflow(total, value, &total)) {
        total = value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
}

}
