#pragma once

// The decoding of daily report files in plain C++ with libdeflate and zlib:
// gzip, lines and cells read in place, numbers, and the sales totals of a
// day. No Qt: a program that only totals reports (bench/sales_totals.cpp)
// starts without loading QtCore and its libraries, and the app's decoding
// worker runs the same code (ReportDecoding turns its totals into records).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ReportCore {

// Output beyond this ends a decompression with an error: a small file that
// inflates without end is refused, not held in memory.
constexpr std::int64_t inflateLimit = 256ll * 1024 * 1024;

bool isGzip(std::string_view bytes);

// Bytes that keep their memory from one use to the next (a decoding thread
// reuses one for every day: fresh memory costs a page fault per page) and
// leave what they grow into uninitialised.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    Buffer(Buffer &&other) noexcept;
    Buffer &operator=(Buffer &&other) noexcept;
    ~Buffer();

    char *data() { return m_data; }
    const char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::string_view view() const { return {m_data, m_size}; }
    std::size_t capacity() const { return m_capacity; }
    // Keeps the first min(size, n) bytes; throws std::bad_alloc when memory runs out.
    void resize(std::size_t n);

private:
    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// A whole gzip file (every member) decompressed at once with libdeflate into
// `out`. False when it doesn't decode that way or inflates past `limit`:
// inflateStream then says why (or decodes it after all).
bool inflateWhole(std::string_view gzip, Buffer &out, std::int64_t limit = inflateLimit);
// zlib's streaming gzip decoder (header fields honoured, CRC and size checked,
// every member, zero padding after the last allowed). Empty on success, else
// the reason ("the compressed data ends early.").
std::string inflateStream(std::string_view gzip, Buffer &out, std::int64_t limit = inflateLimit);
// The same decoder handing its output to `take` a few hundred kilobytes at a
// time (false stops the reading, which is no problem), so a file is read
// without ever holding its whole text.
std::string inflateChunks(std::string_view gzip, const std::function<bool(std::string_view chunk)> &take,
                          std::int64_t limit = inflateLimit);

// Lines at LF with a trailing CR dropped; empty lines left out. A byte-order
// mark before the first line is not part of it. `visit` returns false to stop.
template <class Visit> void forEachLine(std::string_view text, Visit visit) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at < end) {
        const auto *newline = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char *lineEnd = newline ? newline : end;
        std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && !visit(line)) return;
        at = lineEnd + 1;
    }
}

// The cells of a row, split at tabs, empty cells kept: `cell(std::string_view)`
// for each, stopping after `limit` cells (columns past the last one read cost
// nothing). Tabs are found eight bytes at a time: a word's tab bytes become
// set high bits, taken lowest (first) first. Cells are a few bytes long, so
// this beats both a byte loop and a memchr call for each.
template <class Cell> void forEachCell(std::string_view line, std::size_t limit, Cell cell) {
    const char *const end = line.data() + line.size();
    const char *start = line.data();
    std::size_t count = 0;
    const auto cut = [&](const char *tab) {
        cell(std::string_view(start, static_cast<std::size_t>(tab - start)));
        start = tab + 1;
        return ++count >= limit;
    };
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull, tabs = ones * '\t';
    const char *at = line.data();
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        const std::uint64_t x = word ^ tabs;   // tab bytes are zero now
        // Exact per byte (no borrow from a lower byte): the high bit of each zero byte.
        std::uint64_t found = ~(((x & ~highs) + ~highs) | x | ~highs);
        while (found) {
            if (cut(at + (__builtin_ctzll(found) >> 3))) return;
            found &= found - 1;
        }
    }
    for (; at < end; ++at) {
        if (*at == '\t' && cut(at)) return;
    }
    cell(std::string_view(start, static_cast<std::size_t>(end - start)));
}

// A decimal number as the POSIX locale writes it, the whole cell: optional
// sign, digits with an optional full stop, optional exponent.
std::optional<double> readDecimal(std::string_view cell);

// Adds to an amount that holds at the ends of the double range instead of
// running to infinity (and then NaN), so absurd rows can't break a total or
// the cache it is written to.
void addSaturating(double &total, double value);

// A unit total as a whole number, held at the ends of int64 when rows of
// absurd counts (say 1e300) pass them.
std::int64_t roundedUnits(double total);

// A day's sales figures, as read from its report: views into the report text,
// which must outlive them.
struct SalesTotals {
    struct App {
        std::string_view id;   // "Apple Identifier"
        double units = 0;      // downloads
        std::string_view title;
    };
    struct Currency {
        std::string_view cell;   // "Currency of Proceeds", else "Customer Currency", as written
        double proceeds = 0;
    };
    double units = 0;   // downloads of every app
    std::vector<App> apps;
    std::vector<Currency> currencies;
};

// Reads a report's text into `totals` (emptied first); false when the text
// isn't UTF-8. A report without the needed columns has empty totals.
// "Developer Proceeds" is per unit: each row adds proceeds × units under its
// currency; refunds subtract.
bool readSales(std::string_view report, SalesTotals &totals);

// One day's file as served (gzip, or plain text) decompressed into `buffer`
// when it is gzip and read into `totals`.
enum class DayOutcome {
    totals,           // `totals` holds the day
    empty,            // an empty file: a day without a report
    undecompressable, // `problem` says why
    notUtf8,
};
struct DayResult {
    DayOutcome outcome = DayOutcome::empty;
    std::string problem;
};
DayResult decodeSalesDay(std::string_view body, Buffer &buffer, SalesTotals &totals);

// How many threads to decode `days` files side by side with, at most
// `available`: one per few megabytes of report text (the sizes gzip states),
// since a thread costs its own buffers' first touch of fresh memory, which
// small inputs don't repay.
int threadsFor(const std::vector<std::string_view> &days, int available);
// The same from the report text's total size (gzip's stated sizes added up).
int threadsFor(std::uint64_t textBytes, std::size_t days, int available);
// The size a gzip file states for its text (its last four bytes; for a file
// of several members, the last one's), or the size of a file that isn't gzip.
std::uint64_t statedTextSize(std::string_view body);

}
