#pragma once

#include "search/KeywordInsight.h"
#include "search/Tint.h"

#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class ObjectStore;

// The rules of keeping keywords on the research screen: the record a save
// creates, the entry a result matches, where else a term is tracked, rank
// histories and the texts around them. Pure functions over values, so the
// screen and its tests share them.
namespace KeywordTracking {

// One App Store storefront offered for saving a keyword in several countries.
struct Storefront {
    QString code;   // lower-case, as stored in SavedKeyword::country
    QString flag;
    QString name;
};
// The 32 storefronts of the multi-country sheet, in the order it lists them.
const QList<Storefront> &storefrontCountries();
// The six storefronts of the research screen's picker: label and code.
const QList<std::pair<QString, QString>> &pickerCountries();

// The record the save row (or the multi-country sheet) creates for a result in a country.
SavedKeyword keywordFrom(const KeywordInsight &insight, const QString &country);

// The first saved keyword (newest first) held under the result's composite key for the country.
std::optional<SavedKeyword> existingEntry(const QList<SavedKeyword> &savedNewestFirst, const QString &term, const QString &country);
// The other countries the term is saved for, upper-cased, once per saved keyword, newest first.
QStringList otherCountries(const QList<SavedKeyword> &savedNewestFirst, const QString &term, const QString &country);
// "Also tracked in DE, GB", or empty when there is none.
QString alsoTrackedText(const QStringList &countries);
// Whether the term is saved for the storefront (the sheet's "saved" mark).
bool isSavedIn(const QList<SavedKeyword> &saved, const QString &term, const QString &code);
// Every storefront the term is saved for, in one walk of the list (the sheet's marks).
QSet<QString> savedCountries(const QList<SavedKeyword> &saved, const QString &term);

// Saving a result for several storefronts: one new keyword per selected code
// not yet held, in ascending code order, in one transaction.
struct MultiSaveResult {
    int added = 0;
    int skipped = 0;
    std::optional<QString> error;   // the store's reason when the save failed (nothing was kept)
};
MultiSaveResult saveInCountries(ObjectStore &store, const KeywordInsight &insight, const QStringList &codes);
// The same save on a worker thread, through a connection of its own beside
// `store`'s, so that the UI thread never waits for the look-ups and the
// commit; `store`'s listeners hear of the new keywords once they are kept.
// The save goes on when its caller goes away meanwhile. Its worker runs it
// under the name savingInCountriesJob (OffThread::setWorkStarts).
inline constexpr const char *savingInCountriesJob = "saving a keyword in countries";
QCoro::Task<MultiSaveResult> saveInCountriesBeside(QPointer<ObjectStore> store, KeywordInsight insight, QStringList codes);
// "Added 3 new countries, skipped 2 already saved."
QString multiSaveStatus(int added, int skipped);
// "Save to 1 country", "Save to 32 countries".
QString multiSaveButtonTitle(int selected);

// Rank positions: 1 … 50, 0 when the app was not among the first 50; 0 plots as 51.
int plottedRank(int position);
QString rankText(int position);   // "#3", "—" for 0
Tint rankTint(int position);      // green 1–3, blue 4–10, orange 11–25, red 26+, secondary for 0
struct ChangeLabel {
    QString text;    // "Up 39", "Down 46", "No change"
    QString symbol;  // "arrow.up.right", "arrow.down.right", "minus"
    Tint tint;
};
// Compares the oldest and the latest snapshot of a history (at least one).
ChangeLabel changeLabel(const QList<KeywordRankSnapshot> &historyOldestFirst);

// "Last run yesterday · 2 changes", or "Hasn't run yet".
QString lastRunText(const std::optional<QDateTime> &lastRun, int changeCount, const QDateTime &now);
// A date relative to now in words: "now", "3 minutes ago", "yesterday", "in 2 hours", "last week".
QString relativeDateText(const QDateTime &date, const QDateTime &now);

}
