#pragma once

#include "ui/UnansweredWrite.h"

#include <chrono>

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
