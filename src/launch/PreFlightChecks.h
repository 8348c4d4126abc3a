#pragma once

#include "store/ScreenshotProject.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

struct MetadataDraft;
class PersistentId;

// The weight of one pre-flight finding. `info` rows count nowhere.
enum class CheckSeverity { pass, warn, fail, info };

// One row of the pre-flight list. Rows carry a new identifier each time the
// list is built; they have no identity across evaluations.
struct PreFlightCheck {
    QUuid id = QUuid::createUuid();
    QString title;
    QString detail;
    CheckSeverity severity = CheckSeverity::info;
    std::function<void()> fixAction;   // a button on the row when both are set
    std::optional<QString> fixLabel;
};

struct SeverityCounts {
    int passes = 0;
    int warnings = 0;
    int failures = 0;
    friend bool operator==(const SeverityCounts &, const SeverityCounts &) = default;
};

enum class Verdict { ready, shipWithWarnings, notReady };

// Everything the checks are built from, gathered from the store, the
// defaults, the credentials and the keyring (PreFlightModel keeps it current).
struct PreFlightFacts {
    bool credentialsComplete = false;
    bool credentialsReading = false;   // saved, the key not yet read from the keyring
    std::optional<bool> ascValid;   // outcome of the last connection test, none before one

    int iconProjects = 0;
    int readyIcons = 0;             // with a master image that decodes

    int readyScreenshots = 0;       // with a source image that decodes
    QList<CanvasPreset> readyPresets;   // presets of the ready projects, each once

    int drafts = 0;
    int completeDrafts = 0;         // name, subtitle and description filled
    int draftsOverLimit = 0;        // complete drafts with a text over its store limit
    int draftsWithLocales = 0;      // complete drafts with at least one further locale

    int checklistItems = 0;
    int checklistDone = 0;

    bool outsideStore = false;
    int sparkleConfigs = 0;
    bool sparkleKeyPresent = false;
    QString firstSparkleSignature;  // of the first configuration in store order
};

namespace PreFlight {

// The five or six checks, in their fixed order: App Store Connect, app icon,
// screenshots, metadata, launch checklist, and the Sparkle release when the
// app is also sold outside the store and has an update feed.
QList<PreFlightCheck> runChecks(const PreFlightFacts &facts);
SeverityCounts severityCounts(const QList<PreFlightCheck> &checks);
Verdict verdict(const SeverityCounts &counts);

// The draft counts of the metadata check. `hasLocales` says whether a draft
// has at least one further locale.
struct DraftCounts {
    int drafts = 0, complete = 0, overLimit = 0, withLocales = 0;
};
DraftCounts countDrafts(const QList<MetadataDraft> &drafts, const std::function<bool(const PersistentId &)> &hasLocales);
// Whether any primary-locale text of the draft is longer than its store limit,
// in user-perceived characters.
bool exceedsLimits(const MetadataDraft &draft);

// The presets every release needs screenshots of.
const QList<CanvasPreset> &requiredPresets();

// "Ready to ship", "Ship-able with warnings", "Not ready".
QString verdictTitle(Verdict verdict);
// "4 passed · 1 warning · 0 failures".
QString countsLine(const SeverityCounts &counts);
// The note beside the submit button: the failures to fix first, else the
// warnings to accept; nothing when there are neither.
struct ValidatorMessage {
    QString text;
    CheckSeverity severity;   // fail (red) or warn (orange)
};
std::optional<ValidatorMessage> validatorMessage(const SeverityCounts &counts);

}
