#include "search/KeywordRankScheduler.h"
#include "search/views/AdInsightsView.h"
#include "search/views/KeywordOpportunityView.h"
#include "search/views/KeywordResearchView.h"

#include "ui/CredentialsStore.h"
#include "ui/ShellRegistry.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace search {

void registerWithShell(ShellRegistry &registry) {
    registry.rankScheduler.setContainer = [](ObjectStore *store) { KeywordRankScheduler::shared().setContainer(store); };
    registry.rankScheduler.start = [] { KeywordRankScheduler::shared().start(); };
    registry.rankScheduler.refresh = [] {
        // The launch catch-up runs on its own; nobody waits for it.
        QCoro::connect(KeywordRankScheduler::shared().refresh(), &KeywordRankScheduler::shared(), [](int) {});
    };
    registry.addScreen(SidebarItem::keywordResearch, [](const ScreenEnvironment &environment) {
        auto *view = new KeywordResearchView(environment.store);
        // Each time the screen appears, its app menu is filled from the stored credentials
        // (once the keyring has handed over the key).
        view->onAppear = [](KeywordResearchView *screen) {
            auto &credentials = CredentialsStore::shared();
            if (credentials.isLoaded()) {
                screen->loadApps(credentials.credentials());
                return;
            }
            QPointer target(screen);
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(&credentials, &CredentialsStore::loaded, screen, [target, connection] {
                QObject::disconnect(*connection);
                if (target && target->isVisible()) target->loadApps(CredentialsStore::shared().credentials());
            });
        };
        return view;
    });
    registry.addScreen(SidebarItem::keywordOpportunity, [](const ScreenEnvironment &environment) -> QWidget * {
        return new KeywordOpportunityView(*environment.store);
    });
    registry.addScreen(SidebarItem::adInsights, [](const ScreenEnvironment &) -> QWidget * { return new AdInsightsView(); });
}

}
