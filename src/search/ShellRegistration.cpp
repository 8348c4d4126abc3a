#include "search/KeywordRankScheduler.h"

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
}

}
