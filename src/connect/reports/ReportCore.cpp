#include "connect/reports/ReportCore.h"

#include "platform/Utf8Check.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <utility>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ReportCore {

bool isGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// ---- Buffer -------------------------------------------------------------------------------

namespace {

// Large buffers are mapped with their pages made present at once: one call,
// instead of a page fault (costly, on a virtual machine above all) for each
// page the decompressor then writes. Only up to a size a real report reaches:
// room sized after what a hostile file's trailer claims is faulted in only as
// far as output is written.
constexpr std::size_t mapFrom = 256 * 1024;
constexpr std::size_t populateUpTo = 32 * 1024 * 1024;
constexpr std::size_t pageSize = 4096;

void release(char *data, std::size_t capacity) {
    if (!data) return;
    if (capacity >= mapFrom) ::munmap(data, capacity);
    else std::free(data);
}

}

Buffer::Buffer(Buffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

Buffer &Buffer::operator=(Buffer &&other) noexcept {
    if (this != &other) {
        release(m_data, m_capacity);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

Buffer::~Buffer() { release(m_data, m_capacity); }

void Buffer::resize(std::size_t n) {
    if (n > m_capacity) {
        std::size_t capacity = std::max(n, m_capacity + m_capacity / 2);
        char *grown = nullptr;
        if (capacity >= mapFrom) {
            capacity = (capacity + pageSize - 1) / pageSize * pageSize;
            const int populate = capacity <= populateUpTo ? MAP_POPULATE : 0;
            void *mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            grown = static_cast<char *>(mapped);
            if (m_size) std::memcpy(grown, m_data, std::min(m_size, n));
            release(m_data, m_capacity);
        } else {
            grown = static_cast<char *>(std::realloc(m_data, capacity));
            if (!grown) throw std::bad_alloc();
        }
        m_data = grown;
        m_capacity = capacity;
    }
    m_size = n;
}

// ---- gzip ---------------------------------------------------------------------------------

namespace {

std::uint32_t littleEndian32(const char *at) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(at);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

bool allZero(const char *begin, const char *end) {
    return std::all_of(begin, end, [](char c) { return c == 0; });
}

}

// libdeflate decompresses a file held in memory several times faster than
// zlib's streaming inflate. Each member's output room starts at the size its
// trailer states (exact for the usual one-member report), bounded by what
// deflate can expand to, and doubles when the trailer was wrong.
bool inflateWhole(std::string_view gzip, Buffer &out, std::int64_t limit) {
    struct Decompressor {
        libdeflate_decompressor *handle = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(handle); }
    };
    thread_local Decompressor decompressor;
    if (!decompressor.handle) return false;

    // deflate expands at most about 1032:1.
    constexpr std::int64_t maxRatio = 1032;
    std::int64_t produced = 0;
    std::int64_t consumed = 0;
    const auto size = static_cast<std::int64_t>(gzip.size());
    while (consumed < size) {
        const std::int64_t inputLeft = size - consumed;
        const char *input = gzip.data() + consumed;
        if (!isGzip(std::string_view(input, static_cast<std::size_t>(inputLeft)))) {
            // Zero bytes after the last member are padding.
            if (allZero(input, gzip.data() + size)) break;
            return false;
        }
        // ISIZE of the last member (a file too short to hold one is refused by the decoder).
        const std::uint32_t stated = size >= 4 ? littleEndian32(gzip.data() + size - 4) : 0;
        // Past the caller's limit the streaming decoder runs instead, to say so.
        const std::int64_t ceiling = std::min<std::int64_t>(inputLeft * maxRatio + 64, std::max<std::int64_t>(limit - produced, 0) + 1);
        std::int64_t room = std::clamp<std::int64_t>(stated, std::min<std::int64_t>(64, ceiling), ceiling);
        while (true) {
            out.resize(static_cast<std::size_t>(produced + room));
            std::size_t in = 0, written = 0;
            const auto result = libdeflate_gzip_decompress_ex(decompressor.handle, input, static_cast<std::size_t>(inputLeft),
                                                              out.data() + produced, static_cast<std::size_t>(room), &in, &written);
            if (result == LIBDEFLATE_SUCCESS) {
                consumed += static_cast<std::int64_t>(in);
                produced += static_cast<std::int64_t>(written);
                if (produced > limit) return false;
                break;
            }
            if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= ceiling) return false;
            room = std::min(room * 2, ceiling);
        }
    }
    out.resize(static_cast<std::size_t>(produced));
    return true;
}

std::string inflateChunks(std::string_view gzip, const std::function<bool(std::string_view chunk)> &take, std::int64_t limit) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip wrapper, whose header fields zlib skips and whose CRC-32 and size it checks.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return "zlib couldn't start.";
    struct End {
        z_stream *stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    constexpr std::size_t chunkBytes = 256 * 1024;
    std::vector<char> chunk(chunkBytes);
    const auto size = static_cast<std::int64_t>(gzip.size());
    std::int64_t produced = 0;
    const auto *input = reinterpret_cast<const Bytef *>(gzip.data());
    std::int64_t consumed = 0;
    while (true) {
        const std::int64_t inputLeft = size - consumed;
        stream.next_in = const_cast<Bytef *>(input + consumed);
        stream.avail_in = static_cast<uInt>(std::min<std::int64_t>(inputLeft, std::numeric_limits<uInt>::max()));
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunkBytes);

        const uInt availIn = stream.avail_in;
        const int status = inflate(&stream, Z_NO_FLUSH);
        consumed += availIn - stream.avail_in;
        const auto written = static_cast<std::int64_t>(chunkBytes - stream.avail_out);
        produced += written;
        if (produced > limit) {
            return "it inflates to more than " + std::to_string(std::max<std::int64_t>(limit / (1024 * 1024), 1)) +
                   " MB, far more than any report holds.";
        }
        if (written > 0 && !take(std::string_view(chunk.data(), static_cast<std::size_t>(written)))) return {};

        if (status == Z_STREAM_END) {
            // A file may hold several gzip members one after another; zero bytes after the last are padding.
            const std::int64_t rest = size - consumed;
            if (rest == 0) break;
            if (isGzip(std::string_view(gzip.data() + consumed, static_cast<std::size_t>(rest)))) {
                inflateReset(&stream);
                continue;
            }
            if (allZero(gzip.data() + consumed, gzip.data() + size)) break;
            return "unexpected bytes after the compressed data.";
        }
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;   // needs more room
        if (status == Z_BUF_ERROR) return "the compressed data ends early.";
        if (status == Z_DATA_ERROR) return stream.msg ? std::string(stream.msg) + '.' : std::string("the data is damaged.");
        return "zlib failed (" + std::to_string(status) + ").";
    }
    return {};
}

