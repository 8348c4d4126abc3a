#include "search/KeywordRankScheduler.h"
#include "search/views/AdInsightsView.h"
#include "search/views/KeywordOpportunityView.h"
#include "search/views/KeywordResearchView.h"

#include "ui/CredentialsStore.h"
#include "ui/IdleTurns.h"
#include "ui/ShellRegistry.h"

#include <qcoro/qcorotask.h>

namespace search {

void registerWithShell(ShellRegistry &registry) {
    registry.rankScheduler.setContainer = [](ObjectStore *store) { KeywordRankScheduler::shared().setContainer(store); };
    registry.rankScheduler.start = [] { KeywordRankScheduler::shared().start(); };
    registry.rankScheduler.refresh = [] {
        // The launch catch-up runs on its own; nobody waits for it.
        QCoro::connect(KeywordRankScheduler::shared().refresh(), &KeywordRankScheduler::shared(), [](int) {});
    };
    // The first opening of Keyword Research finds its fonts loaded.
    registry.afterFirstPaint.push_back([] { IdleTurns::run(KeywordResearchView::warmUpSteps()); });
    registry.addScreen(SidebarItem::keywordResearch, [](const ScreenEnvironment &environment) {
        // The app menu is filled from the stored App Store Connect credentials.
        KeywordResearchView::Options options;
        options.credentials = &CredentialsStore::shared();
        options.clock = environment.clock;
        return new KeywordResearchView(environment.store, options);
    });
    registry.addScreen(SidebarItem::keywordOpportunity, [](const ScreenEnvironment &environment) -> QWidget * {
        return new KeywordOpportunityView(*environment.store, *environment.clock);
    });
    registry.addScreen(SidebarItem::adInsights, [](const ScreenEnvironment &) -> QWidget * { return new AdInsightsView(); });
}

}
