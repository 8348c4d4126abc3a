#pragma once

#include "connect/UnansweredWrite.h"

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <optional>

// The reads and waits after an unanswered write (UnansweredWrite::setWaits)
// for one test, the program's own given back after. By default one read and
// no wait: a test of what a single read-back shows; a test of reading again
// asks for more reads, a few milliseconds apart, and never the program's 5 s.
// The watch after those reads waits `watchFirst` (doubling, at most four
// times that) for `watchFor` in all: a test of the watch sets both short.
// The process's unanswered writes are forgotten before and after.
struct UnansweredWaits {
    UnansweredWrite::Waits before = UnansweredWrite::waits();
    explicit UnansweredWaits(int reads = 1, std::chrono::milliseconds between = std::chrono::milliseconds(0),
                             std::chrono::milliseconds watchFor = std::chrono::minutes(10),
                             std::chrono::milliseconds watchFirst = std::chrono::seconds(15)) {
        UnansweredWrite::Writes::instance().forgetAll();
        UnansweredWrite::setWaits({reads, between, watchFirst, watchFirst * 4, watchFor});
    }
    ~UnansweredWaits() {
        UnansweredWrite::Writes::instance().forgetAll();
        UnansweredWrite::setWaits(before);
    }
    UnansweredWaits(const UnansweredWaits &) = delete;
    UnansweredWaits &operator=(const UnansweredWaits &) = delete;
};

// The app quits and starts again, in the test's process: the unanswered
// writes it held are gone, and those kept on disk are read back as a start
// does (UnansweredWrite::Writes::load). The lines of damaged records.
inline QStringList relaunchWrites() {
    auto &writes = UnansweredWrite::Writes::instance();
    writes.forgetInMemory();
    return writes.load();
}

// "App Store Connect doesn't show <what> yet; it may still appear. Tolvaren keeps
// looking until ": the line of a write the quick reads didn't find, up to its time.
inline QString notShownYet(const QString &what) {
    return QStringLiteral("App Store Connect doesn't show ") + what + QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until ");
}
// Whether `line` is `expected`, or (`expected` a notShownYet line) that line with a time ("14:12.") after it.
inline bool says(const std::optional<QString> &line, const QString &expected) {
    if (!line) return false;
    if (!expected.endsWith(QStringLiteral("until "))) return *line == expected;
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d\\.$"));
    return line->startsWith(expected) && time.match(line->mid(expected.size())).hasMatch();
}
// A line of a watched write with its clock times as "HH:MM" ("… keeps looking
// until HH:MM."): the time is the run's own.
inline QString untimed(QString line) {
    return line.replace(QRegularExpression(QStringLiteral("\\b\\d{1,2}:\\d{2}\\b")), QStringLiteral("HH:MM"));
}
inline std::optional<QString> untimed(std::optional<QString> line) {
    if (line) *line = untimed(*line);
    return line;
}