std::string inflateStream(std::string_view gzip, Buffer &out, std::int64_t limit) {
    out.resize(0);
    return inflateChunks(gzip, [&out](std::string_view chunk) {
        const std::size_t at = out.size();
        out.resize(at + chunk.size());
        std::memcpy(out.data() + at, chunk.data(), chunk.size());
        return true;
    }, limit);
}

// ---- Numbers ------------------------------------------------------------------------------

namespace {

// Plain decimals of at most 15 digits ("3", "-1", "0.70"), the cells of nearly
// every row: the digits make an integer below 2^53 and 10^k is exact for k ≤ 15,
// so one division gives the correctly rounded value, the same as from_chars.
std::optional<double> readShortDecimal(const char *at, const char *end) {
    const bool negative = *at == '-';
    if (negative) ++at;
    if (end - at > 16) return std::nullopt;
    std::uint64_t digits = 0;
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

std::optional<double> readDecimal(std::string_view cell) {
    if (cell.empty() || cell.size() > 64) return std::nullopt;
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

std::int64_t roundedUnits(double total) {
    constexpr double bound = 9223372036854775808.0;   // 2^63
    if (std::isnan(total)) return 0;
    if (total >= bound) return std::numeric_limits<std::int64_t>::max();
    if (total <= -bound) return std::numeric_limits<std::int64_t>::min();
    return std::llround(total);
}

// ---- Sales --------------------------------------------------------------------------------

namespace {

// Product types of a download (a first purchase or free download of the app):
// "1", "1F", "1T", "F1", "7F".
bool isDownloadType(std::string_view type) {
    if (type.size() == 1) return type[0] == '1';
    if (type.size() != 2) return false;
    const char a = type[0], b = type[1];
    return (a == '1' && (b == 'F' || b == 'T')) || (a == 'F' && b == '1') || (a == '7' && b == 'F');
}

// Equal cells, without a library call for the few bytes of a currency or an
// identifier: cells of 4 to 16 bytes compare as two overlapping words.
bool sameCell(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    const auto words = [&](auto word) {
        constexpr std::size_t width = sizeof(word);
        decltype(word) a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), width);
        std::memcpy(&a1, a.data() + size - width, width);
        std::memcpy(&b0, b.data(), width);
        std::memcpy(&b1, b.data() + size - width, width);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    };
    if (size >= 8 && size <= 16) return words(std::uint64_t{});
    if (size >= 4 && size < 8) return words(std::uint32_t{});
    if (size > 16) return std::memcmp(a.data(), b.data(), size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The cells a sales row is read for, in the order of `slot` below.
enum Slot : std::uint8_t { unitsCell, proceedsCell, typeCell, proceedsCurrencyCell, customerCurrencyCell, appleIDCell, titleCell, slotCount, unread = 0xff };

// The positions of the tabs among 16 bytes, one bit each.
inline unsigned tabsAmong16(const char *at) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) mask |= unsigned(at[i] == '\t') << i;
    return mask;
#endif
}

// The rows after the header, as forEachLine and forEachCell would give them, with
// only the cells up to the last column read looked at, and each kept only if
// a slot wants it: `row(cells by slot, number of cells)`. A row's tabs are
// found sixteen bytes at a time; `textEnd` bounds the reads of a row's last
// block (the text's own end: the blocks never read past it).
template <class Row> void forEachRow(std::string_view text, const std::vector<Slot> &slotOf, Row row) {
    const std::size_t limit = slotOf.size();
    const char *const textEnd = text.data() + text.size();
    std::string_view cells[slotCount];
    const auto readLine = [&](std::string_view line) {
        const char *const lineEnd = line.data() + line.size();
        const char *cellStart = line.data();
        std::size_t column = 0;
        const auto cut = [&](const char *tab) {
            if (slotOf[column] != unread) cells[slotOf[column]] = std::string_view(cellStart, static_cast<std::size_t>(tab - cellStart));
            cellStart = tab + 1;
            return ++column == limit;
        };
        for (const char *block = line.data(); block < lineEnd; block += 16) {
            unsigned mask = 0;
            if (textEnd - block >= 16) {
                mask = tabsAmong16(block);
                if (lineEnd - block < 16) mask &= (1u << (lineEnd - block)) - 1;   // the line ends inside the block
            } else {
                for (const char *at = block; at < lineEnd; ++at) mask |= unsigned(*at == '\t') << (at - block);
            }
            for (; mask; mask &= mask - 1) {
                if (cut(block + __builtin_ctz(mask))) {
                    row(cells, column);
                    return;
                }
            }
        }
        if (slotOf[column] != unread) cells[slotOf[column]] = std::string_view(cellStart, static_cast<std::size_t>(lineEnd - cellStart));
        row(cells, column + 1);
    };
    // Lines as forEachLine gives them (a byte-order mark can only lead the header).
    for (const char *at = text.data(); at < textEnd;) {
        const auto *newline = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(textEnd - at)));
        const char *lineEnd = newline ? newline : textEnd;
        std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) readLine(line);
        at = lineEnd + 1;
    }
}

}

