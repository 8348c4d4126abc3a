// The events vocabulary: values, labels, reading an existing event, states, confirmations.
#include "EventsFixture.h"

#include "events/EventVocabulary.h"

using namespace EventVocabulary;
using TestFlightTexts::Tone;

// The badge labels are compared as one ordered list, so a badge added, dropped or moved in
// allCases fails here just as a reworded label does. The other vocabularies are sampled with one
// value each.
TEST(EventVocabulary, LabelsAreDerivedFromTheValuesAndListedInOrder) {
    QStringList badges;
    for (const Badge badge : allCases<Badge>()) badges.append(label(badge));
    EXPECT_EQ(badges, QStringList({"Live Event", "Premiere", "Challenge", "Competition", "New Season", "Major Update", "Special Event"}));
    EXPECT_EQ(label(Priority::high), "High");
    EXPECT_EQ(label(Purpose::keepActive), "Keep active users");
    EXPECT_EQ(label(PurchaseReq::iapRequired), "IAP required");
    EXPECT_EQ(rawValue(Tab::schedule), "Schedule");
}

// Reading gives a choice even for a code it doesn't know, so the result alone can't tell a default
// from a value that was really sent.
TEST(EventVocabulary, AnExistingEventReadsIntoChoicesWithDefaultsForTheUnknown) {
    EXPECT_EQ(readBadge("PROMOTION"), Badge::specialEvent);
    EXPECT_EQ(readBadge("NEW_SEASON"), Badge::newSeason);
    // Codes match by exact case: "NEW_SEASON" is newSeason, while the same word in lower case
    // falls to the default, specialEvent.
    EXPECT_EQ(readBadge("new_season"), Badge::specialEvent);
    EXPECT_EQ(readPriority(QStringLiteral("HIGH")), Priority::high);
    EXPECT_EQ(readPriority(QStringLiteral("high")), Priority::normal);
    // A missing priority gives the same choice as an unrecognised one.
    EXPECT_EQ(readPriority(std::nullopt), Priority::normal);
    EXPECT_EQ(readPurpose(std::nullopt), Purpose::appropriateForAll);
    EXPECT_EQ(readPurpose(QStringLiteral("SOMETHING")), Purpose::appropriateForAll);
    // Today's codes read as the choices that send them.
    EXPECT_EQ(readPurpose(QStringLiteral("KEEP_ACTIVE_USERS_INFORMED")), Purpose::keepActive);
    EXPECT_EQ(readPurchaseReq(QStringLiteral("IN_APP_PURCHASE")), PurchaseReq::iapRequired);
    EXPECT_EQ(readPurchaseReq(std::nullopt), PurchaseReq::noCost);
}

// Unlike the readers, these texts keep an unknown code visible: "PROMOTION" reads as specialEvent
// but is shown as "PROMOTION", not as "Special Event".
TEST(EventVocabulary, ListTextsShowUnknownValuesUnchanged) {
    EXPECT_EQ(badgeText("PROMOTION"), "PROMOTION");
    EXPECT_EQ(badgeText("MAJOR_UPDATE"), "Major Update");
    // A missing purpose shows as a dash, which keeps it apart from an unknown one, shown by its
    // code.
    EXPECT_EQ(purposeText(std::nullopt), "\u2014");
    EXPECT_EQ(purposeText(QStringLiteral("LURK")), "LURK");
    EXPECT_EQ(purposeText(QStringLiteral("KEEP_ACTIVE_USERS_INFORMED")), "Keep active users");
    EXPECT_EQ(purchaseText("IN_APP_PURCHASE"), "IAP required");
}

// Label and tone treat an unknown state differently. The label swaps underscores for spaces in
// whatever it gets, so "SOMETHING_NEW" becomes "SOMETHING NEW"; the tone needs an exact match and
// otherwise is secondary, so "published" keeps its text but isn't green.
TEST(EventVocabulary, StatesReadWithSpacesAndTheirColour) {
    const struct {
        const char *state;
        const char *label;
        Tone tone;
    } cases[] = {
        {"WAITING_FOR_REVIEW", "WAITING FOR REVIEW", Tone::orange}, {"DRAFT", "DRAFT", Tone::secondary},
        {"PUBLISHED", "PUBLISHED", Tone::green},                    {"ACCEPTED", "ACCEPTED", Tone::blue},
        {"ARCHIVED", "ARCHIVED", Tone::gray},                        {"REJECTED", "REJECTED", Tone::red},
        {"SOMETHING_NEW", "SOMETHING NEW", Tone::secondary},         {"published", "published", Tone::secondary},
    };
    for (const auto &c : cases) {
        // The loop goes on after a failed row, so the state is printed to tell which one it was.
        EXPECT_EQ(stateLabel(c.state), c.label) << c.state;
        EXPECT_EQ(stateTone(c.state), c.tone) << c.state;
    }
}

TEST(EventVocabulary, DestructiveActionsNameWhatTheyRemove) {
    const auto event = deleteEventConfirmation("Summer Cup");
    EXPECT_EQ(event.title, "Delete In-App Event?");
    EXPECT_EQ(event.message,
              "Deletes \u201cSummer Cup\u201d with its localizations, images and schedules from App Store Connect. This can't be undone.");
    EXPECT_EQ(event.action, "Delete");
    EXPECT_EQ(deleteLocalizationConfirmation("fr-FR").message,
              "Deletes the fr-FR texts and images of this event from App Store Connect. This can't be undone.");
    EXPECT_EQ(deleteImageConfirmation("card.png", "Card image").message, "Deletes \u201ccard.png\u201d from App Store Connect. This can't be undone.");
    // With no file name the message falls back to the image's kind, without quotation marks,
    // rather than quoting an empty name.
    EXPECT_EQ(deleteImageConfirmation("", "Detail image").message, "Deletes Detail image from App Store Connect. This can't be undone.");
    EXPECT_EQ(submitConfirmation("Summer Cup").action, "Submit");
}
