/*
 * Registers a factory for the reviews sidebar item; each call builds a new ReviewsView from the
 * environment's openSettings and clock.
 */
#include "reviews/views/ReviewsView.h"

#include "ui/ShellRegistry.h"

namespace reviews {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::reviews, [](const ScreenEnvironment &environment) {
        ReviewsView::Options options;
        options.openSettings = environment.openSettings;
        options.clock = environment.clock;
        return new ReviewsView(std::move(options));
    });
}

}
