// Renders the Simulator Tools screen with a fake device list and without the
// tool. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "simulator/SimulatorCompanionModel.h"
#include "simulator/views/SimulatorCompanionView.h"

#include "support/FakeTool.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage capture(QWidget &widget, const QString &name) {
    widget.resize(1100, 760);
    return captureScreenshot(widget, name);
}

QStringList visibleTexts(const QWidget &root) {
    QStringList texts;
    for (const auto *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

QAbstractButton *button(const QWidget &root, const QString &accessibleName) {
    for (auto *candidate : root.findChildren<QAbstractButton *>()) {
        if (candidate->accessibleName() == accessibleName || candidate->text() == accessibleName) return candidate;
    }
    return nullptr;
}

bool waitFor(const std::function<bool()> &condition) {
    for (int i = 0; i < 300 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

}

TEST(SimulatorCompanionView, ShowsTheSimulatorsBootedFirstAndEnablesTheirActions) {
    FakeTool xcrun(QStringLiteral("xcrun"),
                   {.stdoutText = R"json({"devices":{
                       "com.apple.CoreSimulator.SimRuntime.iOS-18-2":[
                         {"udid":"A","name":"iPhone 16 Pro","state":"Booted","isAvailable":true},
                         {"udid":"B","name":"iPad Air 11-inch (M2)","state":"Shutdown","isAvailable":true}],
                       "com.apple.CoreSimulator.SimRuntime.iOS-17-5":[
                         {"udid":"C","name":"iPhone 15","state":"Shutdown","isAvailable":true}]}})json"});
    SimulatorCompanionView view{SimulatorService(xcrun.path())};
    capture(view, QStringLiteral("simulator-before-load"));
    ASSERT_TRUE(waitFor([&] { return view.model()->devices.size() == 3; }));
    QTest::qWait(50);
    const auto image = capture(view, QStringLiteral("simulator-devices"));
    EXPECT_FALSE(image.isNull());

    const auto texts = visibleTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("BOOTED")));
    EXPECT_TRUE(texts.contains(QStringLiteral("SHUTDOWN")));
    EXPECT_TRUE(texts.contains(QStringLiteral("iOS-17-5")));
    EXPECT_FALSE(texts.contains(QStringLiteral("No simulators found")));
    // Booted devices have no boot button; the others do.
    EXPECT_EQ(button(view, QStringLiteral("Boot iPhone 16 Pro")), nullptr);
    EXPECT_NE(button(view, QStringLiteral("Boot iPhone 15")), nullptr);

    // The first booted device is selected: the deep link opens, the push waits for a target.
    auto *open = button(view, QStringLiteral("Open in simulator"));
    auto *send = button(view, QStringLiteral("Send push"));
    ASSERT_TRUE(open && send);
    EXPECT_EQ(view.model()->selectedUDID, QStringLiteral("A"));
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(send->isEnabled());
    view.model()->bundleID = QStringLiteral("com.example.demo");
    view.model()->touch();
    EXPECT_TRUE(send->isEnabled());
}

TEST(SimulatorCompanionView, SaysPlainlyWhenTheToolIsMissing) {
    SimulatorCompanionView view{SimulatorService(QStringLiteral("/nonexistent/tolvaren-test/xcrun"))};
    capture(view, QStringLiteral("simulator-missing"));
    ASSERT_TRUE(waitFor([&] { return !view.model()->status.isEmpty(); }));
    capture(view, QStringLiteral("simulator-missing-status"));
    const auto texts = visibleTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("No simulators found")));
    EXPECT_TRUE(view.emptyStateText().startsWith(QStringLiteral("xcrun doesn't exist on this computer.")));
    EXPECT_TRUE(texts.contains(view.emptyStateText()));
    EXPECT_TRUE(view.model()->statusIsError);
    EXPECT_FALSE(button(view, QStringLiteral("Open in simulator"))->isEnabled());
}
