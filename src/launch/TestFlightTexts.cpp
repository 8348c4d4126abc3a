/*
 * Turns build, group and tester records into the words, symbols and tones of the TestFlight
 * screen. The functions keep no state: whatever depends on time takes the current moment as an
 * argument, and day counts take the zone too. Lines about a write join a subject phrase to what
 * the group was seen to hold. readBackText words the outcome once it is settled, and
 * UnansweredWrite::notThereYetText words it while reads go on. Both get unfinished phrases without
 * a closing stop, so a new phrase has to fit into the middle of a sentence.
 */
#include "launch/TestFlightTexts.h"

#include "platform/StoreWords.h"
#include <QTimeZone>

#include "platform/CountText.h"
#include "platform/RelativeDate.h"
#include "ui/ReadBackText.h"
#include "connect/UnansweredWrite.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace TestFlightTexts {

namespace {
const QString dash = QStringLiteral("\u2014");
}

QString titleCase(const QString &state) { return StoreWords::state(state); }

// A state outside the list, an empty one included, falls through to the gray question mark, so
// there is a symbol to draw for a value not known here.
Look processingLook(const QString &processingState) {
    const QString state = processingState.toUpper();
    if (state == QStringLiteral("VALID")) return {QStringLiteral("checkmark.seal.fill"), Tone::green};
    if (state == QStringLiteral("PROCESSING")) return {QStringLiteral("hourglass"), Tone::blue};
    if (state == QStringLiteral("FAILED") || state == QStringLiteral("INVALID"))
        return {QStringLiteral("xmark.octagon.fill"), Tone::red};
    return {QStringLiteral("questionmark.circle"), Tone::gray};
}

// The two tests are independent: a VALID build marked expired is refused, and so is an unexpired
// one still in PROCESSING.
bool canPromote(const ASC::ASCBuild &build) {
    return build.processingState.toUpper() == QStringLiteral("VALID") && !build.expired;
}

Pill betaReviewPill(const QString &betaReviewState) {
    const QString state = betaReviewState.toUpper();
    if (state == QStringLiteral("WAITING_FOR_REVIEW")) return {QStringLiteral("Waiting for Beta Review"), Tone::orange};
    if (state == QStringLiteral("IN_REVIEW")) return {QStringLiteral("In Beta Review"), Tone::blue};
    if (state == QStringLiteral("APPROVED")) return {QStringLiteral("Approved \u00B7 live to testers"), Tone::green};
    if (state == QStringLiteral("REJECTED")) return {QStringLiteral("Beta Review Rejected"), Tone::red};
    return {titleCase(betaReviewState), Tone::gray};
}

// The dash stands in for an absent version only. A version string that is present but empty is
// used as it is and gives "v (45)".
QString buildTitle(const ASC::ASCBuild &build) {
    return QStringLiteral("v") + build.versionString.value_or(dash) + QStringLiteral(" (") + build.buildNumber + QLatin1Char(')');
}

QString buildVersionName(const ASC::ASCBuild &build) { return build.versionString.value_or(build.buildNumber); }

