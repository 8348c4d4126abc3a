/*
 * Checks the sidebar tree against the three stores behind it: which tool is selected, which tools
 * are shown, and which sections are collapsed. Changes are made from both ends, in the tree and in
 * a store, and the other end is expected to follow at once, without a turn of the event loop. The
 * main window tests add the detail area, the shortcuts and the keyboard focus. The last two are
 * about type-ahead, where opening a screen in the middle of a word can take the focus or hold up
 * the keys; they need a real window and run the event loop between letters.
 */
#include "EveryToolApp.h"

#include "app/views/DetailContainer.h"
#include "app/views/MainWindow.h"
#include "app/views/Sidebar.h"
#include "platform/Defaults.h"
#include "support/Settle.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Keeps the order of the tools, so comparing the result checks their places as well as their
// presence.
QStringList titles(const QList<SidebarItem> &tools) {
    QStringList list;
    for (const auto tool : tools) list.append(tool.title());
    return list;
}

// A null header gives an empty list, so a section that is missing shows up as a failed comparison
// instead of a crash.
QStringList rowTitles(QTreeWidgetItem *header) {
    QStringList list;
    for (int i = 0; header && i < header->childCount(); ++i) list.append(header->child(i)->text(0));
    return list;
}

// The sidebar is built last, on the stores above it, and so is destroyed before them.
class SidebarFixture : public ::testing::Test {
protected:
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility{defaults};
    std::unique_ptr<Sidebar> sidebar = std::make_unique<Sidebar>(selection, visibility, defaults);
};

}

TEST_F(SidebarFixture, AFreshSidebarShowsHomeThenFourSections) {
    // Home and four section headers make five top-level items.
    ASSERT_EQ(sidebar->topLevelItemCount(), 5);
    EXPECT_EQ(sidebar->topLevelItem(0)->text(0), QStringLiteral("Home"));
    EXPECT_EQ(sidebar->topLevelItem(0)->childCount(), 0);
    // Home is a top-level row of its own, so its section has no header.
    EXPECT_EQ(sidebar->headerFor(SidebarSection::overview), nullptr);
    const struct {
        SidebarSection section;
        QStringList rows;
    } expected[] = {
        {SidebarSection::aso,
         {"Keyword Research", "Keyword Opportunity", "Metadata Editor", "Search Preview", "AI ASO Audit",
          "Competitor Spy", "Competitor Activity", "Compare & Gaps", "Reviews"}},
        {SidebarSection::promo, {"Screenshot Studio", "Icon Lab", "Promo Graphics", "Site Studio", "Apple Search Ads"}},
        {SidebarSection::launch, {"Pre-Flight Check", "Launch Checklist", "Submissions", "TestFlight", "Distribution"}},
        {SidebarSection::admin, {"Export Pack", "Analytics"}},
    };
    // Home takes index 0, so section i sits at i + 1: the first at 1, the last at 4.
    for (int i = 0; i < 4; ++i) {
        auto *header = sidebar->topLevelItem(i + 1);
        EXPECT_EQ(header->text(0), expected[i].section.rawValue());
        EXPECT_EQ(rowTitles(header), expected[i].rows) << expected[i].section.rawValue().toStdString();
        EXPECT_TRUE(header->isExpanded());
        // A header that can't be selected lets the current item rest on it without changing the
        // chosen tool.
        EXPECT_FALSE(header->flags() & Qt::ItemIsSelectable);
    }
    // Home is selected at start.
    ASSERT_EQ(sidebar->selectedItems().size(), 1);
    EXPECT_EQ(sidebar->selectedItems().first(), sidebar->topLevelItem(0));
}

TEST_F(SidebarFixture, OutsideStoreToolsFollowOnlyTheOutsideStoreSetting) {
    // Both settings go against the expected outcome or beside it: Sparkle is hidden by its own
    // switch yet appears once outside-store tools are on, while Simulator Tools follows its own
    // switch.
    visibility.setVisible(SidebarItem::sparkle, false);
    visibility.setVisible(SidebarItem::simulatorCompanion, true);
    defaults.setValue(QStringLiteral("Tolvaren.OutsideStore"), true);
    EXPECT_EQ(titles(sidebar->visibleTools(SidebarSection::launch)),
              (QStringList{"Pre-Flight Check", "Launch Checklist", "Submissions", "TestFlight", "Distribution",
                           "Sparkle", "Notarization", "Simulator Tools"}));
    // The launch section had five rows; Sparkle, Notarization and Simulator Tools make eight. This
    // reads the tree itself, the check above the computed list.
    EXPECT_EQ(rowTitles(sidebar->headerFor(SidebarSection::launch)).size(), 8);

    // Now the opposite case: Notarization is switched on by itself, yet it leaves together with
    // Sparkle when the outside-store setting goes off. Eight rows become six.
    visibility.setVisible(SidebarItem::notarization, true);
    defaults.setValue(QStringLiteral("Tolvaren.OutsideStore"), false);
    EXPECT_EQ(rowTitles(sidebar->headerFor(SidebarSection::launch)),
              (QStringList{"Pre-Flight Check", "Launch Checklist", "Submissions", "TestFlight", "Distribution",
                           "Simulator Tools"}));
}

