#include "app/views/settings/SettingsWindow.h"

#include "app/views/settings/DistributionSettingsView.h"
#include "app/views/settings/NotificationsSettingsView.h"
#include "app/views/settings/OnDeviceModelSettingsView.h"
#include "app/views/settings/SidebarSettingsView.h"
#include "ui/SymbolIcon.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(Defaults &defaults, SidebarVisibilityStore &visibility, QWidget *parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(640, 580);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(false);
    column->addWidget(m_tabs);

    auto add = [this](QWidget *tab, const char *title, const char *symbol) {
        m_tabs->addTab(tab, SymbolIcon::icon(QString::fromLatin1(symbol)), QString::fromUtf8(title));
    };
    add(new SidebarSettingsView(visibility), "Sidebar", "sidebar.left");
    add(new NotificationsSettingsView(defaults), "Notifications", "bell.fill");
    add(new DistributionSettingsView(defaults), "Distribution", "shippingbox.fill");
    add(new OnDeviceModelSettingsView(defaults), "On-device model", "cpu");

    auto *close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

bool SettingsWindow::showTab(const QString &title) {
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i) == title) {
            m_tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QStringList SettingsWindow::tabTitles() const {
    QStringList titles;
    for (int i = 0; i < m_tabs->count(); ++i) titles.append(m_tabs->tabText(i));
    return titles;
}
