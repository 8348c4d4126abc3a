/*
 * Registers the ads module with a fresh shell registry and checks what the shell gets back: a
 * screen it can create and a pair of readiness callbacks. The callbacks reflect the shared
 * credentials store, which outlives the test, so the test waits for that store to be idle before
 * reading it and clears it again at the end.
 */
#include "AdsTestSupport.h"

#include "ads/SearchAdsCredentialsStore.h"
#include "ads/views/SearchAdsView.h"
#include "ui/ShellRegistry.h"
#include "support/Patience.h"

#include <QTest>
#include <QWidget>

namespace ads {
void registerWithShell(ShellRegistry &registry);
}

TEST(AdsShell, RegistersTheScreenAndTheAboutTabsReadinessHook) {
    ShellRegistry registry;
    ads::registerWithShell(registry);
    EXPECT_TRUE(registry.hasScreen(SidebarItem::searchAds));
    const std::unique_ptr<QWidget> screen(registry.createScreen(SidebarItem::searchAds, ScreenEnvironment{}));
    EXPECT_TRUE(qobject_cast<SearchAdsView *>(screen.get()));
    ASSERT_TRUE(registry.searchAds.isComplete && registry.searchAds.observe);

    auto &store = SearchAdsCredentialsStore::shared();
    // Work still pending in the shared store could change readiness, so the baseline is read only
    // once it is idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    EXPECT_FALSE(registry.searchAds.isComplete());
    int calls = 0;
    {
        QObject receiver;
        registry.searchAds.observe(&receiver, [&] { ++calls; });
        store.setCredentials(adsCredentials());
        // No event loop runs between the two lines, so the observer must be called during
        // setCredentials itself, and once.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(registry.searchAds.isComplete());
    }
    // The observation ends with its receiver.
    store.setCredentials({});
    EXPECT_EQ(calls, 1);
    // Leaves the shared store empty and idle for whatever test uses it next.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
}
