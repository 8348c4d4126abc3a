/*
 * Builds a switch for each notification setting from a local table, and writes the setting when
 * its switch is flipped. The switches are also kept in a list by key name, which toggleFor()
 * searches. The stored values are read once, during construction.
 */
#include "app/views/settings/NotificationsSettingsView.h"

#include "app/views/settings/SettingsForm.h"
#include "platform/Defaults.h"
#include "platform/StoreWords.h"
#include "ui/UIKeys.h"
#include "ui/views/ToggleSwitch.h"

#include <QVBoxLayout>

NotificationsSettingsView::NotificationsSettingsView(Defaults &defaults, QWidget *parent)
    : QWidget(parent), m_defaults(defaults) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);
    auto *rows = form->addSection(
        QStringLiteral("System notifications"),
        QStringLiteral("Notifications fire while Tolvaren is open and refreshing \u2014 once per hour by default. "
                       "Permission is requested the first time an event triggers."));
    // The key is held by reference because the loop recognises the submission row by the key's
    // address; a copied key would never match.
    const struct {
        const char *title;
        const char *description;
        const SettingKey<bool> &key;
    } switches[] = {
        {"Download spikes", "Notify when today's downloads are \u22651.5\u00d7 your 7-day average. Once per day max.",
         UIKeys::notifySpikes},
        {"New reviews", "Notify when a new App Store review lands. 1- and 2-star reviews get a louder banner.",
         UIKeys::notifyReviews},
        {"Submission status changes",
         "Notify when a version moves between states (e.g. %1 \u2192 %2).",
         UIKeys::notifySubmissions},
    };
    for (const auto &s : switches) {
        // Copied out of the table, which is gone by the time the switch's slot runs.
        const QString key = s.key.name;
        QString description = QString::fromUtf8(s.description);
        // The states in the words every screen and notice shows them in.
        if (&s.key == &UIKeys::notifySubmissions)
            description = description.arg(StoreWords::state(QStringLiteral("IN_REVIEW")), StoreWords::state(QStringLiteral("READY_FOR_SALE")));
        auto *toggle = SettingsForm::addSwitchRow(rows, QString::fromUtf8(s.title), description);
        // Comes before the connection, so a setting that was never stored stays absent until the
        // user flips the switch.
        toggle->setChecked(m_defaults.read(s.key));
        connect(toggle, &ToggleSwitch::toggled, this, [this, key](bool on) { m_defaults.setValue(key, on); });
        m_toggles.append({key, toggle});
    }
    form->finish();
}

// Compares the full key name; a name without a switch here gives null, so callers have to check.
ToggleSwitch *NotificationsSettingsView::toggleFor(const QString &key) const {
    for (const auto &[k, toggle] : m_toggles) {
        if (k == key) return toggle;
    }
    return nullptr;
}
