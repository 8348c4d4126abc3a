/*
 * Checks which screen a DetailContainer shows as its selection changes: the empty page for no
 * tool, a screen with a matching header for a SidebarItem, or whatever a builder added to the
 * ShellRegistry returns. Each test makes its own registry and container, then drives them through
 * setSelection and currentScreen. A replaced screen is expected to go by deferred deletion, so
 * tests hold it in a QPointer and run flushDeletes before expecting null.
 */
#include "app/views/DetailContainer.h"
#include "ui/views/FeatureHeader.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Searches the whole subtree, not just direct children, and skips blank labels. The caller
// compares the complete list, so an extra label with text, or a changed order, fails it too.
QStringList labelTexts(QWidget *widget) {
    QStringList texts;
    for (auto *label : widget->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) texts.append(label->text());
    }
    return texts;
}

// No event loop runs between the steps of these tests, so deleteLater would stay pending without
// this. The null receiver delivers the pending deletions of all objects in this thread.
void flushDeletes() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}

TEST(DetailContainer, WithNoToolShowsTheEmptyPage) {
    ShellRegistry registry;
    DetailContainer detail(registry, {});
    detail.setSelection(std::nullopt);
    ASSERT_NE(qobject_cast<EmptyDetailPage *>(detail.currentScreen()), nullptr);
    EXPECT_EQ(labelTexts(detail.currentScreen()),
              (QStringList{"Select a tool", "Pick something from the sidebar to get started."}));
}

TEST(DetailContainer, EveryToolOpensAScreenWithItsTitleAndDescription) {
    ShellRegistry registry;
    DetailContainer detail(registry, {});
    for (const auto tool : SidebarItem::allCases()) {
        detail.setSelection(tool);
        auto *header = detail.currentScreen()->findChild<FeatureHeader *>();
        // Stops the whole test at the first tool without a header, since the pointer is
        // dereferenced next; the raw value tells which tool it was.
        ASSERT_NE(header, nullptr) << tool.rawValue().toStdString();
        EXPECT_EQ(header->title(), tool.title());
        EXPECT_EQ(header->subtitle(), tool.blurb());
        EXPECT_EQ(header->symbol(), tool.symbol());
    }
}

TEST(DetailContainer, BuildsAFreshScreenForEachSelectionButNotForTheSameOne) {
    ShellRegistry registry;
    int built = 0;
    registry.addScreen(SidebarItem::reviews, [&](const ScreenEnvironment &) {
        ++built;
        return new QLabel(QStringLiteral("Reviews screen"));
    });
    DetailContainer detail(registry, {});
    detail.setSelection(SidebarItem::reviews);
    QPointer first = detail.currentScreen();
    EXPECT_EQ(qobject_cast<QLabel *>(first.data())->text(), QStringLiteral("Reviews screen"));

    detail.setSelection(SidebarItem::reviews);   // re-selection: nothing rebuilt
    EXPECT_EQ(built, 1);
    EXPECT_EQ(detail.currentScreen(), first.data());

    detail.setSelection(SidebarItem::home);
    flushDeletes();
    EXPECT_TRUE(first.isNull());   // the previous screen and its state are gone
    // The second visit has to call the builder again, taking the count from 1 to 2; a container
    // that cached screens would leave it at 1.
    detail.setSelection(SidebarItem::reviews);
    EXPECT_EQ(built, 2);
    EXPECT_NE(detail.currentScreen(), nullptr);
}

TEST(DetailContainer, AScreenThatSwitchesToolsFromItsOwnHandlerOutlivesTheHandler) {
    ShellRegistry registry;
    DetailContainer detail(registry, {});
    // Added after the container was made, so the test also needs the builder to be found at
    // selection time.
    registry.addScreen(SidebarItem::home, [&](const ScreenEnvironment &) {
        auto *button = new QPushButton(QStringLiteral("Open Icon Lab"));
        QObject::connect(button, &QPushButton::clicked, button, [&detail, button] {
            detail.setSelection(SidebarItem::iconLab);
            button->setText(QStringLiteral("still here"));   // would crash if the screen were gone
        });
        return button;
    });
    detail.setSelection(SidebarItem::home);
    QPointer home = qobject_cast<QPushButton *>(detail.currentScreen());
    ASSERT_FALSE(home.isNull());
    home->click();
    EXPECT_EQ(detail.selection(), SidebarItem(SidebarItem::iconLab));
    EXPECT_EQ(home->text(), QStringLiteral("still here"));
    // Up to here the old screen has to be alive; once the pending deletion is delivered it has to
    // be gone.
    flushDeletes();
    EXPECT_TRUE(home.isNull());
}
