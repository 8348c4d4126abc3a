#pragma once

#include <QWidget>

class Defaults;
class ToggleSwitch;

// The "Notifications" tab: three switches for the download-spike, new-review
// and submission-state notifications. A key that is absent or holds anything
// but a Bool reads as on; a switch always writes a Bool.
class NotificationsSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsSettingsView(Defaults &defaults, QWidget *parent = nullptr);

    ToggleSwitch *toggleFor(const QString &key) const;

private:
    Defaults &m_defaults;
    QList<QPair<QString, ToggleSwitch *>> m_toggles;
};
