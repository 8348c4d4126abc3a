#include "connect/reports/ReportDecoding.h"

#include <QSemaphore>
#include <QtAlgorithms>
#include <QThreadPool>
#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>

namespace ReportDecoding {

// ---- gzip ---------------------------------------------------------------------------------

bool isGzip(QByteArrayView bytes) {
    return bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x1f && static_cast<uchar>(bytes[1]) == 0x8b;
}

namespace {

// The whole file at once with libdeflate, which decompresses a file held in
// memory several times faster than zlib's streaming inflate. Each member's
// output room starts at the size its trailer states (exact for the usual
// one-member report), bounded by what deflate can expand to, and doubles when
// the trailer was wrong. False when the file doesn't decode: the streaming
// decoder then runs to say why.
bool inflateWhole(const QByteArray &bytes, QByteArray &out, qint64 limit) {
    struct Decompressor {
        libdeflate_decompressor *handle = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(handle); }
    };
    thread_local Decompressor decompressor;
    if (!decompressor.handle) return false;

    // deflate expands at most about 1032:1.
    constexpr qsizetype maxRatio = 1032;
    qsizetype produced = 0;
    qsizetype consumed = 0;
    while (consumed < bytes.size()) {
        const qsizetype inputLeft = bytes.size() - consumed;
        const char *input = bytes.constData() + consumed;
        if (!isGzip(QByteArrayView(input, inputLeft))) {
            // Zero bytes after the last member are padding.
            if (std::all_of(input, bytes.constEnd(), [](char c) { return c == 0; })) break;
            return false;
        }
        quint32 stated = 0;
        std::memcpy(&stated, bytes.constEnd() - 4, 4);   // ISIZE of the last member, little-endian
        // Past the caller's limit the streaming decoder runs instead, to say so.
        const qsizetype ceiling = std::min<qsizetype>(inputLeft * maxRatio + 64, std::max<qint64>(limit - produced, 0) + 1);
        qsizetype room = std::clamp<qsizetype>(qFromLittleEndian(stated), std::min<qsizetype>(64, ceiling), ceiling);
        while (true) {
            out.resize(produced + room);
            size_t in = 0, written = 0;
            const auto result = libdeflate_gzip_decompress_ex(decompressor.handle, input, static_cast<size_t>(inputLeft),
                                                              out.data() + produced, static_cast<size_t>(room), &in, &written);
            if (result == LIBDEFLATE_SUCCESS) {
                consumed += static_cast<qsizetype>(in);
                produced += static_cast<qsizetype>(written);
                if (produced > limit) return false;
                break;
            }
            if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= ceiling) return false;
            room = std::min(room * 2, ceiling);
        }
    }
    out.truncate(produced);
    return true;
}

}

std::optional<QString> inflateChunks(const QByteArray &bytes, const std::function<bool(QByteArrayView chunk)> &take, qint64 limit) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip wrapper, whose header fields zlib skips and whose CRC-32 and size it checks.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return QStringLiteral("zlib couldn't start.");
    struct End {
        z_stream *stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    constexpr qsizetype chunkBytes = 256 * 1024;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    qint64 produced = 0;
    const auto *input = reinterpret_cast<const Bytef *>(bytes.constData());
    qsizetype consumed = 0;
    while (true) {
        const qsizetype inputLeft = bytes.size() - consumed;
        stream.next_in = const_cast<Bytef *>(input + consumed);
        stream.avail_in = static_cast<uInt>(std::min<qsizetype>(inputLeft, std::numeric_limits<uInt>::max()));
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunkBytes);

        const uInt availIn = stream.avail_in;
        const int status = inflate(&stream, Z_NO_FLUSH);
        consumed += availIn - stream.avail_in;
        const qsizetype written = chunkBytes - stream.avail_out;
        produced += written;
        if (produced > limit) {
            return QStringLiteral("it inflates to more than %1 MB, far more than any report holds.").arg(std::max<qint64>(limit / (1024 * 1024), 1));
        }
        if (written > 0 && !take(QByteArrayView(chunk.constData(), written))) return std::nullopt;

        if (status == Z_STREAM_END) {
            // A file may hold several gzip members one after another; zero bytes after the last are padding.
            const qsizetype rest = bytes.size() - consumed;
            if (rest == 0) break;
            if (isGzip(QByteArrayView(bytes.constData() + consumed, rest))) {
                inflateReset(&stream);
                continue;
            }
            if (std::all_of(bytes.constBegin() + consumed, bytes.constEnd(), [](char c) { return c == 0; })) break;
            return QStringLiteral("unexpected bytes after the compressed data.");
        }
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;   // needs more room
        if (status == Z_BUF_ERROR) return QStringLiteral("the compressed data ends early.");
        if (status == Z_DATA_ERROR) {
            return stream.msg ? QString::fromLatin1(stream.msg) + QLatin1Char('.') : QStringLiteral("the data is damaged.");
        }
        return QStringLiteral("zlib failed (%1).").arg(status);
    }
    return std::nullopt;
}

