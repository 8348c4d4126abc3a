// Daily sales and subscription reports: gzip TSV files from the reports endpoint.
#include "connect/ASCService.h"

#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"
#include "platform/Http.h"
#include "platform/TextUnits.h"

#include <QTimeZone>
#include <QtEndian>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <libdeflate.h>
#include <qcoro/qcorofuture.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace {

// Reports are read in place from their UTF-8 bytes: cells are views into the
// decoded file, split with memchr, and only the few texts that end up in a
// record become QStrings.
using Cells = QVarLengthArray<QByteArrayView, 32>;

// Splits at tabs, keeping empty cells; stops after `limit` cells, so a row's
// columns past the last one read cost nothing. Cells are a few bytes long: a
// plain scan beats a memchr call for each.
void splitCells(QByteArrayView line, Cells &cells, qsizetype limit = std::numeric_limits<qsizetype>::max()) {
    cells.clear();
    const char *at = line.data();
    const char *const end = at + line.size();
    const char *start = at;
    for (; at < end; ++at) {
        if (*at != '\t') continue;
        cells.append(QByteArrayView(start, at - start));
        if (cells.size() >= limit) return;
        start = at + 1;
    }
    cells.append(QByteArrayView(start, end - start));
}

// Lines at LF with a trailing CR dropped; empty lines left out. A byte-order
// mark before the first line is not part of it.
template <class Visit> void forEachLine(QByteArrayView text, Visit visit) {
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at < end) {
        const auto *newline = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        const char *lineEnd = newline ? newline : end;
        QByteArrayView line(at, lineEnd - at);
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty() && !visit(line)) return;
        at = lineEnd + 1;
    }
}

// A decimal number as the POSIX locale writes it, the whole cell: optional
// sign, digits with an optional full stop, optional exponent. No spaces, no
// grouping, nothing after it.
std::optional<double> readDecimal(QByteArrayView cell) {
    if (cell.isEmpty() || cell.size() > 64) return std::nullopt;
    const char *begin = cell.data();
    const char *end = begin + cell.size();
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-') return std::nullopt;
    }
    double value = 0;
    const auto [at, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString text(QByteArrayView cell) { return QString::fromUtf8(cell); }

std::optional<qsizetype> exactColumn(const Cells &header, QByteArrayView name) {
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header[i] == name) return i;
    }
    return std::nullopt;
}

QByteArrayView cellAt(const Cells &cells, std::optional<qsizetype> column) {
    if (!column || *column >= cells.size()) return {};
    return cells[*column];
}

bool hasCell(const Cells &cells, std::optional<qsizetype> column) { return column && *column < cells.size(); }

// Product types of a download (a first purchase or free download of the app).
bool isDownloadType(QByteArrayView type) {
    return type == "1" || type == "1F" || type == "1T" || type == "F1" || type == "7F";
}

QTimeZone losAngeles() {
    const QTimeZone zone(QByteArrayLiteral("America/Los_Angeles"));
    return zone.isValid() ? zone : QTimeZone(-8 * 3600);
}

// Texts App Store Connect answers a report day with when it has no report for it.
const char *const noReportPhrases[] = {"no sales", "no report", "report is not available", "reports are not available",
                                       "not available yet"};

}

// ---- gzip ---------------------------------------------------------------------------------

