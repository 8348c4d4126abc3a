// The app's side of the report comparison: totals the same gzip daily sales
// reports through the report decoding core the app's decoding worker runs
// (ReportCore: libdeflate, the rows read in place; no Qt loaded) and prints
// the same sums as sales_totals.py. Each day is read, decoded and totalled in
// turn by one of a few threads (as many as ReportCore::threadsFor gives for
// the reports' size), each reusing its own buffers, so memory holds a day per
// thread, never every day at once.
#include "connect/reports/ReportCore.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Day {
    std::int64_t units = 0;
    double usd = 0;
    std::string error;
};

// The whole file into `into`; false when it can't be read.
bool readFile(const char *path, ReportCore::Buffer &into) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    struct stat info {};
    bool read = ::fstat(file, &info) == 0;
    std::size_t size = read ? static_cast<std::size_t>(info.st_size) : 0;
    into.resize(size);
    for (std::size_t done = 0; read && done < size;) {
        const ssize_t got = ::read(file, into.data() + done, size - done);
        if (got <= 0) read = false;
        else done += static_cast<std::size_t>(got);
    }
    ::close(file);
    return read;
}

// What gzip says the file's text holds (its last four bytes), without reading the rest.
std::uint64_t statedSize(const char *path) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    struct stat info {};
    char tail[18] = {};
    std::uint64_t size = 0;
    if (::fstat(file, &info) == 0 && info.st_size >= 18 && ::pread(file, tail, 2, 0) == 2 &&
        ::pread(file, tail + 2, 16, info.st_size - 16) == 16) {
        size = ReportCore::statedTextSize(std::string_view(tail, 18));
    }
    ::close(file);
    return size;
}

// A currency cell the app files under "USD" (it upper-cases the cell).
bool isUsd(std::string_view cell) {
    if (cell.size() != 3) return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return upper(cell[0]) == 'U' && upper(cell[1]) == 'S' && upper(cell[2]) == 'D';
}

void decode(const char *path, ReportCore::Buffer &file, ReportCore::Buffer &text, ReportCore::SalesTotals &totals, Day &day) {
    if (!readFile(path, file)) {
        day.error = std::string("can't read ") + path;
        return;
    }
    const auto result = ReportCore::decodeSalesDay(file.view(), text, totals);
    switch (result.outcome) {
    case ReportCore::DayOutcome::empty: return;
    case ReportCore::DayOutcome::undecompressable: day.error = std::string(path) + ": " + result.problem; return;
    case ReportCore::DayOutcome::notUtf8: day.error = std::string(path) + " isn't UTF-8 text"; return;
    case ReportCore::DayOutcome::totals: break;
    }
    day.units = ReportCore::roundedUnits(totals.units);
    for (const auto &currency : totals.currencies)
        if (isUsd(currency.cell)) ReportCore::addSaturating(day.usd, currency.proceeds);
}

}

int main(int argc, char *argv[]) {
    const std::vector<const char *> paths(argv + 1, argv + argc);
    std::uint64_t text = 0;
    for (const char *path : paths) text += statedSize(path);
    // The processors this process may run on (one when it is pinned to a core, as compare.sh runs it).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                               : int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = ReportCore::threadsFor(text, paths.size(), std::max(1, processors));

    std::vector<Day> days(paths.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        ReportCore::Buffer file, decoded;
        ReportCore::SalesTotals totals;
        for (std::size_t i = next++; i < paths.size(); i = next++) decode(paths[i], file, decoded, totals, days[i]);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
    for (auto &helper : helpers) helper.join();

    // Added up in the order of the files, as the app adds up its days.
    std::int64_t units = 0;
    double usd = 0;
    for (const auto &day : days) {
        if (!day.error.empty()) {
            std::fprintf(stderr, "%s\n", day.error.c_str());
            return 1;
        }
        units += day.units;
        usd += day.usd;
    }
    std::printf("units %lld\nusd %.2f\n", static_cast<long long>(units), usd);
    return 0;
}