TEST_F(SidebarFixture, ShownToolsTakeTheirDisplayPlaceAndAnEmptySectionDisappears) {
    // Crashes is shown first but ends up last: rows follow the fixed display order, not the order
    // in which they were switched on.
    visibility.setVisible(SidebarItem::crashes, true);
    visibility.setVisible(SidebarItem::conversionFunnel, true);
    EXPECT_EQ(rowTitles(sidebar->headerFor(SidebarSection::admin)),
              (QStringList{"Export Pack", "Analytics", "Conversion Funnel", "Crashes"}));

    // The reset hides the two extra tools again, leaving Export Pack and Analytics. Hiding one
    // keeps the header, hiding the other removes it.
    visibility.reset();
    visibility.setVisible(SidebarItem::exportPack, false);
    EXPECT_NE(sidebar->headerFor(SidebarSection::admin), nullptr);
    visibility.setVisible(SidebarItem::analytics, false);
    EXPECT_EQ(sidebar->headerFor(SidebarSection::admin), nullptr);   // header and all
    EXPECT_EQ(sidebar->topLevelItemCount(), 4);
}

TEST_F(SidebarFixture, CollapsedSectionsAreRememberedAcrossLaunches) {
    sidebar->headerFor(SidebarSection::promo)->setExpanded(false);
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.Sidebar.collapsed.promo")), QJsonValue(true));

    // A second sidebar on the same preferences plays the part of the next launch. It has its own
    // selection store, so the preferences are all that carries the collapsed state over.
    SidebarSelectionStore relaunched;
    Sidebar again(relaunched, visibility, defaults);
    EXPECT_FALSE(again.headerFor(SidebarSection::promo)->isExpanded());
    EXPECT_TRUE(again.headerFor(SidebarSection::aso)->isExpanded());
    again.headerFor(SidebarSection::promo)->setExpanded(true);
    // Expanding stores false instead of removing the key.
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.Sidebar.collapsed.promo")), QJsonValue(false));
}

TEST_F(SidebarFixture, ClickingARowSelectsTheToolAndOtherScreensCanSelectToo) {
    auto *row = sidebar->rowFor(SidebarItem::reviews);
    ASSERT_NE(row, nullptr);
    // Making the row current stands in for the click; the sidebar passes the change on to the
    // selection store.
    sidebar->setCurrentItem(row);
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::reviews));

    // The other direction: the store changes and the tree moves its highlight, with one row
    // selected and not two.
    selection.setSelection(SidebarItem::iconLab);
    ASSERT_EQ(sidebar->selectedItems().size(), 1);
    EXPECT_EQ(sidebar->selectedItems().first()->text(0), QStringLiteral("Icon Lab"));

    // A hidden tool stays selected; the list just has no row for it.
    selection.setSelection(SidebarItem::crashes);
    EXPECT_TRUE(sidebar->selectedItems().isEmpty());
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::crashes));
    // Hiding a visible tool makes the list rebuild while the selected tool has no row. The tree's
    // empty selection must not be written back to the store.
    visibility.setVisible(SidebarItem::reviews, false);   // a rebuild keeps it too
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::crashes));
}

TEST_F(SidebarFixture, ASelectedRowInACollapsedSectionLeavesTheSectionCollapsed) {
    sidebar->headerFor(SidebarSection::promo)->setExpanded(false);
    // QTreeView::scrollTo() expands the collapsed parents of its target, so bringing this row into
    // view would open the section and overwrite the saved state as well.
    selection.setSelection(SidebarItem::iconLab);
    EXPECT_FALSE(sidebar->headerFor(SidebarSection::promo)->isExpanded());
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.Sidebar.collapsed.promo")), QJsonValue(true));
}

TEST_F(SidebarFixture, ClickingOrArrowingOntoASectionHeaderKeepsTheSelectedTool) {
    sidebar->resize(240, 900);
    sidebar->show();
    selection.setSelection(SidebarItem::iconLab);
    auto *promo = sidebar->headerFor(SidebarSection::promo);
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the tree. The tree has to be shown, and tall enough, for the header to be there.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(promo).center());
    EXPECT_FALSE(promo->isExpanded());
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.Sidebar.collapsed.promo")), QJsonValue(true));
    // The selected row is now inside a closed section, but the store still names its tool.
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::iconLab));

    // Up from the first tool lands on the "ASO Toolkit" header, which selects nothing; once more reaches Home.
    selection.setSelection(SidebarItem::keywordResearch);
    sidebar->setFocus();
    QTest::keyClick(sidebar.get(), Qt::Key_Up);
    // Current item and selected tool part ways here: the keyboard position is on the header while
    // the store keeps Keyword Research.
    EXPECT_EQ(sidebar->currentItem(), sidebar->headerFor(SidebarSection::aso));
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::keywordResearch));
    QTest::keyClick(sidebar.get(), Qt::Key_Up);
    EXPECT_EQ(selection.selection(), SidebarItem(SidebarItem::home));
}