std::optional<QByteArray> gunzip(const QByteArray &bytes, QString *error, qint64 limit) {
    if (!isGzip(bytes)) return bytes;
    if (QByteArray whole; inflateWhole(bytes, whole, limit)) return whole;

    QByteArray out;
    out.reserve(std::min<qint64>(std::max<qint64>(bytes.size() * 4, 64 * 1024), std::max<qint64>(limit, 0) + 1));
    const auto problem = inflateChunks(bytes, [&out](QByteArrayView chunk) {
        out.append(chunk);
        return true;
    }, limit);
    if (problem) {
        if (error) *error = *problem;
        return std::nullopt;
    }
    return out;
}

// ---- Lines of a file as served ------------------------------------------------------------------

namespace {

// Collects lines from chunks of text: a line that lies within a chunk is
// handed over in place, only a line cut by a chunk's end is copied.
class LineAssembler {
public:
    LineAssembler(const std::function<bool(QByteArrayView)> &visit, qsizetype maxLine) : m_visit(visit), m_maxLine(maxLine) {}

    // False when reading ends here (the visitor stopped, or a problem).
    bool feed(QByteArrayView chunk) {
        while (!chunk.isEmpty()) {
            const auto *newline = static_cast<const char *>(std::memchr(chunk.data(), '\n', static_cast<size_t>(chunk.size())));
            if (!newline) {
                if (m_carry.size() + chunk.size() > m_maxLine) return fail(TextLineError::lineTooLong);
                m_carry.append(chunk);
                return true;
            }
            QByteArrayView line(chunk.data(), newline - chunk.data());
            chunk = chunk.sliced(line.size() + 1);
            if (!m_carry.isEmpty()) {
                if (m_carry.size() + line.size() > m_maxLine) return fail(TextLineError::lineTooLong);
                m_carry.append(line);
                const bool going = deliver(m_carry);
                m_carry.clear();
                if (!going) return false;
            } else {
                if (line.size() > m_maxLine) return fail(TextLineError::lineTooLong);
                if (!deliver(line)) return false;
            }
        }
        return true;
    }

    bool finish() {
        if (m_carry.isEmpty()) return true;
        const bool going = deliver(m_carry);
        m_carry.clear();
        return going;
    }

    std::optional<TextLineError> problem() const { return m_problem; }
    bool stopped() const { return m_stopped; }

private:
    bool deliver(QByteArrayView line) {
        if (m_first) {
            m_first = false;
            if (line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
        }
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) return true;
        if (!line.isValidUtf8()) return fail(TextLineError::notUtf8);
        if (m_visit(line)) return true;
        m_stopped = true;
        return false;
    }

    bool fail(TextLineError::Kind kind, QString detail = {}) {
        m_problem = TextLineError{kind, std::move(detail)};
        return false;
    }

    const std::function<bool(QByteArrayView)> &m_visit;
    qsizetype m_maxLine;
    QByteArray m_carry;
    bool m_first = true;
    bool m_stopped = false;
    std::optional<TextLineError> m_problem;
};

}

std::optional<TextLineError> forEachTextLine(const QByteArray &file, const std::function<bool(QByteArrayView line)> &visit,
                                             qint64 limit, qsizetype maxLine) {
    LineAssembler lines(visit, maxLine);
    if (!isGzip(file)) {
        if (lines.feed(file)) lines.finish();
        return lines.problem();
    }
    const auto problem = inflateChunks(file, [&lines](QByteArrayView chunk) { return lines.feed(chunk); }, limit);
    if (lines.problem()) return lines.problem();
    if (problem) return TextLineError{TextLineError::compression, *problem};
    if (!lines.stopped()) lines.finish();
    return lines.problem();
}

// ---- Cells --------------------------------------------------------------------------------

// Tabs are found eight bytes at a time: a word's tab bytes become set high
// bits, taken lowest (first) first. Cells are a few bytes long, so this beats
// both a byte loop and a memchr call for each.
void splitCells(QByteArrayView line, Cells &cells, qsizetype limit) {
    cells.clear();
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const char *start = begin;
    const auto cut = [&](const char *tab) {
        cells.append(QByteArrayView(start, tab - start));
        start = tab + 1;
        return cells.size() >= limit;
    };
    constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull, tabs = ones * '\t';
    const char *at = begin;
    for (; end - at >= 8; at += 8) {
        quint64 word;
        std::memcpy(&word, at, 8);
        const quint64 x = word ^ tabs;   // tab bytes are zero now
        // Exact per byte (no borrow from a lower byte): the high bit of each zero byte.
        quint64 found = ~(((x & ~highs) + ~highs) | x | ~highs);
        while (found) {
            if (cut(at + (qCountTrailingZeroBits(found) >> 3))) return;
            found &= found - 1;
        }
    }
    for (; at < end; ++at) {
        if (*at == '\t' && cut(at)) return;
    }
    cells.append(QByteArrayView(start, end - start));
}

