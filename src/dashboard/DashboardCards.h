#pragma once

#include "analytics/SalesForecast.h"
#include "connect/ASCRecords.h"
#include "ui/SidebarItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// What the dashboard's frame and smaller cards show, apart from their
// widgets: the greeting, the setup steps, the quick actions, the latest
// reviews and the month-to-date forecast line.
namespace DashboardCards {

// "Good morning" before 12, "Good afternoon" before 18, else "Good evening";
// followed by ", " and the first word of the full name when it has one.
QString greeting(const QDateTime &now, const QTimeZone &zone, const QString &fullName);
// The user's full name as the system's account record gives it (empty when none).
QString systemFullName();
QString headerSubtitle(bool credentialsComplete);

// "▲ <n>%" for a change of 0 or more, "▼ <|n|>%" below 0.
QString changeText(qint64 percent);

// One setup step of the welcome card.
struct SetupStep {
    enum class Action { openSettings, openKeywordResearch, runPreflight };
    int number = 0;
    QString title;
    QString subtitle;
    bool done = false;
    QString button;
    Action action = Action::openSettings;
};
QList<SetupStep> setupSteps(bool credentialsComplete, bool hasSavedKeyword, bool hasRunPreflight);

// One of the quick actions' six buttons.
struct QuickAction {
    QString label;
    QString symbol;
    QString tint;   // a colour name: blue, indigo, purple, pink, green, orange
    SidebarItem tool = SidebarItem::home;
};
const QList<QuickAction> &quickActions();

// The latest reviews card's rows: the first three of the model's reviews.
constexpr qsizetype latestReviewCount = 3;
QList<CustomerReview> latestReviews(const QList<CustomerReview> &reviews);
QString noReviewsText(bool appSelected);
// "★" once per point of the rating, 0 to 5.
QString stars(int rating);

// The month-to-date forecast card's texts.
struct ForecastLines {
    QString headline;            // "<month> forecast:"
    QString total;               // forecastMonth, plain digits
    QString unit;                // "downloads" after it, "download" after 1
    QString detail;              // "MTD <m> + <p> projected (<d> days left)", "(1 day left)"
    std::optional<qint64> change;   // against last month, when there is one
    QString changeText;          // "▲ 15%" / "▼ 2%", empty without a change
    QString previousMonth;       // "vs <month>"
};
ForecastLines forecastLines(const SalesForecast &forecast);

}
