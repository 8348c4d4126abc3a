/*
 * Finds the label and tint of a version state by walking one shared table, which is built on the
 * first call of all(). Lookup compares upper-cased text with the stored codes, and a state without
 * a row gets a gray one made on the spot, so a caller has something to draw for any input.
 */
#include "launch/VersionStates.h"

#include "platform/StoreWords.h"

using TestFlightTexts::Tone;

const QList<StateInfo> &StateInfo::all() {
    // A state told in its own words reads as it does everywhere else (StoreWords::state); the
    // others have a word of their own here.
    const auto own = [](const char *state, Tone tint) {
        const QString code = QString::fromLatin1(state);
        return StateInfo{code, StoreWords::state(code), tint};
    };
    // Labels aren't unique: both PROCESSING_FOR_ codes read "Processing". Tell rows apart by
    // `state`, not by `label`.
    const auto named = [](const char *state, const char *label, Tone tint) {
        return StateInfo{QString::fromLatin1(state), QString::fromLatin1(label), tint};
    };
    // Built once, so the returned reference stays good for later calls and labels from StoreWords
    // are fixed at that first use. A new row's code must be in upper case, or lookup can't match
    // it.
    static const QList<StateInfo> table{
        own("READY_FOR_SALE", Tone::green),
        own("READY_FOR_DISTRIBUTION", Tone::green),
        named("PROCESSING_FOR_APP_STORE", "Processing", Tone::blue),
        named("PROCESSING_FOR_DISTRIBUTION", "Processing", Tone::blue),
        own("IN_REVIEW", Tone::blue),
        own("WAITING_FOR_REVIEW", Tone::orange),
        named("WAITING_FOR_EXPORT_COMPLIANCE", "Awaiting Compliance", Tone::orange),
        named("PENDING_DEVELOPER_RELEASE", "Pending Release", Tone::purple),
        own("PENDING_APPLE_RELEASE", Tone::purple),
        named("PREPARE_FOR_SUBMISSION", "Drafting", Tone::gray),
        own("DEVELOPER_REJECTED", Tone::gray),
        own("REJECTED", Tone::red),
        own("METADATA_REJECTED", Tone::red),
        own("INVALID_BINARY", Tone::red),
        named("DEVELOPER_REMOVED_FROM_SALE", "Removed From Sale", Tone::red),
        own("REMOVED_FROM_SALE", Tone::red),
        named("REPLACED_WITH_NEW_VERSION", "Replaced", Tone::secondary),
        own("ACCEPTED", Tone::green),
    };
    return table;
}

StateInfo StateInfo::lookup(const QString &state) {
    const QString upper = state.toUpper();
    for (const auto &row : all())
        if (row.state == upper) return row;
    // The state is kept as given, not upper-cased, so the caller can still see what arrived.
    return {state, StoreWords::state(state), Tone::gray};
}
