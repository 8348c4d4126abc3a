#pragma once

#include <QWidget>

class Defaults;
class ToggleSwitch;

// The "Distribution" tab: the switch behind UIKeys::outsideStore, which
// reveals Sparkle and Notarization in the sidebar.
class DistributionSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit DistributionSettingsView(Defaults &defaults, QWidget *parent = nullptr);
    ToggleSwitch *toggle() const { return m_toggle; }

private:
    ToggleSwitch *m_toggle;
};