TEST_F(SidebarFixture, ARebuildKeepsTheSelectedRowInView) {
    // The height is kept small so that the list needs scrolling.
    sidebar->resize(240, 220);
    sidebar->show();
    // The row is looked up again on each call, so no item pointer is kept across a rebuild. The
    // whole row has to fit in the viewport, and a tool without a row counts as out of view.
    const auto inView = [&](SidebarItem tool) {
        auto *row = sidebar->rowFor(tool);
        return row && sidebar->viewport()->rect().contains(sidebar->visualItemRect(row));
    };
    // A tool at the end of the list, far below the first screenful.
    const auto last = sidebar->visibleTools(SidebarSection::admin).last();
    selection.setSelection(last);
    EXPECT_TRUE(inView(last));

    // Turning the outside-store tools on rebuilds the list (rows above the selection change).
    defaults.setValue(QStringLiteral("Tolvaren.OutsideStore"), true);
    // Sparkle and Notarization join the section above, pushing the selected row two places down;
    // keeping the old scroll position would not be enough.
    ASSERT_EQ(sidebar->selectedItems().size(), 1);
    EXPECT_EQ(sidebar->selectedItems().first(), sidebar->rowFor(last));
    EXPECT_TRUE(inView(last));
    // Now a row above goes away and the selected one moves up.
    visibility.setVisible(SidebarItem::keywordResearch, false);
    EXPECT_TRUE(inView(last));
}

TEST(MainWindow, TheDetailFollowsTheSelectionStore) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility(defaults);
    ShellRegistry registry;
    MainWindow window(selection, visibility, defaults, registry, {});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvaren"));
    EXPECT_EQ(window.size(), QSize(1200, 780));
    EXPECT_EQ(window.detail()->selection(), SidebarItem(SidebarItem::home));
    selection.setSelection(SidebarItem::metadataEditor);
    EXPECT_EQ(window.detail()->selection(), SidebarItem(SidebarItem::metadataEditor));
    EXPECT_GE(window.sidebar()->minimumWidth(), 220);
    EXPECT_LE(window.sidebar()->maximumWidth(), 320);
    window.toggleSidebarAction()->trigger();
    // The window was never shown, so isVisible() would be false in any case. isHidden() tells
    // whether the sidebar itself was hidden.
    EXPECT_TRUE(window.sidebar()->isHidden());
    EXPECT_EQ(window.toggleSidebarAction()->text(), QStringLiteral("Show Sidebar"));
}

TEST(MainWindow, TheHelpPagesShortcutsAreBound) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility(defaults);
    ShellRegistry registry;
    MainWindow window(selection, visibility, defaults, registry, {});
    window.show();
    window.activateWindow();
    // Shortcuts reach the active window, so the keys have to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));
    int helpRequests = 0;
    QObject::connect(&window, &MainWindow::helpRequested, [&] { ++helpRequests; });

    QTest::keySequence(&window, QKeySequence(Qt::Key_F1));
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Question));
    // One request from each key sequence.
    EXPECT_EQ(helpRequests, 2);

    // Ctrl+W closes the main window like any other.
    QTest::keySequence(&window, QKeySequence::Close);
    EXPECT_FALSE(window.isVisible());
}

