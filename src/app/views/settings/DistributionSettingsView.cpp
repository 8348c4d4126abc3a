#include "app/views/settings/DistributionSettingsView.h"

#include "app/views/settings/SettingsForm.h"
#include "platform/Defaults.h"
#include "ui/ToggleSwitch.h"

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
    const QString key = QStringLiteral("Tolvaren.OutsideStore");
    m_toggle->setChecked(defaults.boolValue(key, false));
    connect(m_toggle, &ToggleSwitch::toggled, this, [&defaults, key](bool on) { defaults.setValue(key, on); });
    connect(&defaults, &Defaults::changed, m_toggle, [this, &defaults, key](const QString &changed) {
        if (changed != key) return;
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(defaults.boolValue(key, false));
    });
    form->finish();
}
