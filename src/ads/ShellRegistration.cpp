/*
 * Hooks the Search Ads screen and its readiness check into the shell as callbacks, so a view is
 * made only when the shell calls the factory.
 */
#include "ads/SearchAdsCredentialsStore.h"
#include "ads/views/SearchAdsView.h"
#include "ui/ShellRegistry.h"

namespace ads {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::searchAds, [](const ScreenEnvironment &environment) {
        SearchAdsView::Options options;
        options.clock = environment.clock;
        return new SearchAdsView(options);
    });
    // The About tab's readiness row follows the stored credentials.
    registry.searchAds.isComplete = [] { return SearchAdsCredentialsStore::shared().credentials().isComplete(); };
    // The receiver is the connection's context, so destroying it ends the notifications.
    registry.searchAds.observe = [](QObject *receiver, std::function<void()> onChange) {
        QObject::connect(&SearchAdsCredentialsStore::shared(), &SearchAdsCredentialsStore::credentialsChanged, receiver,
                         [onChange = std::move(onChange)] { onChange(); });
    };
}

}
