/*
 * Exercises the help window through its widgets: the search field, the topic list and the page on
 * show. The widgets are found by object name, so renaming one in the window breaks the lookups
 * here. A test changes the selection or the search text and then reads selectedTopic(),
 * currentPage() and the current row of the list, which must agree. Most tests own a window on the
 * stack; the last one works on the shared window behind showHelp() and instance(), and closes it
 * before and after. The settings opener is static as well and is reset by the test that sets it.
 */
#include "app/views/help/HelpPageView.h"
#include "app/views/help/HelpWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Returns null when no child has that name and type, so tests check the result before they rely on
// it.
QTreeView *topicList(HelpWindow &window) { return window.findChild<QTreeView *>(QStringLiteral("helpTopics")); }
QLineEdit *searchField(HelpWindow &window) { return window.findChild<QLineEdit *>(QStringLiteral("helpSearch")); }

// How much of an image is not the most common colour: a blank widget scores zero.
double inkRatio(const QImage &image) {
    // Counts the pixels of each colour; a colour seen for the first time starts at zero.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    }
    int most = 0;
    for (const auto count : counts) most = qMax(most, count);
    // An image of 10000 pixels with 9700 in one colour gives 1 - 0.97 = 0.03. An image without
    // pixels would divide zero by zero, so the caller rules out a null image first.
    return 1.0 - double(most) / double(image.width() * image.height());
}

