#pragma once

#include "platform/SettingKey.h"

// The settings of the pricing tools, each with its default.
namespace PricingKeys {

// Whether the dashboard's subscriptions card is folded to its header line.
inline const SettingKey<bool> subscriptionsCollapsed{QStringLiteral("home.subscriptions.collapsed"), false};

}
