/*
 * Puts a row of tab buttons above a stack of pages. A page's index in the stack, its button's id
 * in the group and its place in m_tabButtons are the same number, so one index serves all three.
 * Every tab change after construction is a button click that ends in selectTab, which asks
 * CredentialsEditing before the page is left; showTab and the keyboard shortcuts click the buttons
 * too, so they can't get round that question. Closing the window asks it as well.
 */
#include "app/views/settings/SettingsWindow.h"

#include "app/views/settings/ASCSettingsView.h"
#include "app/views/settings/AboutSettingsView.h"
#include "app/views/settings/DistributionSettingsView.h"
#include "app/views/settings/NotificationsSettingsView.h"
#include "app/views/settings/OnDeviceModelSettingsView.h"
#include "app/views/settings/SidebarSettingsView.h"
#include "ui/SymbolIcon.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/CredentialsEditing.h"
#include "ui/views/TextStyle.h"

#include <QKeySequence>
#include <QShortcut>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(Defaults &defaults, SidebarVisibilityStore &visibility, Services services, QWidget *parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(640, 580);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 6);
    row->setSpacing(2);
    row->addStretch(1);
    column->addLayout(row);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);
    // idClicked follows a real click or click(), but not setChecked(), so code can move the check
    // mark without starting a tab change.
    connect(m_buttons, &QButtonGroup::idClicked, this, &SettingsWindow::selectTab);

    // The order of these calls is the order of the tabs and fixes their indices.
    addTab(new ASCSettingsView(services.credentials, services.ascServiceUrl), QStringLiteral("App Store Connect"), QStringLiteral("key.fill"));
    addTab(new SidebarSettingsView(visibility), QStringLiteral("Sidebar"), QStringLiteral("sidebar.left"));
    addTab(new NotificationsSettingsView(defaults), QStringLiteral("Notifications"), QStringLiteral("bell.fill"));
    addTab(new DistributionSettingsView(defaults), QStringLiteral("Distribution"), QStringLiteral("shippingbox.fill"));
    addTab(new OnDeviceModelSettingsView(defaults), QStringLiteral("On-device model"), QStringLiteral("cpu"));
    addTab(new AboutSettingsView(services.credentials, defaults, services.searchAds), QStringLiteral("About"),
           QStringLiteral("info.circle.fill"));
    // The buttons go between the stretch added earlier and the one added next, which keeps them
    // centred.
    for (auto *button : m_tabButtons) row->insertWidget(row->count(), button);
    row->addStretch(1);
    // The stack already shows the first page added to it, so only the button has to be brought in
    // line.
    m_tabButtons.first()->setChecked(true);

    AppShortcuts::addTo(this);
    auto *close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Ctrl+PgUp / Ctrl+PgDown step through the tabs, as in tabbed dialogs.
    auto step = [this](int by) {
        // Adding the count keeps the left side of % from going negative: with 6 tabs, a step of -1
        // from index 0 gives (0 - 1 + 6) % 6 = 5, and a step of 1 from index 5 gives 12 % 6 = 0.
        const int next = (m_pages->currentIndex() + by + m_pages->count()) % m_pages->count();
        m_tabButtons.at(next)->click();
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this), &QShortcut::activated, this, [step] { step(1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this), &QShortcut::activated, this, [step] { step(-1); });
}

void SettingsWindow::selectTab(int index) {
    if (index == m_pages->currentIndex()) return;
    // The function handed over clicks the wanted tab again, so running it goes through this whole
    // check once more.
    if (!CredentialsEditing::mayLeaveAll({m_pages->currentWidget()}, [this, index] { m_tabButtons.at(index)->click(); })) {
        // The exclusive group has already checked the clicked button by now, so the mark is moved
        // back to the page still shown.
        m_tabButtons.at(m_pages->currentIndex())->setChecked(true);   // the tab stays
        return;
    }
    m_pages->setCurrentIndex(index);
}

void SettingsWindow::closeEvent(QCloseEvent *event) {
    // Escape, Ctrl+W and the window manager's close all come here.
    if (!CredentialsEditing::mayLeaveAll({this}, [this] { close(); })) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void SettingsWindow::addTab(QWidget *page, const QString &title, const QString &symbol) {
    const int index = m_pages->addWidget(page);
    auto *button = new QToolButton(this);
    button->setText(title);
    button->setIcon(SymbolIcon::icon(symbol, TextStyle::accent(palette())));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setMinimumWidth(84);
    // Clicking a tab doesn't take the keyboard focus, while the Tab key still reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    m_buttons->addButton(button, index);
    m_tabButtons.append(button);
}

// The title has to match exactly. True means the button was found and clicked; selectTab may still
// have kept the old page, which currentTabTitle tells.
bool SettingsWindow::showTab(const QString &title) {
    for (auto *button : m_tabButtons) {
        if (button->text() == title) {
            button->click();
            return true;
        }
    }
    return false;
}

QStringList SettingsWindow::tabTitles() const {
    QStringList titles;
    for (auto *button : m_tabButtons) titles.append(button->text());
    return titles;
}

QString SettingsWindow::currentTabTitle() const { return m_tabButtons.at(m_pages->currentIndex())->text(); }

// Works because titles and pages share their order; an unknown title gives -1 and so a null
// pointer.
QWidget *SettingsWindow::tab(const QString &title) const {
    const int index = tabTitles().indexOf(title);
    return index < 0 ? nullptr : m_pages->widget(index);
}
