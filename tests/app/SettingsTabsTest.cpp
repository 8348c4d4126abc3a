/*
 * Drives the settings tabs with clicks and keystrokes, then checks what lands in the preferences
 * and what the widgets show. The fixture gives each test its own preferences file in a temporary
 * folder, with the visibility store built on top, so a value written by one test can't reach the
 * next. Most tests build a single tab directly on those objects; the ones about tab order, fixed
 * size and clipped text build the whole window. Tests of the model connection get their answers
 * from a local fake server and have to run the event loop until the answer is in before they judge
 * the result.
 */
#include "ai/AIAvailability.h"
#include "app/views/settings/DistributionSettingsView.h"
#include "app/views/settings/NotificationsSettingsView.h"
#include "app/views/settings/OnDeviceModelSettingsView.h"
#include "app/views/settings/SettingsWindow.h"
#include "app/views/settings/SidebarSettingsView.h"
#include "platform/Defaults.h"
#include "support/FakeServer.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/SidebarVisibilityStore.h"
#include "ui/views/StatusLine.h"
#include "ui/views/ToggleSwitch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Member order matters: the preferences file lies in the folder and the visibility store is built
// on the preferences. Destruction runs the other way, so the folder goes last.
class SettingsFixture : public ::testing::Test {
protected:
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    SidebarVisibilityStore visibility{defaults};
};
}

TEST_F(SettingsFixture, TheWindowHasItsTabsInOrderAtAFixedSize) {
    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Window"));
    SettingsWindow window(defaults, visibility, {credentials, QUrl(), {}});
    EXPECT_EQ(window.size(), QSize(640, 580));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.tabTitles(), (QStringList{"App Store Connect", "Sidebar", "Notifications", "Distribution",
                                               "On-device model", "About"}));
    EXPECT_TRUE(window.showTab(QStringLiteral("On-device model")));
    EXPECT_FALSE(window.showTab(QStringLiteral("Nope")));
}

TEST_F(SettingsFixture, TheSidebarTabListsEveryToolButHomeAndWritesThroughTheStore) {
    EXPECT_EQ(SidebarSettingsView::sections().first(), SidebarSection(SidebarSection::aso));
    EXPECT_EQ(SidebarSettingsView::sections().size(), 4);
    SidebarSettingsView tab(visibility);
    // Home has no switch, so toggleFor() gives null for it. The lookups that follow are asserted
    // non-null because a missing switch would otherwise be dereferenced.
    EXPECT_EQ(tab.toggleFor(SidebarItem::home), nullptr);
    ASSERT_NE(tab.toggleFor(SidebarItem::sparkle), nullptr);   // listed whatever the outside-store switch says
    ASSERT_NE(tab.toggleFor(SidebarItem::notarization), nullptr);
    // Nothing is stored yet, so these are the starting values: crashes hidden, reviews shown.
    EXPECT_FALSE(tab.toggleFor(SidebarItem::crashes)->isChecked());
    EXPECT_TRUE(tab.toggleFor(SidebarItem::reviews)->isChecked());

    tab.toggleFor(SidebarItem::crashes)->click();
    EXPECT_TRUE(visibility.isVisible(SidebarItem::crashes));
    tab.toggleFor(SidebarItem::reviews)->click();
    // Hiding a tool stores an explicit false under its own key. A missing key would not compare
    // equal to it.
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.Sidebar.show.reviews")), QJsonValue(false));

    // A change made elsewhere (a reset) shows at once.
    visibility.reset();
    EXPECT_FALSE(tab.toggleFor(SidebarItem::crashes)->isChecked());
    EXPECT_TRUE(tab.toggleFor(SidebarItem::reviews)->isChecked());
}