namespace {

bool isGzip(const char *data, qsizetype size) {
    return size >= 2 && static_cast<uchar>(data[0]) == 0x1f && static_cast<uchar>(data[1]) == 0x8b;
}

// The whole file at once with libdeflate, which decompresses a file held in
// memory several times faster than zlib's streaming inflate. Each member's
// output room starts at the size its trailer states (exact for the usual
// one-member report), bounded by what deflate can expand to, and doubles when
// the trailer was wrong. Nothing when the file doesn't decode: the streaming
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
        if (!isGzip(input, inputLeft)) {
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

std::optional<QByteArray> ASCService::gunzip(const QByteArray &bytes, QString *error, qint64 limit) {
    const auto fail = [error](const QString &reason) -> std::optional<QByteArray> {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (!isGzip(bytes.constData(), bytes.size())) return bytes;
    if (QByteArray whole; inflateWhole(bytes, whole, limit)) return whole;

    z_stream stream{};
    // 16 + MAX_WBITS: a gzip wrapper, whose header fields zlib skips and whose CRC-32 and size it checks.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail(QStringLiteral("zlib couldn't start."));
    struct End {
        z_stream *stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    QByteArray out;
    // One byte of room beyond the limit tells "exactly the limit" from "more".
    const qsizetype ceiling = static_cast<qsizetype>(std::max<qint64>(limit, 0)) + 1;
    out.resize(std::min<qsizetype>(std::max<qsizetype>(bytes.size() * 4, 64 * 1024), ceiling));
    qsizetype produced = 0;
    const auto *input = reinterpret_cast<const Bytef *>(bytes.constData());
    qsizetype consumed = 0;
    while (true) {
        const qsizetype inputLeft = bytes.size() - consumed;
        stream.next_in = const_cast<Bytef *>(input + consumed);
        stream.avail_in = static_cast<uInt>(std::min<qsizetype>(inputLeft, std::numeric_limits<uInt>::max()));
        if (produced == out.size()) out.resize(std::min<qsizetype>(out.size() * 2, ceiling));
        const qsizetype room = std::min<qsizetype>(out.size() - produced, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(room);

        const uInt availIn = stream.avail_in;
        const int status = inflate(&stream, Z_NO_FLUSH);
        consumed += availIn - stream.avail_in;
        produced += room - stream.avail_out;
        if (produced > limit) {
            return fail(QStringLiteral("it inflates to more than %1 MB, far more than any report holds.").arg(std::max<qint64>(limit / (1024 * 1024), 1)));
        }

        if (status == Z_STREAM_END) {
            // A file may hold several gzip members one after another; zero bytes after the last are padding.
            const qsizetype rest = bytes.size() - consumed;
            if (rest == 0) break;
            if (isGzip(bytes.constData() + consumed, rest)) {
                inflateReset(&stream);
                continue;
            }
            if (std::all_of(bytes.constBegin() + consumed, bytes.constEnd(), [](char c) { return c == 0; })) break;
            return fail(QStringLiteral("unexpected bytes after the compressed data."));
        }
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;   // needs more room
        if (status == Z_BUF_ERROR) return fail(QStringLiteral("the compressed data ends early."));
        if (status == Z_DATA_ERROR) {
            return fail(stream.msg ? QString::fromLatin1(stream.msg) + QLatin1Char('.') : QStringLiteral("the data is damaged."));
        }
        return fail(QStringLiteral("zlib failed (%1).").arg(status));
    }
    out.truncate(produced);
    return out;
}

// ---- Report days ------------------------------------------------------------------------------

bool ASCService::isNoReportAnswer(int status, const QByteArray &body) {
    if (status == 404) return true;
    if (status != 400) return false;
    const QString text = UnicodeText::lowercased(QString::fromUtf8(body));
    return std::any_of(std::begin(noReportPhrases), std::end(noReportPhrases),
                       [&](const char *phrase) { return text.contains(QLatin1String(phrase)); });
}

QCoro::Task<Http::Response> ASCService::fetchReportDay(QString reportType, QString version, QString day, QString vendorNumber,
                                                       QString token) {
    Request request;
    request.token = std::move(token);
    request.url = endpoint(QStringLiteral("/v1/salesReports?filter[frequency]=DAILY&filter[reportType]=") + queryValue(reportType) +
                           QStringLiteral("&filter[reportSubType]=SUMMARY&filter[vendorNumber]=") + queryValue(vendorNumber) +
                           QStringLiteral("&filter[reportDate]=") + queryValue(day) + QStringLiteral("&filter[version]=") +
                           queryValue(version));
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/a-gzip")));
    request.maxBytes = m_limits.reportBytes;
    co_return co_await send(std::move(request));
}

QCoro::Task<QByteArray> ASCService::fetchSalesReportDay(QString day, QString vendorNumber, QString token) {
    const Http::Response response = co_await fetchReportDay(QStringLiteral("SALES"), QString::fromLatin1(salesReportVersion), day,
                                                            vendorNumber, token);
    if (!response.isSuccess()) throw ASCError::http(response.status, httpExcerpt(response.body));
    co_return response.body;
}

QCoro::Task<QByteArray> ASCService::fetchSubscriptionReportDay(QString day, QString vendorNumber, QString token) {
    const Http::Response response = co_await fetchReportDay(QStringLiteral("SUBSCRIPTION"), QString::fromLatin1(subscriptionReportVersion),
                                                            day, vendorNumber, token);
    if (!response.isSuccess()) throw ASCError::http(response.status, httpExcerpt(response.body));
    co_return response.body;
}

QCoro::Task<> ASCService::walkReportDays(
    ASCCredentials credentials, int days, QString reportType, QString version,
    std::function<bool(const QByteArray &report, const QDateTime &day, const QString &dayText)> read) {
    const QString vendorNumber = credentials.vendorNumber.trimmed();
    if (vendorNumber.isEmpty()) throw ASCError::missingVendorNumber();
    QString token = makeJWT(credentials, m_clock);
    QDateTime signedAt = m_clock.now();

    // Days are Los Angeles calendar dates: yesterday there, then the days before it.
    const QDateTime now = m_clock.now().toTimeZone(losAngeles());
    for (int i = 0; i < days; ++i) {
        const QDateTime day = now.addDays(-(i + 1));
        const QString dayText = day.date().toString(Qt::ISODate);

        // A long fetch outlives a token's 20 minutes: sign again while there is time to spare.
        if (signedAt.secsTo(m_clock.now()) > reportTokenRefreshAge) {
            token = makeJWT(credentials, m_clock);
            signedAt = m_clock.now();
        }
        const Http::Response response = co_await fetchReportDay(reportType, version, dayText, vendorNumber, token);
        if (!response.isSuccess()) {
            if (isNoReportAnswer(response.status, response.body)) continue;
            throw ASCError::http(response.status, httpExcerpt(response.body));
        }
        if (read(response.body, day.toUTC(), dayText)) co_return;
    }
}

QByteArray ASCService::decompressReport(const QByteArray &body, const QString &dayText) {
    QString problem;
    auto report = gunzip(body, &problem);
    if (!report) throw ASCError::parseFailed(QStringLiteral("The report for %1 couldn't be decompressed: %2").arg(dayText, problem));
    return std::move(*report);
}

// ---- Sales -------------------------------------------------------------------------------------

namespace {

// One day of a sales fetch, decoded on a worker thread.
struct DecodedSalesDay {
    std::optional<SalesPoint> point;
    std::optional<ASCError> error;
};

}

QCoro::Task<QList<SalesPoint>> ASCService::fetchSalesPoints(ASCCredentials credentials, int days) {
    // Each day is decompressed and read on a worker thread while the next one downloads.
    QList<QFuture<DecodedSalesDay>> decoding;
    std::exception_ptr walkFailure;
    try {
        co_await walkReportDays(credentials, days, QStringLiteral("SALES"), QString::fromLatin1(salesReportVersion),
                                [&decoding](const QByteArray &body, const QDateTime &day, const QString &dayText) {
                                    decoding.append(QtConcurrent::run([body, day, dayText] {
                                        DecodedSalesDay decoded;
                                        try {
                                            decoded.point = decodeSalesReport(body, day, dayText);
                                        } catch (const ASCError &error) {
                                            decoded.error = error;
                                        }
                                        return decoded;
                                    }));
                                    return false;
                                });
    } catch (...) {
        walkFailure = std::current_exception();
    }
    // Days fail in the order they were fetched: a day that didn't decode comes
    // before a refusal of an older day.
    QList<SalesPoint> points;
    std::optional<ASCError> decodeFailure;
    for (auto &future : decoding) {
        auto decoded = co_await future;
        if (decoded.error && !decodeFailure) decodeFailure = std::move(decoded.error);
        if (decoded.point) points.append(std::move(*decoded.point));
    }
    if (decodeFailure) throw *decodeFailure;
    if (walkFailure) std::rethrow_exception(walkFailure);
    std::stable_sort(points.begin(), points.end(), [](const SalesPoint &a, const SalesPoint &b) { return a.date < b.date; });
    co_return points;
}

std::optional<SalesPoint> ASCService::parseSalesReport(const QByteArray &report, const QDateTime &day) {
    if (!TextUnits::isValidUtf8(report)) return std::nullopt;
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
            if (total.id == id) return total;
        }
        apps.append(AppTotal{id, 0, {}});
        return apps.back();
    };
    const auto addProceeds = [&currencies](QByteArrayView cell, double amount) {
        for (auto &total : currencies) {
            if (total.cell == cell) {
                total.proceeds += amount;
                return;
            }
        }
        currencies.append(CurrencyTotal{cell, amount});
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

    point.units = std::llround(unitTotal);
    for (const auto &total : apps) {
        const QString id = text(total.id);
        point.unitsByApp.insert(id, std::llround(total.units));
        if (!total.title.isEmpty()) point.titlesByApp.insert(id, text(total.title));
    }
    for (const auto &total : currencies) {
        const QString code = text(total.cell).toUpper();
        point.proceedsByCurrency[code] += total.proceeds;
        if (code == QStringLiteral("USD")) point.proceeds += total.proceeds;
    }
    return point;
}

std::optional<SalesPoint> ASCService::decodeSalesReport(const QByteArray &body, const QDateTime &day, const QString &dayText) {
    // Each worker thread decompresses into one buffer of its own, reused from
    // day to day: fresh memory for every report cost more in page faults than
    // the decompression itself. The point keeps copies of the texts it needs.
    thread_local QByteArray buffer;
    const QByteArray *report = &body;
    if (isGzip(body.constData(), body.size())) {
        if (!inflateWhole(body, buffer, gunzipLimit)) buffer = decompressReport(body, dayText);   // zlib says why, or decodes it after all
        report = &buffer;
    }
    // An empty file says nothing about the day: it has no report, and an older day may.
    if (report->isEmpty()) return std::nullopt;
    auto point = parseSalesReport(*report, day);
    if (!point) throw ASCError::parseFailed(QStringLiteral("The sales report for %1 isn't UTF-8 text.").arg(dayText));
    return point;
}

// ---- Subscriptions --------------------------------------------------------------------------------

QCoro::Task<std::optional<ASCService::SubscriptionSnapshot>> ASCService::fetchSubscriptionSnapshot(ASCCredentials credentials, int days) {
    std::optional<SubscriptionSnapshot> snapshot;
    co_await walkReportDays(credentials, days, QStringLiteral("SUBSCRIPTION"), QString::fromLatin1(subscriptionReportVersion),
                            [&snapshot](const QByteArray &body, const QDateTime &day, const QString &dayText) {
                                const QByteArray report = decompressReport(body, dayText);
                                // An empty file says nothing about the day: it has no report, and an older day may.
                                if (report.isEmpty()) return false;
                                snapshot = parseSubscriptionReport(report, day);
                                if (!snapshot) {
                                    throw ASCError::parseFailed(QStringLiteral("The subscription report for %1 isn't UTF-8 text.").arg(dayText));
                                }
                                return true;
                            });
    co_return snapshot;
}

std::optional<ASCService::SubscriptionSnapshot> ASCService::parseSubscriptionReport(const QByteArray &report, const QDateTime &day) {
    if (!TextUnits::isValidUtf8(report)) return std::nullopt;
    SubscriptionSnapshot snapshot{day, {}};

    QStringList header;
    std::optional<int> appName, appID, subName, subID, activeStandard;
    std::optional<int> group, duration, proceeds, freeTrial, payUpFront, payAsYouGo, billingRetry, grace, proceedsCurrency;
    qsizetype needed = 0;
    QMap<QString, Agg> aggregates;
    Cells cells;
    forEachLine(report, [&](QByteArrayView line) {
        splitCells(line, cells);
        if (header.isEmpty()) {
            for (const auto cell : cells) header.append(text(cell));
            appName = columnIndex(QStringLiteral("App Name"), header);
            appID = columnIndex(QStringLiteral("App Apple ID"), header);
            subName = columnIndex(QStringLiteral("Subscription Name"), header);
            subID = columnIndex(QStringLiteral("Subscription Apple ID"), header);
            activeStandard = columnIndex(QStringLiteral("Active Standard Price Subscriptions"), header);
            group = columnIndex(QStringLiteral("Subscription Group ID"), header);
            duration = columnIndex(QStringLiteral("Standard Subscription Duration"), header);
            proceeds = columnIndex(QStringLiteral("Developer Proceeds"), header);
            freeTrial = columnIndex(QStringLiteral("Active Free Trial Introductory Offer Subscriptions"), header);
            payUpFront = columnIndex(QStringLiteral("Active Pay Up Front Introductory Offer Subscriptions"), header);
            payAsYouGo = columnIndex(QStringLiteral("Active Pay As You Go Introductory Offer Subscriptions"), header);
            billingRetry = columnIndex(QStringLiteral("Billing Retry"), header);
            grace = columnIndex(QStringLiteral("Grace Period"), header);
            proceedsCurrency = columnIndex(QStringLiteral("Proceeds Currency"), header);
            if (!appName || !appID || !subName || !subID || !activeStandard) return false;   // the empty snapshot
            needed = std::max({*appName, *appID, *subName, *subID, *activeStandard});
            return true;
        }
        if (cells.size() <= needed) return true;
        const QByteArrayView id = cells[*subID];
        if (id.isEmpty()) return true;

        Agg &agg = aggregates[text(id)];
        agg.appName = text(cells[*appName]);
        agg.appID = text(cells[*appID]);
        agg.subName = text(cells[*subName]);
        agg.subID = text(id);
        const auto column = [](std::optional<int> index) { return index ? std::optional<qsizetype>(*index) : std::nullopt; };
        if (hasCell(cells, column(group))) agg.group = text(cells[*group]);
        if (hasCell(cells, column(duration))) agg.duration = text(cells[*duration]);
        const auto count = [&](std::optional<int> index) { return ReportTables::readInteger(cellAt(cells, column(index))).value_or(0); };
        ReportTables::addSaturating(agg.activeStd, count(activeStandard));
        ReportTables::addSaturating(agg.activeFree, count(freeTrial));
        ReportTables::addSaturating(agg.activeIntro, count(payUpFront));
        ReportTables::addSaturating(agg.activeIntro, count(payAsYouGo));
        ReportTables::addSaturating(agg.billingRetry, count(billingRetry));
        ReportTables::addSaturating(agg.grace, count(grace));
        const auto sample = readDecimal(cellAt(cells, column(proceeds)));
        if (sample && *sample > 0) agg.proceedsSamples.append(*sample);
        // Proceeds of different currencies are kept apart; a report without
        // the column states its amounts in US dollars.
        const QString currency = proceedsCurrency ? text(cellAt(cells, column(proceedsCurrency))).trimmed().toUpper() : QStringLiteral("USD");
        ASC::ProceedsShare &share = agg.proceedsByCurrency[currency];
        ReportTables::addSaturating(share.activeStandard, count(activeStandard));
        if (sample && *sample > 0) share.proceedsSamples.append(*sample);
        return true;
    });

    snapshot.rows = aggregateSubscriptionRows(aggregates);
    std::stable_sort(snapshot.rows.begin(), snapshot.rows.end(),
                     [](const SubscriptionRow &a, const SubscriptionRow &b) { return a.monthlyRevenue > b.monthlyRevenue; });
    return snapshot;
}
