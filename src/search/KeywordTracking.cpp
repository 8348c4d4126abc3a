/*
 * Turns keyword insights into saved records, finds saved records by term and country, and words
 * counts, ranks and dates for the screen. existingEntry and the multi-country save match by
 * composite key, while the cross-country look-ups compare lower-cased terms. saveInCountriesBeside
 * checks the caller's store, runs saveInCountries on a second store in a worker, then announces
 * the change on the caller's store if that still exists. The rank helpers share one convention,
 * position 0 for an app that wasn't found, and changeLabel depends on plottedRank to make that
 * comparable.
 */
#include "search/KeywordTracking.h"

#include "platform/CountText.h"
#include "platform/OffThread.h"
#include "store/ObjectStore.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace KeywordTracking {

// The table is built by the lambda on the first call, and the returned reference stays valid
// afterwards. Each flag is a pair of regional indicator letters (U+1F1FA and U+1F1F8 spell US), so
// one flag takes four UTF-16 units in the QString.
const QList<Storefront> &storefrontCountries() {
    static const QList<Storefront> table = [] {
        const char *rows[][3] = {
            {"us", "\U0001F1FA\U0001F1F8", "United States"}, {"gb", "\U0001F1EC\U0001F1E7", "United Kingdom"},
            {"au", "\U0001F1E6\U0001F1FA", "Australia"},     {"ca", "\U0001F1E8\U0001F1E6", "Canada"},
            {"de", "\U0001F1E9\U0001F1EA", "Germany"},       {"fr", "\U0001F1EB\U0001F1F7", "France"},
            {"es", "\U0001F1EA\U0001F1F8", "Spain"},         {"it", "\U0001F1EE\U0001F1F9", "Italy"},
            {"nl", "\U0001F1F3\U0001F1F1", "Netherlands"},   {"se", "\U0001F1F8\U0001F1EA", "Sweden"},
            {"dk", "\U0001F1E9\U0001F1F0", "Denmark"},       {"no", "\U0001F1F3\U0001F1F4", "Norway"},
            {"fi", "\U0001F1EB\U0001F1EE", "Finland"},       {"br", "\U0001F1E7\U0001F1F7", "Brazil"},
            {"mx", "\U0001F1F2\U0001F1FD", "Mexico"},        {"jp", "\U0001F1EF\U0001F1F5", "Japan"},
            {"kr", "\U0001F1F0\U0001F1F7", "Korea"},         {"cn", "\U0001F1E8\U0001F1F3", "China"},
            {"tw", "\U0001F1F9\U0001F1FC", "Taiwan"},        {"hk", "\U0001F1ED\U0001F1F0", "Hong Kong"},
            {"sg", "\U0001F1F8\U0001F1EC", "Singapore"},     {"in", "\U0001F1EE\U0001F1F3", "India"},
            {"id", "\U0001F1EE\U0001F1E9", "Indonesia"},     {"ph", "\U0001F1F5\U0001F1ED", "Philippines"},
            {"th", "\U0001F1F9\U0001F1ED", "Thailand"},      {"vn", "\U0001F1FB\U0001F1F3", "Vietnam"},
            {"tr", "\U0001F1F9\U0001F1F7", "Turkey"},        {"pl", "\U0001F1F5\U0001F1F1", "Poland"},
            {"ru", "\U0001F1F7\U0001F1FA", "Russia"},        {"ae", "\U0001F1E6\U0001F1EA", "UAE"},
            {"sa", "\U0001F1F8\U0001F1E6", "Saudi Arabia"},  {"za", "\U0001F1FF\U0001F1E6", "South Africa"},
        };
        QList<Storefront> list;
        for (const auto &row : rows) list.append({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
        return list;
    }();
    return table;
}

// The first string is only a label and the second is the code to save or query with. They can
// differ: the entry labelled UK carries "gb".
const QList<std::pair<QString, QString>> &pickerCountries() {
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("\U0001F1FA\U0001F1F8 US"), QStringLiteral("us")}, {QStringLiteral("\U0001F1EC\U0001F1E7 UK"), QStringLiteral("gb")},
        {QStringLiteral("\U0001F1E8\U0001F1E6 CA"), QStringLiteral("ca")}, {QStringLiteral("\U0001F1E6\U0001F1FA AU"), QStringLiteral("au")},
        {QStringLiteral("\U0001F1E9\U0001F1EA DE"), QStringLiteral("de")}, {QStringLiteral("\U0001F1EF\U0001F1F5 JP"), QStringLiteral("jp")},
    };
    return list;
}