// A tool's title names its switch; an "&" in it is text, not a mnemonic.
TEST_F(SettingsFixture, TheSidebarTabShowsTitlesAsWritten) {
    SidebarSettingsView tab(visibility);
    auto *toggle = tab.toggleFor(SidebarItem::competitorCompare);
    ASSERT_NE(toggle, nullptr);
    QLabel *title = nullptr;
    // The switch is the title label's buddy, which is how the label is found without relying on
    // its text.
    for (auto *label : tab.findChildren<QLabel *>())
        if (label->buddy() == toggle) title = label;
    ASSERT_NE(title, nullptr);
    // A reference label to compare with. QLabel reads an ampersand as a mnemonic when it has a
    // buddy; this one has none and draws the character as written. Font and palette are copied so
    // that the text handling is the one thing left to differ.
    QLabel written(QStringLiteral("Compare & Gaps"));
    written.setTextFormat(Qt::PlainText);
    written.setFont(title->font());
    written.setPalette(title->palette());
    // A swallowed ampersand would make the title narrower than the reference.
    EXPECT_EQ(title->sizeHint(), written.sizeHint());
    // The text alone, without the background behind either label.
    const auto text = [size = written.sizeHint()](QLabel *label) {
        label->resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves the pixels around the letters
        // transparent, so the two images can be compared whole.
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    EXPECT_EQ(text(title), text(&written));
}

TEST_F(SettingsFixture, NotificationSwitchesReadNonBoolsAsOnAndWriteBools) {
    defaults.setValue(QStringLiteral("Tolvaren.Notify.Reviews"), QStringLiteral("no"));
    defaults.setValue(QStringLiteral("Tolvaren.Notify.Submissions"), false);
    NotificationsSettingsView tab(defaults);
    // Three stored states are read here: no value and the string "no" both count as on, and only a
    // real false counts as off.
    EXPECT_TRUE(tab.toggleFor(QStringLiteral("Tolvaren.Notify.Spikes"))->isChecked());
    EXPECT_TRUE(tab.toggleFor(QStringLiteral("Tolvaren.Notify.Reviews"))->isChecked());
    EXPECT_FALSE(tab.toggleFor(QStringLiteral("Tolvaren.Notify.Submissions"))->isChecked());
    // The switch was on, so one click turns it off, and the string is replaced by a proper bool.
    tab.toggleFor(QStringLiteral("Tolvaren.Notify.Reviews"))->click();
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.Notify.Reviews")), QJsonValue(false));
}

TEST_F(SettingsFixture, TheDistributionSwitchWritesTheOutsideStoreSetting) {
    DistributionSettingsView tab(defaults);
    EXPECT_FALSE(tab.toggle()->isChecked());
    tab.toggle()->click();
    EXPECT_EQ(defaults.value(QStringLiteral("Tolvaren.OutsideStore")), QJsonValue(true));
}

TEST_F(SettingsFixture, TheModelEndpointAcceptsOnlyAddressesOnThisComputer) {
    OnDeviceModelSettingsView tab(defaults);
    const QString key = QStringLiteral("Tolvaren.AI.Endpoint");
    const struct {
        const char *typed;
        bool stored;
    } cases[] = {{"http://127.0.0.1:9000/v1", true}, {"http://localhost:1234/v1", true}, {"http://[::1]:8080/v1", true},
                 {"https://api.example.com/v1", false}, {"http://192.168.1.4:8080/v1", false},
                 {"ftp://127.0.0.1/v1", false}, {"http://127.0.0.1.example.com/v1", false}};
    // The last case shows why the whole string is compared instead of checking for an empty
    // setting: halfway through the typing, the text is a valid loopback address and may be stored,
    // and only the letters after it make it a foreign host. Removing the key first keeps an
    // earlier case's address from counting.
    for (const auto &c : cases) {
        defaults.remove(key);
        tab.endpointField()->clear();
        QTest::keyClicks(tab.endpointField(), QString::fromLatin1(c.typed));
        // Typed key by key: what is stored is the last address on this computer, never the other one.
        EXPECT_EQ(defaults.stringValue(key) == QString::fromLatin1(c.typed), c.stored) << c.typed;
        // The problem note and the stored value have to agree: hidden for an accepted address,
        // shown for a refused one.
        EXPECT_EQ(tab.addressProblem()->isHidden(), c.stored) << c.typed;
    }
    tab.endpointField()->clear();
    // QLineEdit::clear() doesn't emit textEdited, but real keys do. Typing a letter and erasing it
    // ends on an empty field reached by a user's edit.
    QTest::keyClick(tab.endpointField(), Qt::Key_A);
    QTest::keyClick(tab.endpointField(), Qt::Key_Backspace);
    EXPECT_FALSE(defaults.contains(key));   // empty: the default address applies
}

TEST_F(SettingsFixture, TheModelTestSaysWhetherTheModelAnswers) {
    FakeServer server;
    OnDeviceModelSettingsView tab(defaults);
    const QString base = server.url().toString() + QStringLiteral("/v1");
    QTest::keyClicks(tab.endpointField(), base);
    const struct {
        const char *model;
        FakeServer::Response answer;
        StatusLine::Kind kind;
        const char *contains;
    } cases[] = {
        {"", FakeServer::json(R"({"data":[{"id":"qwen"},{"id":"llama"}]})"), StatusLine::Kind::success, "\u201cqwen\u201d"},
        {"llama", FakeServer::json(R"({"data":[{"id":"qwen"},{"id":"llama"}]})"), StatusLine::Kind::success, "\u201cllama\u201d"},
        {"mistral", FakeServer::json(R"({"data":[{"id":"qwen"}]})"), StatusLine::Kind::failure, "not with the model \u201cmistral\u201d"},
        {"", FakeServer::json(R"({"error":"loading"})", 503), StatusLine::Kind::failure, "still downloading"},
    };
    // With no model typed, the first one listed, "qwen", is reported. "llama" is found second in
    // the list, "mistral" is missing from it and fails, and a 503 is told as a model still
    // downloading.
    for (const auto &c : cases) {
        server.on("GET", "/v1/models", c.answer);
        tab.modelField()->clear();
        QTest::keyClicks(tab.modelField(), QString::fromUtf8(c.model));
        tab.testConnection();
        // Checked before the event loop runs again, so the button has to be disabled within
        // testConnection() itself.
        EXPECT_FALSE(tab.testButton()->isEnabled());
        EXPECT_EQ(tab.testButton()->text(), QStringLiteral("Testing\u2026"));
        // The button coming back is the sign that the answer was handled; the status line is read
        // after that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab.testButton()->isEnabled(); }, patientMs)) << c.model;
        EXPECT_EQ(tab.testStatus()->kind(), c.kind) << c.model;
        EXPECT_TRUE(tab.testStatus()->text().contains(QString::fromUtf8(c.contains)))
            << tab.testStatus()->text().toStdString();
    }
    // The typed base already ends in "/v1", and the request adds "/models" to it.
    EXPECT_EQ(server.last().path, QByteArray("/v1/models"));
}

TEST_F(SettingsFixture, AClosedTabHearsNothingFromItsTest) {
    FakeServer server;
    auto response = FakeServer::json(R"({"data":[{"id":"qwen"}]})");
    // The delay leaves time to delete the tab while its request is still under way.
    response.delay = std::chrono::milliseconds(300);
    server.on("GET", "/v1/models", response);
    auto *tab = new OnDeviceModelSettingsView(defaults);
    QTest::keyClicks(tab->endpointField(), server.url().toString() + QStringLiteral("/v1"));
    tab->testConnection();
    delete tab;
    // The spy listens to the shared probe, which outlives the tab. No events are processed between
    // the start of the request and this line, so the signal can't be missed.
    QSignalSpy finished(&AIAvailabilityProbe::shared(), &AIAvailabilityProbe::finished);
    EXPECT_TRUE(finished.wait(patientMs));   // the answer arrives and nothing touches the deleted tab
}

#include "app/views/settings/ASCSettingsView.h"
#include "support/Settle.h"

#include <QScrollArea>
#include <QScrollBar>

// The settings window can't be made larger: each identifier the form refuses
// says why, example included, in lines that show whole inside the window
// (the page scrolls to them), all three at once too.
TEST_F(SettingsFixture, ARefusedIdentifiersReasonShowsWholeInTheWindow) {
    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Refused"));
    SettingsWindow window(defaults, visibility, {credentials, QUrl(), {}});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, patientMs));
    auto *tab = window.findChild<ASCSettingsView *>();
    ASSERT_NE(tab, nullptr);
    // The refused values stay in their fields, so the reasons measured below are on the page
    // together, which is when space is tightest.
    for (auto [field, text] : {std::pair{tab->issuerField(), QStringLiteral("not-a-uuid")}, std::pair{tab->keyIDField(), QStringLiteral("abc")},
                               std::pair{tab->vendorField(), QStringLiteral("12")}}) {
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // The reasons change the layout; sizes read before it settles would be the old ones.
    settleEvents();
    auto *page = tab->findChild<QScrollArea *>();
    ASSERT_NE(page, nullptr);
    const QString examples[] = {QStringLiteral("as in 00000000-0000-0000-0000-000000000000."), QStringLiteral("as in ABC123XYZ4."),
                                QStringLiteral("as in 89000000.")};
    for (const QString &example : examples) {
        SCOPED_TRACE(example.toStdString());
        QLabel *reason = nullptr;
        for (auto *label : tab->findChildren<QLabel *>())
            if (label->isVisible() && label->text().endsWith(example)) reason = label;
        ASSERT_NE(reason, nullptr);
        // With zero margins the page scrolls just far enough to bring the label in, and the last
        // check below needs it entirely in view.
        page->ensureWidgetVisible(reason, 0, 0);
        settleEvents();
        // heightForWidth() is what the wrapped text needs at its present width. A label that wraps
        // to three lines but gets room for two is shorter than that.
        EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << "its last line is cut";
        // Each parent clips its children, so the label's rectangle is mapped into every one of
        // them on the way up. The loop stops at the viewport, which is checked separately.
        for (QWidget *parent = reason->parentWidget(); parent != page->viewport(); parent = parent->parentWidget())
            EXPECT_TRUE(parent->rect().contains(QRect(reason->mapTo(parent, QPoint()), reason->size())))
                << parent->metaObject()->className() << " cuts it";
        EXPECT_TRUE(page->viewport()->rect().contains(QRect(reason->mapTo(page->viewport(), QPoint()), reason->size())));
    }
}
