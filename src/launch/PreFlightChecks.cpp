/*
 * Turns gathered facts about a release into finding rows, and the rows into counts, a verdict and
 * the sentences shown for them. Control runs one way: countDrafts helps a caller fill in the draft
 * facts, runChecks makes one row per topic, severityCounts tallies the rows, and verdict,
 * countsLine and validatorMessage read that tally alone. No results are kept between calls, so the
 * same facts give the same texts and severities each time.
 */
#include "launch/PreFlightChecks.h"

#include "listing/ListingField.h"
#include "platform/CountText.h"
#include "platform/TextUnits.h"
#include "store/MetadataDraft.h"
#include "ui/CredentialsWatch.h"

namespace PreFlight {

namespace {

QString number(int n) { return QString::number(n); }

// "1 warning", "2 warnings", "0 warnings".
QString counted(int n, const QString &noun) { return CountText::counted(n, noun, noun + u's'); }

// The fix action and label stay unset, so a row built here has no button, and its id is the fresh
// one from the default initialiser.
PreFlightCheck check(QString title, QString detail, CheckSeverity severity) {
    PreFlightCheck row;
    row.title = std::move(title);
    row.detail = std::move(detail);
    row.severity = severity;
    return row;
}

// Completeness is settled before the test outcome is looked at, so an outcome can't show for
// credentials that are incomplete. The outcome has three states: none yet gives an info row, which
// counts nowhere, true passes and false fails. Untested credentials therefore don't hold back a
// "Ready to ship" verdict.
PreFlightCheck connectionCheck(const PreFlightFacts &facts) {
    // Saved credentials whose key the keyring hasn't handed over yet aren't missing.
    if (!facts.credentialsComplete && facts.credentialsReading)
        return check(QStringLiteral("App Store Connect credentials"), CredentialsWatch::readingText(), CheckSeverity::info);
    if (!facts.credentialsComplete)
        return check(QStringLiteral("App Store Connect credentials"),
                     QStringLiteral("Not configured. Submissions, sales, reviews, and TestFlight need this."), CheckSeverity::warn);
    const QString title = QStringLiteral("App Store Connect connection");
    if (!facts.ascValid) return check(title, QStringLiteral("Credentials present, run Test Connection to verify."), CheckSeverity::info);
    // The optional is known to hold a value here, and it has to be dereferenced: tested by itself
    // it would be true for a failed connection as well.
    if (*facts.ascValid) return check(title, QStringLiteral("Authenticated successfully."), CheckSeverity::pass);
    return check(title, QStringLiteral("Credentials present but auth failed. Re-check Issuer ID / Key ID / .p8."), CheckSeverity::fail);
}

// One ready project is enough: with three projects of which one is ready, the row passes and says
// "1 project". Both other cases fail and differ only in the advice given.
PreFlightCheck iconCheck(const PreFlightFacts &facts) {
    const QString title = QStringLiteral("App icon");
    if (facts.readyIcons > 0)
        return check(title, counted(facts.readyIcons, QStringLiteral("project")) + QStringLiteral(" with a 1024 master. Variants + .appiconset ready to export."),
                     CheckSeverity::pass);
    if (facts.iconProjects > 0) return check(title, QStringLiteral("Icon project exists but no 1024 master loaded yet."), CheckSeverity::fail);
    return check(title, QStringLiteral("No icon projects yet. Drop a 1024\u00D71024 PNG in Icon Lab."), CheckSeverity::fail);
}

PreFlightCheck screenshotCheck(const PreFlightFacts &facts) {
    const QString title = QStringLiteral("Screenshots");
    const int n = facts.readyScreenshots;
    if (n == 0) return check(title, QStringLiteral("No screenshot projects with source images yet."), CheckSeverity::fail);
    // Missing presets are listed in the order of requiredPresets(), not of the projects. Two ready
    // projects that are both iPhone69 leave iPad13 missing, so the row reads "2 projects ready.
    // Missing preset: " with that one name, and warns instead of failing.
    QStringList missing;
    for (const auto preset : requiredPresets())
        if (!facts.readyPresets.contains(preset)) missing.append(rawValue(preset));
    if (!missing.isEmpty())
        return check(title,
                     counted(n, QStringLiteral("project")) + QStringLiteral(" ready. Missing ") +
                         (missing.size() == 1 ? QStringLiteral("preset: ") : QStringLiteral("presets: ")) + missing.join(QStringLiteral(", ")),
                     CheckSeverity::warn);
    return check(title, counted(n, QStringLiteral("screenshot project")) + QStringLiteral(" covering required device sizes."), CheckSeverity::pass);
}

// The cases run from worst to best and the first match wins. Over-limit and locale counts cover
// complete drafts only, so they have no meaning until completeDrafts is above zero. With three
// complete drafts and one too long, the row fails although two could be used.
PreFlightCheck metadataCheck(const PreFlightFacts &facts) {
    const QString title = QStringLiteral("Metadata");
    if (facts.drafts == 0) return check(title, QStringLiteral("No drafts yet. Create one in Metadata Editor."), CheckSeverity::fail);
    if (facts.completeDrafts == 0)
        return check(title,
                     facts.drafts == 1 ? QStringLiteral("1 draft exists but doesn't have name + subtitle + description filled in.")
                                       : number(facts.drafts) + QStringLiteral(" drafts exist but none have name + subtitle + description filled in."),
                     CheckSeverity::fail);
    if (facts.draftsOverLimit > 0)
        return check(QStringLiteral("Metadata length limits"),
                     counted(facts.draftsOverLimit, QStringLiteral("draft")) +
                         (facts.draftsOverLimit == 1 ? QStringLiteral(" exceeds") : QStringLiteral(" exceed")) +
                         QStringLiteral(" App Store limits. Fix in Metadata Editor."),
                     CheckSeverity::fail);
    if (facts.draftsWithLocales > 0)
        return check(title,
                     counted(facts.completeDrafts, QStringLiteral("draft")) + QStringLiteral(" ready. ") + number(facts.draftsWithLocales) +
                         QStringLiteral(" with additional locales."),
                     CheckSeverity::pass);
    return check(title, counted(facts.completeDrafts, QStringLiteral("draft")) + QStringLiteral(" ready, primary locale only."), CheckSeverity::pass);
}

// The empty case has to come first: without it, 0 of 0 would satisfy done >= total and pass as all
// done.
PreFlightCheck checklistCheck(const PreFlightFacts &facts) {
    const QString title = QStringLiteral("Launch checklist");
    const int total = facts.checklistItems;
    const int done = facts.checklistDone;
    if (total == 0) return check(title, QStringLiteral("No items yet."), CheckSeverity::info);
    if (done >= total) return check(title, QStringLiteral("All ") + number(total) + QStringLiteral(" items done. \U0001F389"), CheckSeverity::pass);
    // The conversion cuts the fraction off, so 2 of 3 reads 66% and 199 of 200 reads 99%, not
    // 100%. The total is above zero here, so the division is defined.
    const int percent = int(double(done) / double(total) * 100.0);
    // More than half done warns, anything less fails. The integer division rounds the half down:
    // of 5 items the half is 2, so 3 done warns and 2 fails; of 12 items, 6 done still fails and 7
    // warns.
    return check(title,
                 number(done) + u'/' + number(total) + QStringLiteral(" items done (") + number(percent) +
                     QStringLiteral("%). Finish remaining items for a clean ship."),
                 done > total / 2 ? CheckSeverity::warn : CheckSeverity::fail);
}

// This row warns or passes but never fails, so it can't make a release "Not ready" by itself. The
// key is tested before the signature: a stored signature without a key still warns.
PreFlightCheck sparkleCheck(const PreFlightFacts &facts) {
    const QString title = QStringLiteral("Sparkle release");
    if (!facts.sparkleKeyPresent) return check(title, QStringLiteral("Config exists but no key. Generate one in Sparkle view."), CheckSeverity::warn);
    if (!facts.firstSparkleSignature.isEmpty())
        return check(title, QStringLiteral("Key + signature ready. Update appcast.xml then upload to your CDN."), CheckSeverity::pass);
    return check(title, QStringLiteral("Key generated, but no release signed yet. Sign your DMG/ZIP in the Sparkle view."), CheckSeverity::warn);
}

// Longer than `limit` user-perceived characters, reading no further than needed.
bool longerThan(const QString &text, int limit) {
    if (text.size() <= limit) return false;   // never more characters than UTF-16 units
    // The prefix is shorter than the text only when something was left over. With a limit of 30,
    // twenty emoji of two units each make 40 units and get past the shortcut, but the prefix keeps
    // all 40, so the text isn't too long.
    return TextUnits::graphemePrefix(text, limit).size() < text.size();
}

}

// Each check reads only the facts, never another row, so moving one changes the list's order but
// no count.
QList<PreFlightCheck> runChecks(const PreFlightFacts &facts) {
    QList<PreFlightCheck> checks{connectionCheck(facts), iconCheck(facts), screenshotCheck(facts), metadataCheck(facts), checklistCheck(facts)};
    if (facts.outsideStore && facts.sparkleConfigs > 0) checks.append(sparkleCheck(facts));
    return checks;
}

SeverityCounts severityCounts(const QList<PreFlightCheck> &checks) {
    SeverityCounts counts;
    for (const auto &check : checks) {
        // Info rows are skipped on purpose, so the counts can add up to less than the number of
        // rows: five rows with an untested connection give at most four.
        switch (check.severity) {
        case CheckSeverity::pass: ++counts.passes; break;
        case CheckSeverity::warn: ++counts.warnings; break;
        case CheckSeverity::fail: ++counts.failures; break;
        case CheckSeverity::info: break;
        }
    }
    return counts;
}

// One failure outweighs any number of warnings. A list with neither, even one of info rows alone,
// is ready.
Verdict verdict(const SeverityCounts &counts) {
    if (counts.failures > 0) return Verdict::notReady;
    if (counts.warnings > 0) return Verdict::shipWithWarnings;
    return Verdict::ready;
}

// Promotional text and keywords are measured too, though a draft counts as complete without them.
// An empty text can't exceed a limit, and the first text that does ends the search.
bool exceedsLimits(const MetadataDraft &draft) {
    for (const auto field : {ListingField::appName, ListingField::subtitle, ListingField::promoText, ListingField::keywords,
                             ListingField::appDescription})
        if (longerThan(Listing::value(draft, field), Listing::limit(field))) return true;
    return false;
}

// The first count takes in every draft, the other three only complete ones, and a draft can be in
// both overLimit and withLocales. Four drafts, one without a subtitle and one of the rest both too
// long and translated, give 4, 3, 1 and 1. hasLocales isn't asked about incomplete drafts.
DraftCounts countDrafts(const QList<MetadataDraft> &drafts, const std::function<bool(const PersistentId &)> &hasLocales) {
    DraftCounts counts;
    counts.drafts = int(drafts.size());
    for (const auto &draft : drafts) {
        if (draft.appName.isEmpty() || draft.subtitle.isEmpty() || draft.appDescription.isEmpty()) continue;
        ++counts.complete;
        if (exceedsLimits(draft)) ++counts.overLimit;
        if (hasLocales(draft.id)) ++counts.withLocales;
    }
    return counts;
}

// The list is built on the first call and shared afterwards, so the reference stays valid for
// callers. A preset added here is demanded by the screenshots row at once.
const QList<CanvasPreset> &requiredPresets() {
    static const QList<CanvasPreset> presets{CanvasPreset::iPhone69, CanvasPreset::iPad13};
    return presets;
}

QString verdictTitle(Verdict verdict) {
    switch (verdict) {
    case Verdict::ready: return QStringLiteral("Ready to ship");
    case Verdict::shipWithWarnings: return QStringLiteral("Ship-able with warnings");
    // Leaves the switch for the final return, which also gives the function a result for a value
    // outside the enumeration.
    case Verdict::notReady: break;
    }
    return QStringLiteral("Not ready");
}

QString countsLine(const SeverityCounts &counts) {
    return number(counts.passes) + QStringLiteral(" passed \u00B7 ") + counted(counts.warnings, QStringLiteral("warning")) +
           QStringLiteral(" \u00B7 ") + counted(counts.failures, QStringLiteral("failure"));
}

// Uses the same precedence as verdict(), so there is no message exactly when the verdict is ready.
// One failure and two warnings give only "Fix the 1 failure above first."; the warnings come up
// once the failures are gone.
std::optional<ValidatorMessage> validatorMessage(const SeverityCounts &counts) {
    if (counts.failures > 0)
        return ValidatorMessage{QStringLiteral("Fix the ") + counted(counts.failures, QStringLiteral("failure")) + QStringLiteral(" above first."),
                                CheckSeverity::fail};
    if (counts.warnings > 0)
        return ValidatorMessage{counted(counts.warnings, QStringLiteral("warning")) + QStringLiteral(" \u2014 submit anyway?"), CheckSeverity::warn};
    return std::nullopt;
}

}
