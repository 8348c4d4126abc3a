/*
 * Turns plain values into the texts and rows the dashboard's cards show. Results depend only on
 * the arguments, except for systemFullName, which asks the system's user database. That function
 * returns an empty text when it finds no name, a form greeting accepts. forecastLines passes its
 * percentage through changeText, so the arrow and sign rules live in one place.
 */
#include "dashboard/DashboardCards.h"

#include "analytics/AnalyticsText.h"
#include "platform/CountText.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace DashboardCards {

QString greeting(const QDateTime &now, const QTimeZone &zone, const QString &fullName) {
    // Only the local hour decides: 17:59 is still afternoon, 18:00 is evening, and 00:30 is
    // morning again.
    const int hour = now.toTimeZone(zone).time().hour();
    const QString phrase = hour < 12   ? QStringLiteral("Good morning")
                           : hour < 18 ? QStringLiteral("Good afternoon")
                                       : QStringLiteral("Good evening");
    // Dropping empty parts ignores leading and doubled spaces. A name of spaces alone yields no
    // words, so the phrase stands without a trailing comma.
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? phrase : phrase + QStringLiteral(", ") + words.first();
}

QString systemFullName() {
    // The account record's comment field: "Full Name,room,phone,…".
    const passwd *entry = getpwuid(getuid());
    // getpwuid returns null when the user id has no record, and the comment field itself may be
    // missing.
    if (!entry || !entry->pw_gecos) return {};
    // The record lives in storage a later call may overwrite, so the name is copied into a QString
    // at once. A field without commas is taken whole.
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

QString headerSubtitle(bool credentialsComplete) {
    return credentialsComplete ? QStringLiteral("Here's what's happening with your apps today.") : QStringLiteral("Let's get you set up.");
}

QString changeText(qint64 percent) {
    // The last percent sign has no digit after it, so arg leaves it as text: 15 gives "▲ 15%", and
    // 0 also takes the upward arrow.
    if (percent >= 0) return QStringLiteral("▲ %1%").arg(percent);
    // The magnitude of the most negative value doesn't fit its own type.
    const quint64 magnitude = percent == std::numeric_limits<qint64>::min() ? quint64(1) << 63 : quint64(-percent);
    return QStringLiteral("▼ %1%").arg(magnitude);
}

// Finished steps stay in the list with their flag set, so the numbering doesn't shift. The braces
// fill SetupStep by position and must follow its member order.
QList<SetupStep> setupSteps(bool credentialsComplete, bool hasSavedKeyword, bool hasRunPreflight) {
    return {
        {1, QStringLiteral("Connect App Store Connect"), QStringLiteral("Pull live downloads, reviews, and submission status."),
         credentialsComplete, QStringLiteral("Open Settings"), SetupStep::Action::openSettings},
        {2, QStringLiteral("Try keyword research"), QStringLiteral("Search the live App Store, save your top terms."), hasSavedKeyword,
         QStringLiteral("Open"), SetupStep::Action::openKeywordResearch},
        {3, QStringLiteral("Run a pre-flight check"), QStringLiteral("One button validates icons, screenshots, metadata, and credentials."),
         hasRunPreflight, QStringLiteral("Run"), SetupStep::Action::runPreflight},
    };
}

const QList<QuickAction> &quickActions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Two entries open the metadata editor: the tool alone doesn't identify a button.
    static const QList<QuickAction> actions{
        {QStringLiteral("Screenshot"), QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("blue"), SidebarItem::screenshotStudio},
        {QStringLiteral("Keyword"), QStringLiteral("magnifyingglass"), QStringLiteral("indigo"), SidebarItem::keywordResearch},
        {QStringLiteral("Metadata"), QStringLiteral("text.alignleft"), QStringLiteral("purple"), SidebarItem::metadataEditor},
        {QStringLiteral("AI Draft"), QStringLiteral("sparkles"), QStringLiteral("pink"), SidebarItem::metadataEditor},
        {QStringLiteral("Pre-Flight"), QStringLiteral("airplane.circle.fill"), QStringLiteral("green"), SidebarItem::preflight},
        {QStringLiteral("Export"), QStringLiteral("shippingbox.fill"), QStringLiteral("orange"), SidebarItem::exportPack},
    };
    return actions;
}

// mid stops at the end of the list, so fewer than three reviews come back as they are.
QList<CustomerReview> latestReviews(const QList<CustomerReview> &reviews) { return reviews.mid(0, latestReviewCount); }

QString noReviewsText(bool appSelected) {
    return appSelected ? QStringLiteral("No reviews yet for this app.") : QStringLiteral("Pick an app in the header to see its reviews.");
}

QString stars(int rating) { return QString(QChar(0x2605)).repeated(std::clamp(rating, 0, 5)); }

ForecastLines forecastLines(const SalesForecast &forecast) {
    ForecastLines lines;
    lines.headline = QStringLiteral("%1 forecast:").arg(forecast.monthName);
    lines.total = CountText::of(forecast.forecastMonth);
    lines.unit = forecast.forecastMonth == 1 ? QStringLiteral("download") : QStringLiteral("downloads");
    // Each arg call fills the lowest-numbered marker left, so the calls must keep this order.
    lines.detail = QStringLiteral("MTD %1 + %2 projected (%3 left)")
                       .arg(CountText::of(forecast.mtdUnits))
                       .arg(CountText::of(forecast.projectedRemaining))
                       .arg(AnalyticsText::days(forecast.daysRemaining));
    lines.change = forecast.percentVsLastMonth();
    // This tests whether a change exists, not its value: a change of 0 still gives "▲ 0%".
    if (lines.change) lines.changeText = changeText(*lines.change);
    lines.previousMonth = QStringLiteral("vs %1").arg(forecast.prevMonthName);
    return lines;
}

}
