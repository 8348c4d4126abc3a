/*
 * Turns the selected tool into the widget shown in the detail column and swaps it for the one
 * before. setSelection() asks the registry for a screen, falls back to a page built here when
 * there is no tool or the registry returns null, and hands the result to show(), which retires the
 * old screen and keeps the new one in m_screen. setSelection() does not ask mayLeave() itself: a
 * caller that must respect an unsaved edit asks first, while the old screen is still in place.
 */
#include "app/views/DetailContainer.h"

#include "ui/SymbolIcon.h"
#include "ui/views/BackgroundGradient.h"
#include "ui/views/CredentialsEditing.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/ReadingOrder.h"
#include "ui/views/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

DetailContainer::DetailContainer(const ShellRegistry &registry, ScreenEnvironment environment, QWidget *parent)
    : QWidget(parent), m_registry(registry), m_environment(std::move(environment)) {
    setObjectName(QStringLiteral("detail"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void DetailContainer::setSelection(std::optional<SidebarItem> selection) {
    // m_built tells "nothing built yet" from "built for no tool". m_selection starts empty, so
    // without the flag a first call with no selection would return here and leave the column
    // blank.
    if (m_built && selection == m_selection) return;
    m_selection = selection;
    m_built = true;
    QWidget *screen = nullptr;
    if (selection) {
        screen = m_registry.createScreen(*selection, m_environment);
        if (!screen) screen = new ToolPlaceholder(*selection);
    } else {
        screen = new EmptyDetailPage;
    }
    screen->setObjectName(selection ? selection->rawValue() : QStringLiteral("empty"));
    show(screen);
}

bool DetailContainer::mayLeave(const std::function<void()> &leaveAnyway) const {
    return CredentialsEditing::mayLeaveAll({m_screen.data()}, leaveAnyway);
}

void DetailContainer::setNotice(QWidget *notice) {
    // Index 0 stays above the screens because show() appends them at the end. The layout also
    // makes the notice a child of this container.
    m_layout->insertWidget(0, notice);
}

void DetailContainer::show(QWidget *screen) {
    if (m_screen) {
        // Later, not now: the old screen may be the one whose button changed the selection.
        m_layout->removeWidget(m_screen);
        // Hidden at once, because deleteLater() waits for the event loop and the old screen would
        // stay on view beside the new one until then.
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_screen = screen;
    m_layout->addWidget(screen);
    screen->show();
    ReadingOrder::follow(screen);
}

EmptyDetailPage::EmptyDetailPage(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *image = new QLabel(this);
    image->setPixmap(SymbolIcon::icon(QStringLiteral("sidebar.left"), TextStyle::secondary(palette())).pixmap(48, 48));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    auto *title = new QLabel(QStringLiteral("Select a tool"), this);
    title->setFont(TextStyle::title2());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *description = new QLabel(QStringLiteral("Pick something from the sidebar to get started."), this);
    description->setAlignment(Qt::AlignCenter);
    TextStyle::makeSecondary(description);
    column->addWidget(description);
    column->addStretch(1);
}

ToolPlaceholder::ToolPlaceholder(SidebarItem tool, QWidget *parent) : QWidget(parent), m_tool(tool) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new BackgroundGradient(this);
    outer->addWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(28, 28, 28, 28);
    column->addWidget(new FeatureHeader(tool.title(), tool.blurb(), tool.symbol(), background));
    column->addStretch(1);
}
