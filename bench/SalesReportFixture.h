/*
 * Makes report text from a seeded generator and packs bytes into gzip, both wholly in memory. The
 * two functions share no state: a caller passes the text of one to the other, or compresses text
 * of its own, as the crashes benchmark does with its crash segments. The same row count and day
 * give the same text on each run, so timings compare like with like.
 */
#pragma once

// Summary sales reports shaped like App Store Connect's daily files, for the
// report benchmarks: the header of today's report, download, update, in-app
// purchase and refund rows over several apps, countries and currencies,
// gzip-compressed like the reports endpoint serves them.

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace SalesReportFixture {

inline QByteArray gzip(const QByteArray &data) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound comes after deflateInit2 because the bound depends on the stream's settings. A
    // buffer of that size lets one deflate call finish the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH, only Z_STREAM_END means the whole input and the trailer were written; Z_OK
    // would mean the output ran out of room.
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// One day's report text with `rows` rows; `day` varies the figures.
inline QByteArray report(int rows, int day) {
    static const char *const types[] = {"1", "1F", "7", "7F", "IA1", "IAY", "3F", "1T", "F1", "1"};
    // Country code, customer currency, currency of proceeds: a Brazilian sale is charged in BRL
    // and paid out in USD.
    static const char *const countries[][3] = {{"US", "USD", "USD"}, {"DE", "EUR", "EUR"}, {"GB", "GBP", "GBP"}, {"JP", "JPY", "JPY"},
                                               {"CA", "CAD", "CAD"}, {"BR", "BRL", "USD"}, {"IN", "INR", "USD"}, {"AU", "AUD", "AUD"}};
    static const char *const titles[] = {"Focus", "Focus Pro", "Notes Lite", "Habit Tracker", "Timer"};
    QByteArray text =
        "Provider\tProvider Country\tSKU\tDeveloper\tTitle\tVersion\tProduct Type Identifier\tUnits\tDeveloper Proceeds\t"
        "Begin Date\tEnd Date\tCustomer Currency\tCountry Code\tCurrency of Proceeds\tApple Identifier\tCustomer Price\t"
        "Promo Code\tParent Identifier\tSubscription\tPeriod\tCategory\tCMB\tDevice\tSupported Platforms\tProceeds Reason\t"
        "Preserved Pricing\tClient\tOrder Type\n";
    std::uint32_t seed = 2166136261u ^ static_cast<std::uint32_t>(day);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of this generator repeat after a few steps (the lowest just alternates), so
        // they are dropped before callers take a remainder.
        return seed >> 8;
    };
    for (int i = 0; i < rows; ++i) {
        // The remainders here and below must match the array lengths. A row takes five to seven
        // draws, so one draw more or less changes all that follows.
        const auto *country = countries[next() % 8];
        const int app = static_cast<int>(next() % 5);
        const char *type = types[next() % 10];
        // About one row in 20 is a refund of one unit; the others sell 1 to 40.
        const int units = (next() % 20 == 0) ? -1 : static_cast<int>(next() % 40) + 1;
        const double proceeds = (next() % 3 == 0) ? 0.0 : 0.7 * static_cast<double>(next() % 10 + 1);
        // The fields follow the header's 28 columns, empty ones included. The day shows in the
        // version (day 10 gives 1.1), while the dates stay fixed.
        text += "APPLE\tUS\tsku" + QByteArray::number(app) + "\tUlmora\t" + titles[app] + "\t1." + QByteArray::number(day % 9) + '\t' +
                type + '\t' + QByteArray::number(units) + '\t' + QByteArray::number(proceeds, 'f', 2) + "\t05/01/2024\t05/01/2024\t" +
                country[1] + '\t' + country[0] + '\t' + country[2] + '\t' + QByteArray::number(1400000000 + app) +
                "\t0.99\t\t\t\t\tUtilities\t\tiPhone\tiOS\t\t\t\t\n";
    }
    return text;
}

}