namespace {

// Totals by cell text. A report names a handful of apps and currencies, and a
// short list searched beats hashing every row; past that (a report of
// thousands of distinct cells) an index keeps each row's lookup constant.
constexpr std::size_t searchedUpTo = 16;
using Index = std::unordered_map<std::string_view, std::size_t>;

template <class Total> Total &totalFor(std::vector<Total> &totals, Index &index, std::string_view Total::*key, std::string_view cell) {
    if (totals.size() <= searchedUpTo) {
        for (auto &total : totals) {
            if (sameCell(total.*key, cell)) return total;
        }
    } else if (const auto found = index.find(cell); found != index.end()) {
        return totals[found->second];
    }
    totals.emplace_back();
    totals.back().*key = cell;
    if (totals.size() == searchedUpTo + 1) {
        for (std::size_t i = 0; i < totals.size(); ++i) index.emplace(totals[i].*key, i);
    } else if (totals.size() > searchedUpTo) {
        index.emplace(cell, totals.size() - 1);
    }
    return totals.back();
}

}

bool readSales(std::string_view report, SalesTotals &totals) {
    totals.units = 0;
    totals.apps.clear();
    totals.currencies.clear();
    if (!Utf8Check::isValid(report.data(), report.size())) return false;

    // The header: the first line.
    const char *rowsFrom = nullptr;
    std::vector<std::string_view> header;
    forEachLine(report, [&](std::string_view line) {
        forEachCell(line, none, [&header](std::string_view cell) { header.push_back(cell); });
        rowsFrom = line.data() + line.size();
        return false;
    });
    if (!rowsFrom) return true;
    const auto column = [&header](std::string_view name) {
        const auto found = std::find(header.begin(), header.end(), name);
        return found == header.end() ? none : static_cast<std::size_t>(found - header.begin());
    };
    const std::size_t at[slotCount] = {column("Units"),     column("Developer Proceeds"), column("Product Type Identifier"),
                                        column("Currency of Proceeds"), column("Customer Currency"), column("Apple Identifier"),
                                        column("Title")};
    if (at[unitsCell] == none || at[proceedsCell] == none || at[typeCell] == none) return true;   // empty totals
    const std::size_t needed = std::max({at[unitsCell], at[proceedsCell], at[typeCell]});
    std::size_t lastColumn = needed;
    for (const Slot slot : {proceedsCurrencyCell, customerCurrencyCell, appleIDCell, titleCell})
        if (at[slot] != none) lastColumn = std::max(lastColumn, at[slot]);
    std::vector<Slot> slotOf(lastColumn + 1, unread);
    for (std::uint8_t slot = 0; slot < slotCount; ++slot)
        if (at[slot] != none && slotOf[at[slot]] == unread) slotOf[at[slot]] = Slot(slot);

    Index appIndex, currencyIndex;
    const auto appTotal = [&](std::string_view id) -> SalesTotals::App & {
        return totalFor(totals.apps, appIndex, &SalesTotals::App::id, id);
    };
    const auto addProceeds = [&](std::string_view cell, double amount) {
        addSaturating(totalFor(totals.currencies, currencyIndex, &SalesTotals::Currency::cell, cell).proceeds, amount);
    };
    const char *const end = report.data() + report.size();
    const auto *afterHeader = static_cast<const char *>(std::memchr(rowsFrom, '\n', static_cast<std::size_t>(end - rowsFrom)));
    if (!afterHeader) return true;
    const std::string_view rows(afterHeader + 1, static_cast<std::size_t>(end - afterHeader - 1));
    forEachRow(rows, slotOf, [&](const std::string_view *cells, std::size_t count) {
        if (count <= needed) return;
        const auto cellAt = [&](Slot slot) { return at[slot] < count ? cells[slot] : std::string_view(); };

        // Units may carry decimals; a refund has negative units.
        const double rowUnits = readDecimal(cells[unitsCell]).value_or(0);
        if (isDownloadType(cells[typeCell])) {
            totals.units += rowUnits;
            const std::string_view app = cellAt(appleIDCell);
            if (!app.empty()) {
                SalesTotals::App &total = appTotal(app);
                total.units += rowUnits;
                const std::string_view name = cellAt(titleCell);
                if (!name.empty()) total.title = name;
            }
        }

        // "Developer Proceeds" is what one unit earns, in the currency of proceeds.
        const double rowProceeds = readDecimal(cells[proceedsCell]).value_or(0) * rowUnits;
        if (!cellAt(proceedsCurrencyCell).empty()) addProceeds(cellAt(proceedsCurrencyCell), rowProceeds);
        else if (at[customerCurrencyCell] < count) addProceeds(cells[customerCurrencyCell], rowProceeds);
        // without a currency the proceeds aren't counted anywhere
    });
    return true;
}