namespace {

// Plain decimals of at most 15 digits ("3", "-1", "0.70"), the cells of nearly
// every row: the digits make an integer below 2^53 and 10^k is exact for k ≤ 15,
// so one division gives the correctly rounded value, the same as from_chars.
std::optional<double> readShortDecimal(const char *at, const char *end) {
    const bool negative = *at == '-';
    if (negative) ++at;
    if (end - at > 16) return std::nullopt;
    quint64 digits = 0;
    int count = 0, fraction = -1;
    for (; at < end; ++at) {
        const unsigned digit = static_cast<unsigned char>(*at) - '0';
        if (digit < 10) {
            digits = digits * 10 + digit;
            ++count;
            if (fraction >= 0) ++fraction;
        } else if (*at == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || count > 15) return std::nullopt;
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = static_cast<double>(digits) / powers[std::max(fraction, 0)];
    return negative ? -value : value;
}

}

std::optional<double> readDecimal(QByteArrayView cell) {
    if (cell.isEmpty() || cell.size() > 64) return std::nullopt;
    const char *begin = cell.data();
    const char *end = begin + cell.size();
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-') return std::nullopt;
    }
    if (const auto value = readShortDecimal(begin, end)) return value;
    double value = 0;
    const auto [at, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

void addSaturating(double &total, double value) {
    constexpr double top = std::numeric_limits<double>::max();
    const double sum = total + value;
    if (!std::isnan(sum)) total = std::clamp(sum, -top, top);
}

// ---- Sales --------------------------------------------------------------------------------

namespace {

std::optional<qsizetype> exactColumn(const Cells &header, QByteArrayView name) {
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header[i] == name) return i;
    }
    return std::nullopt;
}

// Product types of a download (a first purchase or free download of the app):
// "1", "1F", "1T", "F1", "7F".
bool isDownloadType(QByteArrayView type) {
    if (type.size() == 1) return type[0] == '1';
    if (type.size() != 2) return false;
    const char a = type[0], b = type[1];
    return (a == '1' && (b == 'F' || b == 'T')) || (a == 'F' && b == '1') || (a == '7' && b == 'F');
}

// A unit total as a whole number, held at the ends of qint64 when rows of
// absurd counts (say 1e300) pass them: llround has no defined result there.
qint64 roundedUnits(double total) {
    constexpr double bound = 9223372036854775808.0;   // 2^63
    if (std::isnan(total)) return 0;
    if (total >= bound) return std::numeric_limits<qint64>::max();
    if (total <= -bound) return std::numeric_limits<qint64>::min();
    return std::llround(total);
}

// Equal cells, without a library call for the few bytes of a currency or an identifier.
bool sameCell(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}

std::optional<SalesPoint> parseSalesReport(const QByteArray &report, const QDateTime &day) {
    if (!QByteArrayView(report).isValidUtf8()) return std::nullopt;
    SalesPoint point;
    point.date = day;

    bool haveHeader = false;
    std::optional<qsizetype> units, proceeds, productType, proceedsCurrency, customerCurrency, appleID, title;
    qsizetype needed = 0;
    double unitTotal = 0;
    // Totals per app and per currency cell, keyed by views into the report
    // (which outlives them), so rows cost no allocations.
    struct AppTotal {
        QByteArrayView id;
        double units = 0;
        QByteArrayView title;
    };
    struct CurrencyTotal {
        QByteArrayView cell;
        double proceeds = 0;
    };
    // A report names a handful of apps and currencies: a short list beats hashing every row.
    QVarLengthArray<AppTotal, 16> apps;
    QVarLengthArray<CurrencyTotal, 16> currencies;
    const auto appTotal = [&apps](QByteArrayView id) -> AppTotal & {
        for (auto &total : apps) {
            if (sameCell(total.id, id)) return total;
        }
        apps.append(AppTotal{id, 0, {}});
        return apps.back();
    };
    const auto addProceeds = [&currencies](QByteArrayView cell, double amount) {
        for (auto &total : currencies) {
            if (sameCell(total.cell, cell)) {
                addSaturating(total.proceeds, amount);
                return;
            }
        }
        currencies.append(CurrencyTotal{cell, 0});
        addSaturating(currencies.back().proceeds, amount);
    };
    Cells cells;
    qsizetype cellLimit = std::numeric_limits<qsizetype>::max();   // the whole header, then up to the last column read
    forEachLine(report, [&](QByteArrayView line) {
        splitCells(line, cells, cellLimit);
        if (!haveHeader) {
            haveHeader = true;
            units = exactColumn(cells, "Units");
            proceeds = exactColumn(cells, "Developer Proceeds");
            productType = exactColumn(cells, "Product Type Identifier");
            proceedsCurrency = exactColumn(cells, "Currency of Proceeds");
            customerCurrency = exactColumn(cells, "Customer Currency");
            appleID = exactColumn(cells, "Apple Identifier");
            title = exactColumn(cells, "Title");
            if (!units || !proceeds || !productType) return false;   // the empty point
            needed = std::max({*units, *proceeds, *productType});
            qsizetype lastColumn = needed;
            for (const auto &column : {proceedsCurrency, customerCurrency, appleID, title})
                if (column) lastColumn = std::max(lastColumn, *column);
            cellLimit = lastColumn + 1;
            return true;
        }
        if (cells.size() <= needed) return true;

        // Units may carry decimals; a refund has negative units.
        const double rowUnits = readDecimal(cells[*units]).value_or(0);
        if (isDownloadType(cells[*productType])) {
            unitTotal += rowUnits;
            const QByteArrayView app = cellAt(cells, appleID);
            if (!app.isEmpty()) {
                AppTotal &total = appTotal(app);
                total.units += rowUnits;
                const QByteArrayView name = cellAt(cells, title);
                if (!name.isEmpty()) total.title = name;
            }
        }

        // "Developer Proceeds" is what one unit earns, in the currency of proceeds.
        const double rowProceeds = readDecimal(cells[*proceeds]).value_or(0) * rowUnits;
        if (!cellAt(cells, proceedsCurrency).isEmpty()) addProceeds(cellAt(cells, proceedsCurrency), rowProceeds);
        else if (hasCell(cells, customerCurrency)) addProceeds(cellAt(cells, customerCurrency), rowProceeds);
        return true;   // without a currency the proceeds aren't counted anywhere
    });

    point.units = roundedUnits(unitTotal);
    for (const auto &total : apps) {
        const QString id = QString::fromUtf8(total.id);
        point.unitsByApp.insert(id, roundedUnits(total.units));
        if (!total.title.isEmpty()) point.titlesByApp.insert(id, QString::fromUtf8(total.title));
    }
    for (const auto &total : currencies) {
        const QString code = QString::fromUtf8(total.cell).toUpper();
        addSaturating(point.proceedsByCurrency[code], total.proceeds);
        if (code == QStringLiteral("USD")) addSaturating(point.proceeds, total.proceeds);
    }
    return point;
}

DecodedSalesDay decodeSalesDay(const QByteArray &body, const QDateTime &day, const QString &dayText) {
    // Each thread decompresses into one buffer of its own, reused from day to
    // day: fresh memory for every report cost more in page faults than the
    // decompression itself. The point keeps copies of the texts it needs.
    thread_local QByteArray buffer;
    const QByteArray *report = &body;
    if (isGzip(body)) {
        if (!inflateWhole(body, buffer, inflateLimit)) {
            // zlib says why, or decodes it after all
            QString problem;
            auto decoded = gunzip(body, &problem);
            if (!decoded) return {std::nullopt, QStringLiteral("The report for %1 couldn't be decompressed: %2").arg(dayText, problem)};
            buffer = std::move(*decoded);
        }
        report = &buffer;
    }
    // An empty file says nothing about the day: it has no report, and an older day may.
    if (report->isEmpty()) return {};
    auto point = parseSalesReport(*report, day);
    if (!point) return {std::nullopt, QStringLiteral("The sales report for %1 isn't UTF-8 text.").arg(dayText)};
    return {std::move(point), std::nullopt};
}

QList<DecodedSalesDay> decodeSalesDays(const QList<SalesDay> &days, int threads) {
    QList<DecodedSalesDay> decoded(days.size());
    // Each day fills its own slot, so the order never depends on which thread finishes first.
    DecodedSalesDay *const results = decoded.data();
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < days.size(); i = next++) results[i] = decodeSalesDay(days[i].body, days[i].day, days[i].dayText);
    };
    // Helpers come from the shared pool, whose threads (and their buffers) stay
    // from one fetch to the next; only idle ones are taken, never queued, and
    // this thread works too, so a busy pool just means fewer helpers.
    QThreadPool *const pool = QThreadPool::globalInstance();
    if (threads <= 0) threads = pool->maxThreadCount();
    const qsizetype helpers = std::min<qsizetype>(threads, days.size()) - 1;
    QSemaphore finished;
    int started = 0;
    for (qsizetype i = 0; i < helpers; ++i) {
        if (!pool->tryStart([&work, &finished] {
                work();
                finished.release();
            }))
            break;
        ++started;
    }
    work();
    finished.acquire(started);
    return decoded;
}

}
