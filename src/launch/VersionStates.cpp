#include "launch/VersionStates.h"

using TestFlightTexts::Tone;

const QList<StateInfo> &StateInfo::all() {
    static const QList<StateInfo> table{
        {QStringLiteral("READY_FOR_SALE"), QStringLiteral("Ready for sale"), Tone::green},
        {QStringLiteral("READY_FOR_DISTRIBUTION"), QStringLiteral("Ready for distribution"), Tone::green},
        {QStringLiteral("PROCESSING_FOR_APP_STORE"), QStringLiteral("Processing"), Tone::blue},
        {QStringLiteral("PROCESSING_FOR_DISTRIBUTION"), QStringLiteral("Processing"), Tone::blue},
        {QStringLiteral("IN_REVIEW"), QStringLiteral("In review"), Tone::blue},
        {QStringLiteral("WAITING_FOR_REVIEW"), QStringLiteral("Waiting for review"), Tone::orange},
        {QStringLiteral("WAITING_FOR_EXPORT_COMPLIANCE"), QStringLiteral("Awaiting compliance"), Tone::orange},
        {QStringLiteral("PENDING_DEVELOPER_RELEASE"), QStringLiteral("Pending release"), Tone::purple},
        {QStringLiteral("PENDING_APPLE_RELEASE"), QStringLiteral("Pending Apple release"), Tone::purple},
        {QStringLiteral("PREPARE_FOR_SUBMISSION"), QStringLiteral("Drafting"), Tone::gray},
        {QStringLiteral("DEVELOPER_REJECTED"), QStringLiteral("Developer rejected"), Tone::gray},
        {QStringLiteral("REJECTED"), QStringLiteral("Rejected"), Tone::red},
        {QStringLiteral("METADATA_REJECTED"), QStringLiteral("Metadata rejected"), Tone::red},
        {QStringLiteral("INVALID_BINARY"), QStringLiteral("Invalid binary"), Tone::red},
        {QStringLiteral("DEVELOPER_REMOVED_FROM_SALE"), QStringLiteral("Removed from sale"), Tone::red},
        {QStringLiteral("REMOVED_FROM_SALE"), QStringLiteral("Removed from sale"), Tone::red},
        {QStringLiteral("REPLACED_WITH_NEW_VERSION"), QStringLiteral("Replaced"), Tone::secondary},
        {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted"), Tone::green},
    };
    return table;
}

StateInfo StateInfo::lookup(const QString &state) {
    const QString upper = state.toUpper();
    for (const auto &row : all())
        if (row.state == upper) return row;
    return {state, TestFlightTexts::titleCase(state), Tone::gray};
}
