#pragma once

#include "ui/UnansweredWrite.h"

#include <chrono>

// The reads and waits after an unanswered write (UnansweredWrite::setWaits)
// for one test, the program's own given back after. By default one read and
// no wait: a test of what a single read-back shows; a test of reading again
// asks for more reads, a few milliseconds apart, and never the program's 5 s.
struct UnansweredWaits {
    UnansweredWrite::Waits before = UnansweredWrite::waits();
    explicit UnansweredWaits(int reads = 1, std::chrono::milliseconds between = std::chrono::milliseconds(0)) {
        UnansweredWrite::setWaits({reads, between});
    }
    ~UnansweredWaits() { UnansweredWrite::setWaits(before); }
    UnansweredWaits(const UnansweredWaits &) = delete;
    UnansweredWaits &operator=(const UnansweredWaits &) = delete;
};
