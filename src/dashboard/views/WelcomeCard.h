#pragma once

#include "dashboard/DashboardCards.h"
#include "ui/views/GlassCard.h"

#include <functional>

class QVBoxLayout;

// The card shown instead of the figures while the App Store Connect
// credentials are incomplete: three setup steps, each done or with its
// button, and where to switch on the hidden tools.
class WelcomeCard final : public GlassCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void(DashboardCards::SetupStep::Action)> step;
    };
    WelcomeCard(Actions actions, QWidget *parent = nullptr);

    void setSteps(const QList<DashboardCards::SetupStep> &steps);
    const QList<DashboardCards::SetupStep> &steps() const { return m_steps; }

private:
    QWidget *stepRow(const DashboardCards::SetupStep &step);

    Actions m_actions;
    QList<DashboardCards::SetupStep> m_steps;
    QVBoxLayout *m_stepRows;
};
