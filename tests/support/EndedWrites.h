#pragma once

#include "connect/UnansweredWrite.h"

#include <QString>

// The moments at which a test ends the app while one of its writes isn't
// confirmed (a quit, and a kill: the record on disk is written before the
// request leaves, so both leave the same file), and what a screen built after
// the start says of that write.
namespace EndedWrites {

enum class Moment {
    out,         // its request is out, no answer yet
    rereading,   // it went unanswered and is read back
    watched,     // not shown after the quick reads: the watch reads it
};
struct EndedAt {
    const char *name;
    Moment moment;
    UnansweredWrite::Watch::State state;   // the record's state as the app ends
};
inline constexpr EndedAt moments[] = {
    {"out, before its answer", Moment::out, UnansweredWrite::Watch::State::sending},
    {"during the re-reads", Moment::rereading, UnansweredWrite::Watch::State::settling},
    {"during the watch", Moment::watched, UnansweredWrite::Watch::State::watching},
};

// "Tolvaren hadn't heard from App Store Connect about <what> when it last closed; …" (its
// request was out), else "App Store Connect didn't show <what> before Tolvaren last closed; …".
inline QString keptLine(const QString &what, Moment ended) {
    return (ended == Moment::out ? QStringLiteral("Tolvaren hadn't heard from App Store Connect about ") + what + QStringLiteral(" when it last closed")
                                 : QStringLiteral("App Store Connect didn't show ") + what + QStringLiteral(" before Tolvaren last closed")) +
           QStringLiteral("; the next press reads first and asks before sending it again.");
}

// The answers a gateway gives after the change was made, which prove nothing of
// it, and how a line says them ("App Store Connect answered HTTP 502 (Bad Gateway)").
struct GatewayAnswer {
    int status;
    const char *said;
};
inline constexpr GatewayAnswer gatewayAnswers[] = {{500, "HTTP 500 (Internal Server Error)"},
                                                   {502, "HTTP 502 (Bad Gateway)"},
                                                   {503, "HTTP 503 (Service Unavailable)"},
                                                   {504, "HTTP 504 (Gateway Timeout)"}};

}   // namespace EndedWrites
