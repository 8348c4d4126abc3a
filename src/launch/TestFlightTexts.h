#pragma once

#include "connect/ASCRecords.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

class ASCError;

// How the TestFlight screen words and colours builds, groups and testers.
// State values are compared upper-cased, so "valid" reads like "VALID".
namespace TestFlightTexts {

// The named colours of the screen; views turn them into palette colours.
enum class Tone { green, blue, red, orange, purple, gray, secondary };

struct Look {
    QString symbol;
    Tone tone;
};

// "METADATA_REJECTED" → "Metadata Rejected"; "—" stays as it is (StoreWords::state).
QString titleCase(const QString &state);

// VALID, PROCESSING, FAILED / INVALID, anything else.
Look processingLook(const QString &processingState);
// Only a valid build that hasn't expired can go to beta groups.
bool canPromote(const ASC::ASCBuild &build);

// The beta review pill: label and tone; a state outside the table reads in title case, gray.
struct Pill {
    QString label;
    Tone tone;
};
Pill betaReviewPill(const QString &betaReviewState);

// "v1.2 (45)"; "v— (45)" without a version.
QString buildTitle(const ASC::ASCBuild &build);
// The version a status message names: the version string, else the build number.
QString buildVersionName(const ASC::ASCBuild &build);

// Whole days from `now` to `expiration` on the calendar of `zone`, the part
// day dropped (toward zero): 13 days and 23 hours count 13.
int daysUntil(const QDateTime &now, const QDateTime &expiration, const QTimeZone &zone);
// "Expires in 12d", or nothing for an expired build or one without a date.
std::optional<QString> expiryText(const ASC::ASCBuild &build, const QDateTime &now, const QTimeZone &zone);
// Orange from 13 days down (0 and negative counts too), secondary above.
Tone expiryTone(int days);
// "Uploaded yesterday", or nothing without a date.
std::optional<QString> uploadText(const ASC::ASCBuild &build, const QDateTime &now);

// The kind of a group: symbol and tone of its badge and the word for it.
Look groupLook(bool isInternal);
QString groupKind(bool isInternal);

// First and last name, each left out when absent, joined by a space.
QString testerName(const ASC::ASCBetaTester &tester);
// The tester's e-mail, "—" when absent.
QString testerEmail(const ASC::ASCBetaTester &tester);
// The line under a tester list that App Store Connect goes on past:
// "Showing the first 200 testers: …", "Showing the first tester: …"; with
// none read, that the list goes on past a page that couldn't be read.
QString testersCutNote(qsizetype shown);

// What a write may have done when App Store Connect's answer didn't prove it:
// "<mayHave>: <answer>." (`answer` as UnansweredWrite::noAnswerText says it:
// "App Store Connect didn't answer in time", "… answered HTTP 502 (Bad Gateway)").
QString unansweredText(const QString &mayHave, const QString &answer);
// The `answer` of a write whose first attempt's answer isn't at hand (a press
// after a write not confirmed): "App Store Connect never confirmed it".
QString neverConfirmedText();

// Group names quoted and joined for a status line: "“Friends”", "“Friends”, “Family”".
QString groupNames(const QStringList &names);
// After an unanswered write, what its read-back showed, `answer` saying the
// answer that proved nothing: "new@example.com was invited as a tester: App
// Store Connect didn't answer, but “Friends” lists them now." and "… wasn't
// invited …, and “Friends” doesn't list them."
QString invitedReadBack(const QString &email, const QString &groupName, bool made, const QString &answer);
// A removal App Store Connect refused, named as the removal that succeeds is:
// "Remove failed: ana@example.com stays in “Friends”. App Store Connect answered HTTP 409 …"
QString removeFailedText(const QString &email, const QString &groupName, const QString &description);
// "ana@example.com was removed from “Friends”: …, but the group no longer
// lists them." / "… wasn't removed …, and the group still lists them."
QString removedReadBack(const QString &email, const QString &groupName, bool made, const QString &answer);
// "Build v1.2 was promoted to 2 groups: …, but “Friends”, “Family” hold it
// now." / "… wasn't promoted …, and “Family” doesn't hold it." (`groups` are
// those that hold it, or those that don't.)
QString promotedReadBack(const QString &build, qsizetype sent, const QStringList &groups, bool made, const QString &answer);
// The not-made texts above say how often it was read (UnansweredWrite::afterReadsText):
// "…, and “Friends” doesn't list them after 4 reads over 15 seconds."
// While a write not found made is read again (UnansweredWrite::notThereYetText):
// "ana@example.com isn't a tester yet: …, and “Friends” doesn't list them yet. …"
QString invitedNotYetText(const QString &email, const QString &groupName, const ASCError &failure, std::chrono::milliseconds wait);
// "ana@example.com isn't removed from “Friends” yet: …, and the group still lists them. …"
QString removedNotYetText(const QString &email, const QString &groupName, const ASCError &failure, std::chrono::milliseconds wait);
// "Build v1.2 isn't promoted yet: …, and “Family” doesn't hold it yet. …"
QString promotedNotYetText(const QString &build, const QStringList &lacking, const ASCError &failure, std::chrono::milliseconds wait);
// An invitation of an address a group of the app lists already, which sends
// nothing: "ana@example.com is already a tester in “Friends”: nothing was sent."
QString alreadyTesterText(const QString &email, const QStringList &groupNames);

// An invitation's e-mail: trimmed, with one "@" that has text on both
// sides. Nothing when it doesn't pass.
std::optional<QString> invitationEmail(const QString &typed);

}
