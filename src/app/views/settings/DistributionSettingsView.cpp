/*
 * Shows one switch for a stored setting and keeps the two equal in both directions. Flipping the
 * switch writes the setting, and a change to the setting made elsewhere moves the switch with its
 * signals blocked.
 */
#include "app/views/settings/DistributionSettingsView.h"

#include "app/views/settings/SettingsForm.h"
#include "platform/Defaults.h"
#include "ui/UIKeys.h"
#include "ui/views/ToggleSwitch.h"

#include <QVBoxLayout>

DistributionSettingsView::DistributionSettingsView(Defaults &defaults, QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);
    auto *rows = form->addSection(
        QStringLiteral("Outside-store tools"),
        QStringLiteral("Most Mac App Store-only developers can leave this off. Turn it on if you ship a "
                       "direct-download DMG/ZIP version of your app alongside the App Store build."));
    m_toggle = SettingsForm::addSwitchRow(
        rows, QStringLiteral("Distribute outside the Mac App Store"),
        QStringLiteral("Reveals Sparkle (auto-update) and Notarization in the sidebar, and adds Sparkle release "
                       "checks to Pre-Flight."));
    const auto &key = UIKeys::outsideStore;
    // Set before the connection below exists, so showing the stored value does not write it back.
    m_toggle->setChecked(defaults.read(key));
    connect(m_toggle, &ToggleSwitch::toggled, this, [&defaults](bool on) { defaults.setValue(UIKeys::outsideStore, on); });
    connect(&defaults, &Defaults::changed, m_toggle, [this, &defaults](const QString &changed) {
        if (changed != UIKeys::outsideStore.name) return;
        // Without the block, moving the switch here would emit toggled and write the setting again
        // from inside its own change signal.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(defaults.read(UIKeys::outsideStore));
    });
    form->finish();
}