// Type-ahead in the sidebar: the screen the first letter opens puts the focus
// in its search field as it shows (at once, or a turn later), yet the rest of
// the word stays in the sidebar and nothing reaches that field.
TEST(MainWindow, LettersTypedInTheSidebarStayInTheSidebar) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility(defaults);
    ShellRegistry registry;
    // The window may delete a screen when another opens. QPointer then turns null, and the check
    // below skips that field.
    QList<QPointer<QLineEdit>> fields;
    // Makes a screen factory of either kind: the field asks for the focus while the screen is
    // being built, or from a zero timer on a later turn. The timer is tied to the field, so it
    // doesn't fire for a deleted one.
    const auto searchScreen = [&](bool later) {
        return [&fields, later](const ScreenEnvironment &) -> QWidget * {
            auto *screen = new QWidget;
            auto *field = new QLineEdit(screen);
            fields.append(field);
            if (later) QTimer::singleShot(0, field, [field] { field->setFocus(); });
            else field->setFocus();
            return screen;
        };
    };
    registry.addScreen(SidebarItem::keywordResearch, searchScreen(false));
    registry.addScreen(SidebarItem::keywordOpportunity, searchScreen(true));
    registry.addScreen(SidebarItem::metadataEditor, searchScreen(true));
    MainWindow window(selection, visibility, defaults, registry, {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));
    // However slowly the letters come on a busy machine, they make one word.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(600'000);
    // The interval belongs to the whole application; the guard puts it back even when an ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });

    const struct { const char *typed; SidebarItem opened; } cases[] = {
        {"Keyword", SidebarItem::keywordResearch},
        {"Keyword O", SidebarItem::keywordOpportunity},
        {"Metadata", SidebarItem::metadataEditor},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        window.sidebar()->setFocus();
        // The interval is now ten minutes, so words no longer end by themselves. Without this
        // reset "Keyword O" would be added to the "Keyword" of the case before and match nothing.
        window.sidebar()->keyboardSearch(QString());   // a fresh type-ahead word
        for (const QChar letter : QString::fromLatin1(c.typed)) {
            QTest::keyClicks(window.sidebar(), QString(letter));
            QCoreApplication::processEvents();   // the screen's later focus request has its turn
        }
        EXPECT_EQ(selection.selection(), c.opened);
        // Selecting the right tool isn't enough: the focus also has to be back in the sidebar
        // after the screen asked for it.
        EXPECT_TRUE(window.sidebar()->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        for (const auto &field : fields) {
            if (field) { EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString(); }
        }
    }
    // A click in the screen's field still gives it the focus.
    ASSERT_TRUE(fields.last());
    // Holding on to the focus applies to what a screen asks for by itself, not to what the user
    // clicks.
    QTest::mouseClick(fields.last(), Qt::LeftButton);
    EXPECT_TRUE(fields.last()->hasFocus());
}

// Every tool's name typed into the sidebar of the real app at a typist's pace
// (the keys pressed 120 ms apart) reaches that tool, although each screen the
// letters open holds the event loop 300 ms longer than it takes to build:
// the letters pressed meanwhile are handled late, all at once.
TEST(MainWindow, TypingAToolsNameInTheSidebarOpensThatTool) {
    EveryToolApp every;
    ShellRegistry slow;
    for (const auto tool : SidebarItem::allCases()) {
        // Sleeping inside the factory blocks the event loop, then the real screen is built. The
        // factory refers to the tool app above, which is declared first and so outlives both the
        // registry and the launched app.
        slow.addScreen(tool, [&every, tool](const ScreenEnvironment &environment) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return every.modules.createScreen(tool, environment);
        });
    }
    auto app = every.launch(slow);
    ASSERT_TRUE(app);
    MainWindow *window = app->mainWindow();
    auto *sidebar = window->sidebar();
    // The launched app works with the shared selection store, so the result is read there.
    auto &selection = SidebarSelectionStore::shared();
    // The figures rest on this value. Keys 120 ms apart belong to one word, but 300 ms of sleep
    // plus the building of a screen can pass 400 ms on the clock, so the word has to be judged by
    // the keys' own times.
    ASSERT_EQ(QApplication::keyboardInputInterval(), 400);

    ulong pressed = 1'000'000;
    QStringList wrong;
    int tried = 0;
    for (const auto tool : SidebarItem::allCases()) {
        auto *home = sidebar->rowFor(SidebarItem::home);
        // Tools without a row can't be reached by typing and are passed over.
        if (!sidebar->rowFor(tool) || !home) continue;
        ++tried;
        // Starting from Home gives each name the same starting row and puts the focus back in the
        // sidebar.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(home).center());
        settleEvents(2);
        // A pause before each name, as long on the clock as in the keys' times.
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        // Clock and key times both move on by 500 ms, past the 400 ms limit, so the previous name
        // has ended by either measure.
        pressed += QApplication::keyboardInputInterval() + 100;
        for (const QChar letter : tool.title()) {
            pressed += 120;
            // To whatever has the focus, as the window system would deliver it.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            // For letters, Qt's key codes equal the upper-case character codes, and the text of
            // the event keeps the letter as typed.
            const int key = letter.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(letter));
            press.setTimestamp(pressed);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(letter));
            // Released 40 ms after the press, well before the next one at 120.
            release.setTimestamp(pressed + 40);
            QApplication::sendEvent(target, &release);
            // The new screen's layout and first paint come before the next key.
            settleEvents(1);
        }
        settleEvents(2);
        const auto opened = selection.selection();
        // Misses are gathered instead of ending the test, so one run names them all. An empty
        // selection counts as a miss too.
        if (opened != tool)
            wrong.append(QStringLiteral("\"%1\" opened %2").arg(tool.title(), opened ? opened->title() : QStringLiteral("nothing")));
    }
    // Guards against the skip above leaving little to test: at least 31 tools must have been
    // typed.
    EXPECT_GT(tried, 30);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}
