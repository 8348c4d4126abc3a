/*
 * Ties each AIAction to its display text, which doubles as its id, so fromLabel can turn a picked
 * label back into the case.
 */
#include "ai/AIAction.h"

namespace AIActions {

QList<AIAction> allCases() {
    return {AIAction::subtitle, AIAction::keywords, AIAction::promo, AIAction::description, AIAction::screenshotHeadline};
}

QString label(AIAction action) {
    switch (action) {
    case AIAction::subtitle: return QStringLiteral("Subtitle (≤30 chars)");
    case AIAction::keywords: return QStringLiteral("Keywords");
    case AIAction::promo: return QStringLiteral("Promo text (≤170 chars)");
    case AIAction::description: return QStringLiteral("Description");
    case AIAction::screenshotHeadline: return QStringLiteral("Screenshot headline");
    }
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}

QString id(AIAction action) { return label(action); }

std::optional<AIAction> fromLabel(const QString &text) {
    for (const auto action : allCases()) {
        if (label(action) == text) return action;
    }
    return std::nullopt;
}

}