// Compares calendar dates and clock times instead of elapsed hours, so a day shortened or
// stretched by a clock change still counts as one: 10:00 to 10:00 the next day is 1 even when 23
// hours passed.
int daysUntil(const QDateTime &now, const QDateTime &expiration, const QTimeZone &zone) {
    // Both moments move to the same zone before their dates are read. Otherwise two times on the
    // same local day could carry different dates, as 23:30 UTC is already the next day in Berlin.
    const QDateTime from = now.toTimeZone(zone);
    const QDateTime to = expiration.toTimeZone(zone);
    // Counts midnights crossed, which can be one more than the whole days. From 1 March 10:00 to
    // 15 March 09:00 gives 14, and the correction below makes it 13 because 09:00 comes before
    // 10:00.
    auto days = from.date().daysTo(to.date());
    // A day is whole only once the clock time of `from` is reached again.
    if (days > 0 && to.time() < from.time()) --days;
    // The mirror case for a date in the past: from 10 March 10:00 back to 8 March 12:00 is -2 by
    // the calendar but 46 hours, so it becomes -1. Both corrections move toward zero and leave a
    // count of 0 alone.
    if (days < 0 && to.time() > from.time()) ++days;
    // daysTo counts in 64 bits, and the span between two extreme dates can exceed an int, so the
    // count is clamped before it is narrowed.
    return int(std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The expired flag silences the line, not a comparison with the clock. With less than a day left
// it reads "Expires in 0d".
std::optional<QString> expiryText(const ASC::ASCBuild &build, const QDateTime &now, const QTimeZone &zone) {
    if (!build.expirationDate || build.expired) return std::nullopt;
    return QStringLiteral("Expires in ") + QString::number(daysUntil(now, *build.expirationDate, zone)) + QLatin1Char('d');
}

// The count comes with its part day already dropped, so 13 days and 23 hours is orange and exactly
// 14 days is still secondary.
Tone expiryTone(int days) { return days > 13 ? Tone::secondary : Tone::orange; }

std::optional<QString> uploadText(const ASC::ASCBuild &build, const QDateTime &now) {
    if (!build.uploadedDate) return std::nullopt;
    return QStringLiteral("Uploaded ") + RelativeDate::phrase(*build.uploadedDate, now);
}

Look groupLook(bool isInternal) {
    return isInternal ? Look{QStringLiteral("person.fill.badge.shield.checkmark"), Tone::purple}
                      : Look{QStringLiteral("person.2.fill"), Tone::blue};
}

QString groupKind(bool isInternal) { return isInternal ? QStringLiteral("Internal") : QStringLiteral("External"); }

// With neither name present the result is an empty string, unlike testerEmail, which falls back to
// the dash.
QString testerName(const ASC::ASCBetaTester &tester) {
    QStringList parts;
    if (tester.firstName) parts.append(*tester.firstName);
    if (tester.lastName) parts.append(*tester.lastName);
    return parts.join(QLatin1Char(' '));
}

QString testerEmail(const ASC::ASCBetaTester &tester) { return tester.email.value_or(dash); }

// Zero needs its own sentence: nothing was read, so there is no "first" tester to speak of and the
// group can't be called empty either. One also has its own wording, to avoid "the first 1
// testers".
QString testersCutNote(qsizetype shown) {
    if (shown == 0)
        return QStringLiteral("App Store Connect's list of this group goes on past a page Tolvaren couldn't read, "
                              "so it may hold testers. See the whole group in App Store Connect.");
    const QString first = shown == 1 ? QStringLiteral("the first tester")
                                     : QStringLiteral("the first %1 testers").arg(CountText::of(shown));
    return QStringLiteral("Showing ") + first +
           QStringLiteral(": App Store Connect lists more than Tolvaren reads. See the whole group in App Store Connect.");
}

// The closing stop is added here, so `answer` has to come without one.
QString unansweredText(const QString &mayHave, const QString &answer) { return mayHave + QStringLiteral(": ") + answer + QLatin1Char('.'); }

QString neverConfirmedText() { return QStringLiteral("App Store Connect never confirmed it"); }

// Each name is quoted before the join, so a comma inside a name can't be taken for the separator.
// An empty list gives an empty string.
QString groupNames(const QStringList &names) {
    QStringList quoted;
    for (const auto &name : names) quoted.append(quotedHeld(name));
    return quoted.join(QStringLiteral(", "));
}

// Nothing follows `description`, so it has to bring its own closing stop.
QString removeFailedText(const QString &email, const QString &groupName, const QString &description) {
    return QStringLiteral("Remove failed: ") + email + QStringLiteral(" stays in ") + quotedHeld(groupName) + QStringLiteral(". ") + description;
}

// Only the not-made branch goes through afterReadsText: finding the tester once settles the
// matter, while not finding them says no more than the reads that looked.
QString invitedReadBack(const QString &email, const QString &groupName, bool made, const QString &answer) {
    return made ? readBackText(email + QStringLiteral(" was invited as a tester"), true, quotedHeld(groupName) + QStringLiteral(" lists them now"), answer)
                : readBackText(email + QStringLiteral(" wasn't invited as a tester"), false,
                           UnansweredWrite::afterReadsText(quotedHeld(groupName) + QStringLiteral(" doesn't list them")), answer);
}

QString removedReadBack(const QString &email, const QString &groupName, bool made, const QString &answer) {
    const QString from = QStringLiteral(" removed from ") + quotedHeld(groupName);
    return made ? readBackText(email + QStringLiteral(" was") + from, true, QStringLiteral("the group no longer lists them"), answer)
                : readBackText(email + QStringLiteral(" wasn't") + from, false,
                           UnansweredWrite::afterReadsText(QStringLiteral("the group still lists them")), answer);
}

namespace {
// The verb follows the number of groups: one gives "“Family” doesn't hold it", two give
// "“Friends”, “Family” don't hold it". `yet` belongs with `holds` false, since "now yet" makes no
// sentence. An empty list would leave a verb without a subject, so callers pass at least one
// group.
QString holdText(const QStringList &groups, bool holds, bool yet = false) {
    const bool one = groups.size() == 1;
    const QString verb = holds ? (one ? QStringLiteral(" holds it now") : QStringLiteral(" hold it now"))
                               : (one ? QStringLiteral(" doesn't hold it") : QStringLiteral(" don't hold it"));
    return groupNames(groups) + verb + (yet ? QStringLiteral(" yet") : QString());
}
}

// `sent` and `groups` may differ in size. If 2 groups were sent and one lacks the build, the line
// says it wasn't promoted to 2 groups and then names just “Family” as the one that doesn't hold
// it.
QString promotedReadBack(const QString &build, qsizetype sent, const QStringList &groups, bool made, const QString &answer) {
    const QString to = QStringLiteral(" promoted to ") + CountText::counted(sent, QStringLiteral("group"), QStringLiteral("groups"));
    return made ? readBackText(QStringLiteral("Build v") + build + QStringLiteral(" was") + to, true, holdText(groups, true), answer)
                : readBackText(QStringLiteral("Build v") + build + QStringLiteral(" wasn't") + to, false,
                           UnansweredWrite::afterReadsText(holdText(groups, false)), answer);
}

QString invitedNotYetText(const QString &email, const QString &groupName, const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(email + QStringLiteral(" isn't a tester yet"),
                                            quotedHeld(groupName) + QStringLiteral(" doesn't list them yet"), failure, wait);
}

QString removedNotYetText(const QString &email, const QString &groupName, const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(email + QStringLiteral(" isn't removed from ") + quotedHeld(groupName) + QStringLiteral(" yet"),
                                            QStringLiteral("the group still lists them"), failure, wait);
}

// `lacking` holds the groups still without the build, not those the request went to, so the line
// can name fewer groups than were sent.
QString promotedNotYetText(const QString &build, const QStringList &lacking, const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(QStringLiteral("Build v") + build + QStringLiteral(" isn't promoted yet"), holdText(lacking, false, true),
                                            failure, wait);
}

QString alreadyTesterText(const QString &email, const QStringList &groups) {
    return email + QStringLiteral(" is already a tester in ") + groupNames(groups) + QStringLiteral(": nothing was sent.");
}

// Checks the shape alone: "a@b" passes, and the trimmed text is what the caller gets back.
std::optional<QString> invitationEmail(const QString &typed) {
    const QString email = typed.trimmed();
    const auto at = email.indexOf(QLatin1Char('@'));
    // The first test covers both a missing "@" (-1) and a leading one (0), and also stops empty
    // text. "a@" fails the second, as 1 is its last index, and "a@b@c" fails the third, which
    // finds another "@" at 3.
    if (at <= 0 || at == email.size() - 1 || email.indexOf(QLatin1Char('@'), at + 1) != -1) return std::nullopt;
    return email;
}

}
