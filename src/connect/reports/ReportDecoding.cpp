#include "connect/reports/ReportDecoding.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <cstring>

namespace ReportDecoding {

namespace {

std::string_view bytesOf(QByteArrayView bytes) { return {bytes.data(), static_cast<size_t>(bytes.size())}; }
QByteArray copyOf(const ReportCore::Buffer &buffer) { return QByteArray(buffer.data(), qsizetype(buffer.size())); }

}

// ---- gzip ---------------------------------------------------------------------------------

bool isGzip(QByteArrayView bytes) { return ReportCore::isGzip(bytesOf(bytes)); }

std::optional<QByteArray> gunzip(const QByteArray &bytes, QString *error, qint64 limit) {
    if (!isGzip(bytes)) return bytes;
    ReportCore::Buffer out;
    if (ReportCore::inflateWhole(bytesOf(bytes), out, limit)) return copyOf(out);
    const std::string problem = ReportCore::inflateStream(bytesOf(bytes), out, limit);
    if (problem.empty()) return copyOf(out);
    if (error) *error = QString::fromStdString(problem);
    return std::nullopt;
}

std::optional<QString> inflateChunks(const QByteArray &bytes, const std::function<bool(QByteArrayView chunk)> &take, qint64 limit) {
    const std::string problem = ReportCore::inflateChunks(bytesOf(bytes), [&take](std::string_view chunk) {
        return take(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
    }, limit);
    if (problem.empty()) return std::nullopt;
    return QString::fromStdString(problem);
}

// ---- Lines of a file as served ------------------------------------------------------------------

namespace {

// Collects lines from chunks of text: a line that lies within a chunk is
// handed over in place, only a line cut by a chunk's end is copied.
class LineAssembler {
public:
    LineAssembler(const std::function<bool(QByteArrayView)> &visit, qsizetype maxLine, const StopFlag *stop)
        : m_visit(visit), m_maxLine(maxLine), m_stop(stop) {}

    // False when reading ends here (the visitor stopped, a stop was asked for, or a problem).
    bool feed(QByteArrayView chunk) {
        if (stopAsked()) return false;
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
    bool stopAsked() {
        if (!m_stop || !m_stop->load(std::memory_order_relaxed)) return false;
        fail(TextLineError::stopped);
        return true;
    }

    bool deliver(QByteArrayView line) {
        if (stopAsked()) return false;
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
    const StopFlag *m_stop;
    QByteArray m_carry;
    bool m_first = true;
    bool m_stopped = false;
    std::optional<TextLineError> m_problem;
};

}

std::optional<TextLineError> forEachTextLine(const QByteArray &file, const std::function<bool(QByteArrayView line)> &visit,
                                             qint64 limit, qsizetype maxLine, const StopFlag *stop) {
    LineAssembler lines(visit, maxLine, stop);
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

void splitCells(QByteArrayView line, Cells &cells, qsizetype limit) {
    cells.clear();
    ReportCore::forEachCell(bytesOf(line), limit < 0 ? 0 : static_cast<size_t>(limit),
                            [&cells](std::string_view cell) { cells.append(QByteArrayView(cell.data(), qsizetype(cell.size()))); });
}

std::optional<double> readDecimal(QByteArrayView cell) { return ReportCore::readDecimal(bytesOf(cell)); }

void addSaturating(double &total, double value) { ReportCore::addSaturating(total, value); }

// ---- Sales --------------------------------------------------------------------------------

namespace {

QString text(std::string_view cell) { return QString::fromUtf8(cell.data(), qsizetype(cell.size())); }

SalesPoint pointOf(const ReportCore::SalesTotals &totals, const QDateTime &day) {
    SalesPoint point;
    point.date = day;
    point.units = ReportCore::roundedUnits(totals.units);
    for (const auto &total : totals.apps) {
        const QString id = text(total.id);
        point.unitsByApp.insert(id, ReportCore::roundedUnits(total.units));
        if (!total.title.empty()) point.titlesByApp.insert(id, text(total.title));
    }
    for (const auto &total : totals.currencies) {
        const QString code = text(total.cell).toUpper();
        addSaturating(point.proceedsByCurrency[code], total.proceeds);
        if (code == QStringLiteral("USD")) addSaturating(point.proceeds, total.proceeds);
    }
    return point;
}

}

std::optional<SalesPoint> parseSalesReport(const QByteArray &report, const QDateTime &day) {
    ReportCore::SalesTotals totals;
    if (!ReportCore::readSales(bytesOf(report), totals)) return std::nullopt;
    return pointOf(totals, day);
}

DecodedSalesDay decodeSalesDay(const QByteArray &body, const QDateTime &day, const QString &dayText) {
    // Each thread decompresses into one buffer of its own, reused from day to
    // day: fresh memory for every report cost more in page faults than the
    // decompression itself. The point keeps copies of the texts it needs.
    // A buffer grown far past any real report's size (by a huge or hostile
    // file) is let go after its day rather than kept by a pooled thread.
    thread_local ReportCore::Buffer buffer;
    thread_local ReportCore::SalesTotals totals;
    constexpr std::size_t keepAtMost = 32 * 1024 * 1024;
    DecodedSalesDay decoded;
    auto result = ReportCore::decodeSalesDay(bytesOf(body), buffer, totals);
    switch (result.outcome) {
    case ReportCore::DayOutcome::totals: decoded.point = pointOf(totals, day); break;
    case ReportCore::DayOutcome::empty: break;
    case ReportCore::DayOutcome::undecompressable:
        decoded.error = QStringLiteral("The report for %1 couldn't be decompressed: %2").arg(dayText, QString::fromStdString(result.problem));
        break;
    case ReportCore::DayOutcome::notUtf8: decoded.error = QStringLiteral("The sales report for %1 isn't UTF-8 text.").arg(dayText); break;
    }
    if (buffer.capacity() > keepAtMost) buffer = ReportCore::Buffer();
    return decoded;
}

QList<DecodedSalesDay> decodeSalesDays(const QList<SalesDay> &days, int threads, QThreadPool *pool) {
    QList<DecodedSalesDay> decoded(days.size());
    // Each day fills its own slot, so the order never depends on which thread finishes first.
    DecodedSalesDay *const results = decoded.data();
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < days.size(); i = next++) results[i] = decodeSalesDay(days[i].body, days[i].day, days[i].dayText);
    };
    // Helpers come from a pool whose threads (and their buffers) stay from one
    // fetch to the next; only idle ones are taken, never queued, and this
    // thread works too, so a busy pool just means fewer helpers.
    if (!pool) pool = QThreadPool::globalInstance();
    if (threads <= 0) {
        std::vector<std::string_view> bodies;
        bodies.reserve(size_t(days.size()));
        for (const auto &day : days) bodies.push_back(bytesOf(day.body));
        threads = ReportCore::threadsFor(bodies, pool->maxThreadCount());
    }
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
