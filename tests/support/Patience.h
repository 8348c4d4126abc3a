#pragma once

#include <chrono>

// How long a test waits for something that is meant to happen: an answer, a
// file, a finished task, a repaint. A passing test waits only as long as the
// work takes; the limit only ends a test that would otherwise hang, with a
// failure at the line that waited. It is sized for a sanitizer build sharing
// two busy cores, so a slow machine is never the reason a test fails.
inline constexpr int patientMs = 120'000;

// The write deadline (ASCService::Limits::writeDeadline) of a test that holds a
// write unanswered past it. A write is unanswered only once it went out whole
// (one still on its way at the deadline was "not sent"): long enough that a busy
// machine connects and sends it first, and any write answered at once gets its
// answer; short enough for a test to wait out.
inline constexpr std::chrono::milliseconds heldWriteDeadline{1500};