DayResult decodeSalesDay(std::string_view body, Buffer &buffer, SalesTotals &totals) {
    std::string_view report = body;
    if (isGzip(body)) {
        if (!inflateWhole(body, buffer)) {
            // zlib says why, or decodes it after all
            std::string problem = inflateStream(body, buffer);
            if (!problem.empty()) return {DayOutcome::undecompressable, std::move(problem)};
        }
        report = buffer.view();
    }
    // An empty file says nothing about the day: it has no report, and an older day may.
    if (report.empty()) return {DayOutcome::empty, {}};
    if (!readSales(report, totals)) return {DayOutcome::notUtf8, {}};
    return {DayOutcome::totals, {}};
}

std::uint64_t statedTextSize(std::string_view body) {
    return isGzip(body) && body.size() >= 18 ? littleEndian32(body.data() + body.size() - 4) : body.size();
}

int threadsFor(std::uint64_t textBytes, std::size_t days, int available) {
    // About what one thread decodes in the time a helper takes to start and
    // fault in its buffers many times over.
    constexpr std::uint64_t textPerThread = 4ull * 1024 * 1024;
    const std::uint64_t wanted = std::max<std::uint64_t>(1, (textBytes + textPerThread - 1) / textPerThread);
    const std::uint64_t most = std::max<std::uint64_t>(1, std::min<std::uint64_t>(std::max(available, 1), days));
    return static_cast<int>(std::min(wanted, most));
}

int threadsFor(const std::vector<std::string_view> &days, int available) {
    std::uint64_t text = 0;
    for (const auto &day : days) text += statedTextSize(day);
    return threadsFor(text, days.size(), available);
}

}