SavedKeyword keywordFrom(const KeywordInsight &insight, const QString &country) {
    QStringList related;
    for (const auto &term : insight.relatedTerms) related.append(term.term);
    QStringList names;
    // Only the first five app names are kept; mid() gives fewer when the insight has fewer.
    for (const auto &app : insight.topApps.mid(0, 5)) names.append(app.trackName);
    const int difficulty = insight.difficulty();
    // The fourth argument is the complement of the difficulty, so a difficulty of 30 is stored
    // beside 70.
    return SavedKeyword::create(insight.term, country, difficulty, 100 - difficulty, insight.titleHits, insight.totalResults,
                                insight.averageRating, related, names);
}

// Nothing is sorted here. When several entries share the key, the caller's newest-first order
// decides which one is returned.
std::optional<SavedKeyword> existingEntry(const QList<SavedKeyword> &savedNewestFirst, const QString &term, const QString &country) {
    const auto key = SavedKeyword::makeCompositeKey(term, country);
    for (const auto &keyword : savedNewestFirst) {
        if (keyword.compositeKey == key) return keyword;
    }
    return std::nullopt;
}

QStringList otherCountries(const QList<SavedKeyword> &savedNewestFirst, const QString &term, const QString &country) {
    const auto lowered = term.toLower();
    QStringList codes;
    for (const auto &keyword : savedNewestFirst) {
        // The country is compared as it stands and upper-cased only for display. A caller that
        // passes "US" would not exclude an entry stored as "us".
        if (keyword.term.toLower() == lowered && keyword.country != country) codes.append(keyword.country.toUpper());
    }
    return codes;
}

QString alsoTrackedText(const QStringList &countries) {
    if (countries.isEmpty()) return {};
    return QStringLiteral("Also tracked in ") + countries.join(QStringLiteral(", "));
}

// Each call walks the whole list and builds a set. To mark many storefronts, call savedCountries
// once and test its result instead.
bool isSavedIn(const QList<SavedKeyword> &saved, const QString &term, const QString &code) {
    return savedCountries(saved, term).contains(code);
}

QSet<QString> savedCountries(const QList<SavedKeyword> &saved, const QString &term) {
    const auto lowered = term.toLower();
    QSet<QString> codes;
    for (const auto &keyword : saved)
        if (keyword.term.toLower() == lowered) codes.insert(keyword.country);
    return codes;
}

// Works in two phases, first sorting out which codes are new, then inserting those in one call.
// With codes us, de, us and de already held, the list becomes de, us; de counts as skipped and us
// as added.
MultiSaveResult saveInCountries(ObjectStore &store, const KeywordInsight &insight, const QStringList &codes) {
    MultiSaveResult result;
    auto sorted = codes;
    // std::unique removes only neighbouring duplicates, so the sort has to come first. It also
    // fixes the order in which the creation times below ascend.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<SavedKeyword> fresh;
    for (const auto &code : sorted) {
        // One look-up by the unique key each, never a read of every saved keyword.
        if (store.count(Query<SavedKeyword>().where(&SavedKeyword::compositeKey, SavedKeyword::makeCompositeKey(insight.term, code))) > 0) {
            ++result.skipped;
            continue;
        }
        // Each record is compared with the already adjusted one before it. Three records that all
        // start at time T end up at T, T+1 ms and T+2 ms.
        fresh.append(keywordFrom(insight, code));
        // Each record keeps its own creation time, so the newest-first list shows them in descending code order.
        if (fresh.size() > 1 && fresh.last().savedAt <= fresh[fresh.size() - 2].savedAt)
            fresh.last().savedAt = fresh[fresh.size() - 2].savedAt.addMSecs(1);
    }
    // On failure added stays 0, while skipped keeps the number of codes found already held.
    if (auto error = store.insert(fresh)) {
        result.error = error->description();
        return result;
    }
    result.added = static_cast<int>(fresh.size());
    return result;
}

// The parameters are taken by value because the coroutine outlives the call expression once it
// suspends. The QPointer turns null if the store is destroyed meanwhile.
QCoro::Task<MultiSaveResult> saveInCountriesBeside(QPointer<ObjectStore> store, KeywordInsight insight, QStringList codes) {
    const QString closed = QStringLiteral("the store is closed");
    MultiSaveResult result;
    if (!store || !store->isOpen()) {
        result.error = closed;
        co_return result;
    }
    // The path is read here, before the work is handed over, so the worker never touches the
    // caller's store. insight and codes are moved into the lambda and must not be used below.
    auto work = [path = store->path(), insight = std::move(insight), codes = std::move(codes)] {
        ObjectStore writer;
        if (auto error = writer.openBeside(path)) {
            MultiSaveResult failed;
            failed.error = error->description();
            return failed;
        }
        return saveInCountries(writer, insight, codes);
    };
    // A StoreError raised by the off-thread run becomes an ordinary result error, so callers look
    // in one place for both kinds of failure.
    try {
        auto writing = OffThread::run(store.data(), std::move(work), [closed] { return StoreError(closed); }, savingInCountriesJob);
        result = co_await std::move(writing);
    } catch (const StoreError &gone) {
        result = MultiSaveResult{};
        result.error = gone.description();
        co_return result;
    }
    // The insert went through the worker's own ObjectStore, so the caller's store has to be told.
    // It is tested again because it may have gone during the await; a save that added nothing
    // announces nothing.
    if (!result.error && result.added > 0 && store) {
        StoreChange change;
        change.insertedOrRemoved = true;
        store->announce(ModelType::SavedKeyword, change);
    }
    co_return result;
}

