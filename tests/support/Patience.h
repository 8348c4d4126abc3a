#pragma once

// How long a test waits for something that is meant to happen: an answer, a
// file, a finished task, a repaint. A passing test waits only as long as the
// work takes; the limit only ends a test that would otherwise hang, with a
// failure at the line that waited. It is sized for a sanitizer build sharing
// two busy cores, so a slow machine is never the reason a test fails.
inline constexpr int patientMs = 120'000;