// Does nothing when no shared window exists. Otherwise the deferred deletion is delivered by hand,
// because no event loop runs here to do it, and instance() can be asked right afterwards.
void closeShared() {
    if (auto *window = HelpWindow::instance()) {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

TEST(HelpWindow, OpensOnTheWelcomePageWithTheWholeManual) {
    HelpWindow window;
    EXPECT_EQ(window.objectName(), QStringLiteral("help"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvaren Help"));
    EXPECT_EQ(window.size(), QSize(980, 680));
    EXPECT_EQ(window.minimumSize(), QSize(760, 560));
    EXPECT_EQ(window.selectedTopic(), HelpTopic::welcome);
    ASSERT_NE(window.currentPage(), nullptr);
    EXPECT_EQ(window.currentPage()->headerTitle(), QStringLiteral("Welcome to Tolvaren"));

    auto *list = topicList(window);
    ASSERT_NE(list, nullptr);
    auto *model = list->model();
    ASSERT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Overview"));
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 1);
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Welcome to Tolvaren"));

    // Every row opens a page headed by the row's title.
    int rows = 0;
    for (int s = 0; s < model->rowCount(); ++s) {
        const auto heading = model->index(s, 0);
        EXPECT_TRUE(list->isExpanded(heading));
        for (int t = 0; t < model->rowCount(heading); ++t) {
            const auto row = model->index(t, 0, heading);
            // Stands in for a click on the row. The page is expected to change within this call,
            // as no events are processed before it is read.
            list->setCurrentIndex(row);
            ++rows;
            ASSERT_NE(window.currentPage(), nullptr);
            EXPECT_EQ(window.currentPage()->headerTitle(), row.data().toString());
            EXPECT_EQ(Help::title(window.selectedTopic()), row.data().toString());
        }
    }
    // Proves that the loops really visited the whole manual; over an empty model the checks inside
    // them would pass unseen.
    EXPECT_EQ(rows, 35);
}

TEST(HelpWindow, PagesRenderOffscreen) {
    HelpWindow window;
    window.show();
    for (const auto topic : {HelpTopic::welcome, HelpTopic::ascAPIKey, HelpTopic::troubleshooting}) {
        window.selectTopic(topic);
        // Lets the pending layout work run, so that the size and the picture taken below are those
        // of the laid-out page.
        QApplication::processEvents();
        auto *page = window.currentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_GT(page->width(), 300);
        EXPECT_GT(page->height(), 300);
        const auto image = page->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // More than two percent of the pixels must differ from the main colour, which a blank page
        // cannot reach.
        EXPECT_GT(inkRatio(image), 0.02) << Help::rawValue(topic).toStdString();
    }
    // The API key page draws its two cards in their tints.
    window.selectTopic(HelpTopic::ascAPIKey);
    QApplication::processEvents();
    const auto cards = window.currentPage()->findChildren<HelpInfoCard *>();
    ASSERT_EQ(cards.size(), 2);
    // The green card is the last block of this page, hence index 1. Its colour is compared with
    // what tintColor gives for the same palette, not with a fixed value.
    EXPECT_EQ(cards.at(1)->tint(), HelpPageView::tintColor(QStringLiteral("green"), window.palette()));
    const auto card = cards.at(1)->grab().toImage();
    const auto corner = card.pixelColor(card.width() / 2, 3);   // the fill, above the text
    // Comparing two channels instead of an exact colour lets the test hold whatever the precise
    // shade of the fill.
    EXPECT_GT(corner.green(), corner.red());
}

TEST(HelpWindow, PageTextsAreEscapedAndStyled) {
    HelpWindow window;
    window.selectTopic(HelpTopic::ascAPIKey);
    QStringList bullets;
    for (auto *label : window.currentPage()->findChildren<QLabel *>(QStringLiteral("helpBullet"))) {
        EXPECT_EQ(label->textFormat(), Qt::RichText);
        bullets.append(label->text());
    }
    // Two sections of four bullets each, so index 2 is the third bullet of the first section and
    // index 7 the last one of the second.
    ASSERT_EQ(bullets.size(), 8);
    // The bullet sign is part of the label's text, and the backticks of the Markdown source have
    // become a code element.
    EXPECT_TRUE(bullets.at(2).startsWith(QStringLiteral("\u2022 Download the <code>.p8</code> file.")));
    EXPECT_TRUE(bullets.at(7).contains(QStringLiteral("&quot;Connected. Found N apps.&quot;")));
    const auto titles = window.currentPage()->findChildren<QLabel *>(QStringLiteral("helpSectionTitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.at(0)->text(), QStringLiteral("Generate the key"));
    // Titles are not read as markup, so a special character in one would show as it is.
    EXPECT_EQ(titles.at(0)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(titles.at(0)->font().bold());
}

TEST(HelpWindow, SettingsLinksGoToTheOpener) {
    QStringList opened;
    // The lambda holds a reference to the local list, so the opener must not stay set beyond this
    // test.
    HelpWindow::setSettingsOpener([&](const QString &tab) { opened.append(tab); });
    HelpWindow window;
    window.selectTopic(HelpTopic::appleIntelligence);
    // Stays null when no label carries the link, which the ASSERT below reports before the signal
    // is emitted.
    QLabel *withLink = nullptr;
    for (auto *label : window.currentPage()->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("href=\"settings:On-device model\""))) withLink = label;
    }
    ASSERT_NE(withLink, nullptr);
    // Emitting the signal directly spares the test from finding where the link was drawn. The
    // opener must receive the bare tab name, without the "settings:" prefix.
    emit withLink->linkActivated(QStringLiteral("settings:On-device model"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("On-device model")});
    HelpWindow::setSettingsOpener({});
    emit withLink->linkActivated(QStringLiteral("settings:On-device model"));   // no opener: nothing happens
    EXPECT_EQ(opened.size(), 1);
}

TEST(HelpWindow, SearchFiltersTheSidebarAndFollowsTheMatches) {
    HelpWindow window;
    auto *search = searchField(window);
    auto *list = topicList(window);
    ASSERT_NE(search, nullptr);

    // The page on show does not match: the first match opens.
    search->setText(QStringLiteral("appcast"));
    EXPECT_EQ(window.selectedTopic(), HelpTopic::sparkle);
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Sparkle / Direct Download"));
    EXPECT_EQ(window.currentPage()->headerTitle(), QStringLiteral("Sparkle / Direct Download"));

    // The page on show still matches: it stays.
    search->setText(QStringLiteral("Ed25519"));
    EXPECT_EQ(window.selectedTopic(), HelpTopic::sparkle);

    // Nothing matches: the list says so and the page stays.
    search->setText(QStringLiteral("zzzz-nothing"));
    auto *none = window.findChild<QLabel *>(QStringLiteral("helpNoMatches"));
    ASSERT_NE(none, nullptr);
    // isHidden() is asked rather than isVisible(), because the window itself is never shown here
    // and isVisible() would be false for every child.
    EXPECT_FALSE(none->isHidden());
    EXPECT_TRUE(list->isHidden());
    EXPECT_TRUE(none->text().contains(QStringLiteral("zzzz-nothing")));
    EXPECT_EQ(window.selectedTopic(), HelpTopic::sparkle);

    // Clearing brings every topic back and keeps the page.
    search->clear();
    EXPECT_TRUE(none->isHidden());
    EXPECT_FALSE(list->isHidden());
    int rows = 0;
    // Adds up the topics under each heading, since the top-level row count covers headings only.
    for (int s = 0; s < list->model()->rowCount(); ++s) rows += list->model()->rowCount(list->model()->index(s, 0));
    EXPECT_EQ(rows, 35);
    EXPECT_EQ(window.selectedTopic(), HelpTopic::sparkle);

    // A page asked for while the search hides it clears the search.
    search->setText(QStringLiteral("appcast"));
    // Without clearing the search the wanted row would be missing from the list, and nothing could
    // be marked as current.
    window.selectTopic(HelpTopic::shortcuts);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Keyboard Shortcuts"));
}

// Down (or Return) in the search field goes on into the matching topics,
// from an empty search as from a typed one.
TEST(HelpWindow, DownLeavesTheSearchFieldForTheResults) {
    HelpWindow window;
    window.show();
    window.activateWindow();
    // Keyboard focus is only given to widgets of an active window, so the checks below depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *search = searchField(window);
    auto *list = topicList(window);
    // In the second round keyClicks types nothing, so Down is pressed in an empty field.
    for (const QString &query : {QStringLiteral("appcast"), QString()}) {
        SCOPED_TRACE(query.toStdString());
        search->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }));
        QTest::keyClicks(search, query);
        QTest::keyClick(search, Qt::Key_Down);
        EXPECT_TRUE(list->hasFocus());
        EXPECT_TRUE(list->currentIndex().isValid());
        // Typing adds to what the field already holds; clearing it makes the second round start
        // empty.
        search->clear();
    }
}

TEST(HelpWindow, SidebarAndPageKeepTheirWidths) {
    HelpWindow window;
    // The smallest size the window allows, where the sidebar is most likely to be squeezed.
    window.resize(760, 560);
    window.show();
    QApplication::processEvents();
    auto *sidebar = window.findChild<QWidget *>(QStringLiteral("helpSidebar"));
    ASSERT_NE(sidebar, nullptr);
    EXPECT_GE(sidebar->width(), 240);

    window.resize(1800, 900);
    QApplication::processEvents();
    auto *page = window.currentPage();
    // The column is capped at 740 with its inset of 28 on both sides, so the page itself may be
    // 700 - 56 = 644 to 740 - 56 = 684 wide, although the window has far more room.
    EXPECT_LE(page->width() + 2 * 28, 740);
    EXPECT_GE(page->width() + 2 * 28, 700);
    EXPECT_EQ(page->mapTo(&window, QPoint(0, 0)).y(), 28);   // top-aligned, inset by 28
}

TEST(HelpWindow, ShowHelpKeepsOneWindowAndRaisesIt) {
    // An earlier test may have left the shared window open, and its page would spoil the check for
    // the welcome page.
    closeShared();
    auto *first = HelpWindow::showHelp();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->selectedTopic(), HelpTopic::welcome);

    first->selectTopic(HelpTopic::analytics);
    EXPECT_EQ(HelpWindow::showHelp(), first);   // again: the same window, page kept
    EXPECT_EQ(first->selectedTopic(), HelpTopic::analytics);
    EXPECT_EQ(HelpWindow::showHelp(nullptr, QStringLiteral("ascAPIKey")), first);
    EXPECT_EQ(first->selectedTopic(), HelpTopic::ascAPIKey);
    // An unknown topic name still raises the window but leaves the page alone.
    EXPECT_EQ(HelpWindow::showHelp(nullptr, QStringLiteral("no-such-topic")), first);
    EXPECT_EQ(first->selectedTopic(), HelpTopic::ascAPIKey);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);

    // Closed, it goes away; the next one starts on the welcome page again.
    closeShared();
    EXPECT_EQ(HelpWindow::instance(), nullptr);
    auto *second = HelpWindow::showHelp();
    EXPECT_EQ(second->selectedTopic(), HelpTopic::welcome);
    closeShared();
}
