/*
 * Translates the choices of an in-app event between enum values, App Store Connect's strings and
 * the words shown on screen. Parsing reuses the writing side: `exactly` walks `allCases` and
 * compares each `rawValue`, so the two directions share one spelling. On top of that, the `read…`
 * functions turn an unknown value into a default choice, while the `…Text` functions keep it as it
 * came. The rest words an event's state, picks its tone and builds confirmation texts. Nothing
 * here changes state or sends anything; the static tables are constant once built.
 */
#include "events/EventVocabulary.h"

#include <QHash>

namespace EventVocabulary {

// For badges, purposes and purchase requirements these lists are also what parsing searches: an
// enumerator missing from its list is never matched by `exactly`, even when `rawValue` has a
// string for it. Each list is a function-local static, so the returned reference stays valid after
// the call.
template <> const QList<Badge> &allCases<Badge>() {
    static const QList<Badge> cases{Badge::liveEvent, Badge::premiere, Badge::challenge, Badge::competition,
                                    Badge::newSeason, Badge::majorUpdate, Badge::specialEvent};
    return cases;
}
template <> const QList<Priority> &allCases<Priority>() {
    static const QList<Priority> cases{Priority::normal, Priority::high};
    return cases;
}
template <> const QList<Purpose> &allCases<Purpose>() {
    static const QList<Purpose> cases{Purpose::appropriateForAll, Purpose::attractNew, Purpose::keepActive, Purpose::bringBackLapsed};
    return cases;
}
template <> const QList<PurchaseReq> &allCases<PurchaseReq>() {
    static const QList<PurchaseReq> cases{PurchaseReq::noCost, PurchaseReq::iapRequired, PurchaseReq::subRequired};
    return cases;
}
template <> const QList<Tab> &allCases<Tab>() {
    static const QList<Tab> cases{Tab::identity, Tab::localizations, Tab::images, Tab::schedule};
    return cases;
}

QString rawValue(Badge badge) {
    switch (badge) {
    case Badge::liveEvent: return QStringLiteral("LIVE_EVENT");
    case Badge::premiere: return QStringLiteral("PREMIERE");
    case Badge::challenge: return QStringLiteral("CHALLENGE");
    case Badge::competition: return QStringLiteral("COMPETITION");
    case Badge::newSeason: return QStringLiteral("NEW_SEASON");
    case Badge::majorUpdate: return QStringLiteral("MAJOR_UPDATE");
    // One enumerator leaves the switch and takes the return below it, so every path returns a
    // string. A new enumerator without its own case would come out as SPECIAL_EVENT too; the other
    // switches here follow the same pattern with their own last value.
    case Badge::specialEvent: break;
    }
    return QStringLiteral("SPECIAL_EVENT");
}

QString rawValue(Priority priority) { return priority == Priority::high ? QStringLiteral("HIGH") : QStringLiteral("NORMAL"); }

QString rawValue(Purpose purpose) {
    switch (purpose) {
    case Purpose::attractNew: return QStringLiteral("ATTRACT_NEW_USERS");
    case Purpose::keepActive: return QStringLiteral("KEEP_ACTIVE_USERS");
    case Purpose::bringBackLapsed: return QStringLiteral("BRING_BACK_LAPSED_USERS");
    case Purpose::appropriateForAll: break;
    }
    return QStringLiteral("APPROPRIATE_FOR_ALL_USERS");
}

QString rawValue(PurchaseReq requirement) {
    switch (requirement) {
    case PurchaseReq::iapRequired: return QStringLiteral("IN_APP_PURCHASE_REQUIRED");
    case PurchaseReq::subRequired: return QStringLiteral("SUBSCRIPTION_REQUIRED");
    case PurchaseReq::noCost: break;
    }
    return QStringLiteral("NO_COST_ASSOCIATED");
}

QString rawValue(Tab tab) {
    switch (tab) {
    case Tab::localizations: return QStringLiteral("Localizations");
    case Tab::images: return QStringLiteral("Images");
    case Tab::schedule: return QStringLiteral("Schedule");
    case Tab::identity: break;
    }
    return QStringLiteral("Identity");
}

QString symbol(Tab tab) {
    switch (tab) {
    case Tab::localizations: return QStringLiteral("globe");
    case Tab::images: return QStringLiteral("photo.on.rectangle");
    case Tab::schedule: return QStringLiteral("calendar.badge.clock");
    case Tab::identity: break;
    }
    return QStringLiteral("person.text.rectangle");
}

QString titleCase(const QString &raw) {
    // Empty parts are kept by the split, so a doubled underscore becomes two spaces and an empty
    // input stays empty. "MAJOR_UPDATE" splits into "MAJOR" and "UPDATE", which become "Major" and
    // "Update" and are joined as "Major Update".
    QStringList words = raw.split(QLatin1Char('_'));
    for (auto &word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString label(Badge badge) { return titleCase(rawValue(badge)); }
QString label(Priority priority) { return titleCase(rawValue(priority)); }

// Worded by hand, since title case of the value would give "Appropriate For All Users" where the
// screen says "All users".
QString label(Purpose purpose) {
    switch (purpose) {
    case Purpose::attractNew: return QStringLiteral("Attract new users");
    case Purpose::keepActive: return QStringLiteral("Keep active users");
    case Purpose::bringBackLapsed: return QStringLiteral("Bring back lapsed users");
    case Purpose::appropriateForAll: break;
    }
    return QStringLiteral("All users");
}

QString label(PurchaseReq requirement) {
    switch (requirement) {
    case PurchaseReq::iapRequired: return QStringLiteral("IAP required");
    case PurchaseReq::subRequired: return QStringLiteral("Subscription required");
    case PurchaseReq::noCost: break;
    }
    return QStringLiteral("No cost");
}

namespace {
// Returns the first case whose raw value equals `raw`. "live_event" or an empty string matches
// none and gives nullopt, which leaves the choice of a fallback to the caller.
template <class E> std::optional<E> exactly(const QString &raw) {
    for (const E value : allCases<E>())
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}
}

std::optional<Badge> badgeFromRaw(const QString &raw) { return exactly<Badge>(raw); }

std::optional<Purpose> purposeFromRaw(const QString &raw) {
    // Read one way only: `rawValue` of the result is "KEEP_ACTIVE_USERS", so a value read and
    // written back changes its spelling. "IN_APP_PURCHASE" below behaves the same way.
    if (raw == QStringLiteral("KEEP_ACTIVE_USERS_INFORMED")) return Purpose::keepActive;
    return exactly<Purpose>(raw);
}

std::optional<PurchaseReq> purchaseReqFromRaw(const QString &raw) {
    if (raw == QStringLiteral("IN_APP_PURCHASE")) return PurchaseReq::iapRequired;
    return exactly<PurchaseReq>(raw);
}

// The fallback loses the original string: an unknown badge read here and passed to `rawValue`
// becomes "SPECIAL_EVENT". To show a value unchanged, use `badgeText`.
Badge readBadge(const QString &badge) { return badgeFromRaw(badge).value_or(Badge::specialEvent); }

Priority readPriority(const std::optional<QString> &priority) {
    // An empty optional compares unequal to any string, so a missing priority becomes normal
    // without a check of its own.
    return priority == QStringLiteral("HIGH") ? Priority::high : Priority::normal;
}

Purpose readPurpose(const std::optional<QString> &purpose) {
    // Two ways lead to the default: no value at all, and a value that `purposeFromRaw` doesn't
    // know.
    return purpose ? purposeFromRaw(*purpose).value_or(Purpose::appropriateForAll) : Purpose::appropriateForAll;
}

PurchaseReq readPurchaseReq(const std::optional<QString> &requirement) {
    return requirement ? purchaseReqFromRaw(*requirement).value_or(PurchaseReq::noCost) : PurchaseReq::noCost;
}

QString badgeText(const QString &badge) {
    const auto known = badgeFromRaw(badge);
    return known ? label(*known) : badge;
}

QString purposeText(const std::optional<QString> &purpose) {
    // The dash stands only for a missing purpose; one that is present but empty is unknown and
    // comes back as an empty string.
    if (!purpose) return QStringLiteral("\u2014");
    const auto known = purposeFromRaw(*purpose);
    return known ? label(*known) : *purpose;
}

QString purchaseText(const QString &requirement) {
    const auto known = purchaseReqFromRaw(requirement);
    return known ? label(*known) : requirement;
}

QString stateLabel(const QString &state) {
    // Works on a copy because `replace` changes the string in place. Letter case is left alone,
    // unlike in `titleCase`.
    QString text = state;
    return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

TestFlightTexts::Tone stateTone(const QString &state) {
    using TestFlightTexts::Tone;
    static const QHash<QString, Tone> tones{
        {QStringLiteral("PUBLISHED"), Tone::green},        {QStringLiteral("APPROVED"), Tone::blue},
        {QStringLiteral("ACCEPTED"), Tone::blue},          {QStringLiteral("IN_REVIEW"), Tone::orange},
        {QStringLiteral("WAITING_FOR_REVIEW"), Tone::orange}, {QStringLiteral("READY_FOR_REVIEW"), Tone::orange},
        {QStringLiteral("REJECTED"), Tone::red},           {QStringLiteral("PAST"), Tone::gray},
        {QStringLiteral("ARCHIVED"), Tone::gray},
    };
    // Looks up the raw state, not the text from `stateLabel`: "IN_REVIEW" is orange, but "IN
    // REVIEW" isn't in the table and gets the secondary tone.
    return tones.value(state, Tone::secondary);
}

Confirmation deleteEventConfirmation(const QString &referenceName) {
    // The braces fill title, message and action by position. All three are strings, so a swapped
    // pair would still compile.
    return {QStringLiteral("Delete In-App Event?"),
            QStringLiteral("Deletes \u201c") + referenceName +
                QStringLiteral("\u201d with its localizations, images and schedules from App Store Connect. This can't be undone."),
            QStringLiteral("Delete")};
}

Confirmation deleteLocalizationConfirmation(const QString &locale) {
    return {QStringLiteral("Delete Localization?"),
            QStringLiteral("Deletes the ") + locale +
                QStringLiteral(" texts and images of this event from App Store Connect. This can't be undone."),
            QStringLiteral("Delete")};
}

Confirmation deleteImageConfirmation(const QString &fileName, const QString &slotTitle) {
    // A file name is put in curly quotes; without one the slot's title stands in, unquoted.
    const QString name = fileName.isEmpty() ? slotTitle : QStringLiteral("\u201c") + fileName + QStringLiteral("\u201d");
    return {QStringLiteral("Delete Image?"),
            QStringLiteral("Deletes ") + name + QStringLiteral(" from App Store Connect. This can't be undone."),
            QStringLiteral("Delete")};
}

Confirmation submitConfirmation(const QString &referenceName) {
    return {QStringLiteral("Submit for Review?"),
            QStringLiteral("Sends \u201c") + referenceName +
                QStringLiteral("\u201d to App Review with its localizations, images and schedules as they are on App Store Connect."),
            QStringLiteral("Submit")};
}

}
