/*
 * Picks one suggestion and pins it for the local day. evaluate walks its rules in a fixed order
 * and returns at the first that fires, so an earlier rule hides the later ones and spares their
 * store queries. resolve looks for the account's pin under today's key and runs the rules only
 * without a usable one, so a stored answer stands even if the numbers move during the day. When no
 * rule fires nothing is pinned, and the next call evaluates again.
 */
#include "dashboard/DailySuggestion.h"

#include <algorithm>


namespace DailySuggestion {

namespace {

// Reached at exactly 8 complete days; 7 days and 23 hours is still too short.
constexpr qint64 slowReviewDays = 8;

}

QString dayKey(const QDateTime &moment, const QTimeZone &zone) {
    // The conversion comes before the date is taken: 22:30 UTC in a zone two hours ahead is 00:30,
    // so the key is already the next day's.
    return moment.toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 wholeDays(const QDateTime &from, const QDateTime &to, const QTimeZone &zone) {
    if (!from.isValid() || !to.isValid() || to <= from) return 0;
    const QDateTime start = from.toTimeZone(zone);
    const QDateTime end = to.toTimeZone(zone);
    // Calendar days, not elapsed seconds, so a day of 23 or 25 hours at a clock change still
    // counts as one. Monday 15:00 to Wednesday 14:00 gives 2 here; Wednesday 15:00 lies after the
    // end, so the result is 1.
    qint64 days = start.date().daysTo(end.date());
    // The last day counts only once its time of day is reached again.
    if (days > 0 && start.addDays(days) > end) --days;
    return std::max<qint64>(days, 0);
}

std::optional<Suggestion> evaluate(const Inputs &inputs, const QDateTime &now, const QTimeZone &zone) {
    // 1. A record day.
    if (inputs.todaysDownloads >= 1 && inputs.storedBest <= inputs.todaysDownloads) {
        // An equal count is enough, so the rule also fires when the stored best has already been
        // raised to today's number. A day without downloads stays silent even against a best of 0.
        return Suggestion{QStringLiteral("trophy.fill"), SuggestionTint::yellow,
                          QStringLiteral("🎉 Today's downloads are your highest ever. Share it on X / Mastodon."), SidebarItem::analytics};
    }

    // 2. A review that takes long: only the first version in review counts.
    const auto inReview = std::find_if(inputs.versions.begin(), inputs.versions.end(),
                                       [](const AppStoreVersionInfo &v) { return v.state.toUpper() == QLatin1String("IN_REVIEW"); });
    if (inReview != inputs.versions.end() && inReview->createdDate) {
        const qint64 days = wholeDays(*inReview->createdDate, now, zone);
        if (days >= slowReviewDays) {
            // Both texts go in through one arg call, so a percent sign and digit inside the
            // version string aren't taken for a placeholder.
            return Suggestion{QStringLiteral("clock.badge.exclamationmark"), SuggestionTint::orange,
                              QStringLiteral("v%1 has been in review for %2 days — consider an expedited review request.")
                                  .arg(inReview->versionString, QString::number(days)),
                              SidebarItem::submissions};
        }
    }

    // 3. The newest recent review without an answer.
    if (!inputs.reviewsNeedingReply.isEmpty()) {
        const CustomerReview &review = inputs.reviewsNeedingReply.first();
        // Clamped before the narrowing to int, so an out-of-range rating gives 0 or 5 stars
        // instead of a wrapped number.
        const QString stars = QString(QChar(0x2605)).repeated(int(std::clamp<qint64>(review.rating, 0, 5)));
        // This is 0 for a review less than a day old or without a valid date, and 0 takes the
        // plural wording below.
        const qint64 days = wholeDays(review.createdDate, now, zone);
        const QString title = days == 1 ? QStringLiteral("Reply to that %1 review from %2 day ago")
                                        : QStringLiteral("Reply to that %1 review from %2 days ago");
        return Suggestion{QStringLiteral("bubble.left.fill"), SuggestionTint::blue, title.arg(stars, QString::number(days)), SidebarItem::reviews};
    }

    // 4. The newest-added competitor checked recently, when its listing changed.
    if (inputs.competitors) {
        // 172,800 seconds are 48 hours; a check exactly that old no longer counts as recent.
        const QDateTime recent = now.addSecs(-recentCheckSeconds);
        for (const auto &competitor : inputs.competitors()) {
            if (!competitor.lastCheckedAt || *competitor.lastCheckedAt <= recent) continue;
            // A previous snapshot is what stands for a changed listing here.
            if (competitor.hasPreviousSnapshot && competitor.hasPreviousSnapshot()) {
                return Suggestion{QStringLiteral("antenna.radiowaves.left.and.right"), SuggestionTint::purple,
                                  QStringLiteral("%1 updated recently — see what changed.").arg(competitor.name),
                                  SidebarItem::competitorActivity};
            }
            // The search ends at the first recently checked competitor, changed or not, so the
            // snapshot query runs at most once per evaluation.
            break;
        }
    }

    // 5–7. Empty studios and no keyword yet.
    if (inputs.anyIconImage && !inputs.anyIconImage()) {
        return Suggestion{QStringLiteral("app.gift.fill"), SuggestionTint::orange,
                          QStringLiteral("Your icon set is empty. Drop a 1024 master in Icon Lab — takes 30 seconds."), SidebarItem::iconLab};
    }
    // The function is tested before the call because calling an empty std::function throws.
    if (inputs.anyScreenshotImage && !inputs.anyScreenshotImage()) {
        return Suggestion{QStringLiteral("photo.on.rectangle.angled"), SuggestionTint::blue,
                          QStringLiteral("No screenshots yet. Start composing one in Screenshot Studio."), SidebarItem::screenshotStudio};
    }
    if (inputs.anySavedKeyword && !inputs.anySavedKeyword()) {
        return Suggestion{QStringLiteral("magnifyingglass"), SuggestionTint::indigo,
                          QStringLiteral("Save your first keyword from Keyword Research — Tolvaren can then track rank daily."),
                          SidebarItem::keywordResearch};
    }
    return std::nullopt;
}

std::optional<Suggestion> resolve(DashboardModel &model, const Inputs &inputs) {
    // The clock is read once, so the pin's key and the rules' day counts agree even when midnight
    // passes during the call.
    const QDateTime now = model.clock().now();
    const QTimeZone zone = model.clock().timeZone();
    const QString key = dayKey(now, zone);
    if (const auto pinned = model.cachedSuggestion(key, inputs.account)) {
        // A pin whose action names no known tool is passed over; the rules run and their answer is
        // saved under the same day key.
        if (const auto tool = SidebarItem::fromRawValue(pinned->action)) {
            // A pin that speaks of the account's lists (a review to answer, a version long in review)
            // waits, still pinned, while they couldn't be read: it isn't said beside their failure.
            const bool readsAccount = *tool == SidebarItem::reviews || *tool == SidebarItem::submissions;
            if (readsAccount && !inputs.accountRead) return std::nullopt;
            return Suggestion{pinned->icon, CachedSuggestion::tintColor(pinned->tint), pinned->title, *tool};
        }
    }
    // Without this stop, an unread account could let a later rule pin its hint for the whole day
    // while a review waits for an answer.
    if (!inputs.accountRead) return std::nullopt;
    auto fresh = evaluate(inputs, now, zone);
    if (fresh) {
        // A pin holds the tint as a name, so a suggestion without one would come back blue; every
        // rule in evaluate sets a tint.
        model.saveSuggestion(CachedSuggestion{key, fresh->icon, CachedSuggestion::tintName(fresh->tint.value_or(SuggestionTint::blue)),
                                              fresh->title, fresh->tool.rawValue()},
                             AccountRecord::Owner(inputs.account, inputs.lease));
    }
    return fresh;
}

}
