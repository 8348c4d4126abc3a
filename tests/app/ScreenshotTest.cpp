// Renders the main window and every settings tab. Set TOLVAREN_SCREENSHOT_DIR
// to keep the images (run it under xvfb-run with QT_QPA_PLATFORM=xcb to see
// them as a desktop draws them).
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "app/views/MainWindow.h"
#include "app/views/settings/SettingsWindow.h"
#include "platform/Defaults.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage capture(QWidget &widget, const QString &name) { return Screenshot::capture(widget, name); }

// A rendered window holds more than a blank fill: text, icons, panels.
void expectDrawn(const QImage &image, const QString &name) {
    // ASSERT in a void helper returns from the helper alone, so a null image skips the colour
    // count below while the calling test goes on to its next capture.
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // A flat fill has one colour and fails here; an image passes from 41 colours up.
    EXPECT_GT(Screenshot::colourCount(image), 40) << name.toStdString();
}

}

TEST(Screenshots, MainWindowAndSettingsRender) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility(defaults);
    ShellRegistry registry;

    MainWindow window(selection, visibility, defaults, registry, {});
    auto image = capture(window, QStringLiteral("main-home"));
    // The capture is measured in device pixels: at a ratio of 2 it is 2400 by 1560, and the
    // division brings it back to 1200 by 780.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(1200, 780));
    expectDrawn(image, QStringLiteral("main-home"));
    selection.setSelection(SidebarItem::keywordResearch);
    expectDrawn(capture(window, QStringLiteral("main-keyword-research")), QStringLiteral("main-keyword-research"));
    selection.setSelection(std::nullopt);
    expectDrawn(capture(window, QStringLiteral("main-empty")), QStringLiteral("main-empty"));
    window.close();

    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Screenshots"));
    // The store has to be idle before the settings window is built on it, so that the captures
    // don't depend on when its pending work ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    SettingsWindow settings(defaults, visibility, {credentials, QUrl(QStringLiteral("http://127.0.0.1:9")), {}});
    EXPECT_EQ(settings.size(), QSize(640, 580));
    for (const auto &title : settings.tabTitles()) {
        // Stop here if the tab can't be shown, or the previous tab would be captured under this
        // one's name.
        ASSERT_TRUE(settings.showTab(title));
        EXPECT_EQ(settings.currentTabTitle(), title);
        // Lower case and hyphens turn a title into an image name: "On-device model" gives
        // "settings-on-device-model".
        const QString name = QStringLiteral("settings-") + QString(title).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        expectDrawn(capture(settings, name), name);
    }
}
