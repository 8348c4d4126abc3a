/*
 * Turns the results of the live checks into notification texts with identifiers, and decides
 * whether today's downloads make a spike. Each identifier joins a kind, a digest of the account,
 * and a day or a moment. The spike check only reads the day marks in the defaults; marking is a
 * separate call, so until it is made the same day can report a spike again. The review and
 * submission texts depend only on their arguments.
 */
#include "dashboard/LiveNotifications.h"

#include "dashboard/DashboardKeys.h"
#include "platform/Defaults.h"
#include "platform/CountText.h"
#include "platform/StoreWords.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace LiveNotifications {

namespace {

Defaults &resolve(Defaults *defaults) { return defaults ? *defaults : Defaults::shared(); }

// Seconds since 1970 in the shortest form that reads back as the same
// double; a whole second keeps a fractional ".0".
QString timestamp(const QDateTime &now) {
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    std::array<char, 64> buffer{};
    // Fixed notation keeps an exponent out of the identifier: 1700000000250 ms gives
    // "1700000000.25", and 1700000000000 ms gives "1700000000", which gets its ".0" below.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

// Ratings outside 0 to 5 are clamped, so the repeat count is never negative.
QString stars(qint64 rating) { return QString(QChar(0x2605)).repeated(int(std::clamp<qint64>(rating, 0, 5))); }

QString reviewText(const CustomerReview &review) { return review.title.isEmpty() ? review.body : review.title; }

// The account's part of a notice's identifier: each account's notices are
// its own, and one never replaces another's.
QString accountTag(const QString &account) {
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex().left(12)) +
           QLatin1Char('-');
}

// The bound lies within qint64 and below 2^53, so the clamped value converts exactly.
qint64 truncated(double value) { return qint64(std::clamp(std::trunc(value), -9.0e15, 9.0e15)); }

}

std::optional<Content> checkDownloadSpike(qint64 todaysDownloads, double average, const QString &dayKey, const QString &account,
                                          Defaults *defaults) {
    const double today = double(todaysDownloads);
    // Written as a negation so that a NaN average is turned away too. With an average of 4, 6
    // downloads pass (1.5 * 4 is not above 6) and 5 don't; with an average of 2, 4 downloads fail
    // on the minimum of 5.
    if (!(average > 0) || todaysDownloads < 5 || 1.5 * average > today) return std::nullopt;
    Defaults &store = resolve(defaults);
    const QJsonValue marked = store.objectValue(DashboardKeys::lastSpikeNotificationByAccount).value(account);
    // An account without an entry of its own falls back to the single mark shared by all accounts.
    const QString lastDay = marked.isString() ? marked.toString() : store.stringValue(DashboardKeys::lastSpikeNotification);
    if (lastDay == dayKey) return std::nullopt;
    // The average is above 0 here, so the division is sound: 7 downloads against an average of 4
    // give 75.
    const qint64 percent = truncated((today - average) / average * 100.0);
    return Content{QStringLiteral("spike-") + accountTag(account) + dayKey, QStringLiteral("Download spike"),
                   QStringLiteral("Today: %1 installs — %2%3 vs 7-day average (%4)")
                       .arg(CountText::of(todaysDownloads))
                       .arg(percent >= 0 ? QStringLiteral("+") : QString())
                       .arg(CountText::percent(double(percent)))
                       .arg(CountText::of(truncated(average)))};
}

void markSpikeDay(const QString &dayKey, const AccountRecord::Owner &owner, Defaults *defaults) {
    Defaults &store = resolve(defaults);
    // The day is inserted into the stored object and written back under the lease, so other
    // accounts' entries stay as they are.
    AccountRecord::whileHeld(owner, [&] {
        QJsonObject days = store.objectValue(DashboardKeys::lastSpikeNotificationByAccount);
        days.insert(owner.account, dayKey);
        store.setValue(DashboardKeys::lastSpikeNotificationByAccount, days);
        // From here on only the per-account entries decide whether a day is used up.
        store.remove(DashboardKeys::lastSpikeNotification);
    });
}

Content reviewNotification(const QList<LiveStatsChecks::NewReview> &reviews, const QDateTime &now, const QString &account) {
    const QString identifier = QStringLiteral("reviews-") + accountTag(account) + timestamp(now);
    qsizetype low = 0;
    qsizetype high = 0;
    const LiveStatsChecks::NewReview *firstLow = nullptr;
    for (const auto &entry : reviews) {
        // Three-star reviews fall in neither group, so the two counts can add up to less than the
        // list.
        if (entry.review.rating <= 2) {
            if (!firstLow) firstLow = &entry;
            ++low;
        } else if (entry.review.rating >= 4) {
            ++high;
        }
    }
    // A low review takes the whole notice, however many others came with it: for ratings 5, 2 and
    // 1 the text is that of the 2. Both title values go in through one arg call, so a "%1" inside
    // an app name is left alone.
    if (firstLow) {
        return Content{identifier, QStringLiteral("⚠️ %1★ review on %2").arg(QString::number(firstLow->review.rating), firstLow->appName),
                       reviewText(firstLow->review)};
    }
    if (reviews.size() == 1) {
        const auto &only = reviews.first();
        return Content{identifier, stars(only.review.rating) + QStringLiteral(" review on ") + only.appName, reviewText(only.review)};
    }
    // Low reviews have returned above, so no positive ones means that all of these have three
    // stars.
    const QString body = high == 0 ? QStringLiteral("Open Tolvaren to read")
                                   : QStringLiteral("%1 positive, %2 needs attention").arg(CountText::of(high), CountText::of(low));
    return Content{identifier, QStringLiteral("%1 new reviews").arg(CountText::of(reviews.size())), body};
}

QString displayState(const QString &state) { return StoreWords::state(state); }

Content submissionNotification(const QList<LiveStatsChecks::VersionStateChange> &changes, const QDateTime &now,
                               const QString &account) {
    const QString identifier = QStringLiteral("submissions-") + accountTag(account) + timestamp(now);
    if (changes.size() == 1) {
        const auto &c = changes.first();
        return Content{identifier, c.appName + QStringLiteral(" — ") + displayState(c.newState),
                       QStringLiteral("v%1: %2 → %3").arg(c.versionString, displayState(c.previousState), displayState(c.newState))};
    }
    QStringList lines;
    // The body names the first three changes while the title counts them all: five changes give "5
    // submission updates" over three lines.
    for (const auto &c : changes.mid(0, 3)) lines.append(QStringLiteral("%1 v%2: %3").arg(c.appName, c.versionString, displayState(c.newState)));
    return Content{identifier, QStringLiteral("%1 submission updates").arg(CountText::of(changes.size())), lines.join(QLatin1Char('\n'))};
}

}