QString multiSaveStatus(int added, int skipped) {
    auto text = QStringLiteral("Added ") + CountText::of(added) + QStringLiteral(" new countr") +
                (added == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
    if (skipped >= 1) return text + QStringLiteral(", skipped ") + CountText::of(skipped) + QStringLiteral(" already saved.");
    return text + QLatin1Char('.');
}

QString multiSaveButtonTitle(int selected) {
    return QStringLiteral("Save to ") + CountText::of(selected) + QStringLiteral(" countr") +
           (selected == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

// 51 lies just past the last searchable rank, so a larger number is always worse. With a raw 0,
// falling out of the list from rank 12 would look like a gain of 12; with 51 it is a loss of 39.
int plottedRank(int position) { return position == 0 ? 51 : position; }

QString rankText(int position) { return position == 0 ? QStringLiteral("\u2014") : QStringLiteral("#") + QString::number(position); }

Tint rankTint(int position) {
    // Zero has to be tested first, or it would pass the test for the top three and turn green.
    if (position == 0) return Tint::Secondary;
    if (position <= 3) return Tint::Green;
    if (position <= 10) return Tint::Blue;
    if (position <= 25) return Tint::Orange;
    return Tint::Red;
}

// Only the first and last snapshots count, so moves in between don't show. From 40 to 1 gives 39,
// "Up 39"; from 5 to 0 gives 5 - 51 = -46, "Down 46". A single snapshot is compared with itself
// and reads as no change.
ChangeLabel changeLabel(const QList<KeywordRankSnapshot> &history) {
    if (history.isEmpty()) return {QStringLiteral("No change"), QStringLiteral("minus"), Tint::Secondary};
    const int d = plottedRank(history.first().position) - plottedRank(history.last().position);
    if (d > 0) return {QStringLiteral("Up ") + QString::number(d), QStringLiteral("arrow.up.right"), Tint::Green};
    if (d < 0) return {QStringLiteral("Down ") + QString::number(-d), QStringLiteral("arrow.down.right"), Tint::Red};
    return {QStringLiteral("No change"), QStringLiteral("minus"), Tint::Secondary};
}

QString lastRunText(const std::optional<QDateTime> &lastRun, int changeCount, const QDateTime &now) {
    if (!lastRun) return QStringLiteral("Hasn't run yet");
    return QStringLiteral("Last run ") + relativeDateText(*lastRun, now) + QStringLiteral(" \u00B7 ") + CountText::of(changeCount) +
           QStringLiteral(" change") + (changeCount == 1 ? QString() : QStringLiteral("s"));
}

// Picks the largest unit that fits and rounds down, so 90 seconds ago is "1 minute ago" and 13
// days ago is "last week". Months count as 30 days and years as 365.
QString relativeDateText(const QDateTime &date, const QDateTime &now) {
    const qint64 seconds = date.secsTo(now);   // positive: in the past
    const qint64 span = std::abs(seconds);
    const bool past = seconds >= 0;
    auto phrase = [past](qint64 count, const char *unit, const char *lastWord, const char *nextWord) {
        // The special words serve a count of one. Minutes and hours pass null for them and so fall
        // through to the numbered form.
        if (count == 1 && lastWord) return QString::fromUtf8(past ? lastWord : nextWord);
        const auto amount = QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(unit) + (count == 1 ? QString() : QStringLiteral("s"));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    };
    // This covers both directions, so a date 40 seconds ahead also reads "now".
    if (span < 60) return QStringLiteral("now");
    if (span < 3600) return phrase(span / 60, "minute", nullptr, nullptr);
    if (span < 86'400) return phrase(span / 3600, "hour", nullptr, nullptr);
    // Days are spans of 24 hours, not calendar days: 30 hours ago is "yesterday", but 20 hours ago
    // stays in hours even across midnight.
    if (span < 7 * 86'400) return phrase(span / 86'400, "day", "yesterday", "tomorrow");
    if (span < 30 * 86'400) return phrase(span / (7 * 86'400), "week", "last week", "next week");
    if (span < 365 * 86'400) return phrase(span / (30 * 86'400), "month", "last month", "next month");
    return phrase(span / (365 * 86'400), "year", "last year", "next year");
}

}
