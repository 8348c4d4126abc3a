#pragma once

#include "launch/TestFlightTexts.h"

#include <QList>
#include <QString>

#include <optional>

// The words of the in-app event screens: the four choices of an event (their
// App Store Connect values and labels), the sheet's tabs, and how an event's
// state reads. Values are compared exactly (case-sensitive).
namespace EventVocabulary {

enum class Badge { liveEvent, premiere, challenge, competition, newSeason, majorUpdate, specialEvent };
enum class Priority { normal, high };
enum class Purpose { appropriateForAll, attractNew, keepActive, bringBackLapsed };
enum class PurchaseReq { noCost, iapRequired, subRequired };
enum class Tab { identity, localizations, images, schedule };

template <class E> const QList<E> &allCases();
template <> const QList<Badge> &allCases<Badge>();
template <> const QList<Priority> &allCases<Priority>();
template <> const QList<Purpose> &allCases<Purpose>();
template <> const QList<PurchaseReq> &allCases<PurchaseReq>();
template <> const QList<Tab> &allCases<Tab>();

QString rawValue(Badge badge);             // "LIVE_EVENT", …
QString rawValue(Priority priority);       // "NORMAL", "HIGH"
QString rawValue(Purpose purpose);         // "APPROPRIATE_FOR_ALL_USERS", …
QString rawValue(PurchaseReq requirement); // "NO_COST_ASSOCIATED", …
QString rawValue(Tab tab);                 // "Identity", … (also the tab's label)

QString label(Badge badge);                // "Live Event": the value in title case
QString label(Priority priority);          // "Normal", "High"
QString label(Purpose purpose);            // "All users", …
QString label(PurchaseReq requirement);    // "No cost", …
QString symbol(Tab tab);

// Exact matches of a value. Purposes and purchase requirements also read the
// codes App Store Connect answers with today (KEEP_ACTIVE_USERS_INFORMED,
// IN_APP_PURCHASE).
std::optional<Badge> badgeFromRaw(const QString &raw);
std::optional<Purpose> purposeFromRaw(const QString &raw);
std::optional<PurchaseReq> purchaseReqFromRaw(const QString &raw);

// An existing event's values as choices; anything unknown or missing falls
// back to the new-event default. Only exactly "HIGH" is high.
Badge readBadge(const QString &badge);
Priority readPriority(const std::optional<QString> &priority);
Purpose readPurpose(const std::optional<QString> &purpose);
PurchaseReq readPurchaseReq(const std::optional<QString> &requirement);

// "LIVE_EVENT" → "Live Event" (every "_" a space, each word capitalised).
QString titleCase(const QString &raw);

// Texts of the events list: the badge chip (its label, else the value as it
// came), the purpose ("—" without one) and the purchase requirement.
QString badgeText(const QString &badge);
QString purposeText(const std::optional<QString> &purpose);
QString purchaseText(const QString &requirement);

// "READY_FOR_REVIEW" → "READY FOR REVIEW".
QString stateLabel(const QString &state);
// PUBLISHED green; APPROVED, ACCEPTED blue; IN_REVIEW, WAITING_FOR_REVIEW,
// READY_FOR_REVIEW orange; REJECTED red; PAST, ARCHIVED gray; else secondary.
TestFlightTexts::Tone stateTone(const QString &state);

// What a remote action asks before it runs: a title, the message and the
// confirming button's text.
struct Confirmation {
    QString title, message, action;
};
Confirmation deleteEventConfirmation(const QString &referenceName);
Confirmation deleteLocalizationConfirmation(const QString &locale);
Confirmation deleteImageConfirmation(const QString &fileName, const QString &slotTitle);
Confirmation submitConfirmation(const QString &referenceName);

}
