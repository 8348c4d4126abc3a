/*
 * Registers with the shell one factory for each of three pricing screens. A view is created when
 * its factory runs; the distribution and promo-code views take the screen environment, the price
 * multipliers view doesn't.
 */
#include "pricing/views/DistributionView.h"
#include "pricing/views/PriceMultipliersView.h"
#include "pricing/views/PromoCodesView.h"
#include "ui/ShellRegistry.h"

namespace pricing {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::priceMultipliers, [](const ScreenEnvironment &) { return new PriceMultipliersView; });
    registry.addScreen(SidebarItem::distribution,
                       [](const ScreenEnvironment &environment) { return new DistributionView(environment); });
    registry.addScreen(SidebarItem::promoCodes,
                       [](const ScreenEnvironment &environment) { return new PromoCodesView(environment); });
}

}
