#pragma once

#include "analytics/SalesForecast.h"
#include "dashboard/DailySuggestion.h"
#include "dashboard/SinceLastVisit.h"
#include "ui/views/GlassCard.h"

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class SidebarSelectionStore;

// The since-last-visit row: what arrived since the previous visit, each count
// shown only when it is at least 1.
class SinceVisitCard final : public GlassCard {
    Q_OBJECT
public:
    explicit SinceVisitCard(QWidget *parent = nullptr);
    void setCounts(const SinceVisit &counts);
    QStringList shownTexts() const;

private:
    QLabel *m_downloads;
    QLabel *m_reviews;
    QLabel *m_moves;
    QWidget *m_downloadsItem;
    QWidget *m_reviewsItem;
    QWidget *m_movesItem;
};

// The suggestion of the day with its "Go" button.
class SuggestionCard final : public GlassCard {
    Q_OBJECT
public:
    SuggestionCard(SidebarSelectionStore &selection, QWidget *parent = nullptr);
    void setSuggestion(const DailySuggestion::Suggestion &suggestion);
    const DailySuggestion::Suggestion &suggestion() const { return m_suggestion; }
    void pressGo();

private:
    SidebarSelectionStore &m_selection;
    DailySuggestion::Suggestion m_suggestion;
    QLabel *m_icon;
    QLabel *m_title;
};

// The month's download forecast in one row, with a way to the analytics tool.
class ForecastCard final : public GlassCard {
    Q_OBJECT
public:
    ForecastCard(SidebarSelectionStore &selection, QWidget *parent = nullptr);
    void setForecast(const SalesForecast &forecast);
    QStringList shownTexts() const;

private:
    QLabel *m_headline;
    QLabel *m_total;
    QLabel *m_unit;
    QLabel *m_detail;
    QWidget *m_changeColumn;
    QLabel *m_change;
    QLabel *m_previous;
};

// Six buttons into the tools used most while preparing a release.
class QuickActionsCard final : public GlassCard {
    Q_OBJECT
public:
    QuickActionsCard(SidebarSelectionStore &selection, QWidget *parent = nullptr);
    QList<QPushButton *> buttons() const { return m_buttons; }

private:
    QList<QPushButton *> m_buttons;
};
